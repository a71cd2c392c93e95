// The stand-ins for the forms and the journal the main window opens.
#include "kelq_ov_journal_testutil.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace ov_test {

// The one live FakeForms, or null. FakeForm's destructor reads it to count deletions, and counts
// nothing while it is null.
FakeForms *FakeForms::current_ = nullptr;

namespace {

// '|'-joins the values, e.g. {2, 1, 12} gives "2|1|12". An empty list gives "".
std::string joined(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += (out.empty() ? "" : "|") + std::to_string(v);
    return out;
}

} // namespace

FakeForm::FakeForm(kelqOV *ov, std::string kindName, std::string argText, bool ok)
    : kelQDialog(ov, kindName.c_str(), true), kind(std::move(kindName)), args(std::move(argText)), ok_(ok)
{
    // Lets the destructor tell a form that was closed from one deleted without a close.
    connect(this, &kelQDialog::closed, this, [this] { closedSeen = true; });
}

FakeForm::~FakeForm()
{
    // Adds one to deletedClosed or deletedUnclosed, depending on closedSeen.
    if (FakeForms *f = FakeForms::current_)
        ++(closedSeen ? f->deletedClosed : f->deletedUnclosed);
}

FakeJournal::FakeJournal(kelqOV *ov, int f, int v, int b, int j, int m)
    : kelQDialog(ov, "kelqOVBuchungen", false, Qt::Window), fkn(f), von(v), bis(b), jahr(j), mode(m)
{
    setWindowTitle(QStringLiteral("Buchungen"));
    resize(400, 300);
    // Counts each kontenChanged() of the window. The connection ends with the journal, since the
    // journal is its context.
    connect(ov, &kelqOV::kontenChanged, this, [this] { ++kontenChangedSeen; });
}

FakeForms::FakeForms()
{
    current_ = this;
    kelqOVNeighbours &n = kelq_ovNeighbours();
    // Copies the whole table before any entry is replaced. The destructor moves these entries
    // back.
    old_ = n;
    // Built as a real factory does: construct, test the flag, delete on failure.
    auto make = [this](kelqOV &ov, const char *kind, std::string args) -> kelQDialog * {
        made.push_back(std::string(kind) + (args.empty() ? "" : " " + args));
        // A kind listed in failing gets ok false. Such a form is deleted at once, so it counts as
        // deleted unclosed, and the window gets null.
        auto *form = new FakeForm(&ov, kind, std::move(args), !failing.count(kind));
        if (!form->isOk()) {
            delete form;
            return nullptr;
        }
        return form;
    };
    n.newKontenDialog = [make](kelqOV &ov, int fkn, int von, int bis, int jahr, int konto) {
        return make(ov, "kelqOVKontenDialog", joined({fkn, von, bis, jahr, konto}));
    };
    n.newKostenstellen = [make](kelqOV &ov, int fkn) { return make(ov, "kelqOVKostenstellen", joined({fkn})); };
    n.newSteuer = [make](kelqOV &ov) { return make(ov, "kelqOVSteuer", ""); };
    n.newStdTextDialog = [make](kelqOV &ov, int fkn, int von, int bis, int jahr) {
        return make(ov, "kelqOVStdTextDialog", joined({fkn, von, bis, jahr}));
    };
    n.newImportAssistent = [make](kelqOV &ov) { return make(ov, "kelqOVImportAssistent", ""); };
    n.newBackup = [make](kelqOV &ov) { return make(ov, "kelqOVBackup", ""); };
    n.newRestore = [make](kelqOV &ov) { return make(ov, "kelqOVRestore", ""); };
    // A failing journal is recorded in made, but none is constructed. journal keeps the last one
    // made and turns null once it is deleted.
    n.newBuchungen = [this](kelqOV &ov, int fkn, int von, int bis, int jahr, int mode) -> kelQDialog * {
        made.push_back("kelqOVBuchungen " + joined({fkn, von, bis, jahr, mode}));
        if (failing.count("kelqOVBuchungen"))
            return nullptr;
        journal = new FakeJournal(&ov, fkn, von, bis, jahr, mode);
        return journal.data();
    };
    n.journalAccount = [](kelQDialog &j) -> std::optional<std::string> {
        auto *f = qobject_cast<FakeJournal *>(&j);
        return f ? f->account : std::nullopt;
    };
    // oldHook_ is read when the hook runs, so it already holds the previous hook returned by
    // kelq_setModalHook.
    oldHook_ = kelq_setModalHook([this](kelQDialog &d) -> std::optional<int> {
        if (auto *f = qobject_cast<FakeForm *>(&d)) {
            runs.push_back(f->kind);
            // FakeForm runs are recorded in runs. They are answered by run, or with 0 when run is
            // unset. Every other dialog goes to the previous hook, or gets nullopt when there is
            // none.
            return run ? run(*f) : 0;
        }
        return oldHook_ ? oldHook_(d) : std::nullopt;
    });
}

FakeForms::~FakeForms()
{
    kelq_setModalHook(std::move(oldHook_));
    kelqOVNeighbours &n = kelq_ovNeighbours();
    n.newKontenDialog = std::move(old_.newKontenDialog);
    n.newKostenstellen = std::move(old_.newKostenstellen);
    n.newSteuer = std::move(old_.newSteuer);
    n.newStdTextDialog = std::move(old_.newStdTextDialog);
    n.newBuchungen = std::move(old_.newBuchungen);
    n.journalAccount = std::move(old_.journalAccount);
    n.newImportAssistent = std::move(old_.newImportAssistent);
    n.newBackup = std::move(old_.newBackup);
    n.newRestore = std::move(old_.newRestore);
    // Forms deleted after this point are no longer counted.
    current_ = nullptr;
}

bool closeJournal(FakeForms &forms)
{
    if (!forms.journal)
        return false;
    forms.journal->close();
    // Delivers the pending deferred deletions now instead of waiting for an event loop. The
    // QPointer is then null only if close() led to the journal's deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return forms.journal.isNull();
}

} // namespace ov_test
