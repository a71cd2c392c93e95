// Period edit, customer-number change and company deletion through the main
// window's slots, on real data directories: what moves on disk, what the
// window shows afterwards, and that a refused or failing change leaves the
// files byte for byte as they were.
#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_dir_rename.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_fkn_edit.h"
#include "app/kelq_ov_password.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_edit.h"

#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_time.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_notes.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/tree_snapshot.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeNeighbours;
using ov_test::FormAnswers;
using ov_test::RecordDialogs;
using ov_test::SeenDialog;
using ov_test::Stack;
using ov_test::Window;

// Every file and directory below root with its bytes ("" for directories),
// leaving out the paths given (relative to root).
std::map<std::string, std::string> snapshot(const std::string &root, const std::vector<std::string> &skip = {})
{
    // Paths are keyed relative to root, and directories get a trailing "/". A directory left
    // behind or removed, even an empty one, therefore shows up as a difference. A skip entry
    // excludes only that exact relative path.
    std::map<std::string, std::string> out;
    for (auto &e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (std::find(skip.begin(), skip.end(), rel) != skip.end())
            continue;
        if (e.is_directory()) {
            out[rel + "/"] = "";
            continue;
        }
        // Files are read in binary so that the comparison is byte for byte, which includes
        // encrypted files.
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out[rel] = ss.str();
    }
    return out;
}

// The user file is rewritten (encrypted anew) whenever a company is loaded,
// also when a change is taken back; its values are checked by themselves.
const std::vector<std::string> kNotUserFile = {"etc/user/ov.xml"};

// Joins the text and stack of each recorded dialog, for use in failure messages.
std::string dialogsText(const std::vector<SeenDialog> &seen)
{
    std::string out;
    for (const auto &s : seen)
        out += s.text + "\n" + s.stack + "\n";
    return out;
}

// Answers the password prompt with one password.
FormAnswers<kelqOVPassword> passwordAnswer(const std::string &password)
{
    // Types the password and lets the prompt judge it. The hook returns whatever result the prompt
    // set, so a wrong password would show up as a rejection.
    return FormAnswers<kelqOVPassword>([password](kelqOVPassword &p) {
        p.field()->setText(QString::fromStdString(password));
        p.kennwortAccepted();
        return p.result();
    });
}

// Each test gets a fresh data root filled by the builder, fakes for the neighbouring programs
// whose calls are recorded, and a scratch error stack for the readers below.
struct FirmaEdit : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    FakeNeighbours fakes;
    Stack scratch;

    // A fixed clock keeps time-dependent values stable. TearDown restores the real clock and
    // clears the application's error stack, so errors from one test do not reach the next.
    void SetUp() override { kel_time_set_clock([] { return kel_time_t{1466006400}; }); } // June 2016
    void TearDown() override
    {
        kel_time_set_clock(nullptr);
        kel_err_clear(kelqApp->errorStack());
    }

    // A window after its start-up sequence, which must have shown nothing.
    std::unique_ptr<Window> start(const std::string &dir = std::string())
    {
        // Any dialog shown during the start-up sequence is recorded here and fails the test.
        RecordDialogs quiet;
        auto w = std::make_unique<Window>(dir.empty() ? tmp.path() : dir);
        w->runInit();
        EXPECT_TRUE(quiet.seen.empty()) << dialogsText(quiet.seen);
        return w;
    }

    std::unique_ptr<ov_xml_info> info(const std::string &dir, const std::string &key)
    {
        // The readers decrypt with the given key. A failed read is reported as a failure with the
        // stack text but still returns null, so callers must ASSERT before dereferencing.
        auto i = ov_xml_info_read(dir + "/info.xml", key.c_str(), scratch.st);
        EXPECT_NE(i, nullptr) << scratch.text();
        return i;
    }
    std::unique_ptr<ov_xml_firma> firma(const std::string &dir, const std::string &key)
    {
        auto f = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), scratch.st);
        EXPECT_NE(f, nullptr) << scratch.text();
        return f;
    }
    std::unique_ptr<ov_xml_keyring> keyring()
    {
        auto k = ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), scratch.st);
        EXPECT_NE(k, nullptr) << scratch.text();
        return k;
    }
    std::unique_ptr<ov_xml_user> userFile(const std::string &password = "xj")
    {
        // The count of wrong passwords is required by the reader but not checked here.
        int wrong = 0;
        auto u = ov_xml_user_read(data.userPath(), password.c_str(), &wrong, scratch.st);
        EXPECT_NE(u, nullptr) << scratch.text();
        return u;
    }
};

// ---------------------------------------------------------------------------
// Period edit

// Answers the period form with the months and year given.
// Types the period and confirms; a form opened again after a failure is
// left (what it shows then goes to reopened).
FormAnswers<kelqOVZREdit> zrAnswer(const char *von, const char *bis, const char *jahr,
                                   std::string *reopened = nullptr)
{
    // The run count lives in a shared_ptr so that every copy of the lambda shares it. The first
    // run types and confirms. A later run is the form reopened after a failed change: it records
    // what the form shows and rejects, so the slot ends.
    auto runs = std::make_shared<int>(0);
    return FormAnswers<kelqOVZREdit>([=](kelqOVZREdit &f) {
        if (++*runs > 1) {
            if (reopened)
                *reopened = (f.vonField()->fieldVal() + "|" + f.bisField()->fieldVal() + "|" +
                             f.jahrField()->fieldVal())
                                .toStdString();
            return int(QDialog::Rejected);
        }
        f.vonField()->setFieldVal(von);
        f.bisField()->setFieldVal(bis);
        f.jahrField()->setFieldVal(jahr);
        // checkValues validates and, on success, accepts the form. Its result is what the slot
        // goes on with.
        f.checkValues();
        return f.result();
    });
}

// Company 4711 with the single period January to March 2015, and a user file, so the start opens
// that period.
struct PeriodEdit : FirmaEdit {
    std::string key;
    void SetUp() override
    {
        FirmaEdit::SetUp();
        key = data.company(4711);
        data.period(4711, ov_test::testPeriod(2015, 1, 3));
        data.user();
    }
};

// Values equal to the current period, padded or not, and a cancel must all end without a dialog
// and without touching the disk. "1" and "3" count as the same months as "01" and "03".
TEST_F(PeriodEdit, SameValuesOrCancelChangeNothingOnDisk)
{
    auto w = start();
    const auto before = snapshot(tmp.path());
    struct Case {
        const char *what;
        const char *von, *bis;
        bool cancel;
    } const cases[] = {{"same values", "01", "03", false}, {"same, unpadded", "1", "3", false},
                       {"cancelled", "04", "06", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordDialogs rec;
        FormAnswers<kelqOVZREdit> form([&](kelqOVZREdit &f) {
            f.vonField()->setFieldVal(c.von);
            f.bisField()->setFieldVal(c.bis);
            f.jahrField()->setFieldVal("2015");
            // Returning 0 without checkValues leaves the form unaccepted, which the slot treats as
            // a cancel.
            if (c.cancel)
                return 0;
            f.checkValues();
            return f.result();
        });
        QMetaObject::invokeMethod(w->ov.data(), "onZREdit");
        EXPECT_EQ(form.runs, 1);
        EXPECT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);
        EXPECT_EQ(snapshot(tmp.path()), before);
        EXPECT_EQ((*w)->zrVon(), 1);
        EXPECT_EQ((*w)->zrBis(), 3);
    }
}

// Changing to April to June moves the folder and rewrites info.xml with unpadded months, keeping
// FKN and CREATE. The window, its title and the user file's LAST_ZR follow; the year and the
// padded from- and to-months give "20150406".
TEST_F(PeriodEdit, OtherMonthsRenameThePeriodAndRewriteItsState)
{
    auto w = start();
    RecordDialogs rec;
    auto form = zrAnswer("04", "06", "2015");
    QMetaObject::invokeMethod(w->ov.data(), "onZREdit");
    ASSERT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);

    EXPECT_FALSE(fs::exists(data.periodDir(4711, 2015, 1, 3)));
    const std::string moved = data.periodDir(4711, 2015, 4, 6);
    ASSERT_TRUE(fs::is_directory(moved));
    auto i = info(moved, key);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->ZR_VON, "4");
    EXPECT_EQ(i->ZR_BIS, "6");
    EXPECT_EQ(i->ZR_JAHR, "2015");
    EXPECT_EQ(i->FKN, "004711");
    EXPECT_EQ(i->CREATE, "01.01.2015 10:00:00");

    EXPECT_EQ((*w)->zrVon(), 4);
    EXPECT_EQ((*w)->zrBis(), 6);
    EXPECT_EQ((*w)->zrJahr(), 2015);
    EXPECT_EQ((*w)->zrPath().toStdString(), moved);
    EXPECT_EQ((*w)->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 04-06.2015 ");
    ASSERT_NE((*w)->info(), nullptr);
    EXPECT_EQ((*w)->info()->ZR_VON, "4");
    EXPECT_EQ(userFile()->LAST_ZR, "20150406");
}

// A target folder that already exists is refused, whether it is empty or holds another period.
// There is exactly one message, naming the failed kel_rename, and the tree stays byte for byte.
TEST_F(PeriodEdit, ExistingTargetIsNeverReplaced)
{
    struct Case {
        const char *what;
        bool withFiles;
    } const cases[] = {{"empty directory", false}, {"another period", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711);
        d.period(4711, ov_test::testPeriod(2015, 1, 3));
        if (c.withFiles)
            d.period(4711, ov_test::testPeriod(2015, 4, 6));
        else
            fs::create_directories(d.periodDir(4711, 2015, 4, 6));
        // The user file's last period is January to March, so the start opens that one even when
        // the April to June target already exists.
        d.user("xj", "004711", "20150103");
        auto w = start(dir.path());
        ASSERT_EQ((*w)->zrBis(), 3);
        const auto before = snapshot(dir.path());

        RecordDialogs rec;
        auto form = zrAnswer("04", "06", "2015");
        QMetaObject::invokeMethod(w->ov.data(), "onZREdit");
        ASSERT_EQ(rec.seen.size(), 1u) << dialogsText(rec.seen);
        const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
        EXPECT_EQ(told.sentence, "Der Buchungszeitraum 01-03/2015 der Firma 4711 wurde nicht in 04-06/2015 geändert, "
                                 "weil es schon einen Ordner dieses Namens gibt; er ist unverändert erhalten.");
        EXPECT_NE(told.details.find("kel_rename() fails"), std::string::npos) << told.details;
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_EQ((*w)->zrVon(), 1);
        EXPECT_EQ((*w)->zrBis(), 3);
    }
}

// The first block counts the rename steps of a change that succeeds, in a separate tree. Each of
// those steps is then made to fail in turn on the fixture's tree, along with the folder rename and
// an unreadable info.xml.
TEST_F(PeriodEdit, FailureAfterTheRenameMovesThePeriodBack)
{
    // Every safe write of a rename that goes through fails once: the
    // change's record, the period's info.xml, the user file's LAST_ZR; and
    // the folder's rename itself, and an info.xml that cannot be read.
    int renames = 0;
    {
        ov_test::TempDir other;
        ov_test::DataDirBuilder d(other.path());
        d.company(4711);
        d.period(4711, ov_test::testPeriod(2015, 1, 3));
        d.user();
        auto w = start(other.path());
        auto form = zrAnswer("04", "06", "2015");
        ov_test::IoSteps steps;
        QMetaObject::invokeMethod(w->ov.data(), "onZREdit");
        ASSERT_TRUE(fs::is_directory(d.periodDir(4711, 2015, 4, 6)));
        renames = static_cast<int>(steps.only({"rename"}).size());
    }
    ASSERT_GE(renames, 3);
    struct Case {
        std::string what;
        const char *step;
        int nth;
        bool badInfo;
    };
    // The folder rename and the unreadable info.xml get their own cases; the numbered rename cases
    // follow.
    std::vector<Case> cases = {{"the folder's rename", "rename-dir", 1, false},
                               {"info.xml unreadable", nullptr, 0, true}};
    for (int n = 1; n <= renames; ++n)
        cases.push_back({"rename " + std::to_string(n), "rename", n, false});
    std::set<std::string> named;
    auto w = start();
    const std::string dir = data.periodDir(4711, 2015, 1, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string goodInfo;
        // The period's info.xml is replaced with invalid XML for this case and restored at its
        // end, so the cases after it start from good data.
        if (c.badInfo) {
            goodInfo = tmp.read("spool/004711/20150103/info.xml");
            tmp.write("spool/004711/20150103/info.xml", "<kaputt");
        }
        // The user file is left out of the snapshot because loading rewrites it; its LAST_ZR is
        // checked by value below.
        const auto before = snapshot(tmp.path(), kNotUserFile);
        RecordDialogs rec;
        std::string reopened;
        auto form = zrAnswer("04", "06", "2015", &reopened);
        {
            // The fault is armed only while the slot runs; leaving the scope disarms it before the
            // checks.
            std::optional<ov_test::IoFault> fault;
            if (c.step)
                fault.emplace(c.step, c.nth);
            QMetaObject::invokeMethod(w->ov.data(), "onZREdit");
        }
        // Two runs mean the failure reopened the form, and the reopened form must show what was
        // typed.
        EXPECT_EQ(form.runs, 2);
        EXPECT_EQ(reopened, "04|06|2015") << "the form opens again with what was typed";
        // An unreadable state file is reported again by the menu update.
        ASSERT_EQ(rec.seen.size(), c.badInfo ? 3u : 1u) << dialogsText(rec.seen);
        const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
        EXPECT_EQ(told.sentence, std::string("Der Buchungszeitraum 01-03/2015 der Firma 4711 wurde nicht in 04-06/2015 "
                                             "geändert") +
                                     (c.badInfo ? "" : ", weil der Datenträger einen Lese- oder Schreibfehler gemeldet hat") +
                                     "; er ist unverändert erhalten.");
        // Gathers which failing steps the details name across all cases; the final check wants all
        // five named.
        for (const char *step : {"kel_rename() fails", "ov_xml_info_read() fails", "new ov_xml_info_write() fails",
                                 "ov_xml_user_write() fails", "kel_run_record.cpp"})
            if (told.details.find(step) != std::string::npos)
                named.insert(step);
        // After any failure the new folder must not exist, and the window must still hold the old
        // period, its path and LAST_ZR.
        EXPECT_EQ(snapshot(tmp.path(), kNotUserFile), before);
        EXPECT_FALSE(fs::exists(data.periodDir(4711, 2015, 4, 6)));
        EXPECT_EQ((*w)->zrVon(), 1);
        EXPECT_EQ((*w)->zrBis(), 3);
        EXPECT_EQ((*w)->zrPath().toStdString(), dir);
        EXPECT_EQ(userFile()->LAST_ZR, "20150103");
        if (c.badInfo) {
            tmp.write("spool/004711/20150103/info.xml", goodInfo);
        } else {
            ASSERT_NE((*w)->info(), nullptr);
            // The reloaded info keeps the padded "01" that was written originally, which shows it
            // was read back from disk rather than kept from the failed attempt.
            EXPECT_EQ((*w)->info()->ZR_VON, "01");
            EXPECT_EQ((*w)->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-03.2015 ");
        }
    }
    EXPECT_EQ(named.size(), 5u) << ::testing::PrintToString(named);
}

// ---------------------------------------------------------------------------
// Customer-number change

// Types the new number and confirms; a form opened again after a failure
// is left (what it shows then goes to reopened).
FormAnswers<kelqOVFKNEdit> fknAnswer(const char *typed, std::string *reopened = nullptr)
{
    auto runs = std::make_shared<int>(0);
    // Same pattern as the period form's answer: the first run types and confirms, and a reopened
    // form is recorded and rejected.
    return FormAnswers<kelqOVFKNEdit>([=](kelqOVFKNEdit &f) {
        if (++*runs > 1) {
            if (reopened)
                *reopened = f.newField()->fieldVal().toStdString();
            return int(QDialog::Rejected);
        }
        f.newField()->setFieldVal(typed);
        f.checkValues();
        return f.result();
    });
}

// Company 123 with one period, company 4711 with three (the newest
// open) and an archive. Returns 4711's key; other gets 123's.
std::string twoCompanies(ov_test::TempDir &dir, ov_test::DataDirBuilder &d, std::string *other)
{
    *other = d.company(123, "Andere KG");
    // The returned key of company 123 goes to other; only 4711's key is returned.
    d.period(123, ov_test::testPeriod(2015, 1, 12));
    std::string key = d.company(4711);
    d.period(4711, ov_test::testPeriod(2015, 1, 12));
    d.period(4711, ov_test::testPeriod(2016, 1, 6));
    d.period(4711, ov_test::testPeriod(2016, 7, 12));
    // The archive under the old number must stay where it is after a number change.
    dir.write("archiv/004711/20150112.zip", "archive");
    // The user file names 4711 and its newest period, July to December 2016, as last open, so the
    // start shows that period.
    d.user("xj", "004711", "20160712");
    return key;
}

struct NumberChange : FirmaEdit {
    std::string key, otherKey;
    void SetUp() override
    {
        FirmaEdit::SetUp();
        key = twoCompanies(tmp, data, &otherKey);
    }
};

// Each case uses its own tree. Overwriting the in-memory keyring entry with "4711" checks that the
// entry is found by numeric value, not by text. Typing "815" must be written padded as "000815".
TEST_F(FirmaEdit, NumberChangeMovesEveryPeriodAndTheKeyringEntryToTheNewNumber)
{
    struct Case {
        const char *what;
        const char *typed;
        const char *entryText; // the company's keyring entry as found in memory
        int fkn;
    } const cases[] = {
        {"typed short, written with zeros", "815", "004711", 815},
        {"unpadded keyring entry is found by value", "000816", "4711", 816},
    };
    const std::pair<int, int> periods[] = {{2015, 1}, {2016, 1}, {2016, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        std::string other;
        const std::string k = twoCompanies(dir, d, &other);
        auto w = start(dir.path());
        ASSERT_EQ((*w)->fkn(), 4711);
        (*w)->keyEntry()->FKN = c.entryText;

        RecordDialogs rec;
        auto form = fknAnswer(c.typed);
        QMetaObject::invokeMethod(w->ov.data(), "onFKNEdit");
        ASSERT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);

        const std::string text = kel_format("%06d", c.fkn);
        EXPECT_FALSE(fs::exists(d.companyDir(4711)));
        ASSERT_TRUE(fs::is_directory(d.companyDir(c.fkn)));
        for (const auto &[jahr, von] : periods) {
            // The to-month is 12 except for the 2016 period starting in January, which ends in
            // June.
            const std::string p = d.periodDir(c.fkn, jahr, von, jahr == 2015 || von == 7 ? 12 : 6);
            SCOPED_TRACE(p);
            // Every period's info.xml and firma.xml must carry the padded new number and still
            // decrypt with the company's unchanged key.
            auto i = ov_xml_info_read(p + "/info.xml", k.c_str(), scratch.st);
            auto fi = ov_xml_firma_read(p + "/firma.xml", k.c_str(), scratch.st);
            ASSERT_TRUE(i && fi && fi->FIRMA) << scratch.text();
            EXPECT_EQ(i->FKN, text);
            EXPECT_EQ(fi->FIRMA->FKN, text);
        }
        EXPECT_EQ(kelq_ov_zrDirs(dir.path(), c.fkn).size(), 3u);
        // Untouched: the archive under the old number and the other company.
        EXPECT_EQ(dir.read("archiv/004711/20150112.zip"), "archive");
        EXPECT_EQ(ov_xml_firma_read(d.periodDir(123, 2015, 1, 12) + "/firma.xml", other.c_str(), scratch.st)
                      ->FIRMA->FKN,
                  "000123");

        auto ring = ov_xml_keyring_read(d.keyringPath(), d.keyringKey().c_str(), scratch.st);
        ASSERT_NE(ring, nullptr) << scratch.text();
        // The keyring keeps its order: 123 first, then the changed entry with the same data key as
        // before.
        ASSERT_EQ(ring->FIRMA_LIST.size(), 2u);
        EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "000123");
        EXPECT_EQ(ring->FIRMA_LIST[0]->DATA_KEY, other);
        EXPECT_EQ(ring->FIRMA_LIST[1]->FKN, text);
        EXPECT_EQ(ring->FIRMA_LIST[1]->DATA_KEY, k);

        EXPECT_EQ((*w)->fkn(), c.fkn);
        // The window stays on the newest period after the move.
        EXPECT_EQ((*w)->zrVon(), 7);
        EXPECT_EQ((*w)->zrBis(), 12);
        EXPECT_EQ((*w)->windowTitle().toStdString(), "k.e.l. Ovanta - " + text + " / Muster GmbH 07-12.2016 ");
        ASSERT_NE((*w)->info(), nullptr);
        EXPECT_EQ((*w)->info()->FKN, text);
        int wrong = 0;
        auto u = ov_xml_user_read(d.userPath(), "xj", &wrong, scratch.st);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->LAST_FKN, text);
    }
}

// Refused numbers are an empty field, the company's own number, a folder with no keyring entry
// (555), a keyring-only entry (999) and another company typed padded (000123). Each gives one
// message and leaves everything unchanged.
TEST_F(NumberChange, RefusedNumbersChangeNothing)
{
    data.keyringEntry("999"); // a company known only to the keyring
    fs::create_directories(data.companyDir(555));
    auto w = start();
    const auto before = snapshot(tmp.path());
    struct Case {
        const char *typed;
        const char *shown;
    } const cases[] = {
        {"", "Das Feld darf nicht leer sein"},
        {"4711", "FKN ist bereits vorhanden"},
        {"555", "FKN ist bereits vorhanden"},
        {"999", "FKN ist bereits vorhanden"},
        {"000123", "FKN ist bereits vorhanden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        RecordDialogs rec;
        auto form = fknAnswer(c.typed);
        QMetaObject::invokeMethod(w->ov.data(), "onFKNEdit");
        ASSERT_EQ(rec.seen.size(), 1u) << dialogsText(rec.seen);
        EXPECT_EQ(rec.seen[0].text, c.shown);
        EXPECT_EQ(snapshot(tmp.path()), before);
        EXPECT_EQ((*w)->fkn(), 4711);
    }
}

// Like the period test: count the renames of a successful change in a separate tree, then fail
// each one in turn. A further case makes the second period's info.xml unreadable, so the failure
// comes after the first period was already changed.
TEST_F(NumberChange, FailureUndoesEveryStepByteForByte)
{
    // Every safe write of a change that goes through fails once: the
    // change's record, info.xml and firma.xml of each period, the user
    // file's LAST_FKN, the keyring; and an info.xml that cannot be read.
    int renames = 0;
    {
        ov_test::TempDir other;
        ov_test::DataDirBuilder d(other.path());
        std::string ignored;
        twoCompanies(other, d, &ignored);
        auto w = start(other.path());
        auto form = fknAnswer("815");
        ov_test::IoSteps steps;
        QMetaObject::invokeMethod(w->ov.data(), "onFKNEdit");
        ASSERT_TRUE(fs::is_directory(d.companyDir(815)));
        renames = static_cast<int>(steps.only({"rename"}).size());
    }
    ASSERT_GE(renames, 8);
    struct Case {
        std::string what;
        int nthWrite;           // safe write that fails (0: none)
        const char *brokenInfo; // period whose info.xml cannot be read
    };
    // 20160106 is the second of the three periods in date order.
    std::vector<Case> cases = {{"unreadable second info.xml", 0, "20160106"}};
    for (int n = 1; n <= renames; ++n)
        cases.push_back({"rename " + std::to_string(n), n, nullptr});
    std::set<std::string> named;
    auto w = start();
    const QString caption = (*w)->windowTitle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string good;
        const std::string broken = c.brokenInfo ? std::string("spool/004711/") + c.brokenInfo + "/info.xml" : "";
        if (c.brokenInfo) {
            good = tmp.read(broken);
            tmp.write(broken, "<kaputt");
        }
        const auto before = snapshot(tmp.path(), kNotUserFile);
        RecordDialogs rec;
        std::string reopened;
        auto form = fknAnswer("815", &reopened);
        {
            std::optional<ov_test::IoFault> fault;
            if (c.nthWrite)
                fault.emplace("rename", c.nthWrite);
            QMetaObject::invokeMethod(w->ov.data(), "onFKNEdit");
        }
        EXPECT_EQ(form.runs, 2);
        EXPECT_EQ(reopened, "815") << "the form opens again with what was typed";
        ASSERT_EQ(rec.seen.size(), 1u) << dialogsText(rec.seen);
        const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
        EXPECT_EQ(told.sentence,
                  std::string("Die FKN der Firma 4711 wurde nicht in 815 geändert") +
                      (c.brokenInfo ? "" : ", weil der Datenträger einen Lese- oder Schreibfehler gemeldet hat") +
                      "; ihre Daten sind unverändert erhalten.");
        for (const char *step : {"ov_xml_info_read() fails", "new ov_xml_info_write() fails",
                                 "new ov_xml_firma_write() fails", "ov_xml_user_write() fails",
                                 "ov_xml_keyring_write() fails", "kel_run_record.cpp"})
            if (told.details.find(step) != std::string::npos)
                named.insert(step);
        // After any failure the new company folder must not exist. The window, its keyring entry,
        // its company record and the user file's LAST_FKN must still be 004711.
        EXPECT_EQ(snapshot(tmp.path(), kNotUserFile), before);
        EXPECT_FALSE(fs::exists(data.companyDir(815)));

        EXPECT_EQ((*w)->fkn(), 4711);
        ASSERT_NE((*w)->keyEntry(), nullptr);
        EXPECT_EQ((*w)->keyEntry()->FKN, "004711");
        EXPECT_EQ((*w)->windowTitle(), caption);
        ASSERT_NE((*w)->firma(), nullptr);
        EXPECT_EQ((*w)->firma()->FKN, "004711");
        EXPECT_EQ(userFile()->LAST_FKN, "004711");
        if (c.brokenInfo)
            tmp.write(broken, good);
    }
    EXPECT_EQ(named.size(), 6u) << ::testing::PrintToString(named);
}

// Notes of companies 4711 and 123 and three modules: on for 4711 alone,
// for 4711 and 123, and for every company.
void notesAndModules(ov_test::TempDir &dir, ov_test::Stack &st)
{
    // Notes are written both padded and unpadded for 4711, so a number change or deletion must
    // find both forms by value.
    auto notes = ov_xml_notes_new();
    for (const char *fkn : {"004711", "000123", "4711"}) {
        auto n = ov_xml_note_new();
        n->FKN = fkn;
        n->BJ = "2016";
        n->BM = "07";
        n->TEXT = std::string("Notiz von ") + fkn;
        notes->NOTE_LIST.push_back(std::move(n));
    }
    ASSERT_EQ(ov_xml_notes_write(notes.get(), dir.file("etc/notes.xml"), st.st), 0) << st.text();
    auto config = ov_xml_config_new();
    // Module 1 has no FKNS, which means it is on for every company; moduleCompanies prints that as
    // "all".
    for (const auto &[id, fkns] : std::vector<std::pair<const char *, const char *>>{
             {"4", "004711"}, {"2", "000123,004711"}, {"1", nullptr}}) {
        auto m = ov_xml_modul_new();
        m->ID = id;
        if (fkns)
            m->FKNS = fkns;
        config->MODULE.push_back(std::move(m));
    }
    ASSERT_EQ(ov_xml_config_write(config.get(), dir.file("etc/config.xml"), st.st), 0) << st.text();
}

std::vector<std::string> noteCompanies(ov_test::TempDir &dir, ov_test::Stack &st)
{
    std::vector<std::string> out;
    auto notes = ov_xml_notes_read(dir.file("etc/notes.xml"), st.st);
    EXPECT_NE(notes, nullptr) << st.text();
    if (notes)
        for (const auto &n : notes->NOTE_LIST)
            out.push_back(n->FKN.value_or("") + ":" + n->TEXT.value_or(""));
    return out;
}

std::vector<std::string> moduleCompanies(ov_test::TempDir &dir, ov_test::Stack &st)
{
    std::vector<std::string> out;
    auto config = ov_xml_config_read(dir.file("etc/config.xml"), st.st);
    EXPECT_NE(config, nullptr) << st.text();
    if (config)
        for (const auto &m : config->MODULE)
            out.push_back(m->ID.value_or("") + ":" + m->FKNS.value_or("all"));
    return out;
}

TEST_F(NumberChange, NotesAndModuleSwitchesGoToTheNewNumber)
{
    notesAndModules(tmp, scratch);
    auto w = start();
    RecordDialogs rec;
    auto form = fknAnswer("815");
    QMetaObject::invokeMethod(w->ov.data(), "onFKNEdit");
    ASSERT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);
    // Both notes of 4711, padded and unpadded, are rewritten as 000815, and the list order is
    // kept.
    EXPECT_EQ(noteCompanies(tmp, scratch), (std::vector<std::string>{"000815:Notiz von 004711", "000123:Notiz von 000123",
                                                                      "000815:Notiz von 4711"}));
    EXPECT_EQ(moduleCompanies(tmp, scratch), (std::vector<std::string>{"4:000815", "2:000123,000815", "1:all"}));
    ASSERT_NE((*w)->config(), nullptr);
    // The configuration held in memory must follow the file: module 4 is now on for 815 and off
    // for 4711.
    EXPECT_EQ(ov_config_modul_enabled((*w)->config(), 4, 815), 1);
    EXPECT_EQ(ov_config_modul_enabled((*w)->config(), 4, 4711), 0);
}

TEST_F(NumberChange, AFailingNotesOrSettingsWriteLeavesTheTreeByteForByte)
{
    notesAndModules(tmp, scratch);
    // Safe writes: six period files, the keyring (7), notes.xml (8),
    // config.xml (9), the user file on loading (10).
    for (int nth : {8, 9, 10}) {
        SCOPED_TRACE(nth);
        auto w = start();
        const auto before = snapshot(tmp.path(), kNotUserFile);
        RecordDialogs rec;
        auto form = fknAnswer("815");
        {
            ov_test::IoFault fault("rename", nth);
            QMetaObject::invokeMethod(w->ov.data(), "onFKNEdit");
        }
        ASSERT_EQ(rec.seen.size(), 1u) << dialogsText(rec.seen);
        EXPECT_EQ(snapshot(tmp.path(), kNotUserFile), before);
        EXPECT_EQ((*w)->fkn(), 4711);
        ASSERT_NE((*w)->config(), nullptr);
        EXPECT_EQ(ov_config_modul_enabled((*w)->config(), 4, 4711), 1);
    }
}

// ---------------------------------------------------------------------------
// Company deletion

// Records the deletion question with its buttons and answers it.
struct Question {
    // b1 records only whether button 1 exists; b2 and b3 record their labels, "" when a button is
    // absent.
    std::string text, b2, b3;
    bool b1 = true;
    int defaultButton = 0;
};

// q is captured by reference and must outlive the hook. The hook records the question's text,
// buttons and default button, then returns the given result in place of the user's choice.
FormAnswers<kelqAskDialog> questionAnswer(Question &q, int result)
{
    return FormAnswers<kelqAskDialog>([&q, result](kelqAskDialog &a) {
        q.text = a.text().toStdString();
        q.b1 = a.button(1) != nullptr;
        q.b2 = a.button(2) ? a.button(2)->text().toStdString() : "";
        q.b3 = a.button(3) ? a.button(3)->text().toStdString() : "";
        q.defaultButton = a.defaultButton();
        return result;
    });
}

using CompanyDeletion = FirmaEdit;

// Only "Ja, Löschen" (B3) deletes. Nein and closing the question must leave the disk, the open
// company and the fakes' calls exactly as they were.
TEST_F(CompanyDeletion, AnythingButYesChangesNothing)
{
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    tmp.write("archiv/004711/x.zip", "archive");
    data.user();
    auto w = start();
    const auto before = snapshot(tmp.path());
    const auto calls = fakes.calls;
    for (int result : {int(KELQ_ASK_B2), int(KELQ_ASK_CLOSED)}) {
        SCOPED_TRACE(result);
        RecordDialogs rec;
        Question q;
        auto hook = questionAnswer(q, result);
        QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
        EXPECT_EQ(hook.runs, 1);
        EXPECT_EQ(q.text, "Firma 4711 löschen - alle Daten gehen verloren?");
        EXPECT_FALSE(q.b1);
        EXPECT_EQ(q.b2, "&Nein");
        EXPECT_EQ(q.b3, "&Ja, Löschen");
        EXPECT_EQ(q.defaultButton, 1); // the left-out button: neither gets the focus
        EXPECT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);
        EXPECT_EQ(snapshot(tmp.path()), before);
        EXPECT_EQ((*w)->fkn(), 4711);
        EXPECT_EQ(fakes.calls, calls);
    }
}

// The password prompt runs on the first start. The fakes' calls are cleared so that only those
// after the deletion count. The keyring must lose both entries of 4711, padded and unpadded,
// keeping only 123.
TEST_F(CompanyDeletion, YesRemovesTheCompanyAndStartsAgainWithThePassword)
{
    const std::string other = data.company(123, "Andere KG");
    data.period(123, ov_test::testPeriod(2015, 1, 12));
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.period(4711, ov_test::testPeriod(2016, 1, 12));
    data.keyringEntry("4711"); // an unpadded second entry of the same company
    tmp.write("archiv/004711/x.zip", "archive");
    tmp.write("archiv/000123/y.zip", "other archive");
    data.user("geheim", "004711", "20160112");

    RecordDialogs rec;
    auto pw = passwordAnswer("geheim");
    auto w = std::make_unique<Window>(tmp.path());
    w->runInit();
    ASSERT_EQ((*w)->fkn(), 4711);
    ASSERT_EQ(pw.runs, 1);
    fakes.calls.clear();

    Question q;
    auto hook = questionAnswer(q, KELQ_ASK_B3);
    QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
    EXPECT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);

    EXPECT_FALSE(fs::exists(data.companyDir(4711)));
    EXPECT_FALSE(fs::exists(tmp.file("archiv/004711")));
    EXPECT_EQ(tmp.read("archiv/000123/y.zip"), "other archive");
    EXPECT_TRUE(fs::is_directory(data.periodDir(123, 2015, 1, 12)));
    auto ring = keyring();
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->FIRMA_LIST.size(), 1u);
    EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "000123");
    EXPECT_EQ(ring->FIRMA_LIST[0]->DATA_KEY, other);

    // The start-up sequence ran again: password, then the remaining company.
    EXPECT_EQ(pw.runs, 2);
    // After the deletion the start-up sequence reruns its update calls to the fakes, then opens
    // the remaining company and records it as the last one.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"ovUpdateCleanup", "ovUpdate true"}));
    EXPECT_EQ((*w)->fkn(), 123);
    EXPECT_EQ((*w)->windowTitle(), "k.e.l. Ovanta - 000123 / Andere KG 01-12.2015 ");
    EXPECT_EQ(userFile("geheim")->LAST_FKN, "000123");
}

// The password hook is needed because the deletion restarts with the password prompt. Both notes
// of 4711 go. Module 4, which was on only for 4711, disappears from the list instead of becoming
// on for all.
TEST_F(CompanyDeletion, TheCompanysNotesAndModuleSwitchesGoWithIt)
{
    data.company(123, "Andere KG");
    data.period(123, ov_test::testPeriod(2015, 1, 12));
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.user("xj", "004711", "20150112");
    notesAndModules(tmp, scratch);
    auto w = start();
    RecordDialogs rec;
    Question q;
    auto hook = questionAnswer(q, KELQ_ASK_B3);
    auto pw = passwordAnswer("xj");
    QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
    EXPECT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);
    EXPECT_EQ(noteCompanies(tmp, scratch), std::vector<std::string>{"000123:Notiz von 000123"});
    // Module 4 was on for the deleted company alone: now for none.
    EXPECT_EQ(moduleCompanies(tmp, scratch), (std::vector<std::string>{"2:000123", "1:all"}));
}

// With no company left, the rerun start offers the company form, which is rejected. Spool and
// keyring end up empty, the window holds no company, and no company tool or menu item is enabled.
TEST_F(CompanyDeletion, LastCompanyLeavesAnEmptySpoolAndKeyring)
{
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.user();
    auto w = start();
    RecordDialogs rec;
    Question q;
    auto hook = questionAnswer(q, KELQ_ASK_B3);
    // The start-up sequence that runs again offers the company form.
    FormAnswers<kelqOVFirma> firmaForm([](kelqOVFirma &) { return QDialog::Rejected; });
    QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
    EXPECT_EQ(firmaForm.runs, 1);
    EXPECT_TRUE(fs::is_empty(tmp.file("spool")));
    auto ring = keyring();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->FIRMA_LIST.empty());
    EXPECT_EQ((*w)->firma(), nullptr);
    EXPECT_EQ((*w)->fkn(), 0);
    EXPECT_EQ((*w)->windowTitle(), "k.e.l. Ovanta");
    // Nothing of a company can be opened, neither from the menus nor from
    // the tool bar.
    EXPECT_EQ(ov_test::toolsAgainstItems(**w), "");
    EXPECT_FALSE((*w)->toolAction(kelqOVTool::Buchungen)->isEnabled());
}

TEST_F(CompanyDeletion, WithoutKeyringFileNoneIsCreated)
{
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.user();
    auto w = start();
    // The keyring file is removed after the start; the deletion must not create a new one.
    fs::remove(data.keyringPath());
    RecordDialogs rec;
    Question q;
    auto hook = questionAnswer(q, KELQ_ASK_B3);
    QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
    EXPECT_FALSE(fs::exists(data.companyDir(4711)));
    EXPECT_FALSE(fs::exists(data.keyringPath()));
}

// Company 4711 with two periods and an archive, beside company 123, and the
// user's own files in spool and archiv, one of them in a folder named as the
// program names a tree it moves aside: a name proves nothing.
struct DeletionWorld {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};

    DeletionWorld()
    {
        data.company(123, "Andere KG");
        data.period(123, ov_test::testPeriod(2015, 1, 12));
        data.company(4711);
        data.period(4711, ov_test::testPeriod(2015, 1, 12));
        data.period(4711, ov_test::testPeriod(2016, 1, 12));
        tmp.write("archiv/004711/20150112/2015/liste.pdf.ov2", "liste");
        tmp.write("archiv/000123/y.zip", "other archive");
        tmp.write("spool/notiz.txt", "meins");
        tmp.write("archiv/liste.txt", "meins auch");
        // A user's folder whose name looks like one the program moves aside must survive both the
        // deletion and the clean-up at the next start.
        tmp.write("spool/.new-004711-Ab12Cd/mein.txt", "nicht vom Programm");
        data.user("xj", "004711", "20150112");
    }
    std::map<std::string, std::string> all() const { return ov_test::tree_snapshot(tmp.path()); }
    // Everything that is not company 4711's (the keyring and user file are
    // rewritten by the deletion and the start after it).
    std::map<std::string, std::string> others() const
    {
        // The keyring and user file are left out because they are rewritten, and 4711's folders
        // because they go; everything else must stay byte for byte.
        return ov_test::tree_snapshot(tmp.path(),
                                      {"spool/004711", "archiv/004711", "etc/user/keyring.xml", "etc/user/ov.xml"});
    }
    // Company 4711 is gone whole: no folder, no keyring entry, 123 kept.
    void expectGone(Stack &st) const
    {
        EXPECT_FALSE(fs::exists(data.companyDir(4711)));
        EXPECT_FALSE(fs::exists(tmp.file("archiv/004711")));
        auto ring = ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), st.st);
        ASSERT_NE(ring, nullptr) << st.text();
        ASSERT_EQ(ring->FIRMA_LIST.size(), 1u);
        EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "000123");
    }
    // The start's clean-up, as after a kill: what it says of the deletion.
    std::string startAgain(Stack &st) const
    {
        // Runs the start's clean-up as after a kill: it settles interrupted changes, then removes
        // leftovers. It expects nothing to remain unowned and the deletion record to be gone, and
        // returns the message for the user.
        kel_owned_report left;
        kelqOVKilledChanges killed;
        kelq_ovSettleKilledChanges(tmp.path(), &killed, st.st);
        left.append(killed.left);
        const std::string told = kelq_ovKilledChangesText(killed);
        EXPECT_EQ(kel_remove_leftovers(tmp.path(), st.st, nullptr, &left), 0) << st.text();
        EXPECT_TRUE(left.empty()) << kel_owned_report_text(left);
        EXPECT_FALSE(fs::exists(tmp.file(KEL_DELETE_RECORD)));
        return told;
    }
};

// The first block counts every I/O step of a deletion that succeeds. Each occurrence of each step
// is then failed once in a fresh world. An unchanged keyring means the company was not deleted;
// any other outcome must be a complete deletion.
TEST_F(CompanyDeletion, AFailedStepBeforeTheKeyringLeavesEveryFileAfterItTheCompanyIsGoneWhole)
{
    // The steps of a deletion that goes through.
    std::map<std::string, int> steps;
    {
        DeletionWorld d;
        auto w = start(d.tmp.path());
        const auto others = d.others();
        RecordDialogs rec;
        Question q;
        auto hook = questionAnswer(q, KELQ_ASK_B3);
        ov_test::IoSteps taken;
        QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
        for (const std::string &step : taken.only({"fsync", "rename", "rename-dir", "remove", "fsync-dir"}))
            ++steps[step];
        EXPECT_TRUE(rec.seen.empty()) << dialogsText(rec.seen);
        d.expectGone(scratch);
        EXPECT_EQ(d.others(), others);
        EXPECT_EQ((*w)->fkn(), 123);
    }
    // Two folder moves are expected, one for 4711's spool folder and one for its archive folder.
    ASSERT_EQ(steps["rename-dir"], 2);
    int whole = 0, gone = 0;
    for (const auto &[step, count] : steps) {
        for (int nth = 1; nth <= count; ++nth) {
            SCOPED_TRACE(step + " " + std::to_string(nth));
            DeletionWorld d;
            auto w = start(d.tmp.path());
            const auto before = d.all();
            const auto others = d.others();
            const QString caption = (*w)->windowTitle();
            const std::string ring = d.tmp.read("etc/user/keyring.xml");
            RecordDialogs rec;
            Question q;
            auto hook = questionAnswer(q, KELQ_ASK_B3);
            {
                ov_test::IoFault fault(step, nth);
                QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
            }
            if (d.tmp.read("etc/user/keyring.xml") == ring) {
                // Not deleted: said once, every file as it was, the company
                // still open and whole after a new start.
                ++whole;
                ASSERT_EQ(rec.seen.size(), 1u) << dialogsText(rec.seen);
                const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
                EXPECT_EQ(told.sentence, "Die Firma 4711 wurde nicht gelöscht, weil der Datenträger einen Lese- oder "
                                         "Schreibfehler gemeldet hat; ihre Daten sind unverändert erhalten.");
                EXPECT_NE(told.details.find("kelqOV::onDeleteFirma"), std::string::npos) << told.details;
                EXPECT_EQ(d.all(), before);
                EXPECT_EQ((*w)->fkn(), 4711);
                EXPECT_EQ((*w)->windowTitle(), caption);
                // A refused deletion leaves nothing for the next start to settle, so the tree
                // stays as before.
                d.startAgain(scratch);
                EXPECT_EQ(d.all(), before);
            } else {
                // Deleted: the company closed; what was left aside goes at
                // the next start at the latest.
                ++gone;
                EXPECT_NE((*w)->fkn(), 4711);
                d.startAgain(scratch);
                d.expectGone(scratch);
                EXPECT_EQ(d.others(), others);
            }
            // The application's error stack is cleared so that the errors of one case do not reach
            // the next.
            kel_err_clear(kelqApp->errorStack());
        }
    }
    EXPECT_GE(whole, 3);
    EXPECT_GE(gone, 1);
}

// Seen: the next start finished the deletion or brought the company back
// without a word. The user who confirmed it is told which, once.
TEST_F(CompanyDeletion, AKillAtAnyStepLeavesTheCompanyWholeOrWhollyGoneAfterTheNextStart)
{
    // Kills the deletion at its n-th step, for n up to 399, until one run finishes without being
    // killed. Each outcome must be either fully undone or fully done after the next start. Only
    // when the deletion record existed is the user told which, and that is said once.
    bool finished = false;
    int undone = 0, done = 0;
    for (int n = 1; n < 400 && !finished; ++n) {
        SCOPED_TRACE(n);
        DeletionWorld d;
        auto w = start(d.tmp.path());
        const auto before = d.all();
        const auto others = d.others();
        const std::string ring = d.tmp.read("etc/user/keyring.xml");
        RecordDialogs rec;
        Question q;
        auto hook = questionAnswer(q, KELQ_ASK_B3);
        const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
            QMetaObject::invokeMethod(w->ov.data(), "onDeleteFirma");
            return 0;
        });
        ASSERT_NE(run, ov_test::KillRun::failed);
        finished = run == ov_test::KillRun::finished;
        // The deletion record is checked before startAgain removes it. Its presence decides
        // whether the start must say anything.
        const bool recorded = fs::exists(d.tmp.file(KEL_DELETE_RECORD));
        const std::string told = d.startAgain(scratch);
        const std::string during = "Ovanta wurde zuletzt beendet, während die Firma 4711 gelöscht wurde; ";
        if (d.tmp.read("etc/user/keyring.xml") == ring) {
            EXPECT_EQ(d.all(), before);
            if (recorded) {
                ++undone;
                EXPECT_EQ(told, during + "das Löschen ist zurückgenommen, die Firma ist unverändert erhalten.");
            }
        } else {
            d.expectGone(scratch);
            EXPECT_EQ(d.others(), others);
            if (recorded) {
                ++done;
                EXPECT_EQ(told, during + "das war schon gespeichert und ist jetzt abgeschlossen.");
            }
        }
        if (!recorded) {
            EXPECT_EQ(told, "");
        }
        // Said once: the next start has nothing to say.
        EXPECT_EQ(d.startAgain(scratch), "");
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(undone, 1);
    EXPECT_GE(done, 1);
}

// ---------------------------------------------------------------------------
// The no-replace rename itself

TEST(RenameNoReplace, MovesOnlyOntoAFreeName)
{
    ov_test::TempDir tmp;
    fs::create_directories(tmp.file("a/sub"));
    tmp.write("a/sub/f.txt", "x");
    fs::create_directories(tmp.file("empty"));
    tmp.write("file", "y");
    struct Case {
        const char *to;
        int rc;
    } const cases[] = {{"empty", 1}, {"file", 1}, {"b", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        Stack st;
        EXPECT_EQ(kelq_ov_renameNoReplace(tmp.file("a"), tmp.file(c.to), st.st), c.rc);
        if (c.rc) {
            EXPECT_EQ(errno, EEXIST);
            // The error stack's top message names both paths and rename().
            EXPECT_NE(st.top_message().find(tmp.file("a") + "; " + tmp.file(c.to) + "; rename()"), std::string::npos)
                << st.text();
            EXPECT_EQ(tmp.read("a/sub/f.txt"), "x");
        } else {
            EXPECT_EQ(tmp.read("b/sub/f.txt"), "x");
            EXPECT_FALSE(fs::exists(tmp.file("a")));
        }
    }
    // The refused targets are left as they were: the directory still empty and the file still
    // holding "y".
    EXPECT_TRUE(fs::is_empty(tmp.file("empty")));
    EXPECT_EQ(tmp.read("file"), "y");
}

} // namespace
