// A change of the company record, the period or the customer number, and a
// new company or period, that fails at any write is taken back whole: every
// file of the data directory
// holds its old bytes, and the window (caption, record, company list) shows
// what the files hold, also after a new start.
#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_fkn_edit.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr.h"
#include "app/kelq_ov_zr_edit.h"
#include "app/ov.h"

#include "kelq_ov_fakes.h"
#include "kelq_ov_firma_testutil.h"
#include "kelq_ov_forms_testutil.h"
#include "kelq_ov_new_firma_answers.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_notes.h"
#include "datafiles/ov_user.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"
#include "support/estack.h"
#include "support/tree_snapshot.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov_test::FormAnswers;
using ov_test::RecordDialogs;

// What the window shows of the company: caption, the record's number and
// name, and the company list (the keyring's numbers and names).
std::string undoShown(kelqOV &w)
{
    std::string out = w.windowTitle().toStdString() + "|";
    if (const f_xml_firma *f = w.firma())
        out += f->FKN.value_or("") + " " + (f->ADR ? f->ADR->NAME.value_or("") : "") + "|";
    if (const ov_xml_keyring *ring = w.keyring())
        for (const auto &e : ring->FIRMA_LIST)
            out += e->FKN.value_or("") + " " + e->NAME.value_or("") + ";";
    return out;
}

// One change as the user makes it: the form is filled and confirmed once;
// opened again after a failure, it is given up ("Abbrechen"). answer()
// holds the form's answers for as long as it is kept.
struct UndoChange {
    const char *what;
    const char *slot;
    std::function<std::shared_ptr<void>()> answer;
    // Writes at the end of a successful run that are not the change's: the
    // bookings facts cache in the user's home after a new period. Their last
    // fsync and rename are not failed.
    int cacheWrites;
    // The keyring holds an entry of the new company's number already, whose
    // key goes to the side file of retired keys: the form asks whether to
    // replace it ("Ersetzen").
    bool reusesNumber;
    // What a failure says, with the cause a failed safe write gives.
    const char *sentence;
    // The change is in the files whole: what it changes, everywhere.
    std::function<void(const ov_test::DataDirBuilder &, ov_test::Stack &)> expectDone;
    // On disk, the change has been made (the step that decides it is done).
    std::function<bool(const ov_test::DataDirBuilder &)> isDone;
};

// The keyring of the world, read.
std::unique_ptr<ov_xml_keyring> undoRing(const ov_test::DataDirBuilder &d, ov_test::Stack &st)
{
    return ov_xml_keyring_read(d.keyringPath(), d.keyringKey().c_str(), st.st);
}

// The keyring's key of a company number (any form of it), "" without one.
std::string undoKeyOf(const ov_xml_keyring *ring, int fkn)
{
    const ov_xml_key_firma *e = ring ? ov_xml_keyring_find(ring, fkn) : nullptr;
    return e ? e->DATA_KEY.value_or("") : std::string();
}

// The start's clean-up before the login, and what it says of the records
// it settled by themselves (where they prove all they name, as after a kill
// of the data directory as it is).
std::string undoSettled(const std::string &home, ov_test::Stack &st, kel_owned_report *left)
{
    kelqOVKilledChanges killed;
    kelq_ovSettleKilledChanges(home, &killed, st.st);
    left->append(killed.left);
    return kelq_ovKilledChangesText(killed);
}

// How far a killed number change 777777 -> 565656 ran: its folder moved;
// then its files and the user file rewritten and the new keyring's
// identity in the record, that keyring beside under its temporary name
// (ring, which the next start's sweep takes), or under the keyring's name.
enum class undoKilledAt { moved, ring, ringTook };

// Company 777777 "Muster GmbH" (01-12/2015, opened last) in home and its
// number change to 565656 as far as a kill at `at` let it run, its record
// as the kill left it. Returns the company key; *ringKey the keyring's.
std::string undoKilledNumberChange(const std::string &home, undoKilledAt at, std::string *ringKey)
{
    std::string key;
    {
        ov_test::DataDirBuilder data(home);
        key = data.company(777777, "Muster GmbH");
        data.period(777777, ov_test::testPeriod(2015, 1, 12));
        data.user("xj", "777777", "20150112");
        data.config([](ov_xml_config &) {});
        *ringKey = data.keyringKey();
    }
    const std::string ringPath = home + "/etc/user/keyring.xml";
    const std::string userPath = home + "/etc/user/ov.xml";
    ov_test::TempDir kept;
    {
        ov_test::Stack st;
        kelqOVChangeRun run(home, {KELQ_OV_CHANGE_FKN, "777777", "565656"});
        kel_run_record &r = run.record();
        EXPECT_EQ(run.begin(st.st), 0) << st.text();
        EXPECT_EQ(r.commitFile(ringPath, st.st), 0) << st.text();
        EXPECT_EQ(r.replace(ringPath, st.st), 0) << st.text();
        EXPECT_EQ(r.move(home + "/spool/777777", home + "/spool/565656", st.st), 0) << st.text();
        EXPECT_EQ(r.write(st.st), 0) << st.text();
        EXPECT_EQ(r.moveNow(st.st), 0) << st.text();
        if (at != undoKilledAt::moved) {
            const std::string firmaPath = home + "/spool/565656/20150112/firma.xml";
            auto firma = ov_xml_firma_read(firmaPath, key.c_str(), st.st);
            EXPECT_TRUE(firma && firma->FIRMA) << st.text();
            firma->FIRMA->FKN = "565656";
            EXPECT_EQ(r.rewrite(
                          firmaPath,
                          [&](const kel_atomic_before_rename &ready) {
                              return ov_xml_firma_write(firma.get(), firmaPath, key.c_str(), st.st, ready);
                          },
                          st.st),
                      0)
                << st.text();
            auto user = ov_xml_user_read(userPath, "xj", nullptr, st.st);
            EXPECT_NE(user, nullptr) << st.text();
            user->LAST_FKN = "565656";
            EXPECT_EQ(r.rewrite(
                          userPath,
                          [&](const kel_atomic_before_rename &ready) {
                              return ov_xml_user_write(user.get(), userPath, "xj", st.st, ready);
                          },
                          st.st),
                      0)
                << st.text();
            auto ring = ov_xml_keyring_read(ringPath, ringKey->c_str(), st.st);
            EXPECT_NE(ring, nullptr) << st.text();
            ring->FIRMA_LIST.front()->FKN = "565656";
            const std::string temp = home + "/etc/user/.keyring.xml.tmpAb12Cd";
            EXPECT_EQ(r.rewrite(
                          ringPath,
                          [&](const kel_atomic_before_rename &ready) {
                              if (at == undoKilledAt::ringTook)
                                  return ov_xml_keyring_write(ring.get(), ringPath, ringKey->c_str(), st.st, ready);
                              if (ov_xml_keyring_write(ring.get(), temp, ringKey->c_str(), st.st))
                                  return 1;
                              return ready(temp);
                          },
                          st.st),
                      0)
                << st.text();
        }
        // Killed here: the record stays as it is.
        std::filesystem::copy_file(home + "/" + KEL_CHANGE_RECORD, kept.file("record"));
    }
    std::filesystem::rename(kept.file("record"), home + "/" + KEL_CHANGE_RECORD);
    return key;
}

// Another writer (an older build, say) writes the keyring anew: with the
// entries it read, or with these (number, whether with the company's key).
void undoRewriteRing(const std::string &home, const std::string &ringKey, const std::string &key,
                     const std::vector<std::pair<const char *, bool>> &names = {})
{
    ov_test::Stack st;
    const std::string ringPath = home + "/etc/user/keyring.xml";
    auto ring = ov_xml_keyring_read(ringPath, ringKey.c_str(), st.st);
    ASSERT_NE(ring, nullptr) << st.text();
    if (!names.empty()) {
        ring = ov_xml_keyring_new();
        for (const auto &[fkn, own] : names) {
            auto e = ov_xml_key_firma_new();
            e->FKN = fkn;
            e->DATA_KEY = own ? key : ov_test::newHexKey();
            e->NAME = "Muster GmbH";
            ring->FIRMA_LIST.push_back(std::move(e));
        }
    }
    std::filesystem::remove(ringPath);
    ASSERT_EQ(ov_xml_keyring_write(ring.get(), ringPath, ringKey.c_str(), st.st), 0) << st.text();
}

// A start of the program on home: the clean-up before the window, then the
// window's start-up with its login. Each box as its sentence.
std::vector<std::string> undoStart(const std::string &home, const std::string &program, int *fkn = nullptr)
{
    RecordDialogs dialogs;
    ov_cleanUpKilledRuns(program, home)();
    {
        ov_test::Window w(home);
        w.runInit();
        if (fkn)
            *fkn = w->firma() ? w->fkn() : 0;
    }
    kel_err_clear(kelqApp->errorStack());
    std::vector<std::string> said;
    for (const ov_test::SeenDialog &d : dialogs.seen)
        said.push_back(ov_test::toldBox(d.text).sentence + d.stack);
    return said;
}

// A period folder complete with the files every period holds, readable with
// the company's key.
void undoExpectPeriod(const std::string &dir, const std::string &key, const char *fkn, ov_test::Stack &st)
{
    for (const char *file : {"info.xml", "firma.xml", "konten.xml"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/" + file)) << dir << "/" << file;
    auto info = ov_xml_info_read(dir + "/info.xml", key.c_str(), st.st);
    ASSERT_NE(info, nullptr) << st.text();
    EXPECT_EQ(info->FKN, fkn);
    auto firma = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), st.st);
    ASSERT_TRUE(firma && firma->FIRMA) << st.text();
    EXPECT_EQ(firma->FIRMA->FKN, fkn);
}

constexpr char kUndoCause[] = ", weil der Datenträger einen Lese- oder Schreibfehler gemeldet hat; ";

template <class Form> std::shared_ptr<void> undoAnswerOnce(std::function<void(Form &)> fill)
{
    auto runs = std::make_shared<int>(0);
    return std::make_shared<FormAnswers<Form>>([runs, fill](Form &f) {
        if (++*runs > 1)
            return int(QDialog::Rejected);
        fill(f);
        return f.result();
    });
}

// A new company, 815 "Neue Firma" with its first period 01-12/2016: the
// company form and the period form its check asks, and the key sheet's
// printing answered "not printed".
struct UndoNewFirma : NewFirmaAnswers {
    UndoNewFirma() : NewFirmaAnswers("815", "04-03") {}
};

// The new company 815's first period, complete, and the keyring naming it.
void undoExpectNewCompany(const ov_test::DataDirBuilder &d, ov_test::Stack &st)
{
    auto ring = undoRing(d, st);
    ASSERT_NE(ring, nullptr) << st.text();
    const std::string key = undoKeyOf(ring.get(), 815);
    ASSERT_EQ(key.size(), 32u);
    undoExpectPeriod(d.periodDir(815, 2016, 1, 12), key, "000815", st);
    EXPECT_TRUE(std::filesystem::is_regular_file(d.periodDir(815, 2016, 1, 12) + "/kostenstellen.xml"));
    EXPECT_NE(undoKeyOf(ring.get(), 4711), "");
}

const UndoChange kUndoChanges[] = {
    {"company name", "onEditFirma",
     [] {
         return undoAnswerOnce<kelqOVFirma>([](kelqOVFirma &f) {
             f.nameField()->setText("Umbenannt GmbH");
             f.okButton()->click();
         });
     },
     0, false, "Die Firma 4711 wurde nicht geändert",
     [](const ov_test::DataDirBuilder &d, ov_test::Stack &st) {
         auto ring = undoRing(d, st);
         ASSERT_NE(ring, nullptr) << st.text();
         EXPECT_EQ(ov_xml_keyring_find(ring.get(), 4711)->NAME, "Umbenannt GmbH");
         auto firma = ov_xml_firma_read(d.periodDir(4711, 2015, 1, 12) + "/firma.xml",
                                        undoKeyOf(ring.get(), 4711).c_str(), st.st);
         ASSERT_TRUE(firma && firma->FIRMA) << st.text();
         EXPECT_EQ(firma->FIRMA->ADR->NAME, "Umbenannt GmbH");
     },
     [](const ov_test::DataDirBuilder &d) {
         ov_test::Stack st;
         auto ring = undoRing(d, st);
         return ring && ov_xml_keyring_find(ring.get(), 4711)->NAME == "Umbenannt GmbH";
     }},
    {"period", "onZREdit",
     [] {
         return undoAnswerOnce<kelqOVZREdit>([](kelqOVZREdit &f) {
             f.vonField()->setFieldVal("04");
             f.bisField()->setFieldVal("06");
             f.jahrField()->setFieldVal("2015");
             f.checkValues();
         });
     },
     0, false, "Der Buchungszeitraum 01-12/2015 der Firma 4711 wurde nicht in 04-06/2015 geändert",
     [](const ov_test::DataDirBuilder &d, ov_test::Stack &st) {
         EXPECT_FALSE(std::filesystem::exists(d.periodDir(4711, 2015, 1, 12)));
         auto ring = undoRing(d, st);
         const std::string dir = d.periodDir(4711, 2015, 4, 6);
         undoExpectPeriod(dir, undoKeyOf(ring.get(), 4711), "004711", st);
         auto info = ov_xml_info_read(dir + "/info.xml", undoKeyOf(ring.get(), 4711).c_str(), st.st);
         ASSERT_NE(info, nullptr);
         EXPECT_EQ(info->ZR_VON, "4");
         EXPECT_EQ(info->ZR_BIS, "6");
     },
     [](const ov_test::DataDirBuilder &d) { return std::filesystem::exists(d.periodDir(4711, 2015, 4, 6)); }},
    {"customer number", "onFKNEdit",
     [] {
         return undoAnswerOnce<kelqOVFKNEdit>([](kelqOVFKNEdit &f) {
             f.newField()->setFieldVal("815");
             f.checkValues();
         });
     },
     0, false, "Die FKN der Firma 4711 wurde nicht in 815 geändert",
     [](const ov_test::DataDirBuilder &d, ov_test::Stack &st) {
         EXPECT_FALSE(std::filesystem::exists(d.companyDir(4711)));
         auto ring = undoRing(d, st);
         ASSERT_NE(ring, nullptr) << st.text();
         EXPECT_EQ(undoKeyOf(ring.get(), 4711), "");
         undoExpectPeriod(d.periodDir(815, 2015, 1, 12), undoKeyOf(ring.get(), 815), "000815", st);
     },
     [](const ov_test::DataDirBuilder &d) {
         ov_test::Stack st;
         auto ring = undoRing(d, st);
         return ring && ov_xml_keyring_find(ring.get(), 815);
     }},
    {"new company", "onNewFirma", [] { return std::make_shared<UndoNewFirma>(); }, 0, false,
     "Die Firma 815 wurde nicht angelegt", undoExpectNewCompany,
     [](const ov_test::DataDirBuilder &d) {
         ov_test::Stack st;
         auto ring = undoRing(d, st);
         return ring && ov_xml_keyring_find(ring.get(), 815);
     }},
    {"new company under a number the keyring holds", "onNewFirma", [] { return std::make_shared<UndoNewFirma>(); },
     0, true, "Die Firma 815 wurde nicht angelegt", undoExpectNewCompany,
     [](const ov_test::DataDirBuilder &d) { return std::filesystem::exists(d.companyDir(815)); }},
    {"new period", "onNewZR",
     [] {
         return undoAnswerOnce<kelqOVZR>([](kelqOVZR &f) {
             f.vonField()->setFieldVal("01");
             f.bisField()->setFieldVal("12");
             f.jahrField()->setFieldVal("2016");
             QMetaObject::invokeMethod(&f, "checkValues");
         });
     },
     1, false, "Der Buchungszeitraum 01-12/2016 der Firma 4711 wurde nicht angelegt",
     [](const ov_test::DataDirBuilder &d, ov_test::Stack &st) {
         auto ring = undoRing(d, st);
         const std::string dir = d.periodDir(4711, 2016, 1, 12);
         undoExpectPeriod(dir, undoKeyOf(ring.get(), 4711), "004711", st);
         EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/buchungen.xml"));
     },
     [](const ov_test::DataDirBuilder &d) { return std::filesystem::exists(d.periodDir(4711, 2016, 1, 12)); }},
};

// What a new company says once it is made.
bool undoSaysMade(const std::string &text)
{
    return text.rfind("Für die Verschlüsselung Ihrer Daten", 0) == 0;
}

// Company 4711 opened, as the last choice of the user file, with notes and a
// module switch of its own, so that a number change rewrites those too, and
// the templates a new company copies. For a change that reuses a number, the
// keyring also holds an entry 815 whose company folder is gone, and the side
// file already keeps a retired key.
struct UndoWorld {
    ov_test::FirmaWorld world;
    kelqOV &w;

    explicit UndoWorld(const UndoChange &c) : w(open(c.reusesNumber)) {}

    kelqOV &open(bool reusesNumber)
    {
        world.data.user("xj", "004711", "20150112");
        if (reusesNumber) {
            world.data.keyringEntry("000815", "", "Alt");
            kel_el_estack *st = kel_err_new();
            auto side = ov_xml_keyring_new();
            auto e = ov_xml_key_firma_new();
            e->FKN = "000815";
            e->DATA_KEY = "00112233445566778899aabbccddeeff";
            e->NAME = "Älter";
            side->FIRMA_LIST.push_back(std::move(e));
            EXPECT_EQ(ov_xml_keyring_write(side.get(), world.tmp.file("etc/user/keyring_retired.xml"),
                                           world.data.keyringKey().c_str(), st),
                      0);
            kel_err_free(st);
        }
        kelqOV &ov = world.openCompany();
        kel_el_estack *st = kel_err_new();
        auto notes = ov_xml_notes_new();
        auto n = ov_xml_note_new();
        n->FKN = "004711";
        n->BJ = "2015";
        n->BM = "01";
        n->TEXT = "Notiz";
        notes->NOTE_LIST.push_back(std::move(n));
        EXPECT_EQ(ov_xml_notes_write(notes.get(), world.tmp.file("etc/notes.xml"), st), 0);
        auto config = ov_xml_config_new();
        auto m = ov_xml_modul_new();
        m->ID = "4";
        m->FKNS = "004711";
        config->MODULE.push_back(std::move(m));
        EXPECT_EQ(ov_xml_config_write(config.get(), world.tmp.file("etc/config.xml"), st), 0);
        auto chart = ov_xml_konten_new();
        auto a = ov_xml_konto_new();
        a->TYPE = "Sachkonto";
        a->KONTO = "1000";
        a->DESC = "Kasse";
        a->ATTR = "1";
        chart->KONTEN_LIST.push_back(std::move(a));
        EXPECT_EQ(ov_xml_konten_write(chart.get(), world.tmp.file("etc/Konten_SK03.xml"), nullptr, st), 0);
        auto kst = ov_xml_kostenstellen_new();
        EXPECT_EQ(ov_xml_kostenstellen_write(kst.get(), world.tmp.file("etc/Kostenstellen.xml"), nullptr, st), 0);
        kel_err_free(st);
        EXPECT_EQ(ov.loadConfig(), 0);
        return ov;
    }
    void run(const UndoChange &c)
    {
        auto answer = c.answer();
        QMetaObject::invokeMethod(&w, c.slot);
    }
};

// The questions a change asks before it writes: "Ersetzen" for a number the
// keyring holds.
size_t undoQuestions(const UndoChange &c)
{
    return c.reusesNumber ? 1 : 0;
}

// The safe-write steps a successful change takes, by kind.
std::map<std::string, int> undoStepsOf(const UndoChange &c)
{
    UndoWorld u(c);
    const std::string side = u.world.tmp.read("etc/user/keyring_retired.xml");
    RecordDialogs quiet(KELQ_ASK_B2);
    ov_test::IoSteps steps;
    u.run(c);
    for (size_t i = undoQuestions(c); i < quiet.seen.size(); ++i)
        EXPECT_TRUE(undoSaysMade(quiet.seen[i].text)) << quiet.seen[i].text << quiet.seen[i].stack;
    // Done, the change gave the number's old key to the side file.
    if (c.reusesNumber) {
        EXPECT_NE(u.world.tmp.read("etc/user/keyring_retired.xml"), side);
    }
    std::map<std::string, int> out;
    for (const std::string &s : steps.only({"fsync", "rename", "rename-dir"}))
        ++out[s];
    return out;
}

TEST(ChangeUndo, AChangeThatFailsAtAnyWriteLeavesEveryFileAndTheWindowAsBefore)
{
    for (const UndoChange &c : kUndoChanges) {
        SCOPED_TRACE(c.what);
        const std::map<std::string, int> steps = undoStepsOf(c);
        ASSERT_GE(steps.at("rename"), 1);
        for (const auto &[step, all] : steps) {
            const int count = all - (step == "fsync" || step == "rename" ? c.cacheWrites : 0);
            for (int nth = 1; nth <= count; ++nth) {
                SCOPED_TRACE(step + " " + std::to_string(nth));
                UndoWorld u(c);
                const auto before = ov_test::tree_snapshot(u.world.tmp.path());
                const std::string shown = undoShown(u.w);
                RecordDialogs dialogs(KELQ_ASK_B2);
                {
                    ov_test::IoFault fault(step, nth);
                    u.run(c);
                }
                ASSERT_EQ(dialogs.seen.size(), 1u + undoQuestions(c));
                const std::string kept = std::string(c.what).rfind("new ", 0) == 0 ? "es wurde nichts geändert."
                                         : c.slot == std::string("onZREdit") ? "er ist unverändert erhalten."
                                                                             : "ihre Daten sind unverändert erhalten.";
                EXPECT_EQ(ov_test::toldBox(dialogs.seen.back().text).sentence, c.sentence + (kUndoCause + kept));
                EXPECT_EQ(ov_test::tree_snapshot(u.world.tmp.path()), before);
                EXPECT_EQ(undoShown(u.w), shown);
                kel_err_clear(kelqApp->errorStack());

                // A new start shows the same.
                RecordDialogs quiet;
                ov_test::Window again(u.world.tmp.path());
                again.runInit();
                EXPECT_TRUE(quiet.seen.empty()) << quiet.seen.front().text << quiet.seen.front().stack;
                EXPECT_EQ(undoShown(*again), shown);
            }
        }
    }
}

// What was seen: the new name in the company file, the old one in the
// keyring, and after a new start the caption and the company list apart.
TEST(ChangeUndo, ARenameWhoseKeyringCannotBeWrittenKeepsTheOldNameEverywhere)
{
    UndoWorld u(kUndoChanges[0]);
    const std::string ring = u.world.tmp.read("etc/user/keyring.xml");
    const std::string firma = u.world.tmp.read("spool/004711/20150112/firma.xml");
    RecordDialogs dialogs;
    {
        // The record, the company file, the record again, then the keyring.
        ov_test::IoFault fault("rename", 5);
        u.run(kUndoChanges[0]);
    }
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_NE(ov_test::toldBox(dialogs.seen[0].text).details.find("ov_xml_keyring_write() fails"), std::string::npos)
        << dialogs.seen[0].text;
    EXPECT_EQ(u.world.tmp.read("spool/004711/20150112/firma.xml"), firma);
    EXPECT_EQ(u.world.tmp.read("etc/user/keyring.xml"), ring);
    EXPECT_EQ(u.w.firma()->ADR->NAME, "Muster GmbH");
    EXPECT_EQ(u.w.keyEntry()->NAME, "Muster GmbH");
    kel_err_clear(kelqApp->errorStack());
    // Done without the fault, the name changes everywhere.
    u.run(kUndoChanges[0]);
    EXPECT_EQ(u.w.firma()->ADR->NAME, "Umbenannt GmbH");
    EXPECT_EQ(u.w.keyEntry()->NAME, "Umbenannt GmbH");
    EXPECT_NE(u.w.windowTitle().toStdString().find("004711 / Umbenannt GmbH"), std::string::npos);
}

// What was seen (the real program killed at exact system calls, then
// started again): a customer-number change left the folder under the new
// number and the keyring under the old, a new company was named by the
// keyring without its period, a company folder stayed that nothing named,
// an edit left the new name in firma.xml and the old one in the keyring,
// and trees built aside stayed for good; nothing was told. Killed at any
// step of each change, the next start now finds the change whole or takes
// it back byte for byte, and says which, once.
//
// One case per change: each forks a few hundred killed runs, so they run as
// processes of their own, side by side.
class ChangeUndoKill : public ::testing::TestWithParam<size_t>
{
};

TEST_P(ChangeUndoKill, AKillAtAnyStepLeavesTheChangeWholeOrUndoneAfterTheNextStart)
{
    {
        const UndoChange &c = kUndoChanges[GetParam()];
        SCOPED_TRACE(c.what);
        bool finished = false;
        int undone = 0, done = 0;
        for (int n = 1; n < 1000 && !finished; ++n) {
            SCOPED_TRACE(n);
            UndoWorld u(c);
            const auto before = ov_test::tree_snapshot(u.world.tmp.path());
            const std::string shown = undoShown(u.w);
            RecordDialogs answered(KELQ_ASK_B2);
            const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
                u.run(c);
                return 0;
            });
            ASSERT_NE(run, ov_test::KillRun::failed);
            finished = run == ov_test::KillRun::finished;
            const bool recorded = std::filesystem::exists(u.world.tmp.file(KEL_CHANGE_RECORD));

            // The start: the change's record settled and told, then the rest
            // of what a kill leaves (temporaries).
            ov_test::Stack st;
            kel_owned_report left;
            const std::string told = undoSettled(u.world.tmp.path(), st, &left);
            ASSERT_EQ(kel_remove_leftovers(u.world.tmp.path(), st.st, nullptr, &left), 0) << st.text();
            EXPECT_FALSE(std::filesystem::exists(u.world.tmp.file(KEL_CHANGE_RECORD)));
            EXPECT_EQ(told.empty(), !recorded) << told;
            // A tree aside that the kill left before the record held its
            // identity stays, empty, and is named; so is the record, set
            // aside. Nothing else is left unproved.
            std::vector<std::string> named;
            for (const kel_owned_report::entry &e : left.entries) {
                const std::string rel = std::filesystem::relative(e.path, u.world.tmp.path()).string();
                if (e.reason == kel_owned_report::entry::why::pending) {
                    EXPECT_TRUE(kel_run_record_is_staging_name(std::filesystem::path(rel).filename().string()));
                    EXPECT_TRUE(std::filesystem::is_empty(e.path)) << rel;
                } else {
                    EXPECT_EQ(e.reason, kel_owned_report::entry::why::record) << rel;
                }
                named.push_back(rel);
            }
            const auto now = ov_test::tree_snapshot(u.world.tmp.path(), named);
            if (!c.isDone(u.world.data)) {
                ++undone;
                EXPECT_EQ(now, before);
                if (recorded) {
                    EXPECT_NE(told.find("zurückgenommen"), std::string::npos) << told;
                }
            } else {
                ++done;
                c.expectDone(u.world.data, st);
                if (recorded) {
                    EXPECT_NE(told.find("abgeschlossen"), std::string::npos) << told;
                }
            }
            // The window of a new start opens without a word, on the company
            // as it was or as changed.
            RecordDialogs quiet;
            ov_test::Window again(u.world.tmp.path());
            again.runInit();
            EXPECT_TRUE(quiet.seen.empty()) << quiet.seen.front().text << quiet.seen.front().stack;
            if (!c.isDone(u.world.data)) {
                EXPECT_EQ(undoShown(*again), shown);
            }
            kel_err_clear(kelqApp->errorStack());
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(undone, 5);
        EXPECT_GE(done, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EachChange, ChangeUndoKill, ::testing::Range<size_t>(0, std::size(kUndoChanges)),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             std::string name;
                             for (const char ch : std::string(kUndoChanges[info.param].what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A tree built aside whose folder cannot be synced once it took its name
// is taken back, and what is pushed names that sync, not the rename.
TEST(ChangeRunPlace, AFolderSyncThatFailsAfterThePlacingIsNamedAsSuch)
{
    ov_test::TempDir dir;
    dir.write("spool/004711/.keep", "");
    const std::string target = dir.file("spool/004711/20150112");
    bool placed = false;
    for (int n = 1; !placed && n < 10; ++n) {
        SCOPED_TRACE(n);
        ov_test::Stack st;
        kelqOVChangeRun run(dir.path(), {KELQ_OV_CHANGE_NEW_ZR, "004711", "20150112"});
        ASSERT_EQ(run.begin(st.st), 0) << st.text();
        const std::string staging = dir.file("spool/004711/" + kel_run_record_staging_name("20150112"));
        ASSERT_EQ(run.buildAside(staging, target, st.st), 0) << st.text();
        int rc;
        {
            ov_test::IoFault fault("fsync-dir", n);
            rc = run.putInPlace(st.st);
        }
        placed = rc == 0;
        if (!placed) {
            EXPECT_FALSE(st.has("rename()")) << st.text();
            EXPECT_TRUE(st.has("; fsync() (5; ")) << st.text();
        }
        EXPECT_TRUE(run.undo(st.st)) << st.text();
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(staging));
    }
    EXPECT_TRUE(placed);
}

// Seen: a new company killed right after its folder aside was made, before
// the record held that folder's identity; the next start said it was taken
// back, then that the folder stays and the record "ist beschädigt", and the
// empty folder and the record set aside stayed for good. The record is not
// damaged, and an empty folder under the fresh name it gave goes.
TEST(StartAfterAKill, ANewCompanyKilledBeforeItsFolderAsideWasRecordedIsToldOnceAndLeavesNothing)
{
    ov_test::TempDir dir;
    dir.write("spool/004711/20150112/firma.xml", "firma");
    const auto before = ov_test::tree_snapshot(dir.path());
    const std::string staging = dir.file("spool/" + kel_run_record_staging_name("565656"));
    {
        ov_test::Stack st;
        kelqOVChangeRun run(dir.path(), {KELQ_OV_CHANGE_NEW_FIRMA, "565656", "20160112"});
        ASSERT_EQ(run.begin(st.st), 0) << st.text();
        ASSERT_EQ(run.record().place(staging, dir.file("spool/565656"), st.st), 0) << st.text();
        ASSERT_EQ(run.record().write(st.st), 0) << st.text();
        // Killed here: made, not yet named by its identity.
        ASSERT_TRUE(std::filesystem::create_directory(staging));
    }
    for (const char *start : {"first", "second"}) {
        SCOPED_TRACE(start);
        ov_test::Stack st;
        kel_owned_report left;
        const std::string told = undoSettled(dir.path(), st, &left);
        ASSERT_EQ(kel_remove_leftovers(dir.path(), st.st, nullptr, &left), 0) << st.text();
        EXPECT_EQ(told, start == std::string("first") ? "Ovanta wurde zuletzt beendet, während die Firma 565656 angelegt "
                                                        "wurde; das Anlegen ist zurückgenommen, alles ist wie vorher."
                                                      : "");
        EXPECT_TRUE(left.empty()) << kel_owned_report_text(left);
        EXPECT_EQ(ov_test::tree_snapshot(dir.path()), before);
    }
}

// Seen: a new number 777777 -> 565656 killed after the folder moved, then
// the data directory copied, the old folder made again by hand, or the
// keyring rewritten by an older build: the start said the change was taken
// back while nothing was, or called it finished, and the company could not
// be opened. What is said is what happened, and the keyring's key of 777777,
// which reads the folder, gives it its name back: what was made at that
// name goes aside under a name of its own, and is named.
TEST(StartAfterAKill, ANumberChangeKilledAfterItsFolderMovedIsSettledByItsFilesAndToldTruly)
{
    const std::string during = "Ovanta wurde zuletzt beendet, während die FKN 777777 in 565656 geändert wurde; ";
    const std::string undone = during + "die Änderung ist zurückgenommen, die Firma hat weiter die FKN 777777";
    const std::string aside = "; was Ovanta unter <old> vorfand, liegt jetzt unter <found>, bitte prüfen Sie es.";
    // The files prove the company's folder, but it cannot take its name
    // this time: said as such, and the next start gives it the name.
    const std::string notYet = during +
                               "das ließ sich noch nicht ganz in Ordnung bringen, wie der nächste Satz sagt. Der "
                               "Ordner <new> enthält die Daten der Firma 777777, die ihr Schlüssel liest; er ließ "
                               "sich nicht in <old> umbenennen. Ovanta versucht es beim nächsten Start wieder.";
    auto copied = [](const std::string &home) {
        const std::string copy = home + "-copy";
        EXPECT_EQ(std::system(("cp -a " + home + " " + copy).c_str()), 0);
        return copy;
    };
    auto byHand = [](const std::string &home, bool holding) {
        std::filesystem::create_directories(home + "/spool/777777");
        if (holding)
            std::ofstream(home + "/spool/777777/notiz.txt") << "meins";
    };
    struct Case {
        const char *what;
        undoKilledAt at;
        // The directory the next start runs on, given the killed one, its
        // keyring's key and the company's.
        std::function<std::string(const std::string &, const std::string &, const std::string &)> after;
        const char *fault; // a step that fails in the window's start
        std::string told;  // "<old>": spool/777777, "<found>": where what was there went
        bool back;         // the folder has its old number again
        int found;         // what was made at spool/777777 went aside: -1 no, 0 an empty folder, 1 one with a file
    };
    const std::vector<Case> cases = {
        {"copied as cp -a does", undoKilledAt::moved,
         [&](const std::string &h, const std::string &, const std::string &) { return copied(h); }, nullptr,
         undone + ".", true, -1},
        {"the keyring rewritten by an older build", undoKilledAt::moved,
         [&](const std::string &h, const std::string &ring, const std::string &key) {
             undoRewriteRing(h, ring, key);
             return h;
         },
         nullptr, undone + ".", true, -1},
        {"the old folder made again by hand", undoKilledAt::moved,
         [&](const std::string &h, const std::string &, const std::string &) {
             byHand(h, false);
             return h;
         },
         nullptr, undone + aside, true, 0},
        {"the old folder made again by hand with a file in it", undoKilledAt::moved,
         [&](const std::string &h, const std::string &, const std::string &) {
             byHand(h, true);
             return h;
         },
         nullptr, undone + aside, true, 1},
        {"copied, and the old folder made again in the copy", undoKilledAt::moved,
         [&](const std::string &h, const std::string &, const std::string &) {
             const std::string copy = copied(h);
             byHand(copy, true);
             return copy;
         },
         nullptr, undone + aside, true, 1},
        {"made again by hand, and it cannot be moved aside", undoKilledAt::moved,
         [&](const std::string &h, const std::string &, const std::string &) {
             byHand(h, true);
             return h;
         },
         "rename-dir", notYet, false, -1},
        // The older build's keyring names the company by its old number,
        // and its key reads the folder: what was made at that name is not
        // it (a company made there since would be read by a key of its own).
        {"the keyring rewritten by an older build and the old folder made again", undoKilledAt::moved,
         [&](const std::string &h, const std::string &ring, const std::string &key) {
             undoRewriteRing(h, ring, key);
             byHand(h, true);
             return h;
         },
         nullptr, undone + aside, true, 1},
        // The change's keyring still lies beside under its temporary name:
        // it never took the name, and the keyring there is another's.
        {"killed before the change's keyring took its name, then rewritten by another writer", undoKilledAt::ring,
         [&](const std::string &h, const std::string &ring, const std::string &key) {
             undoRewriteRing(h, ring, key);
             return h;
         },
         nullptr, undone + ".", true, -1},
    };
    ov_test::TempDir program;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        std::string ringKey;
        const std::string key = undoKilledNumberChange(dir.path(), c.at, &ringKey);
        const std::string home = c.after(dir.path(), ringKey, key);
        const std::string ring = dir.read(std::filesystem::relative(home + "/etc/user/keyring.xml", dir.path()));
        std::vector<std::string> said;
        {
            RecordDialogs dialogs;
            // Where no company can be opened the start offers a new one:
            // not wanted here.
            FormAnswers<kelqOVFirma> noNewCompany([](kelqOVFirma &) { return int(QDialog::Rejected); });
            ov_cleanUpKilledRuns(program.path(), home)();
            ov_test::Window w(home);
            {
                std::unique_ptr<ov_test::IoFault> fault(c.fault ? new ov_test::IoFault(c.fault) : nullptr);
                w.runInit();
            }
            for (const ov_test::SeenDialog &d : dialogs.seen)
                said.push_back(ov_test::toldBox(d.text).sentence + d.stack);
            kel_err_clear(kelqApp->errorStack());
        }
        std::vector<std::string> asideNames;
        for (const auto &e : std::filesystem::directory_iterator(home + "/spool"))
            if (e.path().filename().string().rfind("vorgefunden-777777-", 0) == 0)
                asideNames.push_back(e.path().filename().string());
        EXPECT_EQ(asideNames.size(), c.found < 0 ? 0u : 1u);
        auto placed = [&](std::string text) {
            if (const size_t at = text.find("<new>"); at != std::string::npos)
                text.replace(at, 5, home + "/spool/565656");
            if (const size_t at = text.find("<old>"); at != std::string::npos && c.found < 0)
                text.replace(at, 5, home + "/spool/777777");
            return text;
        };
        std::string expected = placed(c.told);
        if (c.found >= 0 && asideNames.size() == 1) {
            const std::string found = home + "/spool/" + asideNames[0];
            expected.replace(expected.find("<found>"), 7, found);
            expected.replace(expected.find("<old>"), 5, home + "/spool/777777");
            EXPECT_EQ(std::filesystem::exists(found + "/notiz.txt"), c.found == 1);
            EXPECT_EQ(std::filesystem::exists(found + "/20150112"), false);
        }
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], expected);
        EXPECT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_EQ(std::filesystem::exists(home + "/spool/777777/20150112/info.xml"), c.back);
        EXPECT_EQ(std::filesystem::exists(home + "/spool/565656"), !c.back);
        // The keyring stays as the one who wrote it last left it.
        EXPECT_EQ(dir.read(std::filesystem::relative(home + "/etc/user/keyring.xml", dir.path())), ring);
        // Said once; what went aside stays through every later start.
        if (!c.back) {
            // The start that could not rename left the record and the
            // folders as they were: the next one settles it by the record.
            const std::vector<std::string> next = undoStart(home, program.path());
            ASSERT_EQ(next.size(), 1u) << testing::PrintToString(next);
            asideNames.clear();
            for (const auto &e : std::filesystem::directory_iterator(home + "/spool"))
                if (e.path().filename().string().rfind("vorgefunden-777777-", 0) == 0)
                    asideNames.push_back(e.path().filename().string());
            ASSERT_EQ(asideNames.size(), 1u);
            std::string right = undone + aside;
            right.replace(right.find("<found>"), 7, home + "/spool/" + asideNames[0]);
            right.replace(right.find("<old>"), 5, home + "/spool/777777");
            EXPECT_EQ(next[0], right);
            EXPECT_TRUE(std::filesystem::exists(home + "/spool/777777/20150112/info.xml"));
            EXPECT_TRUE(std::filesystem::exists(home + "/spool/" + asideNames[0] + "/notiz.txt"));
        }
        EXPECT_EQ(undoStart(home, program.path()), std::vector<std::string>());
        for (const std::string &name : asideNames)
            EXPECT_TRUE(std::filesystem::is_directory(home + "/spool/" + name));
        if (home != dir.path())
            std::filesystem::remove_all(home);
    }
}

// Seen: a number change 777777 -> 565656 killed after its folder moved, the
// old folder made again by hand with a file in it, and the start that gave
// the company its folder back killed between moving the user's folder aside
// and renaming the company's back: the next start said only that the change
// was taken back, and the user's folder lay under "vorgefunden-..." untold.
// Killed at any step of its start, that start and the next say once where
// the folder went, as long as a record is there to prove it; the company is
// whole under one number and the user's file is there once.
TEST(StartAfterAKill, AStartKilledWhileItGivesTheFolderItsNameBackStillTellsWhereTheUsersFolderWent)
{
    const std::string undone = "Ovanta wurde zuletzt beendet, während die FKN 777777 in 565656 geändert wurde; "
                               "die Änderung ist zurückgenommen, die Firma hat weiter die FKN 777777";
    auto countOf = [](const std::string &home, const std::string &name) {
        int n = 0;
        for (const auto &e : std::filesystem::recursive_directory_iterator(home))
            n += e.path().filename() == name;
        return n;
    };
    ov_test::TempDir program;
    bool finished = false;
    int lost = 0, toldLater = 0;
    for (int n = 1; n < 400 && !finished; ++n) {
        SCOPED_TRACE(n);
        ov_test::TempDir dir, out;
        std::string ringKey;
        undoKilledNumberChange(dir.path(), undoKilledAt::moved, &ringKey);
        dir.write("spool/777777/notiz.txt", "meins");
        const std::string home = dir.path();
        const std::string ring = dir.read("etc/user/keyring.xml");

        const ov_test::KillRun killed = ov_test::runKilledAt(n, [&] {
            // Each box as it comes up: what a kill after it leaves was seen.
            kelq_test::ModalHook seen([&](kelQDialog &d) -> std::optional<int> {
                if (auto *b = qobject_cast<kelqStdDialog *>(&d)) {
                    std::ofstream(out.file("told"), std::ios::app) << ov_test::toldBox(b->text().toStdString()).sentence;
                    return 0;
                }
                return std::nullopt;
            });
            ov_cleanUpKilledRuns(program.path(), home)();
            ov_test::Window w(home);
            w.runInit();
            return 0;
        });
        ASSERT_NE(killed, ov_test::KillRun::failed);
        finished = killed == ov_test::KillRun::finished;
        const bool recordKept = std::filesystem::exists(dir.file(KEL_CHANGE_RECORD));
        const bool back = std::filesystem::exists(dir.file("spool/777777/20150112/info.xml"));
        // Whole under one number, the record kept while it is not back.
        EXPECT_EQ(countOf(home, "info.xml"), 1);
        EXPECT_TRUE(back || (recordKept && std::filesystem::exists(dir.file("spool/565656/20150112/info.xml"))));
        EXPECT_EQ(countOf(home, "notiz.txt"), 1);

        std::string told = out.read("told");
        for (const char *start : {"next", "the one after"}) {
            SCOPED_TRACE(start);
            std::string now;
            for (const std::string &t : undoStart(home, program.path()))
                now += t;
            if (!now.empty() && !finished)
                ++toldLater;
            told += now;
        }

        std::vector<std::string> asideNames;
        for (const auto &e : std::filesystem::directory_iterator(home + "/spool"))
            if (e.path().filename().string().rfind("vorgefunden-777777-", 0) == 0)
                asideNames.push_back(e.path().filename().string());
        ASSERT_EQ(asideNames.size(), 1u);
        const std::string found = home + "/spool/" + asideNames[0];
        EXPECT_EQ(dir.read("spool/" + asideNames[0] + "/notiz.txt"), "meins");
        EXPECT_TRUE(std::filesystem::exists(home + "/spool/777777/20150112/info.xml"));
        EXPECT_FALSE(std::filesystem::exists(home + "/spool/565656"));
        EXPECT_EQ(dir.read("etc/user/keyring.xml"), ring);
        if (!recordKept && told.empty()) {
            // The killed start had removed the record: nothing is left to
            // prove what was moved, and no name alone stands for it.
            ++lost;
            continue;
        }
        EXPECT_EQ(told, undone + "; was Ovanta unter " + home + "/spool/777777 vorfand, liegt jetzt unter " + found +
                            ", bitte prüfen Sie es.");
    }
    EXPECT_TRUE(finished);
    // Only a kill after the record went, while its removal is synced.
    EXPECT_LE(lost, 1);
    EXPECT_GE(toldLater, 3);
}

// What the start moved aside of the user's is named whichever way the rest
// of the change went: the record that proved it is gone afterwards.
TEST(StartAfterAKill, WhatWasMovedAsideIsNamedAlsoWhenTheRestCouldNotBeTakenBackWhole)
{
    kel_run_settled settled;
    settled.settled = true;
    settled.whole = false;
    settled.note = {KELQ_OV_CHANGE_FKN, "777777", "565656"};
    settled.found = {{"/d/spool/777777", "/d/spool/vorgefunden-777777-20261217-051500"}};
    EXPECT_EQ(kelq_ovInterruptedChangeText(settled),
              "Ovanta wurde zuletzt beendet, während die FKN 777777 in 565656 geändert wurde; das ließ sich nicht "
              "ganz zurücknehmen; was Ovanta unter /d/spool/777777 vorfand, liegt jetzt unter "
              "/d/spool/vorgefunden-777777-20261217-051500, bitte prüfen Sie es. Was geblieben ist und was zu tun "
              "ist, sagt der nächste Hinweis.");
}

// Seen: a number change 777777 -> 565656 killed after its folder moved and
// after the record took the identity of the keyring it wrote; that file was
// gone by the next start of ours (swept, or it had taken its name), and an
// older build had rewritten the keyring from what it read. The start called
// the change finished, and the company could not be opened ("Kein OV
// Schlüssel für FKN 565656 gefunden", or the error report). Now the keyring
// decides after the login: a key of the new number that reads the folder
// finishes the change; the old number's key reading it takes it back (the
// folder gets that name again); anything else leaves every file as it is,
// names the folder and opens no company through a key that does not read
// it, and says so once.
TEST(StartAfterAKill, ANumberChangeWhoseKeyringAnOlderBuildRewroteIsDecidedByTheKeyringAfterTheLogin)
{
    const std::string during = "Ovanta wurde zuletzt beendet, während die FKN 777777 in 565656 geändert wurde; ";
    enum class end { done, undone, aside };
    struct Case {
        const char *what;
        // The change's keyring took its name before the kill; else it lay
        // beside under its temporary name and was removed.
        bool ringTookName;
        // The older build's keyring: what it read, written back (empty), or
        // these entries (number, whether with the company's key).
        std::vector<std::pair<const char *, bool>> names;
        end expected;
    };
    const std::vector<Case> cases = {
        {"the older build read the change's keyring", true, {}, end::done},
        {"the older build read the keyring from before", false, {}, end::undone},
        {"the new number under another key", true, {{"565656", false}}, end::aside},
        {"neither number", false, {{"004711", false}}, end::aside},
        {"the old number under another key", false, {{"777777", false}}, end::aside},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir tmp;
        ov_test::TempDir program;
        const std::string home = tmp.path();
        std::string ringKey;
        const std::string key =
            undoKilledNumberChange(home, c.ringTookName ? undoKilledAt::ringTook : undoKilledAt::ring, &ringKey);
        const std::string userPath = home + "/etc/user/ov.xml";
        // The temporary goes; the older build writes a keyring of its own.
        std::filesystem::remove(home + "/etc/user/.keyring.xml.tmpAb12Cd");
        const std::string before = tmp.read("etc/user/keyring.xml");
        ASSERT_NO_FATAL_FAILURE(undoRewriteRing(home, ringKey, key, c.names));
        ASSERT_NE(tmp.read("etc/user/keyring.xml"), before);
        // What the window's start makes whatever it finds.
        const std::vector<std::string> made = {"tmp", "mail"};
        const auto atKill = ov_test::tree_snapshot(home, made);

        // The start: the clean-up before the window, then the window's own
        // start-up with its login.
        RecordDialogs dialogs;
        ov_cleanUpKilledRuns(program.path(), home)();
        ov_test::Window w(home);
        w.runInit();
        std::vector<std::string> said;
        for (const ov_test::SeenDialog &d : dialogs.seen)
            said.push_back(ov_test::toldBox(d.text).sentence + d.stack);
        EXPECT_FALSE(std::filesystem::exists(home + "/" + KEL_CHANGE_RECORD));
        std::vector<std::string> records;
        for (const auto &e : std::filesystem::directory_iterator(home))
            if (e.path().filename().string().rfind(std::string(KEL_CHANGE_RECORD) + "-", 0) == 0)
                records.push_back(e.path().filename().string());
        ov_test::Stack st;
        if (c.expected == end::done) {
            EXPECT_EQ(said,
                      std::vector<std::string>{during + "das war schon gespeichert und ist jetzt abgeschlossen."});
            EXPECT_FALSE(std::filesystem::exists(home + "/spool/777777"));
            ASSERT_NE(w->firma(), nullptr);
            EXPECT_EQ(w->fkn(), 565656);
            EXPECT_EQ(w->firma()->FKN, "565656");
            EXPECT_TRUE(records.empty());
        } else if (c.expected == end::undone) {
            // The record alone took the change for finished: the folder's
            // name given back is said.
            EXPECT_EQ(said, std::vector<std::string>{during + "die Änderung ist zurückgenommen, die Firma hat weiter "
                                                              "die FKN 777777. Der Ordner " +
                                                     home + "/spool/565656 enthält die Daten der Firma 777777, die "
                                                            "ihr Schlüssel liest; er heißt jetzt " +
                                                     home + "/spool/777777."});
            EXPECT_FALSE(std::filesystem::exists(home + "/spool/565656"));
            ASSERT_NE(w->firma(), nullptr);
            EXPECT_EQ(w->fkn(), 777777);
            EXPECT_EQ(w->firma()->FKN, "777777");
            EXPECT_EQ(w->firma()->ADR->NAME, "Muster GmbH");
            auto user = ov_xml_user_read(userPath, "xj", nullptr, st.st);
            ASSERT_NE(user, nullptr) << st.text();
            EXPECT_EQ(user->LAST_FKN, "777777");
            EXPECT_TRUE(records.empty());
        } else {
            // No key reads the folder: nothing is touched, the folder is
            // named, no company opens that another key would read.
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(said, std::vector<std::string>{
                                during + "was davon schon gespeichert war, lässt sich an den Dateien nicht ablesen; "
                                         "Ovanta hat daran nichts geändert. Im Ordner " +
                                home + "/spool/565656 liegen Daten, die kein Schlüssel der Schlüsseldatei lesen "
                                       "kann; Ovanta hat daran nichts geändert. Bitte prüfen Sie den Ordner."});
            // Every file as the kill and the older build left it.
            auto expected = atKill;
            expected.erase(KEL_CHANGE_RECORD);
            EXPECT_EQ(ov_test::tree_snapshot(home, made), expected);
            EXPECT_EQ(w->firma(), nullptr);
        }
        kel_err_clear(kelqApp->errorStack());

        // Said once: the next start opens as this one left it, without a word.
        RecordDialogs quiet;
        ov_cleanUpKilledRuns(program.path(), home)();
        ov_test::Window again(home);
        again.runInit();
        if (c.expected != end::aside) {
            EXPECT_TRUE(quiet.seen.empty()) << quiet.seen.front().text << quiet.seen.front().stack;
            EXPECT_EQ(again->fkn(), c.expected == end::done ? 565656 : 777777);
        }
        kel_err_clear(kelqApp->errorStack());
    }
}

// While a change's record is kept for the start after the login (what it
// names is not what the record proves: the old folder was made again by
// hand; the keyring is read only after the login, and a start in the
// EW-Modus or for reading only never reads it), the clean-up before the
// login says nothing of it, and no new change writes its record over that
// one: the change is refused and everything stays as it was.
TEST(StartAfterAKill, NoChangeBeginsWhileAKilledOneIsKeptForTheLogin)
{
    ov_test::TempDir dir;
    std::string ringKey;
    undoKilledNumberChange(dir.path(), undoKilledAt::moved, &ringKey);
    dir.write("spool/777777/notiz.txt", "meins");
    const auto before = ov_test::tree_snapshot(dir.path());

    ov_test::Stack st;
    kel_owned_report left;
    EXPECT_EQ(undoSettled(dir.path(), st, &left), "");
    ASSERT_EQ(kel_remove_leftovers(dir.path(), st.st, nullptr, &left), 0) << st.text();
    EXPECT_TRUE(left.empty()) << kel_owned_report_text(left);
    EXPECT_EQ(ov_test::tree_snapshot(dir.path()), before);
    kel_err_clear(kelqApp->errorStack());

    kelqOVChangeRun next(dir.path(), {KELQ_OV_CHANGE_FIRMA, "565656"});
    EXPECT_EQ(next.begin(st.st), 1);
    EXPECT_TRUE(st.has("a change a kill broke off is not settled yet")) << st.text();
    EXPECT_EQ(ov_test::tree_snapshot(dir.path()), before);
}

} // namespace
