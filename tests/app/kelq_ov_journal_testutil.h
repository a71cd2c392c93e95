// Test helpers for the main window's openers: stand-ins for the forms the
// window gets from its neighbour table (master data, import assistant,
// backup, restore) and for the modeless journal window, registered with the
// constructor arguments the window passes. Used by the opener tests and by
// the scripted program runs. Not the forms: nothing here reads or writes data.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_neighbours.h"
#include "ui/kelq_dialog.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov_test {

// A modal form built by a fake factory. Declares the change signals the
// window connects by name, so a script can emit them during the run.
class FakeForm : public kelQDialog {
    Q_OBJECT
public:
    // kind: the class the form stands for ("kelqOVSteuer"); args: the
    // constructor arguments after the window, '|'-joined. ok: the success
    // flag the constructor leaves.
    FakeForm(kelqOV *ov, std::string kind, std::string args, bool ok);
    ~FakeForm() override;

    bool isOk() const { return ok_; }
    const std::string kind;
    const std::string args;
    // The form was closed (closed() seen) before it was deleted.
    bool closedSeen = false;

signals:
    void kontenChanged();
    void kostenstellenChanged();
    void steuerChanged();

private:
    bool ok_;
};

// The journal window: top-level (Qt::Window) with the main window as parent,
// shown modeless by the window. It connects itself to the window's
// kontenChanged() as the real one does.
class FakeJournal : public kelQDialog {
    Q_OBJECT
public:
    FakeJournal(kelqOV *ov, int fkn, int von, int bis, int jahr, int mode);

    const int fkn, von, bis, jahr, mode;
    // The journal account the chooser shows; none when not set.
    std::optional<std::string> account;
    int kontenChangedSeen = 0;
};

// Registers fake factories for every form of the neighbour table (and the
// journal account accessor) in the table installed now, and puts the
// previous entries back at the end of the scope. Answers the modal run of
// every FakeForm through the modal hook (other dialogs go to the hook
// installed before).
class FakeForms {
public:
    FakeForms();
    ~FakeForms();
    FakeForms(const FakeForms &) = delete;
    FakeForms &operator=(const FakeForms &) = delete;

    // Classes whose construction fails ("kelqOVSteuer", "kelqOVBuchungen").
    std::set<std::string> failing;
    // The run of a modal form: gets the form, returns its exec result.
    // Unset: every run returns 0.
    std::function<int(FakeForm &)> run;

    // "<kind> <args>" of every form made (also those that failed), in order.
    std::vector<std::string> made;
    // "<kind>" of every modal run, in order.
    std::vector<std::string> runs;
    // Forms deleted after they were closed resp. without a close.
    int deletedClosed = 0;
    int deletedUnclosed = 0;
    // The last journal made; NULL once it is deleted.
    QPointer<FakeJournal> journal;

private:
    kelqOVNeighbours old_;
    kelqModalHook oldHook_;
    friend class FakeForm;
    static FakeForms *current_;
};

// Closes the journal as its own window button does, and lets its deferred
// deletion happen. True when the journal is gone afterwards.
bool closeJournal(FakeForms &forms);

} // namespace ov_test
