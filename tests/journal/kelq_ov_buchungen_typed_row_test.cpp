// What the entry line stores is what was typed: a value typed longer than
// its field holds is refused whole until it is mended, check mode's list
// shows what the file holds, and a line typed and not stored is never
// dropped without a question when the window closes.
#include "ov_journal_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <random>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::rowByKey;

const char *const tooLong13 = "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 13 "
                              "Zeichen auf.";
const char *const closeQuestion = "Die Buchung in der Eingabezeile ist noch nicht gespeichert.\nSoll sie gespeichert "
                                  "werden?";

struct JournalTypedRow : JournalFixture {
    void SetUp() override
    {
        JournalFixture::SetUp();
        chart = {{"Sachkonto", "1000", "Kasse", "1", "S A T"}, {"Sachkonto", "1200", "Bank", "1", "S A T"},
                 {"Sachkonto", "4210", "Miete", "", ""},        {"Sachkonto", "8400", "Erlöse", "", ""},
                 {"Sachkonto", "8800", "Gewährte Skonti", "", ""}, {"Kunde", "0001", "Kunde A", "", ""}};
    }

    // A script as the typist types it: '\n' is Return.
    static void type(const QString &script)
    {
        for (QChar c : script) {
            if (c == QLatin1Char('\n'))
                press(Qt::Key_Return);
            else
                keys(QString(c));
        }
    }

    size_t storedCount()
    {
        auto doc = readBookings();
        return doc ? doc->BUCHUNGEN_LIST.size() : 0;
    }

    size_t seenCount(const std::string &text) const
    {
        size_t n = 0;
        if (dialogs)
            for (const auto &s : dialogs->seen)
                n += s.text == text;
        return n;
    }

    // Closes the journal as its window button does; true when it went.
    bool closeByFrame()
    {
        journal->close();
        QCoreApplication::processEvents();
        return !journal || !journal->isVisible();
    }
};

// The digits as the journal stores cents: "12345" is 123.45.
std::string centsText(const std::string &digits)
{
    const long long v = std::stoll(digits);
    return kel_format("%lld.%02lld", v / 100, v % 100);
}

// ---------------------------------------------------------------------------
// A value typed longer than its field

// The Seen (Bank, the amount field full at 13 digits): the 14th digit was
// dropped with a beep and the booking stored ten times less than typed.
TEST_F(JournalTypedRow, AnAmountTypedLongerThanItsFieldIsRefusedUntilMended)
{
    build();
    ASSERT_TRUE(open());
    choose("01200/Bank");
    dialogs->seen.clear();
    journal->entryField(OVJ_TAG)->setFocus();
    type("14052015\n\n99999999999999\n08400\nBA6\nZu gross\n");
    EXPECT_EQ(storedCount(), 0u) << "nothing stored while the amount is too long";
    EXPECT_GE(seenCount(tooLong13), 1u) << seenTexts();
    EXPECT_EQ(focusIndex(), OVJ_SOLL);
    EXPECT_TRUE(journal->lineField(OVJ_SOLL)->fieldVal().startsWith("99999999999999"))
        << "the field keeps what was typed: " << journal->lineField(OVJ_SOLL)->fieldVal().toStdString();

    // Mended, the row goes on as typed.
    journal->lineField(OVJ_SOLL)->selectAll();
    type("9999999999999\n08400\nBA6\nZu gross\n");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u) << seenTexts();
    const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[0];
    EXPECT_EQ(b.BETRAG, "99999999999.99");
    EXPECT_EQ(b.KONTO, "08400");
    EXPECT_EQ(b.BELEG, "BA6");
    EXPECT_EQ(b.TEXT, "Zu gross");
}

// Amounts of 1 to 16 digits typed under Soll, Haben or Skonto, and pasted:
// up to 13 digits stored as typed, longer ones never stored until mended.
TEST_F(JournalTypedRow, EveryAmountIsStoredAsTypedOrNotAtAll)
{
    build();
    ASSERT_TRUE(open());
    choose("01000/Kasse");
    std::mt19937 rng(7601);
    const auto [count, seed] = kelq_test::scriptsAndSeed(24, 7601);
    rng.seed(seed);
    for (int n = 0; n < count; ++n) {
        const int len = 1 + static_cast<int>(rng() % 16);
        std::string digits(static_cast<size_t>(len), '0');
        digits[0] = static_cast<char>('1' + rng() % 9);
        for (int i = 1; i < len; ++i)
            digits[static_cast<size_t>(i)] = static_cast<char>('0' + rng() % 10);
        const int how = static_cast<int>(rng() % 3); // 0 Soll, 1 Haben, 2 pasted under Soll
        SCOPED_TRACE(digits + (how == 0 ? " Soll" : how == 1 ? " Haben" : " pasted"));
        dialogs->seen.clear();
        const size_t before = storedCount();
        journal->entryField(OVJ_TAG)->setFocus();
        type("03052015\n\n");
        ASSERT_EQ(focusIndex(), OVJ_SOLL);
        if (how == 1)
            press(Qt::Key_Return);
        if (how == 2) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(digits));
            press(Qt::Key_V, Qt::ControlModifier);
        } else {
            type(QString::fromStdString(digits));
        }
        const int field = how == 1 ? OVJ_HABEN : OVJ_SOLL;
        type("\n08400\n\nT" + QString::number(n) + "\n");
        if (len > 13) {
            EXPECT_EQ(storedCount(), before);
            EXPECT_GE(seenCount(tooLong13), 1u) << seenTexts();
            ASSERT_EQ(focusIndex(), field);
            // Mended: the line goes on from the amount.
            journal->lineField(field)->selectAll();
            digits = digits.substr(0, 13);
            type(QString::fromStdString(digits) + "\n08400\n\nT" + QString::number(n) + "\n");
        }
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), before + 2) << seenTexts();
        const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[before];
        EXPECT_EQ(b.BETRAG, centsText(digits));
        EXPECT_EQ(b.SH, how == 1 ? "S" : "H") << "Kasse: Soll is Eingang";
        EXPECT_EQ(b.TEXT, "T" + std::to_string(n));
    }
}

// The text field does not move on: a text typed longer than it holds stays
// whole in the field and is refused with its sentence; shortened, it is
// stored as the user shortened it.
TEST_F(JournalTypedRow, ATextTypedLongerThanItsFieldIsRefusedWhole)
{
    build();
    ASSERT_TRUE(open());
    choose("01000/Kasse");
    dialogs->seen.clear();
    journal->entryField(OVJ_TAG)->setFocus();
    type("03052015\n\n2550\n08400\n\n");
    ASSERT_EQ(focusIndex(), OVJ_TEXT);
    QString text;
    for (int i = 0; text.size() < 130; ++i)
        text += QStringLiteral("Wort%1 ").arg(i);
    text = text.left(130);
    type(text + "\n");
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_EQ(seenCount("Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 128 Zeichen "
                        "auf."),
              1u)
        << seenTexts();
    EXPECT_EQ(journal->textEdit()->text(), text);
    ASSERT_EQ(focusIndex(), OVJ_TEXT);
    journal->textEdit()->selectAll();
    type(text.left(128) + "\n");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->TEXT, text.left(128).trimmed().toStdString());
}

// ---------------------------------------------------------------------------
// Check mode: the list shows what the file holds

// The Seen: date and amount typed again, F7 through the counter account
// to the text (U and Beleg never confirmed), Return in the text. The row
// is not accepted, and the list showed U and Beleg blank while the file
// held them; the journal builds what it saves from the list's row.
TEST_F(JournalTypedRow, CheckModeF7RouteLeavesTheStoredValuesInListAndFile)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    ov_test::pushPair(list, "01200", 1, "15.05.2015", "S", "50.00", "04210", "KA-3", "Miete");
    list[0]->STKZ2 = "1";
    writeBookings(std::move(list));
    const auto before = readBookings();
    ASSERT_TRUE(before);
    ASSERT_TRUE(open(1));
    choose("01200/Bank");
    QTreeWidgetItem *row = rowByKey(*journal, "01200/00000001");
    ASSERT_TRUE(row);
    journal->list()->selectItem(row);
    journal->entryField(OVJ_TAG)->setFocus();
    keys("1505");
    ASSERT_EQ(focusIndex(), OVJ_SOLL);
    press(Qt::Key_Return);
    keys("5000");
    press(Qt::Key_Return);
    ASSERT_EQ(focusIndex(), OVJ_GKONTO_VZ);
    press(Qt::Key_F7);
    press(Qt::Key_F7);
    ASSERT_EQ(focusIndex(), OVJ_TEXT);
    press(Qt::Key_Return);
    EXPECT_EQ(row->text(OVJ_COL_STKZ), "1") << "the list shows what the file holds";
    EXPECT_EQ(row->text(OVJ_COL_BELEG), "KA-3");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(ov_test::bookingsDiff(*before, *doc, true), "");

    // A later commit of another row and the close keep them.
    journal->list()->selectItem(rowByKey(*journal, "Z/99999999"));
    journal->entryField(OVJ_TAG)->setFocus();
    type("16052015\n\n1000\n08400\n\nAnders\n");
    doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u) << seenTexts();
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->STKZ2, "1");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->BELEG, "KA-3");
    ASSERT_TRUE(closeByFrame());
    doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->STKZ2, "1");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->BELEG, "KA-3");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->BELEG, "KA-3") << "the counter-booking too";
}

// Other routes through a row of check mode that leave U, Beleg or the
// amount empty: Return in the emptied field, F7 past it, the row left and
// chosen again. What the file holds never changes for a field left empty.
TEST_F(JournalTypedRow, CheckModeFieldsLeftEmptyNeverEmptyTheStoredValues)
{
    build();
    struct Route {
        const char *name;
        std::function<void(JournalTypedRow &)> keys;
    } routes[] = {
        {"Return in empty U and Beleg, Return in the text",
         [](JournalTypedRow &t) {
             t.journal->entryField(OVJ_STKZ)->setFocus();
             press(Qt::Key_Return);
             press(Qt::Key_Return);
             press(Qt::Key_Return);
         }},
        {"date and amount, Return through everything",
         [](JournalTypedRow &t) {
             t.journal->entryField(OVJ_TAG)->setFocus();
             type("1505\n5000\n\n\n\n\n\n");
         }},
        {"F7 in U, Return in Beleg and text",
         [](JournalTypedRow &t) {
             t.journal->entryField(OVJ_STKZ)->setFocus();
             press(Qt::Key_F7);
             press(Qt::Key_Return);
             press(Qt::Key_Return);
         }},
    };
    for (const Route &r : routes) {
        SCOPED_TRACE(r.name);
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        ov_test::pushPair(list, "01200", 1, "15.05.2015", "S", "50.00", "04210", "KA-3", "Miete");
        list[0]->STKZ2 = "1";
        writeBookings(std::move(list));
        const auto before = readBookings();
        dialogs.reset();
        ASSERT_TRUE(open(1));
        choose("01200/Bank");
        QTreeWidgetItem *row = rowByKey(*journal, "01200/00000001");
        journal->list()->selectItem(row);
        r.keys(*this);
        // Away and back, then closed.
        journal->list()->selectItem(rowByKey(*journal, "Z/99999999"));
        journal->list()->selectItem(rowByKey(*journal, "01200/00000001"));
        row = rowByKey(*journal, "01200/00000001");
        EXPECT_EQ(row->text(OVJ_COL_STKZ), "1");
        EXPECT_EQ(row->text(OVJ_COL_BELEG), "KA-3");
        EXPECT_EQ(row->text(OVJ_COL_HABEN), "50.00");
        dialogs->answers = {KELQ_ASK_B2};
        ASSERT_TRUE(closeByFrame()) << seenTexts();
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        EXPECT_EQ(ov_test::bookingsDiff(*before, *doc, true), "") << seenTexts();
        window.reset();
    }
}

// A checker who types the whole row again from paper, the text it keeps
// included: the kept text is typed over, never appended to ("MieteMiete").
TEST_F(JournalTypedRow, CheckModeTextTypedAgainReplacesTheKeptText)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    ov_test::pushPair(list, "01200", 1, "15.05.2015", "S", "50.00", "04210", "KA-3", "Miete");
    list[0]->STKZ2 = "1";
    writeBookings(std::move(list));
    ASSERT_TRUE(open(1));
    choose("01200/Bank");
    journal->list()->selectItem(rowByKey(*journal, "01200/00000001"));
    journal->entryField(OVJ_TAG)->setFocus();
    type("1505\n5000\n");
    ASSERT_EQ(focusIndex(), OVJ_GKONTO_VZ);
    type("04210");
    int guard = 0;
    while (focusIndex() != OVJ_STKZ && guard++ < 3)
        press(Qt::Key_Return);
    ASSERT_EQ(focusIndex(), OVJ_STKZ) << seenTexts();
    type("1\nKA-3\n");
    ASSERT_EQ(focusIndex(), OVJ_TEXT) << seenTexts();
    EXPECT_EQ(journal->textEdit()->selectedText(), "Miete") << "the kept text is typed over";
    type("Miete\n");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u) << seenTexts();
    for (const auto &b : doc->BUCHUNGEN_LIST)
        EXPECT_EQ(b->TEXT, "Miete") << seenTexts();
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->PRF, "2") << "the row was accepted" << seenTexts();
}

// ---------------------------------------------------------------------------
// Closing with a line typed and not stored

// A booking typed in full, Return in the text not yet pressed.
void typeUnstored(JournalTypedRow &t)
{
    t.journal->entryField(OVJ_TAG)->setFocus();
    JournalTypedRow::type("03052015\n\n2550\n08400\nBA1\nNicht gespeichert");
}

// The Seen: the window closed and the row was gone without a word. Each
// answer, by the window's frame and by "Beenden" (which closes twice and
// asks once).
TEST_F(JournalTypedRow, ClosingWithATypedRowAsksOnce)
{
    build();
    struct Case {
        int answer;
        bool beenden;
        bool closes;
        size_t stored;
    } cases[] = {
        {KELQ_ASK_B3, false, false, 0}, {KELQ_ASK_B2, false, true, 0}, {KELQ_ASK_B1, false, true, 2},
        {KELQ_ASK_B3, true, false, 0},  {KELQ_ASK_B2, true, true, 0},  {KELQ_ASK_B1, true, true, 2},
        {KELQ_ASK_CLOSED, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + (c.beenden ? " Beenden" : " frame"));
        writeBookings({});
        dialogs.reset();
        ASSERT_TRUE(open());
        choose("01000/Kasse");
        typeUnstored(*this);
        dialogs->seen.clear();
        dialogs->answers = {c.answer};
        if (c.beenden) {
            QAction *beenden = ov_test::journalMenuAction(*journal, "Beenden");
            ASSERT_TRUE(beenden);
            beenden->trigger();
            QCoreApplication::processEvents();
        } else {
            journal->close();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(seenCount(closeQuestion), 1u) << seenTexts();
        const bool open = journal && journal->isVisible();
        EXPECT_EQ(open, !c.closes);
        EXPECT_EQ(storedCount(), c.stored);
        if (c.stored) {
            auto doc = readBookings();
            EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->TEXT, "Nicht gespeichert");
            EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->BELEG, "BA1");
        }
        if (open) {
            EXPECT_EQ(journal->textEdit()->text(), "Nicht gespeichert") << "the row stays as typed";
            dialogs->answers = {KELQ_ASK_B2};
            ASSERT_TRUE(closeByFrame());
        }
        if (journal) {
            journal->hide();
            delete journal.data();
        }
        window.reset();
    }
}

// Nothing typed beyond what the program filled in (the entry row of an
// account's journal, a row of check mode shown to be typed again, the
// fields duplicated from the row above): no question.
TEST_F(JournalTypedRow, ALineHoldingOnlyWhatTheProgramFilledInClosesWithoutAQuestion)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    ov_test::pushPair(list, "01200", 1, "15.05.2015", "S", "50.00", "04210", "KA-3", "Miete");
    writeBookings(std::move(list));
    for (const int check : {0, 1}) {
        SCOPED_TRACE(check ? "check mode" : "entry row");
        dialogs.reset();
        ASSERT_TRUE(open(check));
        choose("01200/Bank");
        if (check)
            journal->list()->selectItem(rowByKey(*journal, "01200/00000001"));
        dialogs->seen.clear();
        ASSERT_TRUE(closeByFrame()) << seenTexts();
        EXPECT_EQ(seenCount(closeQuestion), 0u);
        window.reset();
    }
    // Ctrl+D marks on Datum and Beleg: the entry row takes them from the row above.
    dialogs.reset();
    ASSERT_TRUE(open());
    choose("01200/Bank");
    for (int f : {OVJ_TAG, OVJ_MONAT, OVJ_JAHR, OVJ_BELEG}) {
        journal->entryField(f)->setFocus();
        press(Qt::Key_D, Qt::ControlModifier);
        ASSERT_EQ(journal->markOf(f), kelqOVBuchungen::Mark::Dup);
    }
    // The date and the Beleg come from the row above.
    journal->entryField(OVJ_SOLL)->setFocus();
    type("1000\n08400\n\nMit Marken\n");
    ASSERT_EQ(storedCount(), 4u) << seenTexts();
    EXPECT_FALSE(journal->lineField(OVJ_TAG)->fieldVal().isEmpty()) << "the day duplicated";
    dialogs->seen.clear();
    ASSERT_TRUE(closeByFrame()) << seenTexts();
    EXPECT_EQ(seenCount(closeQuestion), 0u);
}

// "Speichern" runs the line's checks: a row that does not pass keeps the
// window open with the row, and its fault is shown.
TEST_F(JournalTypedRow, AStoreThatFailsKeepsTheWindowWithTheRow)
{
    build();
    ASSERT_TRUE(open());
    choose("01000/Kasse");
    journal->entryField(OVJ_TAG)->setFocus();
    type("03052015\n\n99999999999999");
    dialogs->seen.clear();
    dialogs->answers = {KELQ_ASK_B1};
    EXPECT_FALSE(closeByFrame());
    EXPECT_EQ(seenCount(closeQuestion), 1u) << seenTexts();
    EXPECT_EQ(seenCount(tooLong13), 1u) << seenTexts();
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "99999999999999");
}

} // namespace
