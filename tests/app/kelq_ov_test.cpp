// The main window as built: caption, status message, size, tool bar and
// menus; its closing rules with their exit codes; the menu state it applies,
// saves and restores.
#include "app/kelq_ov.h"

#include "app/kelq_ov_state.h"
#include "kelq_ov_fakes.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "base/kel_err.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_widget_util.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ov_test::FakeNeighbours;
using ov_test::RecordDialogs;
using ov_test::Window;

// The texts of a menu's entries, separators as "/".
std::vector<std::string> entries(QMenu *m)
{
    std::vector<std::string> out;
    for (QAction *a : m->actions())
        out.push_back(a->isSeparator() ? "/" : a->text().toStdString());
    return out;
}

} // namespace

TEST(MainWindow, IsBuiltWithCaptionStatusAndSize)
{
    Window w;
    EXPECT_TRUE(w->isOk());
    EXPECT_EQ(w->windowTitle().toStdString(), "k.e.l. Ovanta");
    EXPECT_EQ(w->objectName().toStdString(), "Ovanta main window");
    EXPECT_EQ(w->statusBar()->currentMessage().toStdString(), "Bereit");
    EXPECT_EQ(w->size(), QSize(1000, 750));
    EXPECT_EQ(w->minimumSize(), QSize(1000, 750));
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(std::string(w->ovHome()), "/opt/ovanta2");
    EXPECT_EQ(std::string(w->datHome()), "/nonexistent/data");
    // Centred: the window's middle on the window's middle.
    const QPoint c = w->centerPos(200, 100);
    // The window is 1000x750, so its middle lies at (x+500, y+375); half of the 200x100 form is
    // (100, 50), which puts the form's top-left at (x+400, y+325).
    EXPECT_EQ(c, QPoint(w->x() + 500 - 100, w->y() + 375 - 50));
}

// A form larger than the main window (the lists browser at 12 pt is some
// 1400 pixels wide) is centred as far as the screen lets it: never begun
// off its left or top edge, nor let run off the other two where it fits.
TEST(MainWindow, CentresAFormOnTheScreen)
{
    // Its destructor hands QRect() back to the screen override when the test ends, so the 1280x800
    // room set below does not carry over into later tests.
    struct RoomBack {
        ~RoomBack() { kelq_setAvailableScreenForTests(QRect()); }
    } back;
    kelq_setAvailableScreenForTests(QRect(0, 0, 1280, 800));
    Window w;
    // With the window at (280, 25) its middle is (780, 400). A 400x300 form goes to (580, 250). A
    // 1430-wide form cannot fit in 1280 and starts at x=0. A 1200-wide form would start at 180 and
    // end at 1380, so it is pulled back to 1280-1200=80. A 900-high form exceeds 800 and starts at
    // y=0.
    w->move(280, 25);
    struct Case {
        QSize form;
        QPoint at;
    } const cases[] = {
        {{400, 300}, {280 + 500 - 200, 25 + 375 - 150}}, // fits: over the middle
        {{1430, 580}, {0, 25 + 375 - 290}},              // wider than the screen
        {{1200, 300}, {1280 - 1200, 25 + 375 - 150}},    // would run off the right
        {{300, 900}, {280 + 500 - 150, 0}},              // taller than the screen
    };
    // The streamed size names the failing case, since the table has no names of its own.
    for (const Case &c : cases)
        EXPECT_EQ(w->centerPos(c.form.width(), c.form.height()), c.at) << c.form.width() << "x" << c.form.height();
}

TEST(MainWindow, MenusHoldTheirItemsInOrder)
{
    struct Case {
        const char *name;
        // ew and reconcile go to the Window constructor as its second and fourth arguments; the
        // table shows "&Pause" only with ew=1 and reconcile=0.
        int ew, reconcile;
        bool pause;
    } cases[] = {{"normal", 0, 0, false}, {"EW-Modus", 1, 0, true}, {"EW-Modus, reconcile", 1, 1, false},
                 {"reconcile", 0, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh window, so the menus seen are the ones the constructor lays out
        // for that mode.
        Window w("/nonexistent/data", c.ew, 0, c.reconcile);
        QList<QAction *> bar = w->menuBar()->actions();
        ASSERT_EQ(bar.size(), 4);
        EXPECT_EQ(bar[0]->text().toStdString(), "&Datei");
        EXPECT_EQ(bar[1]->text().toStdString(), "&Bearbeiten");
        EXPECT_EQ(bar[2]->text().toStdString(), "&Extras");
        EXPECT_EQ(bar[3]->text().toStdString(), "&?");

        // Separators appear as "/" through entries(); the optional "&Pause" is pushed below, just
        // before "B&eenden", so the rest of the list is the same in every mode.
        std::vector<std::string> datei = {"Neu &Firma", "Neu &Buchungszeitraum", "/", "Firma &Wechsel",
                                          "Buchungszeitraum &Wechsel", "/", "FKN &ändern",
                                          "Buchungszeitraum &ändern", "Firma löschen", "/",
                                          "Buchungszeitraum wieder &öffnen", "&Daten von k.e.l. importieren",
                                          "&Auswerten", "/"};
        if (c.pause)
            datei.push_back("&Pause");
        datei.push_back("B&eenden");
        EXPECT_EQ(entries(w->menu(kelqOVMenu::Datei)), datei);
        EXPECT_EQ(entries(w->menu(kelqOVMenu::Bearbeiten)),
                  (std::vector<std::string>{"&Buchungen", "&Firma", "/", "&Konten", "K&ostenstellen",
                                            "&Steuersätze", "S&tandard-Texte", "/", "Import&assistent",
                                            "&Importierte Buchungen löschen", "/", "Datenexport - Datev"}));
        EXPECT_EQ(entries(w->menu(kelqOVMenu::Extras)),
                  (std::vector<std::string>{"&Einstellungen", "&Module", "&Notizen", "&Listen und Dokumente", "/",
                                            "Datensicherung &erstellen", "Datensicherung &einlesen", "/",
                                            "&Kennwort ändern", "&Programm aktualisieren"}));
        EXPECT_EQ(entries(w->menu(kelqOVMenu::Frage)), (std::vector<std::string>{"&Info"}));

        // Beenden has Ctrl+E in every mode; Ctrl+P belongs to Pause only when Pause exists, and
        // otherwise item() returns nullptr for it.
        EXPECT_EQ(w->item(kelqOVItem::Beenden)->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        if (c.pause)
            EXPECT_EQ(w->item(kelqOVItem::Pause)->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
        else
            EXPECT_EQ(w->item(kelqOVItem::Pause), nullptr);
        // Every item except Pause and Beenden must have an empty shortcut. Skipping Pause also
        // avoids dereferencing the nullptr item() gives in the modes without it.
        for (size_t i = 0; i < kelqOVItemCount; ++i) {
            const auto id = static_cast<kelqOVItem>(i);
            if (id == kelqOVItem::Pause || id == kelqOVItem::Beenden)
                continue;
            EXPECT_TRUE(w->item(id)->shortcut().isEmpty()) << w->item(id)->text().toStdString();
        }
    }
}

TEST(MainWindow, ToolBarShowsSevenButtonsWithLabelsAndNames)
{
    Window w;
    struct Tool {
        kelqOVTool id;
        const char *label;
        const char *name;
    } tools[] = {{kelqOVTool::Buchungen, "Buchungen", "Buchungen"},
                 {kelqOVTool::Firma, "Firma", "Firma"},
                 {kelqOVTool::Konten, "Konten", "Konten"},
                 {kelqOVTool::Kostenstellen, "Kostenstellen", "Kostenstellen"},
                 {kelqOVTool::Steuer, "Steuersätze", "Steuersätze"},
                 {kelqOVTool::StdTexte, "Standard-Texte", "Standard-Texte"},
                 {kelqOVTool::Auswerten, "Auswerten", "Auswerten"}};
    for (const Tool &t : tools) {
        SCOPED_TRACE(t.name);
        // ASSERT stops this iteration before the null button would be dereferenced below.
        QToolButton *b = w->toolButton(t.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text().toStdString(), t.label);
        EXPECT_EQ(b->objectName().toStdString(), t.name);
        EXPECT_FALSE(b->icon().isNull());
        // Every button carries a non-null 24x24 icon, and its label and object name match the
        // table.
        EXPECT_EQ(b->iconSize(), QSize(24, 24));
    }
    // Buchungen | five master-data buttons | Auswerten.
    std::vector<std::string> order;
    // Walks the tool bar's actions in order with separators as "/", the same encoding entries()
    // uses for menus.
    for (QAction *a : w->toolBar()->actions())
        order.push_back(a->isSeparator() ? "/" : a->text().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"Buchungen", "/", "Firma", "Konten", "Kostenstellen", "Steuersätze",
                                               "Standard-Texte", "/", "Auswerten"}));
    // Only "Auswerten" brings its own image for the disabled state.
    const QIcon run = w->toolAction(kelqOVTool::Auswerten)->icon();
    // The Disabled and Normal pixmaps of Auswerten must differ as images, not merely as icon
    // objects.
    EXPECT_NE(run.pixmap(24, 24, QIcon::Disabled).toImage(), run.pixmap(24, 24, QIcon::Normal).toImage());
}

TEST(MainWindow, ClosingFollowsModeExitCodeAndOpenDialogs)
{
    enum How { TitleBar, Pause, Beenden };
    struct Case {
        const char *name;
        int ew;
        How how;
        bool liveDialog;
        // The dialog is shown and then hidden before the close, so a hidden child window remains.
        bool closedDialog; // a dialog closed and waiting for its deletion
        // A non-zero value makes the fake writeFakt() fail, as in the last case.
        int writeFaktResult;
        // Whether the close went through: w.gone() has to match this.
        bool accepted;
        int code;
        // Neighbour calls the fakes record, in order; only EW "Beenden" closes reach writeFakt.
        std::vector<std::string> calls;
        int errorDialogs;
    } cases[] = {
        {"title bar", 0, TitleBar, false, false, 0, true, 0, {}, 0},
        {"Beenden", 0, Beenden, false, false, 0, true, 0, {}, 0},
        {"title bar with a dialog open", 0, TitleBar, true, false, 0, false, 1, {}, 0},
        {"Beenden with a dialog open", 0, Beenden, true, false, 0, false, 0, {}, 0},
        {"title bar with a closed dialog", 0, TitleBar, false, true, 0, true, 0, {}, 0},
        {"EW title bar", 1, TitleBar, false, false, 0, false, 1, {}, 0},
        {"EW Pause", 1, Pause, false, false, 0, true, 2, {}, 0},
        {"EW Beenden", 1, Beenden, false, false, 0, true, 0, {"writeFakt"}, 0},
        {"EW Beenden with a dialog open", 1, Beenden, true, false, 0, false, 0, {}, 0},
        {"EW Beenden, count file fails", 1, Beenden, false, false, 1, false, 0, {"writeFakt"}, 1},
    };
    // Going by the table, a shown dialog blocks both title-bar and Beenden closes, and in EW mode
    // the title bar is always refused with code 1; Pause closes with code 2 without calling
    // writeFakt.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeNeighbours fakes;
        fakes.writeFaktResult = c.writeFaktResult;
        RecordDialogs dialogs;
        Window w("/nonexistent/data", c.ew);
        w->show();
        QDialog *dlg = nullptr;
        if (c.liveDialog || c.closedDialog) {
            // The dialog is a child of the main window, so the window's own close logic can find
            // it; a hidden child does not block the close, as the "closed dialog" case expects.
            dlg = new QDialog(w.ov.data());
            dlg->show();
            if (c.closedDialog)
                dlg->hide();
        }
        // The message is pushed before the close, so the error stack that the failing writeFakt
        // leaves behind holds it; the dialog check below looks for it next to "writeFakt() fails".
        if (c.writeFaktResult)
            kelq_errPush("count file: disk full");
        switch (c.how) {
        case TitleBar: w->close(); break;
        case Pause: w->item(kelqOVItem::Pause)->trigger(); break;
        case Beenden: w->item(kelqOVItem::Beenden)->trigger(); break;
        }
        EXPECT_EQ(w.gone(), c.accepted);
        EXPECT_EQ(w.code, c.code);
        EXPECT_EQ(fakes.calls, c.calls);
        ASSERT_EQ(static_cast<int>(dialogs.seen.size()), c.errorDialogs);
        if (c.errorDialogs) {
            // rfind(..., 0) returning 0 means the text starts with the internal-error heading
            // naming kelqOV::closeEvent().
            EXPECT_EQ(dialogs.seen[0].text.rfind("Ooops! Interner Fehler bei:\nkelqOV::closeEvent()", 0), 0u);
            EXPECT_NE(dialogs.seen[0].stack.find("writeFakt() fails"), std::string::npos);
            EXPECT_NE(dialogs.seen[0].stack.find("count file: disk full"), std::string::npos);
        }
        // Each case must leave the error stack empty, including the failing one, after its dialog
        // has been shown.
        EXPECT_EQ(kelq_errPending(), 0);
    }
}

// completeWithFailure() overrides every rule of the closing test: it closes over a shown dialog
// with code 1 in both modes and makes no neighbour call, even though an evaluation file is given.
TEST(MainWindow, FailureEndClosesAtOnceWithCodeOne)
{
    for (int ew : {0, 1}) {
        SCOPED_TRACE(ew);
        FakeNeighbours fakes;
        Window w("/nonexistent/data", ew, 0, 0, "/tmp/out.ov2");
        w->show();
        auto *dlg = new QDialog(w.ov.data());
        dlg->show();
        w->completeWithFailure();
        EXPECT_TRUE(w.gone());
        EXPECT_EQ(w.code, 1);
        EXPECT_TRUE(fakes.calls.empty());
    }
}

// Checks updateMenus() against the interim state, then against a pending error on the
// application's error stack.
TEST(MainWindow, UpdateMenusAppliesTheRulesToItemsAndToolButton)
{
    // Without company the interim working state reports an open series:
    // ready for a new period, no bookings.
    Window w;
    w->updateMenus();
    EXPECT_TRUE(w->item(kelqOVItem::NeuZR)->isEnabled());
    EXPECT_FALSE(w->item(kelqOVItem::Auswerten)->isEnabled());
    EXPECT_FALSE(w->toolAction(kelqOVTool::Auswerten)->isEnabled());
    EXPECT_TRUE(w->toolAction(kelqOVTool::Konten)->isEnabled());

    // With an error pending, only NeuFirma, Beenden and BackupEinlesen stay enabled; Pause is left
    // out because it only exists in some modes.
    kelq_errPush("pending");
    w->updateMenus();
    for (size_t i = 0; i < kelqOVItemCount; ++i) {
        const auto id = static_cast<kelqOVItem>(i);
        if (id == kelqOVItem::Pause)
            continue;
        const bool on =
            id == kelqOVItem::NeuFirma || id == kelqOVItem::Beenden || id == kelqOVItem::BackupEinlesen;
        EXPECT_EQ(w->item(id)->isEnabled(), on) << w->item(id)->text().toStdString();
    }
    // The tool buttons go with their items: nothing of the company opens.
    EXPECT_EQ(ov_test::toolsAgainstItems(*w), "");
    EXPECT_FALSE(w->toolAction(kelqOVTool::Buchungen)->isEnabled());
    // Clears the error pushed above so later tests start with nothing pending.
    kel_err_clear(kelqApp->errorStack());
}

TEST(MainWindow, NoCompanyStateDisablesWhatNeedsACompany)
{
    Window w;
    w->setNoCompanyMenus();
    using I = kelqOVItem;
    // Sixteen items that need a company; every other item, apart from Pause, must stay enabled.
    const std::vector<I> off = {I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::ZRAendern, I::FKNAendern,
                                I::FirmaLoeschen, I::Auswerten, I::ZROeffnen, I::Buchungen, I::Firma, I::Konten,
                                I::Kostenstellen, I::Steuer, I::StdTexte, I::ImportAssistent, I::ImpDelete};
    for (size_t i = 0; i < kelqOVItemCount; ++i) {
        const auto id = static_cast<I>(i);
        if (id == I::Pause)
            continue;
        const bool disabled = std::find(off.begin(), off.end(), id) != off.end();
        EXPECT_EQ(w->item(id)->isEnabled(), !disabled) << w->item(id)->text().toStdString();
    }
    // No tool button opens what its menu item would not.
    EXPECT_EQ(ov_test::toolsAgainstItems(*w), "");
    // Every tool button ends up disabled, since each one matches an item on the off list.
    for (size_t t = 0; t < kelqOVToolCount; ++t)
        EXPECT_FALSE(w->toolAction(static_cast<kelqOVTool>(t))->isEnabled()) << t;
}

TEST(MainWindow, SavedMenuStateComesBackPositionByPosition)
{
    Window w;
    QMenu *edit = w->menu(kelqOVMenu::Bearbeiten);
    // Bearbeiten runs: Buchungen, Firma, /, Konten, Kostenstellen, Steuersätze, Standard-Texte, /,
    // Importassistent, Importierte Buchungen löschen, /, Datenexport; so Firma sits at position 1
    // and ImpDelete at position 9.
    ASSERT_EQ(edit->actions().size(), 12); // nine items, three separators
    w->item(kelqOVItem::Firma)->setEnabled(false);
    w->item(kelqOVItem::ImpDelete)->setEnabled(false);
    // false saves the current enabled flags; the call with true further down puts them back.
    w->saveMenuState(false);

    for (QMenu *m : {w->menu(kelqOVMenu::Datei), edit, w->menu(kelqOVMenu::Extras), w->menu(kelqOVMenu::Frage)})
        for (QAction *a : m->actions())
            a->setEnabled(false);
    // Restoring overwrites the disabling just done, position by position and separators included,
    // so only positions 1 and 9 come back false.
    w->saveMenuState(true);

    std::vector<bool> got;
    for (QAction *a : edit->actions())
        got.push_back(a->isEnabled());
    EXPECT_EQ(got, (std::vector<bool>{true, false, true, true, true, true, true, true, true, false, true, true}));
    for (QAction *a : w->menu(kelqOVMenu::Datei)->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The "&?" menu is not saved.
    EXPECT_FALSE(w->item(kelqOVItem::Info)->isEnabled());
}

TEST(MainWindow, EwModusWritesTheEvaluationFileWhenThePeriodHasBookings)
{
    struct Case {
        const char *name;
        int ew;
        bool pause; // else "B&eenden"
        const char *evalFile;
        bool bookings;
        int onRunOutResult;
        bool accepted;
        std::vector<std::string> calls;
    } cases[] = {
        {"Pause", 1, true, "/out/fakt.ov2", true, 0, true,
         {"onRunOut /out/fakt.ov2|auswertung@rechenzentrum.example|NULL|E-Mail"}},
        {"Beenden", 1, false, "/out/fakt.ov2", true, 0, true,
         {"writeFakt", "onRunOut /out/fakt.ov2|auswertung@rechenzentrum.example|NULL|E-Mail"}},
        {"Beenden without bookings file", 1, false, "/out/fakt.ov2", false, 0, true, {"writeFakt"}},
        {"Beenden without -g", 1, false, nullptr, true, 0, true, {"writeFakt"}},
        {"Pause, evaluation file fails", 1, true, "/out/fakt.ov2", true, 1, false,
         {"onRunOut /out/fakt.ov2|auswertung@rechenzentrum.example|NULL|E-Mail"}},
        {"outside the EW-Modus", 0, false, "/out/fakt.ov2", true, 0, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ov_test::TempDir dir;
        // The bookings file sits in the spool path of the period that setZR(4711, 1, 1, 2015)
        // selects below; without it only writeFakt runs.
        if (c.bookings)
            dir.write("spool/004711/20150100/buchungen.xml", "<x/>");
        FakeNeighbours fakes;
        fakes.onRunOutResult = c.onRunOutResult;
        RecordDialogs dialogs;
        // The fifth argument is the evaluation file; nullptr stands for a start without -g, and
        // then onRunOut is never called.
        Window w(dir.path(), c.ew, 0, 0, c.evalFile);
        w->setZR(4711, 1, 1, 2015);
        w->show();
        if (c.onRunOutResult)
            kelq_errPush("package: disk full");
        w->item(c.pause ? kelqOVItem::Pause : kelqOVItem::Beenden)->trigger();
        EXPECT_EQ(w.gone(), c.accepted);
        // Pause always ends with code 2 and Beenden with 0, even when the close is refused after a
        // failed evaluation file.
        EXPECT_EQ(w.code, c.pause ? 2 : 0);
        EXPECT_EQ(fakes.calls, c.calls);
        if (c.onRunOutResult) {
            ASSERT_EQ(dialogs.seen.size(), 1u);
            EXPECT_NE(dialogs.seen[0].stack.find("onRunOut() fails"), std::string::npos);
            EXPECT_NE(dialogs.seen[0].stack.find("package: disk full"), std::string::npos);
            // The user can try again; this time it works.
            fakes.onRunOutResult = 0;
            // The retry uses Beenden even in the Pause case, so the final code is 0 rather than 2.
            w->item(kelqOVItem::Beenden)->trigger();
            EXPECT_TRUE(w.gone());
            EXPECT_EQ(w.code, 0);
        } else {
            EXPECT_TRUE(dialogs.seen.empty());
        }
        // The override cursor must be gone on every path, including the failed and retried ones.
        EXPECT_FALSE(QApplication::overrideCursor());
    }
}

TEST(MainWindow, UpdateMenusAsksTheDataOfTheCurrentPeriod)
{
    using I = kelqOVItem;
    struct Case {
        const char *name;
        bool final;
        bool imported;
        std::vector<ov_test::TestBooking> bookings;
        std::vector<I> on, off;
        // Expected state of the Auswerten tool button, which follows the Auswerten item in each
        // case.
        bool tool;
    } cases[] = {
        {"open period with bookings", false, false, {ov_test::TestBooking{}},
         {I::Auswerten, I::ImportAssistent, I::ZRAendern}, {I::NeuZR, I::ZROeffnen, I::ImpDelete, I::FirmaWechsel},
         true},
        {"final period", true, false, {ov_test::TestBooking{}}, {I::NeuZR, I::ZROeffnen},
         {I::Auswerten, I::ImportAssistent}, false},
        {"imported period with imported bookings", false, true, {ov_test::TestBooking{"1"}}, {I::ImpDelete, I::NeuZR},
         {I::ZROeffnen, I::ZRAendern, I::ImportAssistent, I::Auswerten}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder data(dir.path());
        data.company(4711);
        ov_test::TestPeriod p;
        p.final = c.final;
        p.imported = c.imported;
        p.bookings = c.bookings;
        // Each case writes one period of company 4711 with its final and imported flags and its
        // bookings; TestBooking{"1"} gives the imported case an imported booking.
        data.period(4711, p);
        data.user();
        Window w(dir.path());
        // These three steps repeat what openState() in the fixture does before a company is
        // chosen.
        ASSERT_EQ(w->state().readUser("xj"), 0);
        ASSERT_EQ(w->state().openKeyring(), 0);
        w->state().createKonten();
        // With all three arguments null the window still lands on company 4711, the only one the
        // builder wrote, as the next assertion checks.
        ASSERT_EQ(w->loadFirma(nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(w->fkn(), 4711);
        w->updateMenus();
        for (I id : c.on)
            EXPECT_TRUE(w->item(id)->isEnabled()) << w->item(id)->text().toStdString();
        for (I id : c.off)
            EXPECT_FALSE(w->item(id)->isEnabled()) << w->item(id)->text().toStdString();
        EXPECT_EQ(w->toolAction(kelqOVTool::Auswerten)->isEnabled(), c.tool);
        // Clears whatever the load or menu update left on the application's error stack, so the
        // next case starts clean.
        kel_err_clear(kelqApp->errorStack());
    }
}
