// Standard texts in the journal: the popup on Space, suggestions while
// typing, the suggestion switch and filing a text as a standard text.
#include "ov_journal_fixture.h"

#include "datafiles/ov_std_text.h"
#include "journal/ov_journal_stdtext.h"
#include "support/io_fault.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QAction>
#include <QMenu>
#include <QTimer>

namespace {

using ov_test::JournalFixture;

// Adds helpers around the period's text.xml under dir, written and read with the fixture's key and
// error stack, and a driver for the popup that Space opens in the text field.
struct JournalStdText : JournalFixture {
    // text.xml of the period with these (JID, TEXT) records.
    void writeTexts(const std::vector<std::pair<std::string, std::string>> &texts)
    {
        auto doc = ov_xml_std_text_new();
        for (const auto &[jid, text] : texts) {
            auto t = ov_xml_text_new();
            t->JID = jid;
            t->TEXT = text;
            doc->TEXT_LIST.push_back(std::move(t));
        }
        // An ASSERT in a void helper returns only from the helper, so the calling test goes on
        // after a failed write, with the failure recorded.
        ASSERT_EQ(ov_xml_std_text_write(doc.get(), dir + "/text.xml", key.c_str(), stack.st), 0) << stack.text();
    }
    std::vector<std::pair<std::string, std::string>> storedTexts()
    {
        std::vector<std::pair<std::string, std::string>> out;
        auto doc = ov_xml_std_text_read(dir + "/text.xml", key.c_str(), stack.st);
        // The read error is cleared so that a missing or unreadable file gives an empty list, and
        // no error is left on the stack for later checks.
        kel_err_clear(stack.st);
        if (doc)
            for (const auto &t : doc->TEXT_LIST)
                out.emplace_back(t->JID.value_or(""), t->TEXT.value_or(""));
        return out;
    }
    // Space in the empty text field; the popup's entries, and the entry
    // chosen (-1: closed without a choice).
    QStringList spaceMenu(int choose)
    {
        QStringList shown;
        // Waits for the popup, reads it and chooses or closes.
        auto *poll = new QTimer(journal.data());
        poll->setInterval(5);
        // shown is captured by reference, which holds only because the timer is deleted before
        // this function returns.
        QObject::connect(poll, &QTimer::timeout, [this, poll, &shown, choose] {
            QMenu *m = nullptr;
            for (QMenu *c : journal->textBox()->findChildren<QMenu *>())
                if (c->isVisible())
                    m = c;
            // The poll runs every 5 ms until some visible QMenu child of the text box exists; if
            // several are visible, the last one found is used.
            if (!m)
                return;
            // The timer stops first, so the menu is read and acted on once even while trigger and
            // close process events.
            poll->stop();
            for (QAction *a : m->actions())
                shown << a->text();
            // choose indexes the actions in the order shown; -1 closes the menu without
            // triggering, and the field stays as it was.
            if (choose >= 0)
                m->actions()[choose]->trigger();
            m->close();
        });
        poll->start();
        // The window has to be active for the key to reach the text box.
        EXPECT_TRUE(kelq_test::showActive(*journal));
        journal->textBox()->setFocus();
        press(Qt::Key_Space);
        // Deleting the timer also stops it when no menu ever appeared, as when Space just types a
        // blank.
        delete poll;
        return shown;
    }
};

// Three texts belong to 01200 and one to Kunden; the "&" tests the escaping of menu text.
const std::vector<std::pair<std::string, std::string>> someTexts = {
    {"01200", "Miete Büro"}, {"Kunden", "Zahlung"}, {"01200", "Miete Lager"}, {"01200", "Miete & NK"}};

TEST(JournalStdTextRules, KeysCandidatesAndTheDuplicateTest)
{
    // With the flag true, the key is the part before the slash; a journal named like "Kunden"
    // keeps its whole name.
    EXPECT_EQ(ov_journalStdTextKey("01200/Bank", true), "01200");
    EXPECT_EQ(ov_journalStdTextKey("Kunden", false), "Kunden");
    // The "&" is doubled so that Qt shows it in a menu instead of taking it as a mnemonic marker.
    EXPECT_EQ(ov_journalMenuText("Miete & NK"), "Miete && NK");

    auto usage = ov_xml_tv_new();
    for (const auto &[jid, text] : std::vector<std::pair<std::string, std::string>>{
             {"01200", "Miete Büro"}, {"Kunden", "Miete Kunde"}, {"01200", "Miete Lager"}, {"01200", "mi"}}) {
        auto t = ov_xml_tv_text_new();
        t->JID = jid;
        t->TEXT = text;
        usage->TV_LIST.push_back(std::move(t));
    }
    // The match ignores case and keeps the usage order; the "mi" record is left out because it
    // equals the typed text, and Kunden's text has another key.
    EXPECT_EQ(ov_journalTextSuggestions(usage.get(), "01200", "mi"), (QStringList{"Miete Büro", "Miete Lager"}));
    EXPECT_EQ(ov_journalTextSuggestions(usage.get(), "01200", "MIETE L"), (QStringList{"Miete Lager"}));
    EXPECT_EQ(ov_journalTextSuggestions(usage.get(), "01200", "miete bü"), (QStringList{"Miete Büro"}));
    EXPECT_EQ(ov_journalTextSuggestions(usage.get(), "01200", "Miete Büro"), QStringList());
    // Keys compare whole: "0120" matches none of the 01200 records.
    EXPECT_EQ(ov_journalTextSuggestions(usage.get(), "0120", "mi"), QStringList());
    EXPECT_EQ(ov_journalTextSuggestions(nullptr, "01200", "mi"), QStringList());

    auto doc = ov_xml_std_text_new();
    auto t = ov_xml_text_new();
    t->JID = "01200";
    t->TEXT = "Miete Büro";
    doc->TEXT_LIST.push_back(std::move(t));
    // The duplicate test ignores case, umlauts included, and is bounded by the key.
    EXPECT_TRUE(ov_journalStdTextFiled(*doc, "01200", "MIETE BÜRO"));
    EXPECT_FALSE(ov_journalStdTextFiled(*doc, "Kunden", "Miete Büro"));
    EXPECT_EQ(ov_journalStdTexts(doc.get(), "01200"), QStringList{"Miete Büro"});
}

TEST_F(JournalStdText, SpaceOffersTheJournalsOwnTextsAndTakesTheChosenOne)
{
    build();
    writeTexts(someTexts);
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->journalText(), "01200/Bank");
    // The file keeps its texts in order; the popup shows them so.
    const QStringList shown = spaceMenu(0);
    // "&" sorts before letters, so "Miete & NK" comes first; index 0 chooses it, and the field
    // takes the unescaped text.
    EXPECT_EQ(shown, (QStringList{"Miete && NK", "Miete Büro", "Miete Lager"}));
    EXPECT_EQ(journal->textEdit()->fieldVal(), "Miete & NK");
    EXPECT_TRUE(journal->textBox()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    // In "Kunden" only its own.
    choose("Kunden");
    // The field is cleared because Space opens the popup only in an empty field.
    journal->textEdit()->setText("");
    EXPECT_EQ(spaceMenu(-1), QStringList{"Zahlung"});
    EXPECT_EQ(journal->textEdit()->fieldVal(), "");
}

TEST_F(JournalStdText, WithoutAnyTextSpaceTypesABlank)
{
    build();
    ASSERT_TRUE(open());
    EXPECT_EQ(spaceMenu(-1), QStringList());
    // Without text.xml there is nothing to offer, so Space falls through as ordinary input.
    EXPECT_EQ(journal->textEdit()->text(), " ");
}

TEST_F(JournalStdText, TypingCompletesFromTheJournalsTextsWhileTheSwitchIsOn)
{
    build();
    writeTexts({{"01200", "Miete Büro"}, {"Kunden", "Miete Kunde"}, {"01200", "Miete Lager"}});
    ASSERT_TRUE(open());
    journal->textBox()->setFocus();
    keys("mi");
    EXPECT_EQ(journal->textEdit()->text(), "Miete Büro");
    // The first matching text fills the field, and its untyped tail is selected so that the next
    // keystroke replaces it.
    EXPECT_EQ(journal->textEdit()->selectedText(), "ete Büro");
    // Kunden's text is not in the list: the two entries are both 01200 texts.
    EXPECT_EQ(journal->textBox()->count(), 2);
    EXPECT_TRUE(journal->textBox()->view()->isVisible());
    journal->textBox()->hidePopup();

    journal->textEdit()->setText("");
    journal->textBox()->setFocus();
    keys("miete l");
    EXPECT_EQ(journal->textEdit()->text(), "Miete Lager");
    EXPECT_EQ(journal->textEdit()->selectedText(), "ager");
    EXPECT_FALSE(journal->textBox()->view()->isVisible());
    // With one candidate the field completes, but no list opens.
    EXPECT_EQ(journal->textBox()->count(), 0);

    // Switched off: no completion; record 17 holds "3" after the next save.
    journal->textvorschlaegeAction()->trigger();
    EXPECT_FALSE(journal->textvorschlaegeAction()->isChecked());
    journal->textEdit()->setText("");
    journal->textBox()->setFocus();
    keys("mi");
    EXPECT_EQ(journal->textEdit()->text(), "mi");
    // The booking's save writes the settings, which is how record 17 gets into the file.
    typeBooking("16", "100", "0001", "Miete");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    const ov_xml_einstellung *e17 = nullptr;
    for (const auto &e : doc->EINSTELLUNGEN_LIST)
        if (e->EID == "17")
            e17 = e.get();
    ASSERT_TRUE(e17);
    EXPECT_EQ(e17->EVL, "3");
    journal->textvorschlaegeAction()->trigger();
    // Switching back on changes the in-memory setting at once; settings()[16] is record 17.
    EXPECT_EQ(journal->settings()[16]->EVL, "0");
    EXPECT_EQ(seenTexts(), "");
}

// Keys as a user types them, one every delay milliseconds, each to where the
// keyboard is: an open popup list, or the focus widget.
void typeSlowly(const QString &text, int delay = 150)
{
    for (QChar c : text) {
        // The waits let timers run between keys, so the suggestion list can open in the middle of
        // typing, as it does for a user.
        QTest::qWait(delay);
        QWidget *popup = QApplication::activePopupWidget();
        QWidget *to = popup && popup->focusWidget() ? popup->focusWidget() : QApplication::focusWidget();
        ASSERT_TRUE(to);
        // toLatin1 suits the ASCII cases used here.
        QTest::keyClick(to, c.toLatin1());
    }
}

void pressWhereTheKeyboardIs(Qt::Key k)
{
    // A shorter wait lets a list opened by the last key settle before arrows or Return.
    QTest::qWait(50);
    QWidget *popup = QApplication::activePopupWidget();
    QWidget *to = popup && popup->focusWidget() ? popup->focusWidget() : QApplication::focusWidget();
    ASSERT_TRUE(to);
    QTest::keyClick(to, k);
}

// Typing on while the suggestions are open: every character reaches the
// text, the list narrows, and Return books what the field shows.
TEST_F(JournalStdText, TypingWithPausesNarrowsTheSuggestionsAndReturnTakesTheField)
{
    build();
    writeTexts({{"01200", "Bareinzahlung auf Bank"}, {"01200", "Barkauf Büro"}, {"01200", "Barverkauf Waren"}});
    ASSERT_TRUE(open());
    struct Case {
        const char *typed;
        std::vector<Qt::Key> moves; // arrow keys in the open list before Return
        const char *booked;
    } cases[] = {
        {"Barv", {}, "Barverkauf Waren"},
        {"B", {Qt::Key_Down}, "Barkauf Büro"},
        {"Bar", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "Barkauf Büro"},
        {"Bax", {}, "Bax"},
        {"Barkasse", {}, "Barkasse"},
    };
    int seq = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The day 10 + seq dates each case's booking apart.
        typeBooking(QString::number(10 + seq), "100", "0001", {}, false);
        journal->textBox()->setFocus();
        typeSlowly(QString::fromLatin1(c.typed));
        for (Qt::Key k : c.moves)
            pressWhereTheKeyboardIs(k);
        // The field is read before Return, so the check compares what was visible with what got
        // booked.
        const QString shown = journal->textEdit()->text();
        pressWhereTheKeyboardIs(Qt::Key_Return);
        EXPECT_EQ(shown, QString::fromUtf8(c.booked)) << "the field showed what is booked";
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        // Each booking writes a source and a counter record, so after case n, counted from 0,
        // there are 2(n+1) records and the typed one is at index 2n.
        ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), static_cast<size_t>(2 * (seq + 1)));
        EXPECT_EQ(doc->BUCHUNGEN_LIST[static_cast<size_t>(2 * seq)]->TEXT, c.booked);
        EXPECT_FALSE(journal->textBox()->view()->isVisible());
        ++seq;
    }
    EXPECT_EQ(seenTexts(), "");
}

TEST_F(JournalStdText, AddingFilesATextOnceUnderTheJournalsKey)
{
    build();
    writeTexts({{"01200", "Miete Büro"}});
    ASSERT_TRUE(open());
    auto add = [&](const QString &text) {
        journal->textEdit()->setText(text);
        journal->contextAction(5)->trigger();
    };
    // This text matches the existing "Miete Büro" when case is ignored, so it is refused; the
    // empty and blank texts below are refused too.
    add("miete büro");
    add("");
    add("   ");
    add("Miete & NK");
    choose("Kunden");
    add("Miete & NK");
    // A case variant of a text that Kunden already has is refused, so three records remain in all.
    add("MIETE & nk");
    auto stored = storedTexts();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{
                          {"01200", "Miete & NK"}, {"01200", "Miete Büro"}, {"Kunden", "Miete & NK"}}));
    // Offered at once.
    journal->textEdit()->setText("");
    journal->textBox()->setFocus();
    keys("mie");
    EXPECT_EQ(journal->textEdit()->text(), "Miete & NK");
    EXPECT_EQ(seenTexts(), "");
}

TEST_F(JournalStdText, AFailedWriteReportsAndKeepsTheTextInMemory)
{
    build();
    writeTexts({{"01200", "Alt"}});
    ASSERT_TRUE(open());
    journal->textEdit()->setText("Neu");
    {
        ov_test::IoFault fault("rename");
        // Only the file write fails; the report carries the disk sentence in the box text and the
        // failing function in its details.
        journal->contextAction(5)->trigger();
    }
    ASSERT_EQ(dialogs->seen.size(), 1u) << seenTexts();
    const ov_test::ToldBox told = ov_test::toldBox(dialogs->seen[0].text);
    EXPECT_NE(told.sentence.find("weil der Datenträger einen Lese- oder Schreibfehler gemeldet hat"), std::string::npos)
        << told.sentence;
    EXPECT_NE(told.details.find("ov_xml_std_text_write() fails"), std::string::npos) << told.details;
    ASSERT_EQ((*window)->stdText()->TEXT_LIST.size(), 2u);
    // The new text stays in the window's in-memory list after "Alt", while the file keeps only the
    // old record.
    EXPECT_EQ((*window)->stdText()->TEXT_LIST[1]->TEXT, "Neu");
    EXPECT_EQ(storedTexts(), (std::vector<std::pair<std::string, std::string>>{{"01200", "Alt"}}));
}

} // namespace
