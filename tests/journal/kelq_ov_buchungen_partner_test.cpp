// A stored booking edited in an account's journal and its counter-booking:
// whatever field was changed and however the row was committed (Return in
// the field, in the text, check mode, F3, a paste), the file the commit
// writes holds both alike.
#include "ov_journal_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::rowByKey;

struct JournalPartner : JournalFixture {
    void SetUp() override
    {
        JournalFixture::SetUp();
        modules = {4};
        chart = {{"Sachkonto", "1000", "Kasse", "1", "S A T"}, {"Sachkonto", "1200", "Bank", "1", "S A T"},
                 {"Sachkonto", "8400", "Erlöse", "", ""},      {"Sachkonto", "8800", "Gewährte Skonti", "", ""},
                 {"Kunde", "0001", "Kunde A", "", ""},          {"Kunde", "0002", "Kunde B", "", ""},
                 {"Lieferant", "0001", "Lieferant A", "", ""},  {"Lieferant", "0002", "Lieferant B", "", ""}};
    }
    // Types over field of the row with key, Return through to the text and
    // Return there: the file the commit wrote.
    std::unique_ptr<ov_xml_buchungen> retypeAndCommit(const QString &key, int field, const QString &typed)
    {
        QTreeWidgetItem *row = rowByKey(*journal, key);
        if (!row) {
            ADD_FAILURE() << "no row " << key.toStdString();
            return nullptr;
        }
        journal->list()->selectItem(row);
        if (field == OVJ_TEXT) {
            journal->textBox()->setFocus();
            journal->textEdit()->selectAll();
        } else {
            journal->entryField(field)->setFocus();
            journal->lineField(field)->selectAll();
        }
        keys(typed);
        for (int i = 0; i < OVJ_FIELDS && focusIndex() != OVJ_TEXT; ++i)
            press(Qt::Key_Return);
        if (focusIndex() != OVJ_TEXT) {
            ADD_FAILURE() << seenTexts();
            return nullptr;
        }
        press(Qt::Key_Return);
        return readBookings();
    }
};

// Booking seq and its counter-booking seq + 1, alike in every field the
// counter-booking mirrors.
void addPair(std::vector<std::unique_ptr<ov_xml_buchung>> &list, const std::string &jid, const std::string &partnerJid,
             int seq, const std::string &gkonto, const std::string &sh, const std::string &betrag,
             const std::string &konto, const std::string &beleg, const std::string &text)
{
    list.push_back(booking(jid, seq, "03.05.2015", gkonto, sh, betrag, konto));
    list.push_back(booking(partnerJid, seq + 1, "03.05.2015", konto, sh == "H" ? "S" : "H", betrag, gkonto));
    ov_xml_buchung &b = *list[list.size() - 2];
    ov_xml_buchung &p = *list.back();
    b.GID = p.BID;
    p.GID = b.BID;
    for (ov_xml_buchung *x : {&b, &p}) {
        x->BELEG = beleg;
        x->TEXT = text;
        x->STAT2 = "100";
    }
    p.PRF = "1";
}

// A booking of each kind an account's journal lists, each with its
// counter-booking: one of the journal's own against a general-ledger
// account, one against a customer, and one each of "Kunden",
// "Lieferanten" and "Umbuchungen" on the journal's account.
std::vector<std::unique_ptr<ov_xml_buchung>> partnerPairs()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    addPair(list, "01000", "08400", 1, "01000", "H", "25.50", "08400", "K3", "Barverkauf Zeta");
    addPair(list, "01200", "40001", 3, "01200", "S", "119.00", "40001", "R4711", "Zahlung Kunde A");
    addPair(list, "Kunden", "Kunden", 5, "01200", "H", "20.00", "40001", "R5", "Kunde zahlt");
    addPair(list, "Lieferanten", "Lieferanten", 7, "01000", "S", "30.00", "60001", "L7", "Bar an Lieferant");
    addPair(list, "Umbuchungen", "Umbuchungen", 9, "01200", "H", "40.00", "08400", "U9", "Umbuchung");
    return list;
}

const ov_xml_buchung *withBid(const ov_xml_buchungen &doc, const kel_xml2_str &bid)
{
    for (const auto &b : doc.BUCHUNGEN_LIST)
        if (bid && b->BID == bid)
            return b.get();
    return nullptr;
}

// "" when the booking with this id and its counter-booking agree in every
// field the counter-booking mirrors, else the first field they do not.
std::string pairDisagreement(const ov_xml_buchungen &doc, const std::string &bid)
{
    const ov_xml_buchung *b = withBid(doc, bid);
    if (!b)
        return "no booking " + bid;
    const ov_xml_buchung *p = withBid(doc, b->GID);
    if (!p)
        return "no counter-booking of " + bid;
    auto q = [](const kel_xml2_str &s) { return s.value_or("(none)"); };
    struct Pair {
        const char *name;
        std::string mine, partners;
    };
    const Pair pairs[] = {
        {"GID", bid, q(p->GID)},
        {"DATUM", q(b->DATUM), q(p->DATUM)},
        {"BETRAG", q(b->BETRAG), q(p->BETRAG)},
        {"SH", q(b->SH) == "H" ? "S" : "H", q(p->SH)},
        {"GKONTO/KONTO", q(b->GKONTO), q(p->KONTO)},
        {"KONTO/GKONTO", q(b->KONTO), q(p->GKONTO)},
        {"STAT2", q(b->STAT2), q(p->STAT2)},
        {"BELEG", q(b->BELEG), q(p->BELEG)},
        {"TEXT", q(b->TEXT), q(p->TEXT)},
    };
    for (const Pair &x : pairs)
        if (x.mine != x.partners)
            return std::string(x.name) + ": booking " + x.mine + ", counter-booking " + x.partners;
    return std::string();
}

std::string bidOf(int seq)
{
    return kel_format("{b0000000-0000-0000-0000-%012d}", seq);
}

// One change typed into a stored booking's field.
struct PartnerEdit {
    int field;
    QString typed;
    // The booking's field that shows it, and what it must hold.
    kel_xml2_str ov_xml_buchung::*stored;
    std::string expected;
};

struct PartnerRow {
    QString journal;
    QString key;
    int seq;
    QString gkonto;  // typed into GKonto: the new counter account
};

const PartnerRow partnerRows[] = {
    {"01000/Kasse", "01000/00000001", 1, "8800"},
    {"01200/Bank", "01200/00000003", 3, "0002"},
    {"01200/Bank", "Kunden/00000005", 5, "0002"},
    {"01000/Kasse", "Lieferanten/00000007", 7, "0002"},
    {"01200/Bank", "Umbuchungen/00000009", 9, "8800"},
};

// In Kasse, the text of "Barverkauf Zeta" changed and Enter: the file that
// commit writes holds the new text on the counter-booking in 08400 too.
TEST_F(JournalPartner, AChangedTextReachesTheCounterBookingInTheFileTheCommitWrites)
{
    build();
    writeBookings(partnerPairs());
    ASSERT_TRUE(open());
    choose("01000/Kasse");
    journal->list()->selectItem(rowByKey(*journal, "01000/00000001"));
    journal->textBox()->setFocus();
    journal->textEdit()->selectAll();
    keys("Barverkauf Zeta korrigiert");
    press(Qt::Key_Return);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    const ov_xml_buchung *b = withBid(*doc, bidOf(1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->TEXT, "Barverkauf Zeta korrigiert");
    EXPECT_EQ(pairDisagreement(*doc, bidOf(1)), "");
    EXPECT_EQ(seenTexts(), "");
}

// Every field the counter-booking mirrors, typed into a booking of each
// kind an account's journal lists, with the keys of the entry line: the
// value, then Return up to the text and Return there. The file is read
// right after that last Return.
TEST_F(JournalPartner, EveryMirroredFieldTypedReachesTheCounterBookingWithTheCommit)
{
    build();
    for (const PartnerRow &r : partnerRows) {
        SCOPED_TRACE(r.key.toStdString());
        writeBookings(partnerPairs());
        dialogs.reset();
        ASSERT_TRUE(open());
        choose(r.journal);
        const PartnerEdit edits[] = {
            {OVJ_TEXT, "Text neu", &ov_xml_buchung::TEXT, "Text neu"},
            {OVJ_BELEG, "B-77", &ov_xml_buchung::BELEG, "B-77"},
            {OVJ_KST, "777", &ov_xml_buchung::STAT2, "777"},
            {OVJ_TAG, "20", &ov_xml_buchung::DATUM, "20.05.2015"},
            {OVJ_SOLL, "4711", &ov_xml_buchung::BETRAG, "47.11"},
            {OVJ_HABEN, "815", &ov_xml_buchung::BETRAG, "8.15"},
            {OVJ_GKONTO, r.gkonto, &ov_xml_buchung::KONTO, ""},
        };
        for (const PartnerEdit &e : edits) {
            SCOPED_TRACE(e.field);
            auto doc = retypeAndCommit(r.key, e.field, e.typed);
            ASSERT_TRUE(doc);
            const ov_xml_buchung *b = withBid(*doc, bidOf(r.seq));
            ASSERT_TRUE(b);
            if (e.field == OVJ_GKONTO)
                EXPECT_EQ(b->KONTO.value_or("").substr(1), r.gkonto.toStdString());
            else
                EXPECT_EQ((*b).*e.stored, e.expected);
            EXPECT_EQ(pairDisagreement(*doc, bidOf(r.seq)), "");
        }
        EXPECT_EQ(seenTexts(), "");
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// A counter-booking may hold a Beleg, text and cost centre of its own
// (stored so by an earlier version or another workstation): a change of
// another field, the amount or the date, reaches it and leaves those as
// they were.
TEST_F(JournalPartner, AnotherFieldChangedLeavesTheCounterBookingsOwnBelegTextAndCentre)
{
    build();
    struct OwnEdit {
        int field;
        QString typed;
        kel_xml2_str ov_xml_buchung::*stored;
        std::string expected;
    };
    const OwnEdit edits[] = {
        {OVJ_SOLL, "4711", &ov_xml_buchung::BETRAG, "47.11"},
        {OVJ_HABEN, "815", &ov_xml_buchung::BETRAG, "8.15"},
        {OVJ_TAG, "20", &ov_xml_buchung::DATUM, "20.05.2015"},
    };
    for (const PartnerRow &r : partnerRows) {
        SCOPED_TRACE(r.key.toStdString());
        for (const OwnEdit &e : edits) {
            SCOPED_TRACE(e.field);
            auto list = partnerPairs();
            ov_xml_buchung &partner = *list[static_cast<size_t>(r.seq)];
            ASSERT_EQ(partner.GID, list[static_cast<size_t>(r.seq - 1)]->BID);
            partner.BELEG = "G-" + std::to_string(r.seq);
            partner.TEXT = "Eigener Text " + std::to_string(r.seq);
            partner.STAT2 = "200";
            writeBookings(std::move(list));
            dialogs.reset();
            ASSERT_TRUE(open());
            choose(r.journal);
            auto doc = retypeAndCommit(r.key, e.field, e.typed);
            ASSERT_TRUE(doc);
            const ov_xml_buchung *b = withBid(*doc, bidOf(r.seq));
            ASSERT_TRUE(b);
            const ov_xml_buchung *p = withBid(*doc, b->GID);
            ASSERT_TRUE(p);
            EXPECT_EQ((*b).*e.stored, e.expected);
            EXPECT_EQ((*p).*e.stored, e.expected) << "the changed field reaches the counter-booking";
            EXPECT_EQ(p->BELEG, "G-" + std::to_string(r.seq));
            EXPECT_EQ(p->TEXT, "Eigener Text " + std::to_string(r.seq));
            EXPECT_EQ(p->STAT2, "200");
            EXPECT_EQ(seenTexts(), "");
            journal->hide();
            delete journal.data();
            window.reset();
        }
    }
}

// Check mode empties the fields to be typed again and carries nothing
// when a field is left: the text and the cost centre changed there reach
// the counter-booking with Return in the text all the same.
TEST_F(JournalPartner, CheckModeChangesReachTheCounterBookingWithTheCommit)
{
    build();
    for (const PartnerRow &r : partnerRows) {
        SCOPED_TRACE(r.key.toStdString());
        for (const int field : {int(OVJ_TEXT), int(OVJ_KST)}) {
            SCOPED_TRACE(field);
            writeBookings(partnerPairs());
            dialogs.reset();
            ASSERT_TRUE(open(1));
            choose(r.journal);
            QTreeWidgetItem *row = rowByKey(*journal, r.key);
            ASSERT_TRUE(row);
            journal->list()->selectItem(row);
            ASSERT_EQ(journal->lineField(OVJ_TAG)->fieldVal(), "") << "to be typed again";
            if (field == OVJ_KST) {
                journal->entryField(OVJ_KST)->setFocus();
                journal->lineField(OVJ_KST)->selectAll();
                keys("777");
            }
            journal->textBox()->setFocus();
            if (field == OVJ_TEXT) {
                journal->textEdit()->selectAll();
                keys("Geprueft und korrigiert");
            }
            press(Qt::Key_Return);
            auto doc = readBookings();
            ASSERT_TRUE(doc);
            const ov_xml_buchung *b = withBid(*doc, bidOf(r.seq));
            ASSERT_TRUE(b);
            if (field == OVJ_TEXT)
                EXPECT_EQ(b->TEXT, "Geprueft und korrigiert");
            else
                EXPECT_EQ(b->STAT2, "777");
            EXPECT_EQ(pairDisagreement(*doc, bidOf(r.seq)), "");
            EXPECT_EQ(seenTexts(), "");
            journal->hide();
            delete journal.data();
            window.reset();
        }
    }
}

// The text of the row above through F3, and a text pasted: Return commits
// both into booking and counter-booking.
TEST_F(JournalPartner, ATextFromF3OrPastedReachesTheCounterBooking)
{
    build();
    writeBookings(partnerPairs());
    ASSERT_TRUE(open());
    choose("01200/Bank");
    // F3: the row above the Kunden booking is the journal's own booking.
    journal->list()->selectItem(rowByKey(*journal, "Kunden/00000005"));
    ASSERT_EQ(journal->list()->indexOfTopLevelItem(rowByKey(*journal, "01200/00000003")) + 1,
              journal->list()->indexOfTopLevelItem(rowByKey(*journal, "Kunden/00000005")));
    journal->textBox()->setFocus();
    press(Qt::Key_F3);
    EXPECT_EQ(journal->textEdit()->fieldVal(), "Zahlung Kunde A");
    press(Qt::Key_Return);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(withBid(*doc, bidOf(5))->TEXT, "Zahlung Kunde A");
    EXPECT_EQ(pairDisagreement(*doc, bidOf(5)), "");

    QGuiApplication::clipboard()->setText(QStringLiteral("Eingefügt"));
    journal->list()->selectItem(rowByKey(*journal, "01200/00000003"));
    journal->textBox()->setFocus();
    journal->textEdit()->selectAll();
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(journal->textEdit()->fieldVal(), "Eingefügt");
    press(Qt::Key_Return);
    doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(withBid(*doc, bidOf(3))->TEXT, "Eingefügt");
    EXPECT_EQ(pairDisagreement(*doc, bidOf(3)), "");
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(seenTexts(), "");
}

} // namespace
