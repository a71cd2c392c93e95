// Filing a list pack. The pack comes from outside: its USERDATA is checked
// before it names any directory, only AES and RC4 containers (whose key
// check proves the company key) are taken, and the clear ZIP and its lists
// never outlive the call. Directory entries are listed by name ignoring
// case and never followed through symbolic links.
#include "exchange/ov_archive_file.h"

#include "app/kelq_ov_listpack.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_format.h"
#include "base/kel_md5.h"
#include "base/kel_owned.h"
#include "base/kel_rmdir.h"
#include "base/kel_string.h"
#include "base/kel_system.h"
#include "base/kel_zip.h"
#include "exchange/ov_listen_archive.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_decrypt.h"
#include "xml/kel_xml2_encrypt.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An earlier import of the same pack, set aside under "_<name>" while the
// new one is filed: its identity and all it held then.
struct ovArchiveAside {
    std::string name;
    kel_owned_id id;
    kel_owned_manifest held;
};

#define SAVE_LOC KEL_LOC_FN("kelqOV::filesSave")

// The reasons a pack's content refuses it, in the user's words.
constexpr const char *kArchiveBadEntry = "Die Datei enthält einen unzulässigen oder unbekannten Eintrag";
constexpr const char *kArchiveDamaged = "Die Datei ist beschädigt";
constexpr const char *kArchiveNoSpace = "Zum Entpacken der Datei ist nicht genug Speicherplatz frei";
constexpr const char *kArchiveNoList = "Die Datei enthält keine Listen";
constexpr const char *kArchiveLongName = "Die Datei enthält einen Eintrag, dessen Name zu lang ist";

struct Title {
    const char *prefix;
    const char *title;
};
const Title kTitles[] = {
    {"XBAB", "Betriebsabrechnungsbogen"},
    {"XGB", "Grundbuch"},
    {"XGUV", "Gewinn- und Verlustrechnung"},
    {"XKT", "Konten"},
    {"XSLD", "Summen- und Saldenliste"},
    {"XHSU", "Hauptabschluß- übersicht"},
    {"XOP", "OP Liste"},
    {"XRN", "Rechnung"},
    {"XLS", "Lieferschein"},
    {"SLS", "Lieferschein Storno"},
    {"WLS", "Lieferschein Ware"},
    {"BLS", "Lieferschein Service"},
};

bool endsWithNoCase(const std::string &s, const char *tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// A document seen only through its document element.
struct MainOnly {
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
const kel_xml2_el_desc kMainOnlyDesc[] = {
    kel_xml2_d_struct<&MainOnly::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// The document element's CRYPTINFO; empty when the file cannot be read or
// has none.
std::string cryptInfo(const std::string &path)
{
    FILE *fp = std::fopen(path.c_str(), "r");
    if (!fp)
        return std::string();
    kel_el_estack *scratch = kel_err_new();
    MainOnly doc;
    const int rc = kel_xml2_parse_f(fp, &doc, kMainOnlyDesc, KEL_XML2_PARSE_FL_IGN_UNKNOWN | KEL_XML2_PARSE_FL_NO_CRYPT,
                                    0, scratch);
    kel_err_free(scratch);
    std::fclose(fp);
    const kel_xml2_cel_main *m = doc.KEL_XML2_MAIN.get();
    return rc == 0 && m && m->CRYPTINFO ? *m->CRYPTINFO : std::string();
}

// The cipher named at the start of a CRYPTINFO value, in any case.
bool namesCipher(const std::string &info, const char *cipher)
{
    return strncasecmp(info.c_str(), cipher, std::strlen(cipher)) == 0;
}

using Kind = ovEntryKind;

// A folder of the filing, made where the write seam reaches it. 0, or 1
// after pushing with errno.
int filingMkdir(const std::string &path, kel_el_estack *st)
{
    if (kel_io_fault("mkdir"))
        return kel_sys_error(st, KEL_LOC, path.c_str(), "mkdir()");
    return kel_mkdir(path.c_str(), 0700, st);
}

// An import set aside under another name, where the write seam reaches it.
// 0, or non-zero with errno set.
int filingRename(const std::string &from, const std::string &to)
{
    if (kel_io_fault("rename-dir"))
        return 1;
    return kel_rename(from.c_str(), to.c_str(), nullptr);
}

Kind kindOf(const std::string &path)
{
    return ov_entryKind(path);
}

// Entry names of dir without "." and "..", sorted by name ignoring case.
std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

// A sequence directory's number: all digits, 1 or more; 0 for anything else.
int sequenceOf(const std::string &name)
{
    if (name.empty() || name.size() > 9 || !kel_str_isdigit(name))
        return 0;
    return static_cast<int>(std::strtol(name.c_str(), nullptr, 10));
}

// The first line of a file without its line end; nullopt when it cannot be
// opened (errno kept).
std::optional<std::string> firstLine(const std::string &path)
{
    FILE *fp = std::fopen(path.c_str(), "r");
    if (!fp)
        return std::nullopt;
    std::string line;
    int c;
    while ((c = std::fgetc(fp)) != EOF && c != '\n')
        line += static_cast<char>(c);
    std::fclose(fp);
    return line;
}

// The whole file's MD5; nullopt after pushing the reason.
std::optional<std::string> md5OfFile(const std::string &path, kel_el_estack *st)
{
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0) {
        kel_err_push(st, -1, "%s: stat() fails", SAVE_LOC);
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        kel_err_push(st, -1, "%s: %s; %s", SAVE_LOC, path.c_str(), kel_errno_text("open()").c_str());
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(sb.st_size), '\0');
    const ssize_t n = kel_read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (n < 0) {
        kel_err_push(st, -1, "%s: %s", SAVE_LOC, kel_errno_text("kel_read()").c_str());
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(n));
    return kel_md5_hex_str(bytes);
}

// Everything the filing must undo or finish, whatever step it stops at.
class Filing {
public:
    Filing(std::string home, kel_el_estack *st) : home_(std::move(home)), st_(st) {}
    ~Filing()
    {
        // Nothing of the clear pack stays behind, whatever happened.
        if (!unpackDir_.empty() && kindOf(unpackDir_) == Kind::Dir) {
            const int mark = st_->n;
            kel_rmdir(unpackDir_.c_str(), st_);
            kel_err_pop_to(st_, mark);
        }
        if (!work_.empty())
            ::unlink(work_.c_str());
    }

    // A fresh work file below "tmp" (0600). 0, or 1 after pushing.
    int makeWork()
    {
        std::string tmpl = kel_dd_path(home_, KEL_DD_TMP) + "/listpack.XXXXXX";
        const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) {
            kel_err_push(st_, -1, "%s: %s; %s", SAVE_LOC, tmpl.c_str(), kel_errno_text("mkstemp()").c_str());
            return 1;
        }
        ::close(fd);
        work_ = tmpl;
        return 0;
    }
    const std::string &work() const { return work_; }

    int makeUnpackDir()
    {
        const std::string dir = work_ + ".dir";
        if (filingMkdir(dir, st_)) {
            kel_err_push(st_, -1, "%s: kel_mkdir() fails", SAVE_LOC);
            return 1;
        }
        unpackDir_ = dir;
        return 0;
    }
    const std::string &unpackDir() const { return unpackDir_; }

    // Step 13 for the period directory: the imports this run set aside go
    // for good after a success, as far as they are still what was set aside
    // (kel_owned.h), and take their names back after a failure. A folder
    // whose name only starts with "_" is nobody's import.
    int finishReplaced(const std::string &periodDir, const std::vector<ovArchiveAside> &aside, int result)
    {
        for (const ovArchiveAside &a : aside) {
            const std::string name = "_" + a.name;
            const std::string path = periodDir + "/" + name;
            if (result >= 0) {
                // The reason is pushed already; errno is no longer its.
                if (kel_owned_remove_tree(periodDir, name, a.id, &a.held, nullptr, st_)) {
                    kel_err_push(st_, -1, "%s: %s: kel_owned_remove_tree() fails", SAVE_LOC, path.c_str());
                    result = -1;
                }
                continue;
            }
            const std::string back = periodDir + "/" + a.name;
            if (kel_rename(path.c_str(), back.c_str(), nullptr))
                kel_err_push(st_, -1, "%s: %s/%s; %s", SAVE_LOC, path.c_str(), back.c_str(),
                             kel_errno_text("kel_rename()").c_str());
        }
        return result;
    }

private:
    std::string home_;
    kel_el_estack *st_;
    std::string work_;
    std::string unpackDir_;
};

// One level of the archive path: an existing directory (links not
// followed), or a new one. 0, or 1 after pushing.
int archiveLevel(const std::string &path, kel_el_estack *st)
{
    switch (kindOf(path)) {
    case Kind::Dir:
        return 0;
    case Kind::None:
        if (filingMkdir(path, st)) {
            kel_err_push(st, -1, "%s: kel_mkdir() fails", SAVE_LOC);
            return 1;
        }
        return 0;
    default:
        kel_err_push(st, -1, "%s: %s is not directory", SAVE_LOC, path.c_str());
        return 1;
    }
}

// Steps 8 to 12 once the pack is open and unpacked: the new sequence
// directory with its lists and "info.md5". The new number, or -1.
int fileInto(const std::string &periodDir, const std::string &unpackDir, const std::string &key,
             const std::string &md5, const std::string &final, std::vector<ovArchiveAside> *aside, kel_el_estack *st)
{
    int highest = 0;
    for (const std::string &name : listing(periodDir)) {
        const int n = sequenceOf(name);
        const std::string path = periodDir + "/" + name;
        if (n < 1 || kindOf(path) != Kind::Dir)
            continue;
        const std::string info = path + "/" + KEL_DD_LIST_SUMS;
        if (kindOf(info) != Kind::None) {
            std::optional<std::string> line = firstLine(info);
            if (!line) {
                kel_err_push(st, -1, "%s: %s; %s", SAVE_LOC, info.c_str(), kel_errno_text("fopen()").c_str());
                return -1;
            }
            if (*line == md5) {
                // What is set aside, as it is now: only that goes later.
                ovArchiveAside a;
                a.name = name;
                const std::optional<kel_owned_id> id = kel_owned_identify(periodDir, name, false);
                if (!id || kel_owned_take_manifest(periodDir, name, &a.held, st)) {
                    kel_err_push(st, -1, "%s: %s; %s", SAVE_LOC, path.c_str(), kel_errno_text("lstat()").c_str());
                    return -1;
                }
                a.id = *id;
                const std::string to = periodDir + "/_" + name;
                if (filingRename(path, to)) {
                    kel_err_push(st, -1, "%s: %s/%s; %s", SAVE_LOC, path.c_str(), to.c_str(),
                                 kel_errno_text("kel_rename()").c_str());
                    return -1;
                }
                aside->push_back(std::move(a));
            }
        }
        highest = std::max(highest, n);
    }

    const int seq = highest + 1;
    const std::string seqDir = periodDir + "/" + kel_format("%04d", seq);
    if (filingMkdir(seqDir, st)) {
        kel_err_push(st, -1, "%s: kel_mkdir() fails", SAVE_LOC);
        return -1;
    }

    const std::string lists = unpackDir + "/tmp";
    for (const std::string &name : listing(lists)) {
        const std::string path = lists + "/" + name;
        if (!endsWithNoCase(name, ".pdf") || kindOf(path) != Kind::File)
            continue;
        const std::string out = seqDir + "/" + name + ".ov2";
        // Kept here for good: a MAC lets damage show as an error, never as a
        // changed list.
        if (kel_xml2_encrypt2(path.c_str(), out.c_str(), key.c_str(), 1, 1, KEL_XML2_WR_FL_MAC_ALL,
                              ov_archiveListTitle(name), 0, st)) {
            kel_err_push(st, -1, "%s: kel_xml2_parse() fails", SAVE_LOC);
            return -1;
        }
    }

    const std::string info = seqDir + "/" + KEL_DD_LIST_SUMS;
    if (kel_write_file_atomic(info, md5 + "\n" + final + "\n", st, 0600)) {
        kel_err_push(st, -1, "%s: %s; %s", SAVE_LOC, info.c_str(), kel_errno_text("fopen()").c_str());
        return -1;
    }
    return seq;
}

// Why the pack's ZIP was refused, when the reason lies in the pack (what
// it holds, or how large it unpacks) and not in this computer.
std::optional<std::string> archiveRefusal(const kel_zip_extent &x)
{
    switch (x.faulty) {
    case kel_zip_extent::content::entry:
        return std::string(kArchiveBadEntry);
    case kel_zip_extent::content::damaged:
        return std::string(kArchiveDamaged);
    case kel_zip_extent::content::name:
        return std::string(kArchiveLongName);
    case kel_zip_extent::content::none:
        break;
    }
    switch (x.refused) {
    case kel_zip_extent::refusal::ratio:
        return std::string(kArchiveDamaged);
    case kel_zip_extent::refusal::space:
        return std::string(kArchiveNoSpace);
    case kel_zip_extent::refusal::none:
        break;
    }
    return std::nullopt;
}

// The unpacked "tmp" folder holds a list: a file whose name ends in ".pdf"
// (any case), which the filing would take.
bool holdsList(const std::string &lists)
{
    for (const std::string &name : listing(lists))
        if (endsWithNoCase(name, ".pdf") && kindOf(lists + "/" + name) == Kind::File)
            return true;
    return false;
}

// Every list the filing takes can be kept in the archive under its name
// with ".ov2" added.
bool listNamesFit(const std::string &lists, const std::string &archiv)
{
    for (const std::string &name : listing(lists))
        if (endsWithNoCase(name, ".pdf") && kindOf(lists + "/" + name) == Kind::File &&
            !kel_atomic_file_name_fits(archiv + "/000000/00000000/0000", name + ".ov2"))
            return false;
    return true;
}

} // namespace

bool ov_archiveIsAesContainer(const std::string &path)
{
    return namesCipher(cryptInfo(path), "aes:");
}

bool ov_archiveIsKeyedContainer(const std::string &path)
{
    const std::string info = cryptInfo(path);
    return namesCipher(info, "aes:") || namesCipher(info, "rc4:");
}

const char *ov_archiveListTitle(const std::string &name)
{
    for (const Title &t : kTitles)
        if (name.compare(0, std::strlen(t.prefix), t.prefix) == 0)
            return t.title;
    if (endsWithNoCase(name, ".ls.pdf"))
        return "Lieferschein Dizo";
    return "PDF Dokument";
}

int ov_archiveFilesSave(const std::string &pack, const std::string &home, const std::string &key,
                        ovArchiveFiling *out, kel_el_estack *st)
{
    ovArchiveFiling scratch;
    ovArchiveFiling &told = out ? *out : scratch;
    told = ovArchiveFiling{};
    Filing f(home, st);
    if (f.makeWork())
        return -1;

    // A pack that does not prove the key is no pack of this company: the
    // caller says so in its own words, so its reasons are taken back. The
    // data centre wraps packs in AES, older ones in RC4; both carry a key
    // check that the decryption passed.
    std::string userdata;
    const int mark = st->n;
    if (kel_xml2_decrypt2(pack.c_str(), f.work().c_str(), key.c_str(), 1, 0, &userdata, 0, st) ||
        !ov_archiveIsKeyedContainer(pack)) {
        kel_err_pop_to(st, mark);
        return -2;
    }

    auto refuse = [&](std::string why) {
        told.refusal = std::move(why);
        kel_err_push(st, -1, "%s: %s", SAVE_LOC, told.refusal.c_str());
        return OV_ARCHIVE_REFUSED;
    };
    std::optional<kelqOVListpack> lp = kelq_ov_parseListpack(userdata);
    if (!lp)
        return refuse(kelq_ov_listpackPeriodFault(userdata).value_or("Die Datei ist keine OV2 Datei"));
    if (f.makeUnpackDir())
        return -1;
    std::optional<std::string> sum = md5OfFile(f.work(), st);
    if (!sum)
        return -1;
    told.md5 = *sum;
    kel_zip_extent extent;
    if (kel_zip_extract(f.work(), f.unpackDir(), st, {}, &extent)) {
        kel_err_push(st, -1, "%s: kel_zip_extract() fails", SAVE_LOC);
        if (std::optional<std::string> why = archiveRefusal(extent))
            return refuse(*why);
        return -1;
    }
    // A pack without a list would be an empty import, confirmed as filed.
    if (!holdsList(f.unpackDir() + "/tmp"))
        return refuse(kArchiveNoList);
    const std::string archiv = kel_dd_path(home, KEL_DD_ARCHIV);
    if (!listNamesFit(f.unpackDir() + "/tmp", archiv))
        return refuse(kArchiveLongName);

    const std::string firmaDir = archiv + "/" + lp->fkn;
    const std::string periodDir = firmaDir + "/" + lp->zrDir;
    for (const std::string *level : {&archiv, &firmaDir, &periodDir})
        if (archiveLevel(*level, st))
            return -1;

    std::vector<ovArchiveAside> aside;
    const int result = fileInto(periodDir, f.unpackDir(), key, *sum, lp->final, &aside, st);
    return f.finishReplaced(periodDir, aside, result);
}
