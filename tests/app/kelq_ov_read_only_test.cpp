// A data directory that cannot be written: the start says so once in plain
// words and opens the company for reading, every command that would write
// says the same and writes nothing, the commands that only read still work.
// Tests run as root, whom permission bits do not stop: the probe's seam
// stands in for a read-only file system (the process test of the start uses
// a real read-only mount where the sandbox allows one).
#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_firma_change.h"
#include "app/kelq_ov_state.h"

#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/estack.h"
#include "support/kelq_gui_harness.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_std_dialog.h"

#include <QAction>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeNeighbours;
using ov_test::Window;

// Folders the probe is told it cannot write, with the errno it gets.
struct ReadOnlySeam {
    explicit ReadOnlySeam(std::vector<std::string> folders, int err = EROFS)
    {
        folders_ = std::move(folders);
        err_ = err;
        kelq_ov_setWritableProbeHook(&probe);
    }
    ~ReadOnlySeam() { kelq_ov_setWritableProbeHook(nullptr); }
    ReadOnlySeam(const ReadOnlySeam &) = delete;
    ReadOnlySeam &operator=(const ReadOnlySeam &) = delete;

private:
    static int probe(const std::string &folder)
    {
        for (const std::string &f : folders_)
            if (f == folder)
                return err_;
        return 0;
    }
    static inline std::vector<std::string> folders_;
    static inline int err_ = 0;
};

// The texts of the message boxes shown; any other dialog (a form, the
// password prompt, the error report) is counted and closed at once.
struct ReadOnlyBoxes {
    std::vector<std::string> texts;
    std::vector<std::string> others;
    kelq_test::ModalHook hook{[this](kelQDialog &d) -> std::optional<int> {
        if (auto *b = qobject_cast<kelqStdDialog *>(&d))
            texts.push_back(b->text().toStdString());
        else
            others.push_back(d.metaObject()->className());
        return 0;
    }};
};

struct ReadOnlyDataDir : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    FakeNeighbours fakes;

    std::string sentence(const std::string &folder = {}, int err = EROFS) const
    {
        return kelq_ov_readOnlyText(tmp.path(), {folder.empty() ? tmp.path() : folder, err});
    }
    static std::string companySentence(int fkn, const std::string &folder, int err = EROFS)
    {
        return kelq_ov_companyReadOnlyText(fkn, {folder, err});
    }
    void company()
    {
        data.company(4711);
        data.period(4711, ov_test::testPeriod(2015, 1, 12));
        data.company(4712);
        data.period(4712, ov_test::testPeriod(2016, 1, 12));
        data.user("xj", "004711", "20150112");
        data.config([](ov_xml_config &c) {
            c.TRANSART = "Direktübertragung";
            c.AUTO_UPDATE = "1";
        });
        // The company form reads the tax offices the program ships.
        fs::copy_file(std::string(OV_TOOLS_DIR) + "/../share/data/etc/famt.xml", tmp.file("etc/famt.xml"));
    }
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    // The start, with what it says at opening left unchecked.
    static void startQuietly(Window &w)
    {
        ReadOnlyBoxes quiet;
        w.runInit();
    }

    // A command of the window, enabled and triggered: it says exactly `text`
    // and opens no form.
    static void expectRefused(QAction *a, const std::string &text)
    {
        SCOPED_TRACE(a->text().toStdString());
        ReadOnlyBoxes boxes;
        a->setEnabled(true);
        a->trigger();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{text});
        EXPECT_TRUE(boxes.others.empty()) << boxes.others.front();
    }
    // A command of the window, enabled and triggered: it says nothing;
    // the number of forms it opened.
    static size_t expectNotRefused(QAction *a)
    {
        SCOPED_TRACE(a->text().toStdString());
        ReadOnlyBoxes boxes;
        a->setEnabled(true);
        a->trigger();
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
        return boxes.others.size();
    }
};

TEST_F(ReadOnlyDataDir, TheStartSaysItOnceAndOpensTheCompanyForReading)
{
    company();
    // With and without the work folder: neither is made nor emptied.
    for (bool withTmp : {true, false}) {
        SCOPED_TRACE(withTmp);
        if (withTmp)
            tmp.write("tmp/left.txt", "x");
        else
            fs::remove_all(tmp.file("tmp"));
        fs::remove_all(tmp.file("mail"));
        const auto before = ov_test::tree_snapshot(tmp.path());
        ReadOnlySeam seam({tmp.path()});
        ReadOnlyBoxes boxes;
        Window w(tmp.path());
        w.runInit();
        ASSERT_EQ(boxes.texts, std::vector<std::string>{sentence()});
        EXPECT_TRUE(boxes.others.empty()) << boxes.others.front();
        EXPECT_FALSE(w.gone());
        EXPECT_TRUE(w->state().readOnly());
        EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-12.2015 ");
        // Neither the update clean-up nor the document and update checks.
        EXPECT_TRUE(fakes.calls.empty()) << fakes.calls.front();
        EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
    }
}

TEST_F(ReadOnlyDataDir, EachFolderTheProgramWritesCountsAndIsNamed)
{
    company();
    for (const char *sub : {"mail", "tmp", "backup", "archiv"})
        fs::create_directories(tmp.file(sub));
    for (const char *sub : {"etc", "etc/user", "spool", "mail", "tmp", "backup", "archiv"}) {
        for (int err : {EROFS, EACCES, EPERM, ENOSPC}) {
            SCOPED_TRACE(std::string(sub) + " " + std::to_string(err));
            const std::string folder = tmp.file(sub);
            ReadOnlySeam seam({folder}, err);
            ReadOnlyBoxes boxes;
            Window w(tmp.path());
            w.runInit();
            ASSERT_EQ(boxes.texts, std::vector<std::string>{sentence(folder, err)});
            EXPECT_NE(boxes.texts[0].find("Das Datenverzeichnis " + tmp.path() + " kann nicht beschrieben werden: "),
                      std::string::npos);
            EXPECT_NE(boxes.texts[0].find(folder), std::string::npos);
            EXPECT_NE(boxes.texts[0].find(err == EROFS    ? "schreibgeschützten Datenträger"
                                          : err == ENOSPC ? "ist voll"
                                                          : "keine Schreibberechtigung"),
                      std::string::npos)
                << boxes.texts[0];
        }
    }
    // A folder that is not there is not asked about, and a writable
    // directory is not read-only.
    fs::remove_all(tmp.file("backup"));
    ReadOnlySeam seam({tmp.file("backup")});
    ReadOnlyBoxes boxes;
    Window w(tmp.path());
    w.runInit();
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    EXPECT_FALSE(w->state().readOnly());
}

// The start names the cause it found, in so many words, for the data
// directory itself as for a folder in it.
TEST_F(ReadOnlyDataDir, TheStartNamesTheCauseItFound)
{
    company();
    const std::string d = tmp.path();
    const std::string etc = tmp.file("etc");
    struct Case {
        std::string folder;
        int err;
        std::string text;
    } const cases[] = {
        {d, EROFS, "Das Datenverzeichnis " + d + " liegt auf einem schreibgeschützten Datenträger."},
        {d, EACCES, "Ihr Benutzer hat keine Schreibberechtigung für das Datenverzeichnis " + d + "."},
        {d, ENOSPC, "Der Datenträger des Datenverzeichnisses " + d + " ist voll."},
        {etc, EROFS,
         "Das Datenverzeichnis " + d + " kann nicht beschrieben werden: der Ordner " + etc +
             " liegt auf einem schreibgeschützten Datenträger."},
        {etc, EPERM,
         "Das Datenverzeichnis " + d + " kann nicht beschrieben werden: Ihr Benutzer hat keine Schreibberechtigung "
                                       "für den Ordner " + etc + "."},
        {etc, ENOSPC,
         "Das Datenverzeichnis " + d + " kann nicht beschrieben werden: der Datenträger des Ordners " + etc +
             " ist voll."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ReadOnlySeam seam({c.folder}, c.err);
        ReadOnlyBoxes boxes;
        Window w(d);
        w.runInit();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.text + " Das Programm ist nur zum Lesen geöffnet."});
        EXPECT_TRUE(w->state().readOnly());
    }
}

// What was seen: the disk filled after the start, and the refusal said
// "Das Programm ist nur zum Lesen geöffnet", which it was not, without a
// word of the full disk. A command refused later names the cause it finds
// and the folder, whether the folder is the company's or the data
// directory's, and writes nothing.
TEST_F(ReadOnlyDataDir, AFolderThatBecomesUnwritableAfterTheStartIsRefusedWithItsCause)
{
    company();
    Window w(tmp.path());
    {
        ReadOnlyBoxes quiet;
        w.runInit();
        ASSERT_TRUE(quiet.texts.empty()) << quiet.texts.front();
    }
    const std::string firma = data.companyDir(4711);
    const std::string etc = tmp.file("etc");
    const std::string full = " ist voll: Ovanta kann dort nichts speichern, bis wieder Platz frei ist.";
    const std::string others = " Mit den anderen Firmen arbeitet das Programm wie gewohnt.";
    struct Case {
        std::string folder;
        int err;
        kelqOVItem item;
        std::string text;
    } const cases[] = {
        {firma, ENOSPC, kelqOVItem::Konten, "Der Datenträger des Ordners " + firma + full},
        {etc, ENOSPC, kelqOVItem::Einstellungen, "Der Datenträger des Ordners " + etc + full},
        {etc, ENOSPC, kelqOVItem::Buchungen, "Der Datenträger des Ordners " + etc + full},
        {tmp.path(), ENOSPC, kelqOVItem::Notizen, "Der Datenträger des Datenverzeichnisses " + tmp.path() + full},
        {firma, EROFS, kelqOVItem::Buchungen,
         "Die Firma 004711 kann nicht geändert werden: der Ordner " + firma +
             " liegt auf einem schreibgeschützten Datenträger." + others},
        {firma, EACCES, kelqOVItem::Firma,
         "Die Firma 004711 kann nicht geändert werden: Ihr Benutzer hat keine Schreibberechtigung für den Ordner " +
             firma + "." + others},
        {etc, EROFS, kelqOVItem::Notizen,
         "Ovanta kann im Datenverzeichnis " + tmp.path() + " nichts speichern: der Ordner " + etc +
             " liegt auf einem schreibgeschützten Datenträger."},
    };
    const auto before = ov_test::tree_snapshot(tmp.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ReadOnlySeam seam({c.folder}, c.err);
        expectRefused(w->item(c.item), c.text);
        EXPECT_EQ(c.text.find("nur zum Lesen"), std::string::npos);
    }
    EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
    EXPECT_FALSE(w->state().readOnly());
}

// What was seen: only one company folder could not be written; the start
// said the whole program was open for reading only, and then a company
// change wrote the user file and opened the other company's form for
// editing. The sentence is now about that company alone, and the rest of
// the program works as usual: other companies, and what writes no
// company folder (settings, tax rates, notes, a backup).
TEST_F(ReadOnlyDataDir, OneCompanyThatCannotBeWrittenIsSaidAsSuchAndTheRestWorks)
{
    company();
    const std::string folder = data.companyDir(4711);
    ReadOnlySeam seam({folder});
    std::optional<ReadOnlyBoxes> start(std::in_place);
    Window w(tmp.path());
    w.runInit();
    EXPECT_EQ(start->texts,
              std::vector<std::string>{"Die Firma 004711 kann nicht geändert werden: der Ordner " + folder +
                                       " liegt auf einem schreibgeschützten Datenträger. Mit den anderen "
                                       "Firmen arbeitet das Programm wie gewohnt."});
    start.reset();
    EXPECT_FALSE(w->state().readOnly());
    EXPECT_EQ(w->fkn(), 4711);
    for (kelqOVItem id : {kelqOVItem::Einstellungen, kelqOVItem::Steuer, kelqOVItem::Notizen, kelqOVItem::Module,
                          kelqOVItem::BackupErstellen, kelqOVItem::BackupEinlesen, kelqOVItem::NeuFirma}) {
        EXPECT_FALSE(kelq_ovItemWritesCompany(id));
        const size_t forms = expectNotRefused(w->item(id));
        // Its form opened (the others' forms come from neighbours this
        // window does not have).
        if (id == kelqOVItem::Einstellungen || id == kelqOVItem::Notizen || id == kelqOVItem::Module ||
            id == kelqOVItem::NeuFirma) {
            EXPECT_GT(forms, 0u);
        }
    }
    // Another company is worked on as usual: the switch is remembered in
    // the user file, and its form opens for editing.
    {
        ReadOnlyBoxes boxes;
        ov_test::FormAnswers<kelqOVFirmaChange> answer([](kelqOVFirmaChange &f) {
            f.init();
            for (int i = 0; i < f.list()->topLevelItemCount(); ++i)
                if (f.list()->topLevelItem(i)->text(0) == "004712")
                    f.list()->selectItem(f.list()->topLevelItem(i));
            return 1;
        });
        w->item(kelqOVItem::FirmaWechsel)->setEnabled(true);
        w->item(kelqOVItem::FirmaWechsel)->trigger();
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    }
    EXPECT_EQ(w->fkn(), 4712);
    ov_test::Stack st;
    auto user = ov_xml_user_read(data.userPath(), "xj", nullptr, st.st);
    ASSERT_TRUE(user) << st.text();
    EXPECT_EQ(user->LAST_FKN, "004712");
    EXPECT_GT(expectNotRefused(w->item(kelqOVItem::Firma)), 0u);
}

TEST_F(ReadOnlyDataDir, EveryWritingCommandSaysTheSentenceAndWritesNothing)
{
    company();
    ReadOnlySeam seam({tmp.path()});
    Window w(tmp.path());
    startQuietly(w);
    const auto before = ov_test::tree_snapshot(tmp.path());
    for (size_t i = 0; i < kelqOVItemCount; ++i) {
        const auto id = static_cast<kelqOVItem>(i);
        if (!kelq_ovItemWrites(id) || !w->item(id))
            continue;
        expectRefused(w->item(id), sentence());
    }
    for (size_t i = 0; i < kelqOVToolCount; ++i) {
        const auto id = static_cast<kelqOVTool>(i);
        expectRefused(w->toolAction(id), sentence());
    }
    EXPECT_TRUE(fakes.calls.empty()) << fakes.calls.front();
    EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
    EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-12.2015 ");
}

// What was seen: "Firma NEU" on a read-only mount ended in an internal error
// with mkdir()'s errno.
TEST_F(ReadOnlyDataDir, NewCompanyIsRefusedInPlainWords)
{
    company();
    ReadOnlySeam seam({tmp.path()});
    Window w(tmp.path());
    startQuietly(w);
    const auto before = ov_test::tree_snapshot(tmp.path());
    ReadOnlyBoxes boxes;
    w->item(kelqOVItem::NeuFirma)->trigger();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{sentence()});
    EXPECT_TRUE(boxes.others.empty()) << boxes.others.front();
    EXPECT_EQ(kelq_errPending(), 0);
    EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
}

TEST_F(ReadOnlyDataDir, TheCommandsThatOnlyReadStillWork)
{
    company();
    ReadOnlySeam seam({tmp.path()});
    Window w(tmp.path());
    startQuietly(w);
    const auto before = ov_test::tree_snapshot(tmp.path());
    for (kelqOVItem id : {kelqOVItem::FirmaWechsel, kelqOVItem::ZRWechsel, kelqOVItem::Info}) {
        EXPECT_FALSE(kelq_ovItemWrites(id));
        EXPECT_EQ(expectNotRefused(w->item(id)), 1u); // the chooser or the info window opened
    }
    for (kelqOVItem id : {kelqOVItem::Pause, kelqOVItem::Beenden})
        EXPECT_FALSE(kelq_ovItemWrites(id));
    // A company switch reads the other company and remembers the choice in
    // memory only.
    EXPECT_EQ(w->loadFirma(data.periodDir(4712, 2016, 1, 12).append("/firma.xml").c_str(), "004712", "20160112"),
              0);
    EXPECT_EQ(w->fkn(), 4712);
    EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
}

TEST_F(ReadOnlyDataDir, AFileNamedOnTheCommandLineIsNotFiled)
{
    company();
    tmp.write("pack.ov2", "not filed");
    ReadOnlySeam seam({tmp.path()});
    ReadOnlyBoxes boxes;
    Window w(tmp.path(), 0, 0, 0, nullptr, tmp.file("pack.ov2").c_str());
    w.runInit();
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{sentence(), sentence()}));
    EXPECT_TRUE(fakes.calls.empty()) << fakes.calls.front();
}

TEST_F(ReadOnlyDataDir, WithoutUserDataNothingCanBeOpened)
{
    fs::remove_all(tmp.file("mail"));
    const auto before = ov_test::tree_snapshot(tmp.path());
    ReadOnlySeam seam({tmp.path()});
    ReadOnlyBoxes boxes;
    Window w(tmp.path());
    w.runInit();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Das Datenverzeichnis " + tmp.path() + " liegt auf einem schreibgeschützten "
                              "Datenträger. Es enthält noch keine Benutzerdaten; das Programm kann nicht geöffnet "
                              "werden.");
    EXPECT_TRUE(w.gone());
    EXPECT_EQ(w.code, 1);
    EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
}

// The start without the data directory's lock (another start may be
// writing) writes nothing either, whatever the probe says.
TEST_F(ReadOnlyDataDir, AStartWithoutTheLockIsReadOnly)
{
    company();
    const auto before = ov_test::tree_snapshot(tmp.path());
    ReadOnlyBoxes boxes;
    Window w(tmp.path());
    w->setWithoutDataLock(true);
    w.runInit();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{sentence(tmp.path(), 0)});
    EXPECT_TRUE(w->state().readOnly());
    EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
}

// One company, one of its periods or its archive that cannot be written,
// in a directory that can: its open says so once, and every command that
// would write into the company says the same sentence about the company,
// naming the folder, and writes nothing. What was seen: the command ran
// into the folder and ended in an internal error.
TEST_F(ReadOnlyDataDir, AReadOnlyCompanyFolderIsSaidAtItsOpenAndRefusesWhatWritesThere)
{
    company();
    fs::create_directories(tmp.file("archiv/004711"));
    for (const std::string &folder :
         {data.companyDir(4711), data.periodDir(4711, 2015, 1, 12), tmp.file("archiv/004711")}) {
        SCOPED_TRACE(folder);
        ReadOnlySeam seam({folder});
        std::optional<ReadOnlyBoxes> start(std::in_place);
        Window w(tmp.path());
        w.runInit();
        EXPECT_EQ(start->texts, std::vector<std::string>{companySentence(4711, folder)});
        EXPECT_TRUE(start->others.empty()) << start->others.front();
        start.reset();
        fakes.calls.clear(); // the start's own calls
        EXPECT_FALSE(w->state().readOnly());
        EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-12.2015 ");
        const auto before = ov_test::tree_snapshot(tmp.path());
        for (size_t i = 0; i < kelqOVItemCount; ++i) {
            const auto id = static_cast<kelqOVItem>(i);
            if (!kelq_ovItemWritesCompany(id) || !w->item(id))
                continue;
            expectRefused(w->item(id), companySentence(4711, folder));
        }
        for (size_t i = 0; i < kelqOVToolCount; ++i) {
            const auto id = static_cast<kelqOVTool>(i);
            if (kelq_ovItemWritesCompany(kelq_ovToolItem(id)))
                expectRefused(w->toolAction(id), companySentence(4711, folder));
        }
        EXPECT_TRUE(fakes.calls.empty()) << fakes.calls.front();
        EXPECT_EQ(ov_test::tree_snapshot(tmp.path()), before);
        // A new company does not touch the open one: its form opens.
        EXPECT_FALSE(kelq_ovItemWritesCompany(kelqOVItem::NeuFirma));
        ReadOnlyBoxes boxes;
        w->item(kelqOVItem::NeuFirma)->setEnabled(true);
        w->item(kelqOVItem::NeuFirma)->trigger();
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
        EXPECT_FALSE(boxes.others.empty());
    }
}

// A switch to a company whose folder cannot be written says so once; its
// writing commands are then refused, and a switch back frees them.
TEST_F(ReadOnlyDataDir, ASwitchToAReadOnlyCompanySaysSo)
{
    company();
    const std::string folder = data.companyDir(4712);
    ReadOnlySeam seam({folder});
    Window w(tmp.path());
    {
        ReadOnlyBoxes quiet;
        w.runInit();
        EXPECT_TRUE(quiet.texts.empty()) << quiet.texts.front();
    }
    auto switchTo = [&](const char *row) {
        ov_test::FormAnswers<kelqOVFirmaChange> answer([row](kelqOVFirmaChange &f) {
            f.init();
            for (int i = 0; i < f.list()->topLevelItemCount(); ++i)
                if (f.list()->topLevelItem(i)->text(0) == row)
                    f.list()->selectItem(f.list()->topLevelItem(i));
            return 1;
        });
        w->item(kelqOVItem::FirmaWechsel)->trigger();
        EXPECT_EQ(answer.runs, 1);
    };
    {
        ReadOnlyBoxes boxes;
        switchTo("004712");
        EXPECT_EQ(w->fkn(), 4712);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{companySentence(4712, folder)});
    }
    {
        ReadOnlyBoxes boxes;
        w->item(kelqOVItem::Konten)->setEnabled(true);
        w->item(kelqOVItem::Konten)->trigger();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{companySentence(4712, folder)});
        EXPECT_TRUE(boxes.others.empty()) << boxes.others.front();
    }
    {
        ReadOnlyBoxes boxes;
        switchTo("004711");
        EXPECT_EQ(w->fkn(), 4711);
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
        w->item(kelqOVItem::Firma)->setEnabled(true);
        w->item(kelqOVItem::Firma)->trigger();
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
        EXPECT_FALSE(boxes.others.empty()); // the company form opened
    }
}

// The EW-Modus only works by writing (the export import, a new period, the
// count and evaluation files at its end): on a data directory, a company or
// a period that cannot be written it says why and that it ends (not that
// it is open for reading), and ends with 1, having written nothing.
TEST_F(ReadOnlyDataDir, TheEwModusDoesNotStartWhereItCannotWrite)
{
    data.company(4711, "Muster GmbH", true);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.user();
    fs::create_directories(tmp.file("mail")); // a start that may write makes it
    const std::string dir = tmp.path();
    for (const std::string &folder : {dir, tmp.file("spool"), data.companyDir(4711), data.periodDir(4711, 2015, 1, 12)}) {
        SCOPED_TRACE(folder);
        const auto before = ov_test::tree_snapshot(dir);
        ReadOnlySeam seam({folder});
        ReadOnlyBoxes boxes;
        // A newer -z period would be made at the start.
        Window w(dir, 1, 0, 0, tmp.file("eval.out").c_str(), nullptr, 4711, 1, 3, 2016);
        w.runInit();
        ASSERT_EQ(boxes.texts, std::vector<std::string>{kelq_ov_ewUnwritableText(dir, {folder, EROFS})});
        const std::string ends = " Im EW-Modus muss Ovanta dort schreiben; das Programm wird beendet.";
        EXPECT_EQ(boxes.texts[0].substr(boxes.texts[0].size() - ends.size()), ends) << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find(folder + " liegt auf einem schreibgeschützten Datenträger."),
                  std::string::npos)
            << boxes.texts[0];
        EXPECT_TRUE(boxes.others.empty()) << boxes.others.front();
        EXPECT_TRUE(w.gone());
        EXPECT_EQ(w.code, 1);
        EXPECT_TRUE(fakes.calls.empty()) << fakes.calls.front();
        EXPECT_EQ(ov_test::tree_snapshot(dir), before);
    }
}

} // namespace
