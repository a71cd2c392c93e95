// The main window's editor openers and change handlers: one modal form per
// menu entry (the journal modeless), reloads after a form changed data, and
// the hand-on of those changes to an open journal. Not the forms: they come
// from the neighbour table, and an opener whose form is not registered there
// does nothing.

#include "app/kelq_ov.h"

#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_state.h"
#include "base/kel_err.h"
#include "base/kel_heap.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_font_dialog.h"
#include "ui/kelq_msg.h"

#include <QAction>
#include <QFont>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

namespace {

void openerShowErrors(const char *location)
{
    kelq_failed(location);
}

// The form a factory built, or NULL after its creation failure was pushed
// ("<location>: new <className>() fails") and shown.
kelQDialog *created(kelQDialog *form, const char *location, const char *className)
{
    if (form)
        return form;
    kelq_errPush("%s: new %s() fails", location, className);
    openerShowErrors(location);
    return nullptr;
}

// A modal form is closed (its closed() goes out) and deleted by its opener.
void closeAndDelete(kelQDialog *form)
{
    form->close();
    delete form;
}

void runAndDelete(kelQDialog *form)
{
    form->exec();
    closeAndDelete(form);
}

// Runs a reload (0, or 1 after a pushed message). A failure is pushed as
// "<fn>(): <failure>", beforeReport runs and the error dialog shows it.
// True when reloaded.
bool reloaded(const char *fn, const std::function<int()> &load, const char *failure,
              const std::function<void()> &beforeReport = {})
{
    if (!load())
        return true;
    kelq_errPush("%s: %s", KEL_LOC_FN(fn), failure);
    if (beforeReport)
        beforeReport();
    openerShowErrors(KEL_LOC_FN(fn));
    return false;
}

void raiseJournal(kelQDialog *journal)
{
    if (journal) {
        journal->activateWindow();
        journal->raise();
    }
}

// The family that stands in for "Arial" here: the one the application
// objects chose for the forms' own family.
QFont substituteArial(int pointSize)
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QFont::substitute(QStringLiteral("MS Sans Serif")));
    return QFont(QStringLiteral("Arial"), pointSize);
}

} // namespace

// The factories hand back the base class only, so the change signals are
// connected by name (SIGNAL/SLOT): each master-data form declares its own.

void kelqOV::onEditKonten()
{
    onEditKonten(0);
}

void kelqOV::onEditKonten(int konto)
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!firma() || !n.newKontenDialog)
        return;
    kelQDialog *form = created(n.newKontenDialog(*this, fkn(), zrVon(), zrBis(), zrJahr(), konto),
                               KEL_LOC_FN("kelqOV::onEditKonten"), "kelqOVKontenDialog");
    if (!form)
        return;
    connect(form, SIGNAL(kontenChanged()), this, SLOT(onKontenChanged()));
    runAndDelete(form);
    if (reloaded("kelqOV::onEditKonten", [this] { return state_->reloadKonten(); }, "konten::loadKonten() fails",
                 [this] { updateMenus(); }))
        raiseJournal(journal_);
}

void kelqOV::onEditKostenstellen()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!firma() || !n.newKostenstellen)
        return;
    kelQDialog *form =
        created(n.newKostenstellen(*this, fkn()), KEL_LOC_FN("kelqOV::onEditKostenstellen"), "kelqOVKostenstellen");
    if (!form)
        return;
    connect(form, SIGNAL(kostenstellenChanged()), this, SLOT(onKostenstellenChanged()));
    runAndDelete(form);
    if (reloaded("kelqOV::onEditKostenstellen", [this] { return loadKostenstellen(); }, "loadKostenstellen() fails"))
        raiseJournal(journal_);
}

void kelqOV::onEditSteuer()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!firma() || !n.newSteuer)
        return;
    kelQDialog *form = created(n.newSteuer(*this), KEL_LOC_FN("kelqOV::onEditSteuer"), "kelqOVSteuer");
    if (!form)
        return;
    connect(form, SIGNAL(steuerChanged()), this, SLOT(onSteuerChanged()));
    runAndDelete(form);
    if (reloaded("kelqOV::onEditSteuer", [this] { return loadSteuer(); }, "loadSteuer() fails"))
        raiseJournal(journal_);
}

void kelqOV::onEditStdText()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!firma() || !n.newStdTextDialog)
        return;
    kelQDialog *form = created(n.newStdTextDialog(*this, fkn(), zrVon(), zrBis(), zrJahr()),
                               KEL_LOC_FN("kelqOV::onEditStdText"), "kelqOVStdTextDialog");
    if (!form)
        return;
    runAndDelete(form);
    if (!reloaded("kelqOV::onEditStdText", [this] { return loadStdText(); }, "loadStdText() fails"))
        return;
    mergeStdTextUsage(fkn() != 0);
    raiseJournal(journal_);
}

void kelqOV::onListen()
{
    if (kelq_ovNeighbours().listen(*this, 0, nullptr, 0)) {
        kelq_errPush("%s: new kelqOVListen() fails", KEL_LOC_FN("kelqOV::onListen"));
        openerShowErrors(KEL_LOC_FN("kelqOV::onListen"));
        return;
    }
    raiseJournal(journal_);
}

void kelqOV::onImportAssistent()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!n.newImportAssistent)
        return;
    kelQDialog *form =
        created(n.newImportAssistent(*this), KEL_LOC_FN("kelqOV::onImportAssistent"), "kelqOVImportAssistent");
    if (!form)
        return;
    if (form->exec() == 1)
        updateMenus();
    delete form;
}

void kelqOV::onBackup()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!n.newBackup)
        return;
    kelQDialog *form = created(n.newBackup(*this), KEL_LOC_FN("kelqOV::onBackup"), "kelqOVBackup");
    if (!form)
        return;
    runAndDelete(form);
    raiseJournal(journal_);
}

void kelqOV::onRestore()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!n.newRestore)
        return;
    kelQDialog *form = created(n.newRestore(*this), KEL_LOC_FN("kelqOV::onRestore"), "kelqOVRestore");
    if (!form)
        return;
    const bool restored = form->exec() == 1;
    // The form goes before the start-up sequence runs again, so that no
    // prompt of the sequence finds it still among the window's children.
    closeAndDelete(form);
    if (!restored) {
        raiseJournal(journal_);
        return;
    }
    // The restored files decide afresh which company and period open.
    if (ov_xml_user *u = user()) {
        u->LAST_FKN.reset();
        u->LAST_ZR.reset();
    }
    state_->clearCompany();
    const kelqCommand next({"Nach dem Einlesen der Datensicherung wurde keine Firma geöffnet",
                            "die Datensicherung ist eingelesen"});
    init();
}

void kelqOV::onChangeFont()
{
    const QFont start = substituteArial(9);
    kelqApp->setFont(start);
    bool ok = false;
    const QFont chosen = kelq_getFont(&ok, start, this);
    if (ok)
        kelqApp->setFont(chosen);
}

// ---- the journal ----

void kelqOV::onEditBuchungen()
{
    using I = kelqOVItem;
    kelqOVNeighbours &n = kelq_ovNeighbours();
    if (!firma() || !n.newBuchungen)
        return;
    if (journal_) {
        raiseJournal(journal_);
    } else {
        kelQDialog *j = created(n.newBuchungen(*this, fkn(), zrVon(), zrBis(), zrJahr(), checkMode()),
                                KEL_LOC_FN("kelqOV::onEditBuchungen"), "kelqOVBuchungen");
        if (!j)
            return;
        journal_ = j;
        connect(j, &kelQDialog::closed, this, &kelqOV::onEditBuchungenClosed);
        j->show();
        saveMenuState(false);
        // A restore would put other files under the open journal and run the
        // start-up sequence beneath it.
        for (I id : {I::NeuFirma, I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::ZRAendern, I::FKNAendern,
                     I::FirmaLoeschen, I::DatenImport, I::Auswerten, I::Beenden, I::Update, I::BackupEinlesen})
            item(id)->setEnabled(false);
    }
    item(I::Auswerten)->setEnabled(false);
    item(I::ImportAssistent)->setEnabled(false);
    item(I::ImpDelete)->setEnabled(false);
}

void kelqOV::onEditBuchungenClosed()
{
    using I = kelqOVItem;
    if (!journal_)
        return;
    kelQDialog *j = journal_;
    kelqOVNeighbours &n = kelq_ovNeighbours();
    const std::optional<std::string> konto = n.journalAccount ? n.journalAccount(*j) : std::nullopt;
    if (konto && user()) {
        const kel_xml2_str before = user()->LAST_JKONTO;
        user()->LAST_JKONTO = *konto;
        // A failed write is told, and the close still finishes: a journal
        // left half closed would keep the program from ending. The bookings
        // were stored before; only the journal to open next time is not.
        if (!ewMode() && state_->writeUser()) {
            user()->LAST_JKONTO = before;
            kelq_errPush("%s: ov_xml_user_write() fails", KEL_LOC_FN("kelqOV::onEditBuchungenClosed"));
            kelq_tellFailed(KEL_LOC_FN("kelqOV::onEditBuchungenClosed"),
                            {"Welches Journal zuletzt offen war, wurde nicht gespeichert",
                             "die Buchungen sind gespeichert und das Journal ist geschlossen; beim nächsten Öffnen "
                             "zeigt es das Journal, das vorher gespeichert war"});
        }
    }
    // Later: closed() is still being emitted from the journal's close.
    journal_ = nullptr;
    // A large period leaves a few hundred megabytes of freed rows and
    // bookings in the heap: given back once the window and its children are
    // gone (destroyed() comes before a widget's children are deleted), on
    // the heap's own thread, after the rows it hands there.
    connect(j, &QObject::destroyed, this, [] { QTimer::singleShot(0, [] { kel_heap_free_later(nullptr); }); });
    j->deleteLater();

    saveMenuState(true);
    if (!ewMode()) {
        // The journal may have written the period's first bookings: the
        // saved state of "&Auswerten" (and of its tool button) is stale.
        item(I::Auswerten)->setEnabled(hasBuchungen() && !isReadyForNewZR(fkn()));
        item(I::ImportAssistent)->setEnabled(true);
        item(I::ImpDelete)->setEnabled(hasImportedBuchungen());
        item(I::Update)->setEnabled(true);
    } else if (checkMode()) {
        const int unchecked = countUncheckedBuchungen();
        if (unchecked <= 0) {
            item(I::Beenden)->setEnabled(true);
        } else {
            if (unchecked == 1)
                kelq_infoBox("1 Buchung ist noch nicht geprüft");
            else
                kelq_infoBox("%d Buchungen sind noch nicht geprüft", unchecked);
            item(I::Beenden)->setEnabled(false);
        }
    }
}

// ---- change handlers ----

void kelqOV::onSteuerChanged()
{
    if (reloaded("kelqOV::onSteuerChanged", [this] { return loadSteuer(); }, "loadSteuer() fails"))
        emit steuerChanged();
}

void kelqOV::onKostenstellenChanged()
{
    if (reloaded("kelqOV::onKostenstellenChanged", [this] { return loadKostenstellen(); },
                 "loadKostenstellen() fails"))
        emit kostenstellenChanged();
}

void kelqOV::onKontenChanged()
{
    if (reloaded("kelqOV::onKontenChanged", [this] { return state_->reloadKonten(); }, "konten::loadKonten() fails",
                 [this] { updateMenus(); }))
        emit kontenChanged();
}
