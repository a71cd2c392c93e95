// The update check and its texts. Every local path comes from
// ov_updateTarget, which refuses the names that would leave their home.
#include "exchange/ov_update_check.h"

#include "base/kel_datadir.h"
#include "base/kel_latin1.h"
#include "base/kel_string.h"
#include "datafiles/ov_update.h"
#include "exchange/ov_update_rules.h"

#include <strings.h>
#include <sys/stat.h>

namespace {

// An absent string never matches. Only the first strlen(head) bytes are compared, ignoring ASCII
// case, so "DATA/x" starts with "data/".
bool startsNoCase(const std::optional<std::string> &s, const char *head)
{
    const size_t n = std::char_traits<char>::length(head);
    return s && s->size() >= n && strncasecmp(s->c_str(), head, n) == 0;
}

bool marked(const ov_xml_update_file &e)
{
    // Only the exact value "1" counts. Any other mark, "0" for instance, leaves the entry
    // unmarked.
    return e.mark && *e.mark == "1";
}

bool removal(const ov_xml_update_file &e)
{
    // The presence of FL_DEL alone makes a removal, whatever value it holds.
    return e.FL_DEL.has_value();
}

} // namespace

bool ov_updateIsData(const ov_xml_update_file &entry)
{
    return startsNoCase(entry.FNAME, "data/");
}

bool ov_updateInstallsHere(const ov_xml_update_file &entry)
{
    // The prefix "bin/ov_update" also covers "bin/ov_update.exe".
    return ov_updateIsData(entry) || startsNoCase(entry.FNAME, "bin/ov_update");
}

int ov_updateMark(ov_xml_update &index, const std::string &programHome, const std::string &dataHome,
                  kel_el_estack *st)
{
    const std::string locText = KEL_LOC_FN("kelqOVUpdate::on_download_index_complete");
    const char *loc = locText.c_str();
    // VERSION is compared once. The answer decides for every program entry in the loop below.
    const bool programs = ov_updateVersionNewer(index.VERSION);
    // A bad name anywhere makes the whole index suspect: nothing is marked.
    for (const auto &e : index.FILE_LIST) {
        // Every name is checked before any entry changes. A return of 1 therefore leaves all marks
        // and local paths exactly as they were before the call.
        if (!ov_updateTarget(e->FNAME.value_or(""), programHome, dataHome)) {
            kel_err_push(st, -1, "%s: %s; invalid file name", loc, e->FNAME.value_or("").c_str());
            return 1;
        }
    }
    for (auto &e : index.FILE_LIST) {
        // Earlier results are cleared first, so an entry skipped below ends with no mark and no
        // local path.
        e->mark.reset();
        e->local_path.reset();
        // The first loop already accepted this same name, which is why t is dereferenced without a
        // check.
        const std::optional<ovUpdateTarget> t = ov_updateTarget(*e->FNAME, programHome, dataHome);
        // When VERSION is not newer, program entries are skipped and stay unmarked.
        if (!t->data && !programs)
            continue;
        e->local_path = t->path;
        struct stat sb;
        // lstat does not follow a link, so a symbolic link at the target counts as existing.
        const bool exists = ::lstat(t->path.c_str(), &sb) == 0;
        if (removal(*e)) {
            // A removal is needed only while its file is still there. Entries already marked stay
            // marked if a later MD5 read fails and returns 2.
            if (exists)
                e->mark = "1";
            continue;
        }
        if (!exists) {
            e->mark = "1";
            continue;
        }
        const std::optional<std::string> md5 = ov_updateFileMd5(t->path, st);
        if (!md5) {
            kel_err_push(st, -1, "%s: %s; getMd5() fails", loc, t->path.c_str());
            return 2;
        }
        // An index entry without MD5 is always marked. The comparison is an exact string match.
        if (!e->MD5 || *md5 != *e->MD5)
            e->mark = "1";
    }
    return 0;
}

bool ov_updateHasUpdates(const ov_xml_update &index)
{
    for (const auto &e : index.FILE_LIST)
        if (marked(*e) && !removal(*e))
            return true;
    return false;
}

bool ov_updateNeedsUpdater(const ov_xml_update &index)
{
    for (const auto &e : index.FILE_LIST)
        if (marked(*e) && !removal(*e) && !ov_updateInstallsHere(*e))
            return true;
    return false;
}

long long ov_updateDataBytes(const ov_xml_update &index)
{
    long long sum = 0;
    for (const auto &e : index.FILE_LIST)
        if (marked(*e) && ov_updateIsData(*e) && e->SIZE && kel_str_isdigit(*e->SIZE) && e->SIZE->size() <= 15)
            sum += std::stoll(*e->SIZE);
    return sum;
}

ovUpdateSummary ov_updateSummary(const ov_xml_update &index)
{
    ovUpdateSummary s;
    bool misc = false, removals = false;
    std::string items;
    for (const auto &e : index.FILE_LIST) {
        if (!marked(*e))
            continue;
        if (removal(*e)) {
            removals = true;
            continue;
        }
        // The documents prefix is tested before the display name. A file below "data/doc/" is
        // therefore never listed under its own name.
        if (startsNoCase(e->FNAME, (std::string("data/") + KEL_DD_DOC + "/").c_str())) {
            s.documents = true;
        } else if (const auto name = ov_updateDisplayName(e->local_path.value_or(""))) {
            items += "<li>" + *name + "</li>";
        } else {
            misc = true;
        }
        // Removals never reach this line, so only files that are actually installed can set
        // installHere.
        if (ov_updateInstallsHere(*e))
            s.installHere = true;
    }
    s.html = "<qt><p>Es steht eine neue Version von Ovanta zur Verfügung.</p><p>Vorhandene Aktualisierungen:<ul>";
    s.html += items;
    if (misc)
        s.html += "<li>diverse Dateien</li>";
    if (removals)
        s.html += "<li>alte Programmdateien entfernen</li>";
    if (s.documents)
        s.html += "<li>Ovanta Beschreibungen und Dokumente</li>";
    s.html += "<ul/></p>";
    if (s.documents)
        s.html += "<p>Es werden Ovanta Beschreibungen aktualisiert. Diese finden Sie unter dem Menüpunkt "
                  "<i>'Extras>Listen und Dokumente'.</i></p>";
    // installHere chooses the closing paragraph: either the dialog loads the files itself, or the
    // updater is started.
    if (s.installHere)
        s.html += "<p>Nach dem Drücken der Start-Taste werden die Aktualisierungen geladen.<p>";
    else
        s.html += "<p>Für die Installation muss ein spezielles Aktualisierungsprogramm gestartet werden.</p>"
                  "<p>Durch Drücken der Start-Taste wird Ovanta beendet und das Aktualisierungsprogramm "
                  "gestartet.</p></qt>";
    s.html += "</qt>";
    return s;
}

std::optional<std::string> ov_updateDisplayName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    // A path without a slash, such as a bare name, never gets a display name.
    if (slash == path.npos)
        return std::nullopt;
    const std::string name(path.substr(slash + 1));
    static const struct {
        const char *file;
        const char *shown;
    } names[] = {
        {KEL_DD_CHART_KEL, "k.e.l. Kontenplan"},  {KEL_DD_CHART_GMBH, "GmbH Kontenplan"},
        {KEL_DD_CHART_SK03, "SK03 Kontenplan"},   {KEL_DD_CHART_SK04, "SK04 Kontenplan"},
        {"ovanta2.exe", "Ovanta Programm"},       {"ovanta2", "Ovanta Programm"},
        {"ov_update.exe", "Ovanta Update Programm"}, {"ov_update", "Ovanta Update Programm"},
    };
    for (const auto &n : names)
        if (strcasecmp(name.c_str(), n.file) == 0)
            return std::string(n.shown);
    return std::nullopt;
}

std::string ov_updateUrlEncode(std::string_view fname)
{
    // "/" is not in this set, so path separators stay literal in the URL.
    static const std::string_view special = "+<>#&%$:,;?={}|^~[]'`\\@\" \n\t\r";
    static const char hex[] = "0123456789ABCDEF";
    // The data centre names its files in the index's own encoding: "Ü" is
    // the byte DC there, and a request for its UTF-8 bytes finds nothing.
    // A name read from the index always has an ISO-8859-1 form.
    std::string latin1;
    if (!kel_utf8_to_latin1(fname, latin1))
        latin1.assign(fname);
    std::string out;
    for (char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble and the low nibble each index hex: byte 0xDC gives 13 and 12, so "%DC".
        if (b > 127 || special.find(c) != special.npos) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}
