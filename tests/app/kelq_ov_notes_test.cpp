// The notes list and the note form: the period rule, the filter, what is
// written to notes.xml (other companies' notes untouched) and what an
// unreadable file is spared.
#include "app/kelq_ov_notes.h"

#include "datafiles/ov_config.h"
#include "datafiles/ov_notes.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/temp_dir.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ov_test::FormAnswers;
using ov_test::RecordDialogs;

// Each case pairs a text with its expected verdict, so the table is the rule. A valid text has a
// two-digit month from 01 to 12, a dot and a four-digit year. 09.1752 and 12.1751 fail while
// 10.1752 passes. Years 0000 and 0099 pass while 0100 fails.
TEST(NotePeriod, FollowsTheOldCalendar)
{
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"12.2015", true},  {"01.2015", true},  {"13.2015", false}, {"00.2015", false}, {"1.2015", false},
        {"01/2015", false}, {"01.20155", false}, {"ab.2015", false}, {"1a.2015", false}, {"01. 2015", false},
        {"09.1752", false}, {"10.1752", true},  {"12.1751", false}, {"01.0099", true},  {"01.0000", true},
        {"01.0100", false}, {"", false},
    };
    for (const auto &c : cases) {
        // Names the text under test in any failure message, because the loop runs every case in
        // one test.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kelq_ovNotePeriodValid(c.text), c.valid);
    }
}

// The cut counts characters, not bytes. "Grüße" is five characters but seven UTF-8 bytes, so 5 +
// 55 = 60 characters are kept before "...". Exactly 60 characters pass unchanged, and 61 are cut
// to 60 plus "...". Only the text before the first newline is used.
TEST(NoteFirstLine, CutsAfterSixtyCharacters)
{
    const QString sixty(60, QLatin1Char('a'));
    EXPECT_EQ(kelq_ovNoteFirstLine(sixty), sixty);
    EXPECT_EQ(kelq_ovNoteFirstLine(sixty + "b"), sixty + "...");
    EXPECT_EQ(kelq_ovNoteFirstLine("erste\nzweite"), "erste");
    EXPECT_EQ(kelq_ovNoteFirstLine(QString::fromUtf8("Grüße") + QString(60, QLatin1Char('x'))),
              QString::fromUtf8("Grüße") + QString(55, QLatin1Char('x')) + "...");
}

TEST(NoteFilter, ShowsTheCurrentPeriodAndCompanyOnly)
{
    // The fields are company number, first month, last month and year. The quarter spans months 04
    // to 06 of 2015. A last month of 0 makes the span the single month 05.2015, as the inMonth
    // column shows: only 05.2015 is true there.
    const kelqOVNotesPeriod quarter{4711, 4, 6, 2015}, month{4711, 5, 0, 2015};
    // Each row is checked against both spans. inQuarter and inMonth are the expected visibility
    // for the quarter and for the month.
    const struct {
        const char *fkn, *period;
        bool done, showDone, onlyCurrent;
        bool inQuarter, inMonth;
    } cases[] = {
        {"004711", "04.2015", false, false, true, true, false},
        {"004711", "05.2015", false, false, true, true, true},
        {"004711", "06.2015", false, false, true, true, false},
        {"004711", "03.2015", false, false, true, false, false},
        {"004711", "04.2016", false, false, true, false, false},
        {"004711", "03.2015", false, false, false, true, true},  // all periods
        {"004711", "05.2015", true, false, true, false, false},  // done, hidden
        {"004711", "05.2015", true, true, true, true, true},     // done, shown
        {"000815", "05.2015", false, true, false, false, false}, // another company
        {"4711", "05.2015", false, false, false, true, true},    // number read as a number
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fkn) + " " + c.period);
        // Another company's note stays hidden even with all periods shown. The company number is
        // compared as a number, so "4711" matches company 4711 just as "004711" does.
        EXPECT_EQ(kelq_ovNoteVisible(c.fkn, c.period, c.done, c.showDone, c.onlyCurrent, quarter), c.inQuarter);
        EXPECT_EQ(kelq_ovNoteVisible(c.fkn, c.period, c.done, c.showDone, c.onlyCurrent, month), c.inMonth);
    }
}

// A data directory with notes.xml written through the production writer.
struct NotesDir {
    // Temporary data directory; notes.xml is kept under its etc subdirectory.
    ov_test::TempDir tmp;
    std::string path() const { return tmp.file("etc/notes.xml"); }
    // Each array holds company number, year, month, text and done mark. A null done mark leaves
    // DONE unset. The file is produced by the same writer the program uses, so the tests read real
    // notes.xml content.
    void write(std::initializer_list<std::array<const char *, 5>> notes)
    {
        auto doc = ov_xml_notes_new();
        for (const auto &n : notes) {
            auto rec = ov_xml_note_new();
            rec->FKN = n[0];
            rec->BJ = n[1];
            rec->BM = n[2];
            rec->TEXT = n[3];
            if (n[4])
                rec->DONE = n[4];
            doc->NOTE_LIST.push_back(std::move(rec));
        }
        // The file goes into etc, so the directory is made before the writer runs.
        std::filesystem::create_directories(tmp.file("etc"));
        ov_test::Stack st;
        ASSERT_EQ(ov_xml_notes_write(doc.get(), path(), st.st), 0) << st.text();
    }
    // Returns null when the file cannot be read. The error stack's text is then printed as the
    // failure message.
    std::unique_ptr<ov_xml_notes> read() const
    {
        ov_test::Stack st;
        auto doc = ov_xml_notes_read(path(), st.st);
        EXPECT_TRUE(doc) << st.text();
        return doc;
    }
    // Builds a context for company 4711 in 2015 covering months von to bis. The defaults give the
    // quarter 04 to 06.
    kelqOVNotesContext context(int von = 4, int bis = 6, const ov_xml_config *config = nullptr) const
    {
        return {tmp.path(), {4711, von, bis, 2015}, config};
    }
};

// Collects column 5 of every row the filters left shown, in list order. The tests compare this
// column with the full note text, while column 3 holds only the first line.
std::vector<std::string> visibleTexts(const kelqOVNotes &n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n.list()->topLevelItemCount(); ++i)
        if (!n.list()->topLevelItem(i)->isHidden())
            out.push_back(n.list()->topLevelItem(i)->text(5).toStdString());
    return out;
}

// Fills the note form and runs its check, as "Speichern" would.
std::function<int(kelqOVNotesForm &)> typeNote(QString period, QString text, bool done = false)
{
    // doneBox is null on a form for a new note, so the done mark is set only where the box exists.
    // checkValues decides the result: Accepted only when the period and text pass.
    return [=](kelqOVNotesForm &f) {
        f.periodField()->setText(period);
        f.textField()->setPlainText(text);
        if (f.doneBox())
            f.doneBox()->setChecked(done);
        f.checkValues();
        return f.result();
    };
}

TEST(NotesList, WithoutAFileIsEmptyAndTheFirstNoteCreatesIt)
{
    NotesDir d;
    // Only the directory exists, not notes.xml, so the list opens empty and the file is first
    // created by onNew.
    std::filesystem::create_directories(d.tmp.file("etc"));
    RecordDialogs boxes;
    kelqOVNotes n(nullptr, d.context());
    ASSERT_TRUE(n.isOk());
    EXPECT_EQ(n.windowTitle(), "k.e.l. Ovanta - Notizen");
    EXPECT_EQ(n.list()->topLevelItemCount(), 0);
    // With no current row, change and delete stay disabled.
    EXPECT_FALSE(n.changeButton()->isEnabled());
    EXPECT_FALSE(n.deleteButton()->isEnabled());

    // FormAnswers answers the next note form with this function and counts how often it ran.
    FormAnswers<kelqOVNotesForm> form(typeNote("05.2015", "Umsatzsteuer\nbis Freitag"));
    n.onNew();
    EXPECT_EQ(form.runs, 1);
    auto doc = d.read();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->NOTE_LIST.size(), 1u);
    const ov_xml_note &note = *doc->NOTE_LIST[0];
    // Company 4711 from the context is stored zero-padded to six digits.
    EXPECT_EQ(note.FKN, "004711");
    EXPECT_EQ(note.BJ, "2015");
    EXPECT_EQ(note.BM, "05");
    EXPECT_EQ(note.TEXT, "Umsatzsteuer\nbis Freitag");
    // A new note carries no done mark: DONE is either absent or empty.
    EXPECT_FALSE(note.DONE && !note.DONE->empty());
    QTreeWidgetItem *row = n.list()->currentItem();
    ASSERT_NE(row, nullptr);
    // The row key joins company (six digits), year and month: 004711 + 2015 + 05.
    EXPECT_EQ(row->text(0), "004711201505");
    EXPECT_EQ(row->text(3), "Umsatzsteuer");
    EXPECT_EQ(n.textArea()->toPlainText(), "Umsatzsteuer\nbis Freitag");
    EXPECT_TRUE(n.changeButton()->isEnabled());
    // A successful save shows no message box.
    EXPECT_TRUE(boxes.seen.empty());
}

TEST(NotesList, KeepsOtherCompaniesNotesAndShowsTextLiterally)
{
    NotesDir d;
    d.write({{"000815", "2015", "05", "fremd <i>kursiv</i>", "Ja"},
             {"004711", "2015", "04", "<b>x</b>", nullptr},
             {"004711", "2014", "12", "alt", nullptr}});
    const std::string before = d.tmp.read("etc/notes.xml");
    RecordDialogs boxes;
    kelqOVNotes n(nullptr, d.context());
    // All three notes are loaded, including the other company's, but only two are visible.
    EXPECT_EQ(n.list()->topLevelItemCount(), 3);
    // Ascending by company and period; the oldest visible note is current.
    EXPECT_EQ(visibleTexts(n), (std::vector<std::string>{"alt", "<b>x</b>"}));
    ASSERT_NE(n.list()->currentItem(), nullptr);
    EXPECT_EQ(n.list()->currentItem()->text(5), "alt");

    // Sorted ascending, the rows are 000815/2015/05, then 004711/2014/12, then 004711/2015/04.
    // Index 2 is therefore "<b>x</b>".
    n.list()->setCurrentItem(n.list()->topLevelItem(2));
    EXPECT_EQ(n.textArea()->toPlainText(), "<b>x</b>");

    // Closing writes nothing.
    n.accept();
    // Byte-for-byte equality shows that accept alone does not rewrite the file.
    EXPECT_EQ(d.tmp.read("etc/notes.xml"), before);

    // 03.2016 lies outside the quarter 04 to 06 of 2015.
    FormAnswers<kelqOVNotesForm> form(typeNote("03.2016", "neu"));
    n.onNew();
    auto doc = d.read();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->NOTE_LIST.size(), 4u);
    // Rows are written in list order: the new one first, as it was added.
    EXPECT_EQ(doc->NOTE_LIST[0]->TEXT, "neu");
    const ov_xml_note &other = *doc->NOTE_LIST[1];
    EXPECT_EQ(other.FKN, "000815");
    EXPECT_EQ(other.TEXT, "fremd <i>kursiv</i>");
    // The other company's note and its done mark "Ja" survive the rewrite unchanged.
    EXPECT_EQ(other.DONE, "Ja");
    // A new note outside the current period stays in sight until the
    // filters run again.
    n.onlyCurrentBox()->setChecked(true);
    // Ticking the box alone does not filter. The list changes only when onCurrentClicked runs.
    EXPECT_EQ(visibleTexts(n), (std::vector<std::string>{"alt", "<b>x</b>", "neu"}));
    n.onCurrentClicked();
    // With only the current quarter shown, "alt" (12.2014) and "neu" (03.2016) drop out.
    EXPECT_EQ(visibleTexts(n), (std::vector<std::string>{"<b>x</b>"}));
}

TEST(NotesList, SettingsChooseTheFiltersAtOpening)
{
    NotesDir d;
    d.write({{"004711", "2015", "05", "offen", nullptr},
             {"004711", "2015", "06", "fertig", "Ja"},
             {"004711", "2015", "01", "frueher", nullptr}});
    RecordDialogs boxes;
    auto cfg = ov_xml_config_new();
    cfg->NOTE_SHOW_DONE = "1";
    cfg->NOTE_ONLY_CURRENT = "1";
    // A last month of 0 makes the period May 2015. Both settings are "1", so both boxes start
    // checked.
    kelqOVNotes n(nullptr, d.context(5, 0, cfg.get()));
    EXPECT_TRUE(n.showDoneBox()->isChecked());
    EXPECT_TRUE(n.onlyCurrentBox()->isChecked());
    // "fertig" (June) and "frueher" (January) lie outside May, so only "offen" passes the
    // current-period filter.
    EXPECT_EQ(visibleTexts(n), (std::vector<std::string>{"offen"}));

    n.onlyCurrentBox()->setChecked(false);
    n.onCurrentClicked();
    // All periods are shown now. The done note stays visible because the show-done box is still
    // checked.
    EXPECT_EQ(visibleTexts(n), (std::vector<std::string>{"frueher", "offen", "fertig"}));
    // The newest visible note is current after the filters ran.
    EXPECT_EQ(n.list()->currentItem()->text(5), "fertig");
    n.showDoneBox()->setChecked(false);
    n.onDoneClicked();
    // Unchecking show-done and running onDoneClicked hides the note marked "Ja".
    EXPECT_EQ(visibleTexts(n), (std::vector<std::string>{"frueher", "offen"}));
}

TEST(NotesList, NoteMarkedDoneDisappearsAndDeleteAsksFirst)
{
    NotesDir d;
    d.write({{"004711", "2015", "05", "eins", nullptr}, {"004711", "2015", "06", "zwei", nullptr}});
    // Ask dialogs are answered with KELQ_ASK_B1, which keeps the note.
    RecordDialogs boxes(KELQ_ASK_B1);
    kelqOVNotes n(nullptr, d.context());
    n.list()->setCurrentItem(n.list()->topLevelItem(0));
    {
        FormAnswers<kelqOVNotesForm> form([](kelqOVNotesForm &f) {
            // The change form opens filled from the current row, with the done box present and
            // unchecked.
            EXPECT_EQ(f.windowTitle(), QString::fromUtf8("k.e.l. Ovanta - Notiz ändern"));
            EXPECT_EQ(f.periodText(), "05.2015");
            EXPECT_FALSE(f.doneBox()->isChecked());
            EXPECT_EQ(f.text(), "eins");
            return typeNote("05.2015", "eins erledigt", true)(f);
        });
        n.onChange();
    }
    // No settings are given, so done notes are hidden and the note just marked done leaves the
    // list.
    EXPECT_EQ(visibleTexts(n), (std::vector<std::string>{"zwei"}));
    auto doc = d.read();
    ASSERT_EQ(doc->NOTE_LIST.size(), 2u);
    // Ticking the box stores the done mark as "Ja".
    EXPECT_EQ(doc->NOTE_LIST[0]->DONE, "Ja");
    EXPECT_EQ(doc->NOTE_LIST[0]->TEXT, "eins erledigt");

    // "&Nein" keeps the note; the done one stays in the file either way.
    n.onDelete();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Notiz löschen?");
    EXPECT_EQ(d.read()->NOTE_LIST.size(), 2u);
    RecordDialogs yes(KELQ_ASK_B3);
    // Now answered with KELQ_ASK_B3, so the deletion goes through. It removes "zwei", the only
    // visible row. The done note stays in the file.
    n.onDelete();
    doc = d.read();
    ASSERT_EQ(doc->NOTE_LIST.size(), 1u);
    EXPECT_EQ(doc->NOTE_LIST[0]->TEXT, "eins erledigt");
    // No visible row remains, so change is disabled and the text area is cleared.
    EXPECT_FALSE(n.changeButton()->isEnabled());
    EXPECT_TRUE(n.textArea()->toPlainText().isEmpty());
}

TEST(NotesList, UnreadableFileIsReportedAndLeftAlone)
{
    NotesDir d;
    // The XML is cut off, so reading fails.
    d.tmp.write("etc/notes.xml", "<KEL_XML2_MAIN><NOTE_LIST><NOTE>");
    RecordDialogs boxes;
    kelqOVNotes n(nullptr, d.context());
    ASSERT_EQ(boxes.seen.size(), 1u);
    // The message must start with this prefix. rfind with position 0 only checks the start of the
    // string.
    EXPECT_EQ(boxes.seen[0].text.rfind("Ooops! Interner Fehler bei:\n", 0), 0u);
    EXPECT_NE(boxes.seen[0].stack.find("ov_xml_notes_read() fails"), std::string::npos);
    FormAnswers<kelqOVNotes> listShown([](kelqOVNotes &) { return 1; });
    // exec returns 0 without running the list dialog, since listShown never ran.
    EXPECT_EQ(n.exec(), 0);
    EXPECT_EQ(listShown.runs, 0);
    // The unreadable file is not overwritten.
    EXPECT_EQ(d.tmp.read("etc/notes.xml"), "<KEL_XML2_MAIN><NOTE_LIST><NOTE>");
}

TEST(NotesList, ANoteThatCannotBeWrittenStaysInItsForm)
{
    NotesDir d;
    d.write({{"004711", "2015", "05", "eins", nullptr}});
    const std::string before = d.tmp.read("etc/notes.xml");
    RecordDialogs boxes;
    kelqOVNotes n(nullptr, d.context());
    int runs = 0;
    std::string again;
    FormAnswers<kelqOVNotesForm> form([&](kelqOVNotesForm &f) {
        // The first run types the note. Any later run only records what the form shows and
        // cancels.
        if (++runs == 1)
            return typeNote("06.2015", "zwei")(f);
        // Opened again after the failure: what was typed is still there.
        again = (f.periodText() + "|" + f.text()).toStdString();
        return int(QDialog::Rejected);
    });
    {
        // While fault is in scope, rename fails, so writing notes.xml fails. The fault ends at the
        // closing brace.
        ov_test::IoFault fault("rename");
        n.onNew();
    }
    // The form ran twice: once to type, and once reopened after the failed write.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(again, "06.2015|zwei");
    ASSERT_EQ(boxes.seen.size(), 1u);
    const ov_test::ToldBox told = ov_test::toldBox(boxes.seen[0].text);
    EXPECT_EQ(told.sentence, "Die neue Notiz wurde nicht gespeichert, weil der Datenträger einen Lese- oder "
                             "Schreibfehler gemeldet hat; die gespeicherten Notizen sind unverändert; das Formular "
                             "öffnet sich wieder mit Ihrem Text.");
    EXPECT_NE(told.details.find("ov_xml_notes_write() fails"), std::string::npos) << told.details;
    // The list holds only what is on disk, so the unsaved note is not added.
    EXPECT_EQ(visibleTexts(n), std::vector<std::string>{"eins"}) << "nothing is shown that is not on disk";
    EXPECT_EQ(d.tmp.read("etc/notes.xml"), before);
}

TEST(NotesList, AChangeOrDeletionThatCannotBeWrittenIsTakenBack)
{
    NotesDir d;
    d.write({{"004711", "2015", "05", "eins", nullptr}});
    const std::string before = d.tmp.read("etc/notes.xml");
    RecordDialogs boxes;
    kelqOVNotes n(nullptr, d.context());
    int runs = 0;
    FormAnswers<kelqOVNotesForm> form([&](kelqOVNotesForm &f) {
        return ++runs == 1 ? typeNote("05.2015", "geändert")(f) : int(QDialog::Rejected);
    });
    {
        ov_test::IoFault fault("rename");
        n.onChange();
    }
    EXPECT_EQ(runs, 2);
    // The change that could not be written is undone in the list and in the text area.
    EXPECT_EQ(visibleTexts(n), std::vector<std::string>{"eins"});
    EXPECT_EQ(n.textArea()->toPlainText(), "eins");
    // The deletion is confirmed with KELQ_ASK_B3 by answering the ask dialog directly.
    FormAnswers<kelqAskDialog> yes([](kelqAskDialog &) { return int(KELQ_ASK_B3); });
    {
        ov_test::IoFault fault("rename");
        n.onDelete();
    }
    EXPECT_EQ(visibleTexts(n), std::vector<std::string>{"eins"});
    // One message each for the failed change and the failed deletion.
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(d.tmp.read("etc/notes.xml"), before);
    // Written at last, the change holds the note's own record.
    runs = 0;
    FormAnswers<kelqOVNotesForm> again(typeNote("05.2015", "neu"));
    // After the failed attempts, the change still replaces the single note instead of adding a
    // second one.
    n.onChange();
    auto doc = d.read();
    ASSERT_EQ(doc->NOTE_LIST.size(), 1u);
    EXPECT_EQ(doc->NOTE_LIST[0]->TEXT, "neu");
}

TEST(NotesList, PastedAndTypedTextIsSavedAsTheFileCanHoldIt)
{
    NotesDir d;
    std::filesystem::create_directories(d.tmp.file("etc"));
    RecordDialogs boxes;
    kelqOVNotes n(nullptr, d.context());
    // The text holds an en dash, a euro sign and low and high double quotes.
    const QString typed = QString::fromUtf8("Kosten \u2013 50 \u20ac \u201enetto\u201c");
    FormAnswers<kelqOVNotesForm> form([&](kelqOVNotesForm &f) {
        f.periodField()->setText("05.2015");
        QPlainTextEdit *text = f.textField();
        text->setFocus();
        QGuiApplication::clipboard()->setText(typed);
        // Ctrl+V pastes the clipboard text. The Return key then starts a second line, which is
        // typed character by character.
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_Return);
        for (QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, QString(c), Qt::NoModifier);
        f.checkValues();
        return f.result();
    });
    n.onNew();
    EXPECT_TRUE(boxes.seen.empty());
    auto doc = d.read();
    ASSERT_EQ(doc->NOTE_LIST.size(), 1u);
    // Pasted and typed text end up alike. The dash and quotes are dropped, leaving two spaces
    // after "Kosten", and the euro sign becomes "EUR".
    EXPECT_EQ(doc->NOTE_LIST[0]->TEXT, "Kosten  50 EUR netto\nKosten  50 EUR netto");
    struct stat sb;
    ASSERT_EQ(::stat(d.path().c_str(), &sb), 0);
    // Only the owner may read and write the file: mode 0600.
    EXPECT_EQ(sb.st_mode & 0777, 0600u) << "the notes are the user's alone";
}

TEST(NotesForm, RefusesBadPeriodsAndEmptyTexts)
{
    RecordDialogs boxes;
    // Mode 1 opens the form for a new note, so it has no done box.
    kelqOVNotesForm f(nullptr, 1);
    ASSERT_TRUE(f.isOk());
    EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - Notiz Neu");
    EXPECT_EQ(f.doneBox(), nullptr);
    // The maximum length 7 fits exactly MM.YYYY.
    EXPECT_EQ(f.periodField()->maxLength(), 7);
    const struct {
        const char *period, *text, *error;
    } cases[] = {
        {"13.2015", "x", "Ungültiger Zeitraum"},
        {"1.2015", "x", "Ungültiger Zeitraum"},
        {"01/2015", "x", "Ungültiger Zeitraum"},
        {"00.2015", "x", "Ungültiger Zeitraum"},
        {"12.2015", "", "Das Feld darf nicht leer sein"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.period);
        boxes.seen.clear();
        // The result is reset before each case, so a refusal shows as result 0 rather than an old
        // result.
        f.setResult(0);
        f.periodField()->setText(c.period);
        f.textField()->setPlainText(c.text);
        f.checkValues();
        EXPECT_EQ(f.result(), 0);
        // Each refused input shows exactly one message naming the fault.
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, c.error);
    }
    f.periodField()->setText("12.2015");
    f.textField()->setPlainText("x");
    f.checkValues();
    // A valid period with a non-empty text is accepted.
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

} // namespace
