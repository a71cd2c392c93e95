// Every kind of company change killed at every write, and the killed state
// started as it is, after a copy of the data directory, with the old folder
// made again by hand, and after an older build started on a copy: the start
// leaves every company reachable with its password (the changed one under
// its old or its new number, as its files say), every file readable, every
// item of the user's kept or moved aside and named, says each thing once
// and truly, and the next start says nothing.
#include "app/kelq_ov.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_fkn_edit.h"
#include "app/kelq_ov_password.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr.h"
#include "app/kelq_ov_zr_edit.h"
#include "app/ov.h"

#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "kelq_ov_new_firma_answers.h"
#include "kelq_ov_older_start.h"
#include "base/kel_datadir.h"
#include "base/kel_base64.h"
#include "base/kel_format.h"
#include "base/kel_owned.h"
#include "base/kel_sha256.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "support/kill_at.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ov_test::FormAnswers;
using ov_test::RecordDialogs;

// The changed company, its new number, the other company, a new company.
constexpr int kGenOld = 123456;
constexpr int kGenNew = 565656;
constexpr int kGenOther = 777777;
constexpr int kGenMade = 888888;

std::string genNr(int fkn)
{
    return kel_format("%06d", fkn);
}

std::string genBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void genCopy(const std::string &from, const std::string &to)
{
    // cp -a: every file and folder new, the same bytes, modes and times.
    const std::string cmd = "cp -a '" + from + "/.' '" + to + "/'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// What the user keeps in the data directory besides the program's files:
// relative path -> bytes ("-> target" for a link).
const std::map<std::string, std::string> kGenUserItems = {
    {"spool/123456/20150103/beleg.txt", "Beleg vom Januar"},
    {"spool/123456/eigenes/notiz.txt", "meine Notiz"},
    {"spool/777777/verweis", "-> ../123456"},
    {"spool/777777/20150112/kasse.txt", "Kassenbuch"},
    {"archiv/123456/20150103/0001/Liste.pdf.ov2", "eine Liste"},
    {"backup/sicherung.ov2", "eine Sicherung"},
    {"etc/user/eigene.txt", "eigene Datei"},
};

// The data directory every run starts from, built once: companies 123456
// (periods 01-03/2015 with a booking and 01-12/2014) and 777777 (01-12/2015),
// opened last on 123456 01-03/2015, the templates a new company copies, and
// the user's items.
const std::string &genTemplate()
{
    static ov_test::TempDir dir;
    static bool built = false;
    if (built)
        return dir.path();
    built = true;
    ov_test::DataDirBuilder d(dir.path(), false);
    d.company(kGenOld, "Muster GmbH");
    ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
    p.bookings = std::vector<ov_test::TestBooking>{ov_test::TestBooking{}};
    d.period(kGenOld, p);
    d.period(kGenOld, ov_test::testPeriod(2014, 1, 12));
    // The company form asks every field it checks.
    for (const char *period : {"20150103", "20140112"}) {
        auto f = ov_xml_firma_new();
        f->FIRMA = f_xml_firma_new();
        f_xml_firma &r = *f->FIRMA;
        r.FKN = genNr(kGenOld);
        r.KPLAN = "SKR03";
        r.GJ = "01-12";
        r.VZ_KUNDE = "3";
        r.ADR = kel_xml2_cel_adr_new();
        r.ADR->NAME = "Muster GmbH";
        r.ADR->STR = "Hauptstraße 1";
        r.ADR->PLZ = "24103";
        r.ADR->ORT = "Kiel";
        r.ADR->EMAIL = "info@muster.de";
        r.FA_NR = "2115";
        r.FA_STNR = "15 123 45678";
        r.KEL_VST = "50";
        kel_el_estack *fst = kel_err_new();
        EXPECT_EQ(ov_xml_firma_write(f.get(), dir.file("spool/123456/" + std::string(period) + "/firma.xml"),
                                     d.keyOf(kGenOld).c_str(), fst),
                  0);
        kel_err_free(fst);
    }
    d.company(kGenOther, "Andere KG");
    d.period(kGenOther, ov_test::testPeriod(2015, 1, 12));
    d.user("xj", genNr(kGenOld), "20150103");
    kel_el_estack *st = kel_err_new();
    auto chart = ov_xml_konten_new();
    auto a = ov_xml_konto_new();
    a->TYPE = "Sachkonto";
    a->KONTO = "1000";
    a->DESC = "Kasse";
    a->ATTR = "1";
    chart->KONTEN_LIST.push_back(std::move(a));
    EXPECT_EQ(ov_xml_konten_write(chart.get(), dir.file("etc/Konten_SK03.xml"), nullptr, st), 0);
    auto kst = ov_xml_kostenstellen_new();
    EXPECT_EQ(ov_xml_kostenstellen_write(kst.get(), dir.file("etc/Kostenstellen.xml"), nullptr, st), 0);
    kel_err_free(st);
    dir.write("etc/famt.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_LIST>"
                              "<F><NR>2115</NR><LAND>1</LAND><ADR><NAME>Kiel-Nord</NAME></ADR></F>"
                              "</F_LIST></KEL_XML2_MAIN>\n");
    for (const auto &[rel, bytes] : kGenUserItems) {
        fs::create_directories(fs::path(dir.file(rel)).parent_path());
        if (bytes.rfind("-> ", 0) == 0)
            fs::create_directory_symlink(bytes.substr(3), dir.file(rel));
        else
            dir.write(rel, bytes);
    }
    return dir.path();
}

// One kind of change as the user makes it.
struct GenKind {
    const char *what;
    const char *slot;
    // The forms' answers, held while the change runs.
    std::function<std::shared_ptr<void>()> answer;
    // The folder the change renames or removes ("" for none): the one a
    // user may make again by hand.
    const char *oldFolder;
};

struct GenNewFirma : NewFirmaAnswers {
    GenNewFirma() : NewFirmaAnswers(QString::number(kGenMade), "01-12") {}
};

template <class Form> std::shared_ptr<void> genOnce(std::function<void(Form &)> fill)
{
    auto runs = std::make_shared<int>(0);
    return std::make_shared<FormAnswers<Form>>([runs, fill](Form &f) {
        if (++*runs > 1)
            return int(QDialog::Rejected);
        fill(f);
        return f.result();
    });
}

const GenKind kGenKinds[] = {
    {"number", "onFKNEdit",
     [] {
         return genOnce<kelqOVFKNEdit>([](kelqOVFKNEdit &f) {
             f.newField()->setFieldVal("565656");
             f.checkValues();
         });
     },
     "spool/123456"},
    {"name", "onEditFirma",
     [] {
         return genOnce<kelqOVFirma>([](kelqOVFirma &f) {
             f.nameField()->setText("Umbenannt GmbH");
             f.okButton()->click();
         });
     },
     ""},
    {"new company", "onNewFirma", [] { return std::make_shared<GenNewFirma>(); }, ""},
    {"period", "onZREdit",
     [] {
         return genOnce<kelqOVZREdit>([](kelqOVZREdit &f) {
             f.vonField()->setFieldVal("04");
             f.bisField()->setFieldVal("06");
             f.jahrField()->setFieldVal("2015");
             f.checkValues();
         });
     },
     "spool/123456/20150103"},
    {"deletion", "onDeleteFirma", [] { return std::shared_ptr<void>(); }, "spool/123456"},
};

// How the killed state meets the next start.
enum class GenVariant { asIs, copied, madeEmpty, madeWithFile, olderOnCopy };
const char *genVariantName(GenVariant v)
{
    switch (v) {
    case GenVariant::asIs:
        return "as it is";
    case GenVariant::copied:
        return "copied";
    case GenVariant::madeEmpty:
        return "old folder made again";
    case GenVariant::madeWithFile:
        return "old folder made again with a file";
    case GenVariant::olderOnCopy:
        return "copied, older build started";
    }
    return "?";
}

// The keyring and user file as a start reads them with the password.
struct GenKeys {
    std::unique_ptr<ov_xml_user> user;
    std::unique_ptr<ov_xml_keyring> ring;

    explicit GenKeys(const std::string &home, const std::string &password = "xj")
    {
        kel_el_estack *st = kel_err_new();
        user = ov_xml_user_read(home + "/etc/user/ov.xml", password.c_str(), nullptr, st);
        if (user && user->KEYRING_KEY)
            ring = ov_xml_keyring_read(home + "/etc/user/keyring.xml", user->KEYRING_KEY->c_str(), st);
        kel_err_free(st);
    }
    std::vector<const ov_xml_key_firma *> entries(int fkn) const
    {
        std::vector<const ov_xml_key_firma *> out;
        if (ring)
            for (const auto &e : ring->FIRMA_LIST)
                if (e->FKN && kel_atoll(e->FKN->c_str()) == fkn)
                    out.push_back(e.get());
        return out;
    }
};

// What is wrong with company fkn in home: empty when it is reachable (one
// keyring entry, its folder, every period's files read with its key and
// naming its number and months), else why not.
std::string genUnreachable(const std::string &home, const GenKeys &keys, int fkn)
{
    const std::vector<const ov_xml_key_firma *> e = keys.entries(fkn);
    if (e.size() != 1)
        return std::to_string(e.size()) + " keyring entries of " + genNr(fkn);
    const std::string key = e[0]->DATA_KEY.value_or("");
    const std::string dir = home + "/spool/" + genNr(fkn);
    if (!fs::is_directory(dir))
        return "no folder " + dir;
    int periods = 0;
    for (const auto &p : fs::directory_iterator(dir)) {
        const std::string name = p.path().filename().string();
        if (name.size() != 8 || !p.is_directory() || !kel_str_isdigit(name))
            continue;
        // A folder of the user's under a period's name holds neither file.
        if (!fs::exists(p.path() / "info.xml") && !fs::exists(p.path() / "firma.xml"))
            continue;
        ++periods;
        kel_el_estack *st = kel_err_new();
        std::string why;
        auto info = ov_xml_info_read(p.path().string() + "/info.xml", key.c_str(), st);
        auto firma = ov_xml_firma_read(p.path().string() + "/firma.xml", key.c_str(), st);
        if (!info || !firma || !firma->FIRMA) {
            why = p.path().string() + " does not read";
        } else if (info->FKN != genNr(fkn) || firma->FIRMA->FKN != genNr(fkn)) {
            why = p.path().string() + " names " + info->FKN.value_or("-") + "/" + firma->FIRMA->FKN.value_or("-");
        } else if (ov_test::periodName(static_cast<int>(kel_atoll(info->ZR_JAHR.value_or("").c_str())),
                                       static_cast<int>(kel_atoll(info->ZR_VON.value_or("").c_str())),
                                       static_cast<int>(kel_atoll(info->ZR_BIS.value_or("").c_str()))) != name) {
            why = p.path().string() + " holds the months " + info->ZR_VON.value_or("") + "-" + info->ZR_BIS.value_or("");
        }
        for (const char *file : {"konten.xml", "buchungen.xml", "kostenstellen.xml"}) {
            const std::string path = p.path().string() + "/" + file;
            if (!why.empty() || !fs::exists(path))
                continue;
            const bool reads = std::string(file) == "konten.xml"       ? ov_xml_konten_read(path, key.c_str(), st) != nullptr
                               : std::string(file) == "buchungen.xml" ? ov_xml_buchungen_read(path, key.c_str(), st) != nullptr
                                                                      : ov_xml_kostenstellen_read(path, key.c_str(), st) != nullptr;
            if (!reads)
                why = path + " does not read";
        }
        kel_err_free(st);
        if (!why.empty())
            return why;
    }
    return periods ? std::string() : "no period in " + dir;
}

// No key and no company files of fkn (a folder of the user's under its
// name may be there).
bool genGone(const std::string &home, const GenKeys &keys, int fkn)
{
    const std::string dir = home + "/spool/" + genNr(fkn);
    if (!keys.entries(fkn).empty())
        return false;
    if (!fs::exists(dir))
        return true;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.path().filename() == "firma.xml" || e.path().filename() == "info.xml")
            return false;
    return true;
}

// The dialogs of one start, each as its sentence (and its stack when it is
// the error report).
struct GenStart {
    std::vector<std::string> said;
    int fkn = 0;
    std::string opened; // the period open, "" without a company
};

GenStart genRunStart(const std::string &home, const std::string &program, const std::string &password = "xj")
{
    GenStart out;
    RecordDialogs dialogs;
    // The prompt answered with the user's password, when there is one.
    std::unique_ptr<FormAnswers<kelqOVPassword>> prompt;
    if (password != "xj")
        prompt = std::make_unique<FormAnswers<kelqOVPassword>>([password](kelqOVPassword &p) {
            p.field()->setText(QString::fromStdString(password));
            p.kennwortAccepted();
            return p.result();
        });
    ov_cleanUpKilledRuns(program, home)();
    {
        ov_test::Window w(home);
        w.runInit();
        if (w->firma()) {
            out.fkn = w->fkn();
            out.opened = ov_test::periodName(w->zrJahr(), w->zrVon(), w->zrBis());
        }
    }
    for (const ov_test::SeenDialog &d : dialogs.seen)
        out.said.push_back(ov_test::toldBox(d.text).sentence + (d.stack.empty() ? "" : " [" + d.stack + "]"));
    kel_err_clear(kelqApp->errorStack());
    return out;
}

// Every absolute path below home that a sentence names, as written; into
// now (when given) those it says something is at now.
std::vector<std::string> genNamedPaths(const std::vector<std::string> &said, const std::string &home,
                                       std::vector<std::string> *now = nullptr)
{
    std::vector<std::string> out;
    for (const std::string &s : said)
        for (size_t at = s.find(home + "/"); at != std::string::npos; at = s.find(home + "/", at + 1)) {
            size_t end = at;
            while (end < s.size() && s[end] != ' ' && s[end] != ',' && s[end] != ';' && s[end] != '\n' &&
                   s[end] != ')' && s[end] != '<' &&
                   !(s[end] == '.' && (end + 1 == s.size() || s[end + 1] == ' ' || s[end + 1] == '\n' || s[end + 1] == '<')))
                ++end;
            out.push_back(s.substr(at, end - at));
            if (now && (s.compare(0, at, s.substr(0, at)) == 0) &&
                (at >= 6 && (s.compare(at - 6, 6, "jetzt ") == 0 || (at >= 12 && s.compare(at - 12, 12, "jetzt unter ") == 0))))
                now->push_back(out.back());
        }
    return out;
}

// Everything wrong with the state a start left in home, one line each.
std::vector<std::string> genCheck(const GenKind &k, const std::string &home, const GenStart &first,
                                  const GenStart &second, bool madeWithFile)
{
    std::vector<std::string> bad;
    const GenKeys keys(home);
    if (!keys.ring)
        return {"the keyring does not read"};
    const std::string kind = k.what;
    std::vector<std::string> namedNow;
    const std::vector<std::string> named = genNamedPaths(first.said, home, &namedNow);
    auto isNamed = [&](const std::string &path) {
        for (const std::string &n : named)
            if (path == n || path.rfind(n + "/", 0) == 0)
                return true;
        return false;
    };

    // Said: no internal error, nothing twice, nothing at the next start.
    std::set<std::string> once;
    for (const std::string &s : first.said) {
        if (s.find("Ooops") != std::string::npos || s.find("Interner Fehler") != std::string::npos)
            bad.push_back("internal error: " + s);
        if (!once.insert(s).second)
            bad.push_back("said twice: " + s);
    }
    for (const std::string &s : second.said)
        bad.push_back("said again at the next start: " + s);
    for (const std::string &p : namedNow)
        if (!fs::exists(fs::symlink_status(p)))
            bad.push_back("named, not there: " + p);

    // The companies.
    if (std::string why = genUnreachable(home, keys, kGenOther); !why.empty())
        bad.push_back("777777: " + why);
    int changedAt = 0; // the number the changed company has now; 0 gone
    if (kind == "number") {
        const std::string atOld = genUnreachable(home, keys, kGenOld), atNew = genUnreachable(home, keys, kGenNew);
        if (atOld.empty() == atNew.empty())
            bad.push_back("123456: " + atOld + "; 565656: " + atNew);
        else
            changedAt = atOld.empty() ? kGenOld : kGenNew;
        if (changedAt && !genGone(home, keys, changedAt == kGenOld ? kGenNew : kGenOld))
            bad.push_back("the other number is still there");
    } else if (kind == "deletion") {
        const std::string why = genUnreachable(home, keys, kGenOld);
        if (why.empty())
            changedAt = kGenOld;
        else if (!genGone(home, keys, kGenOld))
            bad.push_back("123456 neither whole nor gone: " + why);
    } else {
        if (std::string why = genUnreachable(home, keys, kGenOld); !why.empty())
            bad.push_back("123456: " + why);
        changedAt = kGenOld;
    }
    if (kind == "new company") {
        const std::string why = genUnreachable(home, keys, kGenMade);
        if (!why.empty() && !keys.entries(kGenMade).empty())
            bad.push_back("888888 named by the keyring, " + why);
        if (!why.empty() && fs::exists(home + "/spool/888888"))
            bad.push_back("888888 stays, no key reads it: a new company of that number is refused");
    }
    if (kind == "period" && changedAt) {
        const bool was = fs::exists(home + "/spool/123456/20150103/info.xml"),
                   is = fs::exists(home + "/spool/123456/20150406/info.xml");
        if (was == is)
            bad.push_back(std::string("the period is ") + (was ? "under both names" : "under neither name"));
    }
    if (changedAt == 0 && kind != "deletion")
        changedAt = kGenOld;

    // The window opens a company, the one LAST_FKN names now.
    if (!first.fkn)
        bad.push_back("no company opened");
    else if (!keys.user || keys.user->LAST_FKN != genNr(first.fkn))
        bad.push_back("opened " + genNr(first.fkn) + ", LAST_FKN " + (keys.user ? keys.user->LAST_FKN.value_or("-") : "?"));
    // What a sentence says of the changed company is what the files hold.
    for (const std::string &s : first.said) {
        const size_t weiter = s.find("hat weiter die FKN ");
        if (weiter != std::string::npos) {
            const int n = static_cast<int>(kel_atoll(s.substr(weiter + 19, 6).c_str()));
            if (n != changedAt || n != first.fkn)
                bad.push_back("says FKN " + genNr(n) + ", the company has " + genNr(changedAt) + ", opened " +
                              genNr(first.fkn) + ": " + s);
        }
        if (kind == "number" && s.find("geändert wurde; das war schon gespeichert") != std::string::npos &&
            (changedAt != kGenNew || first.fkn != kGenNew))
            bad.push_back("says done, the company has " + genNr(changedAt) + ": " + s);
        if (kind == "period" && s.find("heißt weiter") != std::string::npos &&
            !fs::exists(home + "/spool/123456/20150103"))
            bad.push_back("says the period is as before: " + s);
        if (kind == "deletion" && s.find("das Löschen ist zurückgenommen") != std::string::npos && changedAt == 0)
            bad.push_back("says the deletion was taken back: " + s);
        if (kind == "deletion" && s.find("gelöscht wurde; das war schon gespeichert") != std::string::npos &&
            changedAt != 0)
            bad.push_back("says deleted, the company is there: " + s);
        // Every record here is a real change's.
        if (s.find("fand einen Vermerk über") != std::string::npos)
            bad.push_back("says a real change's company never was: " + s);
    }
    // Nothing is as before where this start put something aside.
    std::string all;
    for (const std::string &s : first.said)
        all += s + " ";
    if (all.find("alles ist wie vorher.") != std::string::npos &&
        std::any_of(namedNow.begin(), namedNow.end(),
                    [](const std::string &p) { return p.find("/vorgefunden-") != std::string::npos; }))
        bad.push_back("says all is as before, and something went aside: " + all);

    // The user's items: where they were, moved with their company or
    // period, gone with a deleted company, or moved aside and named.
    std::map<std::string, std::string> items = kGenUserItems;
    if (madeWithFile)
        items[std::string(k.oldFolder) + "/von-hand.txt"] = "von Hand";
    std::map<std::string, std::vector<std::string>> byBytes; // bytes -> paths now, below home
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(home).string();
        if (it->is_symlink())
            byBytes["-> " + fs::read_symlink(it->path()).string()].push_back(rel);
        else if (it->is_regular_file())
            byBytes[genBytes(it->path().string())].push_back(rel);
    }
    for (const auto &[rel, bytes] : items) {
        std::string moved = rel;
        if (changedAt && changedAt != kGenOld && moved.rfind("spool/123456/", 0) == 0)
            moved.replace(6, 6, genNr(changedAt));
        if (kind == "period" && fs::exists(home + "/spool/123456/20150406"))
            if (const size_t at = moved.find("/20150103/"); at != std::string::npos && moved.rfind("spool/", 0) == 0)
                moved.replace(at + 1, 8, "20150406");
        const std::vector<std::string> &now = byBytes[bytes];
        bool found = false;
        for (const std::string &p : now)
            found = found || p == rel || p == moved || isNamed(home + "/" + p);
        const bool deleted = changedAt == 0 && (rel.rfind("spool/123456/", 0) == 0 || rel.rfind("archiv/123456/", 0) == 0);
        if (!found && !deleted)
            bad.push_back("user item " + rel + (now.empty() ? " lost" : " at " + now[0] + ", not named"));
    }
    return bad;
}

// Kills of one kind of change, each on a fresh copy of the template at the
// same path, from one window opened on it once: what that window holds in
// memory is the template's, as every copy's files are.
class GenKiller {
public:
    explicit GenKiller(const GenKind &k, std::string password = "xj") : k_(k), password_(std::move(password))
    {
        reset();
        w_ = std::make_unique<ov_test::Window>(work_.path());
        ov_test::Window &w = *w_;
        EXPECT_EQ(w->state().readUser(password_), 0);
        w->state().setPassword(password_);
        EXPECT_EQ(w->state().openKeyring(), 0);
        const std::string dir = work_.path() + "/spool/123456/20150103";
        EXPECT_EQ(w->loadFirma((dir + "/firma.xml").c_str(), "123456", "20150103"), 0);
        EXPECT_EQ(w->loadInfo(), 0);
        EXPECT_EQ(w->loadConfig(), 0);
        kel_err_clear(kelqApp->errorStack());
    }
    const std::string &home() const { return work_.path(); }
    // The change killed at its n-th write, on a fresh copy in home().
    ov_test::KillRun kill(int n)
    {
        reset();
        RecordDialogs answered(KELQ_ASK_B3);
        const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
            auto answer = k_.answer();
            QMetaObject::invokeMethod(&**w_, k_.slot);
            return 0;
        });
        kel_err_clear(kelqApp->errorStack());
        return run;
    }

    // The change run whole on a fresh copy in home(), in a child whose write
    // seam calls hook at every step (where a kill would hit), and atEnd
    // once the change returned: whether it returned.
    bool runWatched(kel_io_fault_fn hook, void (*atEnd)())
    {
        reset();
        RecordDialogs answered(KELQ_ASK_B3);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            kel_io_set_fault_hook(hook);
            {
                auto answer = k_.answer();
                QMetaObject::invokeMethod(&**w_, k_.slot);
            }
            atEnd();
            ::_exit(0);
        }
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        kel_err_clear(kelqApp->errorStack());
        return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    void reset()
    {
        fs::remove_all(work_.path());
        fs::create_directories(work_.path());
        genCopy(genTemplate(), work_.path());
        if (password_ == "xj")
            return;
        kel_el_estack *st = kel_err_new();
        const std::string path = work_.path() + "/etc/user/ov.xml";
        auto user = ov_xml_user_read(path, "xj", nullptr, st);
        EXPECT_TRUE(user && ov_xml_user_write(user.get(), path, password_.c_str(), st) == 0);
        kel_err_free(st);
    }

    const GenKind &k_;
    std::string password_;
    ov_test::TempDir work_;
    std::unique_ptr<ov_test::Window> w_;
};

// A path with the random part of each staging or temporary name in it
// masked.
std::string genMaskRandom(std::string name)
{
    for (const char *random : {".new-", ".tmp"})
        for (size_t at = name.find(random); at != std::string::npos; at = name.find(random, at + 1)) {
            const size_t end = name.find('/', at);
            if (end == std::string::npos ? name.size() - at > 6 : end - at > 6)
                name.replace(end == std::string::npos ? name.size() - 6 : end - 6, 6, "??????");
        }
    return name;
}

// What a killed state is, told apart from the others: each path (random
// parts of staging and temporary names left out, a tree built or moved
// aside by its root alone) with whether it still holds the template's
// bytes, and a record by its lines' kinds and paths (random parts left out
// too; identities and check sums differ from copy to copy). Two kills that
// leave the same are one state: the files a run is still writing into a
// tree aside, or removing from it, make no other start.
std::string genStateOf(const std::string &home)
{
    static const std::map<std::string, std::string> before = ov_test::tree_snapshot(genTemplate());
    std::string out;
    for (const auto &[rel, bytes] : ov_test::tree_snapshot(home, {"tmp"})) {
        const size_t staging = rel.find("/.new-");
        if (staging != std::string::npos && rel.find('/', staging + 1) != std::string::npos)
            continue;
        out += genMaskRandom(rel);
        if (rel.rfind(".ov-", 0) == 0) {
            for (size_t at = 0; at < bytes.size();) {
                const size_t nl = bytes.find('\n', at);
                const std::vector<std::string> f =
                    ov_test::older_start::tabFields(bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
                out += " " + f[0] +
                       (f.size() > 2 && f[0] != "end" && f[0] != "commit" ? ":" + genMaskRandom(f[1]) + ":" + genMaskRandom(f[2])
                                                                         : "") +
                       (f[0] == "replace" ? ":" + std::to_string(f.size()) : "");
                at = nl == std::string::npos ? bytes.size() : nl + 1;
            }
        } else if (const auto it = before.find(rel); it != before.end() && it->second == bytes) {
            out += " =";
        } else {
            out += " *";
        }
        out += "\n";
    }
    return out;
}

// What kill(n) leaves for every n, from one run of the change that looks
// at the data directory at every step of the write seam, where a kill
// would hit: states[n - 1], the last one what the finished change leaves.
struct GenSurvey {
    std::vector<std::string> states;
    bool finished = false;
};

GenSurvey genSurvey(GenKiller &killer)
{
    static std::string home, out;
    home = killer.home();
    out = home + ".survey";
    std::remove(out.c_str());
    GenSurvey s;
    s.finished = killer.runWatched(
        [](const char *) {
            std::ofstream(out, std::ios::binary | std::ios::app) << genStateOf(home) << '\0';
            return 0;
        },
        [] { std::ofstream(out, std::ios::binary | std::ios::app) << genStateOf(home) << '\0'; });
    const std::string all = genBytes(out);
    std::remove(out.c_str());
    for (size_t at = 0, end; (end = all.find('\0', at)) != std::string::npos; at = end + 1)
        s.states.push_back(all.substr(at, end - at));
    return s;
}

class StartFromFiles : public ::testing::TestWithParam<size_t>
{
};

TEST_P(StartFromFiles, EveryCompanyIsReachableAfterAKillAtAnyWriteWhateverMetTheData)
{
    const GenKind &k = kGenKinds[GetParam()];
    SCOPED_TRACE(k.what);
    genTemplate();
    ov_test::TempDir program;
    std::map<GenVariant, std::pair<int, int>> counts; // variant -> states, states with a fault
    int unchangedByOlder = 0;
    bool finished = false;
    std::set<std::string> states;
    auto startAndCheck = [&](GenVariant v, const std::string &home, int n) {
        const GenStart first = genRunStart(home, program.path());
        const GenStart second = genRunStart(home, program.path());
        const std::vector<std::string> bad = genCheck(k, home, first, second, v == GenVariant::madeWithFile);
        auto &c = counts[v];
        ++c.first;
        if (bad.empty())
            return;
        ++c.second;
        std::string all;
        for (const std::string &s : first.said)
            all += "\n  said: " + s;
        for (const std::string &b : bad)
            all += "\n  " + b;
        ADD_FAILURE() << k.what << ", killed at write " << n << ", " << genVariantName(v) << ":" << all;
    };
    GenKiller killer(k);
    const std::string work = killer.home();
    // A kill is made only at the first write where it leaves a state no
    // earlier one left; should a kill leave other than the survey saw,
    // every write is killed after all.
    const GenSurvey survey = genSurvey(killer);
    ASSERT_TRUE(survey.finished);
    std::set<std::string> surveyed;
    bool everyWrite = false;
    for (int n = 1; n < 2000 && !finished; ++n) {
        const size_t at = static_cast<size_t>(n) - 1;
        if (!everyWrite && at < survey.states.size() && !surveyed.insert(survey.states[at]).second)
            continue;
        // One kill met as it is, by a copy and by an older build on a copy;
        // the same kill again for each folder made by hand, whose identities
        // must be the killed run's.
        ov_test::TempDir copy, older;
        const ov_test::KillRun run = killer.kill(n);
        ASSERT_NE(run, ov_test::KillRun::failed) << n;
        finished = run == ov_test::KillRun::finished;
        const std::string state = genStateOf(work);
        if (!everyWrite && at < survey.states.size() && state != survey.states[at]) {
            std::printf("%s: the kill at write %d left other than the survey saw; every write is killed\n", k.what, n);
            everyWrite = true;
        }
        if (!states.insert(state).second)
            continue;
        const bool oldFolderGone = *k.oldFolder && !fs::exists(work + "/" + k.oldFolder);
        genCopy(work, copy.path());
        genCopy(work, older.path());
        // An older build that changed nothing leaves the copy's very bytes:
        // that start is the copy's.
        const bool olderChanged = (ov_test::olderBuildStart(older.path()),
                                   ov_test::tree_snapshot(older.path()) != ov_test::tree_snapshot(copy.path()));
        startAndCheck(GenVariant::asIs, work, n);
        startAndCheck(GenVariant::copied, copy.path(), n);
        if (olderChanged)
            startAndCheck(GenVariant::olderOnCopy, older.path(), n);
        else
            ++unchangedByOlder;
        if (!oldFolderGone)
            continue;
        for (GenVariant v : {GenVariant::madeEmpty, GenVariant::madeWithFile}) {
            ASSERT_EQ(killer.kill(n), run) << n;
            fs::create_directories(work + "/" + k.oldFolder);
            if (v == GenVariant::madeWithFile)
                std::ofstream(work + "/" + k.oldFolder + "/von-hand.txt") << "von Hand";
            startAndCheck(v, work, n);
        }
    }
    EXPECT_TRUE(finished);
    std::string table;
    for (const auto &[v, c] : counts)
        table += kel_format("  %-32s %4d states, %4d with a fault\n", genVariantName(v), c.first, c.second);
    table += kel_format("  %-32s %4d states the older build left as copied\n", "", unchangedByOlder);
    std::printf("%s:\n%s", k.what, table.c_str());
}

INSTANTIATE_TEST_SUITE_P(EachKind, StartFromFiles, ::testing::Range<size_t>(0, std::size(kGenKinds)),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             std::string name;
                             for (const char ch : std::string(kGenKinds[info.param].what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

} // namespace

namespace {

// The kind of change by its name.
const GenKind &seenKind(const std::string &what)
{
    for (const GenKind &k : kGenKinds)
        if (what == k.what)
            return k;
    std::abort();
}

// The first kill of the killer's kind whose state is satisfies, left in
// killer.home(); false when no kill leaves one.
bool seenKilledWhere(GenKiller &killer, const std::function<bool(const std::string &)> &is)
{
    for (int n = 1; n < 500; ++n) {
        if (killer.kill(n) != ov_test::KillRun::killed)
            return false;
        if (is(killer.home()))
            return true;
    }
    return false;
}

// A killed state of one kind of change, where the killer left it.
struct SeenWork {
    GenKiller killer;
    explicit SeenWork(const GenKind &k, std::string password = "xj") : killer(k, std::move(password)) {}
    std::string path() const { return killer.home(); }
    std::string file(const std::string &rel) const { return killer.home() + "/" + rel; }
};

std::string seenLastFkn(const std::string &home, const std::string &password = "xj")
{
    kel_el_estack *st = kel_err_new();
    auto user = ov_xml_user_read(home + "/etc/user/ov.xml", password.c_str(), nullptr, st);
    kel_err_free(st);
    return user ? user->LAST_FKN.value_or("-") : std::string("?");
}

// The months the period folder's info.xml gives, "" when it does not read.
std::string seenMonths(const std::string &home, const std::string &period)
{
    const GenKeys keys(home);
    const std::vector<const ov_xml_key_firma *> e = keys.entries(kGenOld);
    if (e.empty())
        return std::string();
    kel_el_estack *st = kel_err_new();
    auto info = ov_xml_info_read(home + "/spool/123456/" + period + "/info.xml", e[0]->DATA_KEY.value_or("").c_str(), st);
    kel_err_free(st);
    return info ? kel_format("%02lld-%02lld", kel_atoll(info->ZR_VON.value_or("").c_str()),
                             kel_atoll(info->ZR_BIS.value_or("").c_str()))
                : std::string();
}

bool seenRecordDone(const std::string &home)
{
    return genBytes(home + "/" + KEL_CHANGE_RECORD).find("\ndone\n") != std::string::npos;
}

// The folders below spool named "vorgefunden-...".
std::vector<std::string> seenFound(const std::string &home)
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(home + "/spool"))
        if (e.path().filename().string().rfind("vorgefunden-", 0) == 0)
            out.push_back(e.path().string());
    return out;
}

std::string seenAll(const GenStart &s)
{
    std::string out;
    for (const std::string &t : s.said)
        out += "\n  said: " + t;
    return out;
}

// The one what each start says (the internal error included), and what the
// start opens.
void seenExpectSaidOnce(const GenStart &first, const GenStart &second)
{
    for (const std::string &s : first.said)
        EXPECT_EQ(s.find("Interner Fehler"), std::string::npos) << s;
    EXPECT_TRUE(second.said.empty()) << seenAll(second);
}

// Seen: a number change 123456 -> 565656 killed after its folder moved (and,
// at a later write, after the user file named the new number), the data
// directory copied with cp -a, an older build started once on the copy
// (it set the record aside, and, where it found no company under LAST_FKN,
// opened 777777 and wrote LAST_FKN=777777), then this build: the error
// report "Kein OV Schlüssel für FKN 565656", or 777777 opened without a word
// and 123456 unreachable. The key of 123456 reads the folder: it gets that
// name back, the start says so and opens 123456.
TEST(StartSeen, ANumberChangeMetByAnOlderBuildOnACopyIsPutRightByTheKeyThatReadsIt)
{
    const GenKind &k = seenKind("number");
    struct Case {
        const char *what;
        const char *lastFkn; // what LAST_FKN holds after the older build
        std::function<bool(const std::string &)> is;
    } const cases[] = {
        {"killed right after the folder moved", "777777",
         [](const std::string &h) { return fs::exists(h + "/spool/565656") && seenLastFkn(h) == "123456"; }},
        {"killed after the user file named the new number", "565656",
         [](const std::string &h) {
             return fs::exists(h + "/spool/565656") && seenLastFkn(h) == "565656" &&
                    !GenKeys(h).entries(kGenOld).empty();
         }},
    };
    ov_test::TempDir program;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir copy;
        SeenWork work(k);
        ASSERT_TRUE(seenKilledWhere(work.killer, c.is));
        genCopy(work.path(), copy.path());
        ov_test::olderBuildStart(copy.path());
        ASSERT_EQ(seenLastFkn(copy.path()), c.lastFkn);
        const GenStart first = genRunStart(copy.path(), program.path());
        const GenStart second = genRunStart(copy.path(), program.path());
        seenExpectSaidOnce(first, second);
        const GenKeys keys(copy.path());
        EXPECT_EQ(genUnreachable(copy.path(), keys, kGenOld), "");
        EXPECT_FALSE(fs::exists(copy.file("spool/565656")));
        EXPECT_EQ(first.fkn, kGenOld) << seenAll(first);
        EXPECT_EQ(seenLastFkn(copy.path()), "123456");
        ASSERT_EQ(first.said.size(), 1u) << seenAll(first);
        EXPECT_NE(first.said[0].find(copy.file("spool/565656")), std::string::npos) << first.said[0];
        EXPECT_NE(first.said[0].find(copy.file("spool/123456")), std::string::npos) << first.said[0];
    }
}

// Seen: a period edit 01-03 -> 04-06/2015 killed after the folder moved (or
// after its info.xml took the new months), then spool/123456/20150103 made
// by hand with a file in it: "...ließ sich nicht ganz zurücknehmen", then
// that 20150406 "ist nicht mehr so, wie der abgebrochene Lauf es
// hinterlassen hat", which was false; the user's folder was not named, and
// 20150406 held the months 01-03. The period gets its name back, the user's
// folder goes aside and is named, nothing false is said.
TEST(StartSeen, APeriodEditMetByAFolderMadeByHandGetsItsNameBackAndTheUsersFolderIsNamed)
{
    const GenKind &k = seenKind("period");
    const std::vector<std::pair<const char *, std::function<bool(const std::string &)>>> cases = {
        {"killed after the folder moved",
         [](const std::string &h) { return seenMonths(h, "20150406") == "01-03"; }},
        {"killed after info.xml took the new months",
         [](const std::string &h) {
             return seenMonths(h, "20150406") == "04-06" && fs::exists(h + "/" + KEL_CHANGE_RECORD) && !seenRecordDone(h);
         }},
    };
    ov_test::TempDir program;
    for (const auto &[what, is] : cases) {
        SCOPED_TRACE(what);
        SeenWork work(k);
        ASSERT_TRUE(seenKilledWhere(work.killer, is));
        fs::create_directories(work.file("spool/123456/20150103"));
        std::ofstream(work.file("spool/123456/20150103/von-hand.txt")) << "von Hand";
        const GenStart first = genRunStart(work.path(), program.path());
        const GenStart second = genRunStart(work.path(), program.path());
        seenExpectSaidOnce(first, second);
        EXPECT_EQ(seenMonths(work.path(), "20150103"), "01-03");
        EXPECT_FALSE(fs::exists(work.file("spool/123456/20150406")));
        const std::vector<std::string> found = seenFound(work.path());
        ASSERT_EQ(found.size(), 1u) << seenAll(first);
        EXPECT_EQ(genBytes(found[0] + "/von-hand.txt"), "von Hand");
        std::string all;
        for (const std::string &s : first.said)
            all += s;
        EXPECT_NE(all.find(found[0]), std::string::npos) << all;
        EXPECT_EQ(all.find("nicht mehr so"), std::string::npos) << all;
        EXPECT_EQ(first.opened, "20150103");
    }
}

// Seen: a period edit killed at the same points, or a new company 888888
// killed once its folder was in place and before the keyring named it, the
// data directory then copied with cp -a or rsync -a and the copy started:
// the period stayed 20150406 with the months 01-03, a folder 888888 stayed
// that no key reads (a new company 888888 was refused: its folder exists),
// and the sentences said only "Bitte prüfen Sie es". The period is put
// right, the folder 888888 goes aside and is named, and a new company 888888
// can be made again.
TEST(StartSeen, AKilledPeriodEditOrNewCompanyInACopyIsPutRightAndItsNumberCanBeUsedAgain)
{
    struct Case {
        const char *what;
        const char *kind;
        std::function<bool(const std::string &)> is;
    } const cases[] = {
        {"period edit killed after the folder moved", "period",
         [](const std::string &h) { return seenMonths(h, "20150406") == "01-03"; }},
        {"period edit killed after info.xml took the new months", "period",
         [](const std::string &h) {
             return seenMonths(h, "20150406") == "04-06" && fs::exists(h + "/" + KEL_CHANGE_RECORD) && !seenRecordDone(h);
         }},
        {"new company killed with its folder in place", "new company",
         [](const std::string &h) { return fs::exists(h + "/spool/888888") && GenKeys(h).entries(kGenMade).empty(); }},
    };
    ov_test::TempDir program;
    for (const char *how : {"cp -a", "rsync -a"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", copied with " + how);
            ov_test::TempDir copy;
            SeenWork work(seenKind(c.kind));
            ASSERT_TRUE(seenKilledWhere(work.killer, c.is));
            if (std::string(how) == "cp -a")
                genCopy(work.path(), copy.path());
            else
                ASSERT_EQ(std::system(("rsync -a '" + work.path() + "/' '" + copy.path() + "/'").c_str()), 0);
            const GenStart first = genRunStart(copy.path(), program.path());
            const GenStart second = genRunStart(copy.path(), program.path());
            seenExpectSaidOnce(first, second);
            const GenKeys keys(copy.path());
            EXPECT_EQ(genUnreachable(copy.path(), keys, kGenOld), "") << seenAll(first);
            std::string all;
            for (const std::string &s : first.said)
                all += s;
            if (std::string(c.kind) == "period") {
                EXPECT_TRUE(seenMonths(copy.path(), "20150103") == "01-03" ||
                            seenMonths(copy.path(), "20150406") == "04-06")
                    << seenAll(first);
                EXPECT_NE(fs::exists(copy.file("spool/123456/20150103")), fs::exists(copy.file("spool/123456/20150406")));
                continue;
            }
            EXPECT_FALSE(fs::exists(copy.file("spool/888888")));
            const std::vector<std::string> found = seenFound(copy.path());
            ASSERT_EQ(found.size(), 1u) << seenAll(first);
            EXPECT_NE(all.find(found[0]), std::string::npos) << all;
            // Not everything is as before: a folder went aside.
            EXPECT_EQ(all.find("alles ist wie vorher."), std::string::npos) << all;
            // A new company of that number now.
            RecordDialogs answered(KELQ_ASK_B3);
            ov_test::Window w(copy.path());
            w.runInit();
            {
                GenNewFirma made;
                QMetaObject::invokeMethod(&*w, "onNewFirma");
            }
            kel_err_clear(kelqApp->errorStack());
            EXPECT_EQ(genUnreachable(copy.path(), GenKeys(copy.path()), kGenMade), "");
            EXPECT_EQ(w->fkn(), kGenMade);
        }
    }
}

// Seen: a company's deletion killed after its record went and before the
// user file named another company: the next start opened 777777 without a
// word, LAST_FKN naming the company that is gone. It says once that that
// company is gone, and opens the next.
TEST(StartSeen, ACompanyLastOpenThatIsGoneIsSaidOnceAndTheNextOpens)
{
    const GenKind &k = seenKind("deletion");
    ov_test::TempDir program;
    SeenWork work(k);
    ASSERT_TRUE(seenKilledWhere(work.killer, [](const std::string &h) {
        return !fs::exists(h + "/spool/123456") && !fs::exists(h + "/" + KEL_DELETE_RECORD) &&
               GenKeys(h).entries(kGenOld).empty() && seenLastFkn(h) == "123456";
    }));
    const GenStart first = genRunStart(work.path(), program.path());
    const GenStart second = genRunStart(work.path(), program.path());
    seenExpectSaidOnce(first, second);
    ASSERT_EQ(first.said.size(), 1u) << seenAll(first);
    EXPECT_NE(first.said[0].find("123456"), std::string::npos) << first.said[0];
    EXPECT_NE(first.said[0].find("777777"), std::string::npos) << first.said[0];
    EXPECT_EQ(first.fkn, kGenOther);
    EXPECT_EQ(seenLastFkn(work.path()), "777777");
}

// Seen: a number change killed once its record held the identity of the
// keyring it was writing, that keyring swept and the keyring and user file
// written since by another writer (from the keyring before the change; the
// user file naming 777777): "…die Firma hat weiter die FKN 123456", then
// 777777 opened and LAST_FKN=777777 written; Datei › FKN ändern, as the
// sentence invites, would change 777777's number. With the built-in
// password and with one of the user's: the window opens the company the
// sentence names.
TEST(StartSeen, TheWindowOpensTheCompanyTheSentenceNames)
{
    const GenKind &k = seenKind("number");
    ov_test::TempDir program;
    for (const std::string password : {"xj", "Geheim!9"}) {
        SCOPED_TRACE(password);
        SeenWork work(k, password);
        ASSERT_TRUE(seenKilledWhere(
            work.killer,
            [](const std::string &h) {
                const std::string record = genBytes(h + "/" + KEL_CHANGE_RECORD);
                const size_t line = record.find("replace\tetc/user/keyring.xml\t");
                return line != std::string::npos &&
                       std::count(record.begin() + line, record.begin() + record.find('\n', line), '\t') == 9;
            }));
        // The other writer: the keyring's temporaries gone, the keyring and
        // the user file written anew.
        for (const auto &e : fs::directory_iterator(work.file("etc/user")))
            if (e.path().filename().string().rfind(".keyring.xml.tmp", 0) == 0)
                fs::remove(e.path());
        kel_el_estack *st = kel_err_new();
        auto user = ov_xml_user_read(work.file("etc/user/ov.xml"), password.c_str(), nullptr, st);
        ASSERT_NE(user, nullptr);
        auto ring = ov_xml_keyring_read(work.file("etc/user/keyring.xml"), user->KEYRING_KEY->c_str(), st);
        ASSERT_NE(ring, nullptr);
        fs::remove(work.file("etc/user/keyring.xml"));
        ASSERT_EQ(ov_xml_keyring_write(ring.get(), work.file("etc/user/keyring.xml"), user->KEYRING_KEY->c_str(), st), 0);
        user->LAST_FKN = "777777";
        user->LAST_ZR = "20150112";
        fs::remove(work.file("etc/user/ov.xml"));
        ASSERT_EQ(ov_xml_user_write(user.get(), work.file("etc/user/ov.xml"), password.c_str(), st), 0);
        kel_err_free(st);

        const GenStart first = genRunStart(work.path(), program.path(), password);
        const GenStart second = genRunStart(work.path(), program.path(), password);
        seenExpectSaidOnce(first, second);
        std::string all;
        for (const std::string &s : first.said)
            all += s;
        EXPECT_NE(all.find("die Firma hat weiter die FKN 123456"), std::string::npos) << all;
        EXPECT_EQ(first.fkn, kGenOld);
        EXPECT_EQ(seenLastFkn(work.path(), password), "123456");
        EXPECT_EQ(genUnreachable(work.path(), GenKeys(work.path(), password), kGenOld), "");
    }
}

// Seen: every warning about a record set aside named "(Wiederherstellung,
// Import, Löschen einer Firma oder Update)", never the change that was
// killed. A deletion decided by its keyring and killed before its folders
// aside went, started on a copy (their identities changed): the warning
// names the deletion.
TEST(StartSeen, ASetAsideWarningNamesWhatTheRecordWasOf)
{
    const GenKind &k = seenKind("deletion");
    ov_test::TempDir copy, program;
    SeenWork work(k);
    ASSERT_TRUE(seenKilledWhere(work.killer, [](const std::string &h) {
        return fs::exists(h + "/" + KEL_DELETE_RECORD) && GenKeys(h).entries(kGenOld).empty();
    }));
    genCopy(work.path(), copy.path());
    const GenStart first = genRunStart(copy.path(), program.path());
    std::string all;
    for (const std::string &s : first.said)
        all += s;
    EXPECT_NE(all.find("das abgebrochene Löschen der Firma 123456"), std::string::npos) << all;
    EXPECT_EQ(all.find("Wiederherstellung, Import"), std::string::npos) << all;
    EXPECT_EQ(first.fkn, kGenOther);
}

// Records written by hand with what is there now. Seen: "move
// spool/888888 spool/777777" with the identity of 777777's folder renamed
// that company's folder to 888888 and said "die Firma hat weiter die FKN
// 888888" (no key of 888888: unreachable); a note holding markup was told
// as "FKN 0 in 0 ... weiter die FKN 0". The move no key proves is undone
// and named; the note that does not read sets its record aside, said in
// one warning, and nothing else changes.
TEST(StartSeen, AForgedRecordTellsOnlyWhatTheKeyringProves)
{
    ov_test::TempDir program;
    auto forge = [](const std::string &home, const std::vector<std::string> &note, bool move) {
        const std::string ring = genBytes(home + "/etc/user/keyring.xml");
        std::string text = "kel-run-record 2\ncommit\t" + ov_test::older_start::sha256Hex(ring) +
                           "\tetc/user/keyring.xml\nnote";
        for (const std::string &f : note)
            text += "\t" + f;
        text += "\n";
        if (move)
            text += "move\tspool/888888\tspool/777777\t" + kel_owned_identify(home, "spool/777777", false)->text() + "\n";
        text += "replace\tetc/user/keyring.xml\t600\tb64:" + kel_base64_encode(ring.data(), ring.size()) + "\n";
        std::ofstream(home + "/" + KEL_CHANGE_RECORD, std::ios::binary)
            << text << "end\t" << ov_test::older_start::sha256Hex(text) << "\n";
    };
    {
        SCOPED_TRACE("a forged move");
        ov_test::TempDir home;
        genCopy(genTemplate(), home.path());
        forge(home.path(), {"fkn", "888888", "777777"}, true);
        const GenStart first = genRunStart(home.path(), program.path());
        const GenStart second = genRunStart(home.path(), program.path());
        seenExpectSaidOnce(first, second);
        std::string all;
        for (const std::string &s : first.said)
            all += s;
        EXPECT_EQ(genUnreachable(home.path(), GenKeys(home.path()), kGenOther), "") << all;
        EXPECT_FALSE(fs::exists(home.file("spool/888888")));
        EXPECT_EQ(all.find("weiter die FKN 888888"), std::string::npos) << all;
        EXPECT_NE(all.find(home.file("spool/888888")), std::string::npos) << all;
        // There never was a company 888888: what the record claims is not
        // told as what happened.
        EXPECT_EQ(all.find("888888 in 777777 geändert wurde"), std::string::npos) << all;
        EXPECT_EQ(all.find("das war schon gespeichert"), std::string::npos) << all;
    }
    {
        SCOPED_TRACE("a note holding markup");
        ov_test::TempDir home;
        genCopy(genTemplate(), home.path());
        forge(home.path(), {"fkn", "<b>123456</b>", "565656"}, false);
        auto before = ov_test::tree_snapshot(home.path(), {"tmp", "mail", KEL_CHANGE_RECORD});
        const GenStart first = genRunStart(home.path(), program.path());
        const GenStart second = genRunStart(home.path(), program.path());
        seenExpectSaidOnce(first, second);
        ASSERT_EQ(first.said.size(), 1u) << seenAll(first);
        EXPECT_EQ(first.said[0].find("FKN 0"), std::string::npos) << first.said[0];
        EXPECT_NE(first.said[0].find(home.path() + "/" + KEL_CHANGE_RECORD + "-"), std::string::npos) << first.said[0];
        auto now = ov_test::tree_snapshot(home.path(), {"tmp", "mail"});
        for (auto it = now.begin(); it != now.end();)
            it = it->first.rfind(KEL_CHANGE_RECORD, 0) == 0 ? now.erase(it) : std::next(it);
        EXPECT_EQ(now, before);
    }
}

} // namespace

namespace {

// Company data under a number no key of the template's keyring has: a data
// directory of its own, built once.
const std::string &seenForeignCompany()
{
    static ov_test::TempDir dir;
    static bool built = false;
    if (!built) {
        built = true;
        ov_test::DataDirBuilder d(dir.path(), false);
        d.company(999999, "Fremde AG");
        d.period(999999, ov_test::testPeriod(2015, 1, 12));
        d.user("xj", "999999", "20150112");
    }
    return dir.path();
}

// Seen: a company folder that no key of the keyring reads and that no
// record of a change names (copied in from another data directory, a copy
// of another company's folder, what a killed new company left once its
// record was gone) was not named: the start said nothing, at every start.
// It is named once with its path, and nothing is moved (every name and
// content: StartNamesOnce).
TEST(StartSeen, ACompanyFolderWithoutARecordThatNoKeyProvesIsNamedOnceAndLeftAsItIs)
{
    ov_test::TempDir program;
    {
        SCOPED_TRACE("copied in from another data directory");
        ov_test::TempDir home;
        genCopy(genTemplate(), home.path());
        ASSERT_EQ(std::system(("cp -a '" + seenForeignCompany() + "/spool/999999' '" + home.file("spool/999999") + "'")
                                  .c_str()),
                  0);
        const auto before = ov_test::tree_snapshot(home.file("spool"));
        const GenStart first = genRunStart(home.path(), program.path());
        const GenStart second = genRunStart(home.path(), program.path());
        seenExpectSaidOnce(first, second);
        EXPECT_EQ(ov_test::tree_snapshot(home.file("spool")), before);
        EXPECT_EQ(first.fkn, kGenOld) << seenAll(first);
        EXPECT_EQ(first.said.size(), 1u) << seenAll(first);
        if (first.said.size() == 1) {
            EXPECT_NE(first.said[0].find(home.file("spool/999999") + " "), std::string::npos) << first.said[0];
        }
    }
    {
        // What a killed new company left, its record since removed: nothing
        // proves it the program's, so it stays where it is.
        SCOPED_TRACE("left by a killed new company whose record is gone");
        SeenWork work(seenKind("new company"));
        ASSERT_TRUE(seenKilledWhere(work.killer, [](const std::string &h) {
            return fs::exists(h + "/spool/888888") && GenKeys(h).entries(kGenMade).empty();
        }));
        ov_test::TempDir copy;
        genCopy(work.path(), copy.path());
        for (const auto &e : fs::directory_iterator(copy.path()))
            if (e.path().filename().string().rfind(KEL_CHANGE_RECORD, 0) == 0)
                fs::remove(e.path());
        const auto before = ov_test::tree_snapshot(copy.file("spool/888888"));
        const GenStart first = genRunStart(copy.path(), program.path());
        const GenStart second = genRunStart(copy.path(), program.path());
        seenExpectSaidOnce(first, second);
        std::string all;
        for (const std::string &s : first.said)
            all += s;
        EXPECT_EQ(ov_test::tree_snapshot(copy.file("spool/888888")), before);
        EXPECT_TRUE(seenFound(copy.path()).empty());
        EXPECT_NE(all.find(copy.file("spool/888888") + " "), std::string::npos) << seenAll(first);
    }
}

} // namespace

namespace {

// Where the user file names the company last open.
void seenSetLastFkn(const std::string &home, const std::string &fkn)
{
    kel_el_estack *st = kel_err_new();
    auto user = ov_xml_user_read(home + "/etc/user/ov.xml", "xj", nullptr, st);
    ASSERT_NE(user, nullptr);
    user->LAST_FKN = fkn;
    user->LAST_ZR.reset();
    ASSERT_EQ(ov_xml_user_write(user.get(), home + "/etc/user/ov.xml", "xj", st), 0);
    kel_err_free(st);
}

// A folder below spool, found without a record, under every kind of name
// and holding every kind of thing: it is named, once, exactly when its
// name is a company number and it holds a company's data that no key
// proves it the folder of; nothing below spool changes; a copy of the data
// directory, or a folder made anew in its place, is named again; where the
// user file names it as the company last open, it is named once all the
// same and the next company opens.
TEST(StartNamesOnce, AFolderNoKeyProvesWhateverItsNameAndWhatItHolds)
{
    const struct Name {
        const char *name;
        bool company;
    } names[] = {{"999999", true}, {"000001", true}, {"424242", true}, {"vorgefunden-999999-20150101-120000", false},
                 {"99999", false}, {"9999999", false}, {"Alte Firma", false}, {"99999a", false}};
    const struct Holds {
        const char *what;
        std::function<void(const std::string &home, const std::string &to)> put;
        bool data; // a company's files
    } holds[] = {
        {"a company no key reads",
         [](const std::string &, const std::string &to) {
             ASSERT_EQ(std::system(("cp -a '" + seenForeignCompany() + "/spool/999999' '" + to + "'").c_str()), 0);
         },
         true},
        {"a copy of another company's folder",
         [](const std::string &home, const std::string &to) {
             ASSERT_EQ(std::system(("cp -a '" + home + "/spool/777777' '" + to + "'").c_str()), 0);
         },
         true},
        {"files of the user's", [](const std::string &, const std::string &to) {
             fs::create_directories(to + "/20150112");
             std::ofstream(to + "/20150112/notiz.txt") << "eine Notiz";
         },
         false},
        {"nothing", [](const std::string &, const std::string &to) { fs::create_directories(to); }, false},
    };
    ov_test::TempDir program;
    for (const Name &n : names)
        for (const Holds &h : holds)
            for (const bool last : {false, true}) {
                if (last && !(n.company && h.data))
                    continue;
                SCOPED_TRACE(std::string(n.name) + ", " + h.what + (last ? ", opened last" : ""));
                const bool named = n.company && h.data;
                ov_test::TempDir home;
                genCopy(genTemplate(), home.path());
                const std::string folder = home.file("spool/" + std::string(n.name));
                h.put(home.path(), folder);
                if (last)
                    seenSetLastFkn(home.path(), n.name);
                const auto before = ov_test::tree_snapshot(home.file("spool"));
                const GenStart first = genRunStart(home.path(), program.path());
                const GenStart second = genRunStart(home.path(), program.path());
                seenExpectSaidOnce(first, second);
                EXPECT_EQ(ov_test::tree_snapshot(home.file("spool")), before);
                EXPECT_EQ(first.fkn, last ? kGenOther : kGenOld) << seenAll(first);
                std::string all;
                for (const std::string &s : first.said)
                    all += s;
                if (!named) {
                    EXPECT_TRUE(first.said.empty()) << seenAll(first);
                    continue;
                }
                EXPECT_EQ(first.said.size(), 1u) << seenAll(first);
                EXPECT_NE(all.find(folder + " "), std::string::npos) << all;
                if (last || first.said.size() != 1)
                    continue;
                // Another folder now: a copy of the data directory, the
                // folder made anew in its place.
                ov_test::TempDir copy;
                genCopy(home.path(), copy.path());
                const GenStart inCopy = genRunStart(copy.path(), program.path());
                ASSERT_EQ(inCopy.said.size(), 1u) << seenAll(inCopy);
                EXPECT_NE(inCopy.said[0].find(copy.file("spool/" + std::string(n.name)) + " "), std::string::npos)
                    << inCopy.said[0];
                fs::remove_all(folder);
                h.put(home.path(), folder);
                const GenStart anew = genRunStart(home.path(), program.path());
                ASSERT_EQ(anew.said.size(), 1u) << seenAll(anew);
                EXPECT_NE(anew.said[0].find(folder + " "), std::string::npos) << anew.said[0];
            }
}

} // namespace
