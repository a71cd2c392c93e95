// The keys of a fast typist: each key goes to the field that has the focus
// once the key before it is handled, without a look at the window. Every
// field holds what was typed, whatever the journal and the counter account,
// in check mode too; Return in the text commits a complete row.
#include "ov_journal_fixture.h"

#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_box_guard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::rowByKey;

struct TypedJournal;

struct JournalTyping : JournalFixture {
    // Every account of the table typed as counter account of a new booking
    // into the journal open, each checked in the file right after.
    void typeTable(const TypedJournal &j, bool module2);

    void SetUp() override
    {
        JournalFixture::SetUp();
        chart = {{"Sachkonto", "1000", "Kasse", "1", "S A T"}, {"Sachkonto", "1200", "Bank", "1", "S A T"},
                 {"Sachkonto", "0650", "Darlehen", "", ""},     {"Sachkonto", "1360", "Geldtransit", "", ""},
                 {"Sachkonto", "4210", "Miete", "", ""},        {"Sachkonto", "8400", "Erlöse", "", ""},
                 {"Kunde", "0001", "Kunde A", "", ""},          {"Kunde", "1000", "", "", ""},
                 {"Lieferant", "0001", "Lieferant A", "", ""},  {"Lieferant", "7000", "Lieferant Z", "", ""}};
    }
};

// A counter account as typed: type digit and number.
struct TypedAccount {
    const char *vz;
    const char *number;
};

// Sachkonten, customers and suppliers, with and without a name for the
// information line, one with a leading zero.
const TypedAccount typedAccounts[] = {
    {"4", "1000"}, {"6", "7000"}, {"0", "0650"}, {"0", "4210"}, {"0", "1360"}, {"4", "0001"}, {"6", "0001"},
    {"0", "4650"},
};

// The question for the one account of the table the chart lacks.
bool typedAccountMissing(const TypedAccount &a)
{
    return std::string(a.vz) + a.number == "04650";
}

struct TypedJournal {
    const char *chooser;
    // Returns from Jahr to the next field typed into: past Skonto and its
    // U in an account's journal.
    int returnsAfterDate;
    // The account typed into Konto where the journal has none of its own.
    const char *kontoVz;
    const char *konto;
};

const TypedJournal typedJournals[] = {
    {"01000/Kasse", 2, nullptr, nullptr}, {"01200/Bank", 2, nullptr, nullptr}, {"Kunden", 0, "4", "0001"},
    {"Lieferanten", 0, "6", "0001"},      {"Umbuchungen", 0, "0", "8400"},
};

// Types a new booking of 03.05.2015 from Tag on, only the keys: the date
// fills its fields, Return passes the fields left empty, the account where
// the journal has none, the amount under Soll, the counter account (with
// module 2 its sub-number too) fills its fields, Return in U, Beleg and
// text, Return in the text.
void typeAtSpeed(JournalFixture &t, const TypedJournal &j, const TypedAccount &a, bool module2, const QString &beleg,
                 const QString &text)
{
    t.keys("03052015");
    for (int i = 0; i < j.returnsAfterDate; ++i)
        t.press(Qt::Key_Return);
    if (j.kontoVz) {
        t.keys(j.kontoVz);
        t.keys(j.konto);
        if (module2)
            t.keys("00");
    }
    t.keys("2550");
    t.press(Qt::Key_Return);
    t.keys(a.vz);
    t.keys(a.number);
    if (module2)
        t.keys("00");
    t.press(Qt::Key_Return);
    t.keys(beleg);
    t.press(Qt::Key_Return);
    t.keys(text);
    t.press(Qt::Key_Return);
}

void JournalTyping::typeTable(const TypedJournal &j, bool module2)
{
    int n = 0;
    for (const TypedAccount &a : typedAccounts) {
        SCOPED_TRACE(std::string(a.vz) + " " + a.number);
        ++n;
        journal->entryField(OVJ_TAG)->setFocus();
        ASSERT_EQ(focusIndex(), OVJ_TAG);
        const QString beleg = QStringLiteral("12%1").arg(n);
        const QString text = QStringLiteral("Buchung %1").arg(n);
        typeAtSpeed(*this, j, a, module2, beleg, text);
        // "Nein" to the question of the missing account books on it.
        for (const auto &seen : dialogs->seen)
            if (!typedAccountMissing(a) || seen.text != "Konto nicht vorhanden!\nNeues Konto anlegen?")
                ADD_FAILURE() << seen.text;
        dialogs->seen.clear();
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        const ov_xml_buchung *b = nullptr;
        for (const auto &x : doc->BUCHUNGEN_LIST)
            if (x->TEXT == text.toStdString() && x->PRF != "1")
                b = x.get();
        ASSERT_TRUE(b) << "no booking \"" << text.toStdString() << "\" in the file";
        EXPECT_EQ(b->DATUM, "03.05.2015");
        EXPECT_EQ(b->BETRAG, "25.50");
        EXPECT_EQ(b->SH, "H");
        EXPECT_EQ(b->KONTO, std::string(a.vz) + a.number);
        if (module2) {
            EXPECT_EQ(b->KONTO_NZ, "00");
        }
        EXPECT_FALSE(b->STKZ2) << "nothing typed into U";
        EXPECT_EQ(b->BELEG, beleg.toStdString());
        if (j.kontoVz) {
            EXPECT_EQ(b->GKONTO, std::string(j.kontoVz) + j.konto);
        }
        EXPECT_EQ(focusIndex(), OVJ_TAG) << "the next booking starts at Tag";
    }
}

TEST_F(JournalTyping, EveryKeyLandsInItsFieldWhateverTheCounterAccount)
{
    build();
    for (const bool module2 : {false, true}) {
        if (module2)
            data.config([](ov_xml_config &c) {
                auto m = ov_xml_modul_new();
                m->ID = "2";
                c.MODULE.push_back(std::move(m));
            });
        for (const int check : {0, 1}) {
            for (const TypedJournal &j : typedJournals) {
                SCOPED_TRACE(std::string(j.chooser) + (check ? " check mode" : "") + (module2 ? " module 2" : ""));
                writeBookings({});
                dialogs.reset();
                ASSERT_TRUE(open(check));
                choose(QString::fromLatin1(j.chooser));
                dialogs->seen.clear();
                typeTable(j, module2);
                journal->hide();
                delete journal.data();
                window.reset();
            }
        }
    }
}

// An amount typed under Soll, then one typed under Haben instead: the
// booking holds the side and amount typed last, new or stored.
TEST_F(JournalTyping, AnAmountRetypedOnTheOtherSideIsTheOneStored)
{
    build();
    ASSERT_TRUE(open());
    choose("01000/Kasse");
    journal->entryField(OVJ_TAG)->setFocus();
    keys("03052015");
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    keys("4711");
    press(Qt::Key_Return);
    ASSERT_EQ(focusIndex(), OVJ_GKONTO_VZ);
    journal->entryField(OVJ_HABEN)->setFocus();
    keys("815");
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "");
    press(Qt::Key_Return);
    keys("0");
    keys("8400");
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    keys("Erst Soll, dann Haben");
    press(Qt::Key_Return);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->SH, "S");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->BETRAG, "8.15");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->SH, "H");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->BETRAG, "8.15");

    // The stored booking: Haben typed over it, then Soll again.
    journal->list()->selectItem(rowByKey(*journal, "01000/00000001"));
    journal->entryField(OVJ_SOLL)->setFocus();
    keys("99");
    EXPECT_EQ(journal->lineField(OVJ_HABEN)->fieldVal(), "");
    journal->textBox()->setFocus();
    press(Qt::Key_Return);
    doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->SH, "H");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->BETRAG, "0.99");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->SH, "S");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->BETRAG, "0.99");
    EXPECT_EQ(seenTexts(), "");
}

// Presses Return until the field has the focus (the entry line's own move
// on); false when it never comes.
bool returnTo(JournalFixture &t, int field)
{
    for (int i = 0; i < OVJ_FIELDS && t.focusIndex() != field; ++i)
        t.press(Qt::Key_Return);
    return t.focusIndex() == field;
}

// The same with back-tab.
bool backTo(JournalFixture &t, int field)
{
    for (int i = 0; i < OVJ_FIELDS && t.focusIndex() != field; ++i)
        t.press(Qt::Key_Tab, Qt::ShiftModifier);
    return t.focusIndex() == field;
}

// The booking of the file with this text (not a counter-booking's copy).
const ov_xml_buchung *bookingWithText(const ov_xml_buchungen *doc, const QString &text)
{
    const ov_xml_buchung *b = nullptr;
    if (doc)
        for (const auto &x : doc->BUCHUNGEN_LIST)
            if (x->TEXT == text.toStdString() && x->PRF != "1")
                b = x.get();
    return b;
}

// A typist going back to a full account field with the line's own keys and
// typing it again, as written on paper: the keys replace what the field
// held, in every journal kind, whether the field was reached by Return on a
// stored booking (chosen with Up) or by back-tab in the new row. Before,
// Return entered the field with its text unselected, the keys were dropped
// at its end and the old account was stored.
TEST_F(JournalTyping, AFullAccountReachedByTheLinesOwnKeysIsTypedOver)
{
    build();
    struct Retyped {
        const char *chooser;
        const char *kontoVz, *konto; // retyped Konto, where the journal has none of its own
    };
    const Retyped kinds[] = {{"01000/Kasse", nullptr, nullptr},
                             {"01200/Bank", nullptr, nullptr},
                             {"Kunden", "4", "1000"},
                             {"Lieferanten", "6", "7000"},
                             {"Umbuchungen", "0", "4210"}};
    for (const Retyped &k : kinds) {
        const TypedJournal &j =
            *std::find_if(std::begin(typedJournals), std::end(typedJournals),
                          [&k](const TypedJournal &t) { return std::string(t.chooser) == k.chooser; });
        for (const bool storedRow : {true, false}) {
            SCOPED_TRACE(std::string(k.chooser) + (storedRow ? ", stored booking, Return" : ", new row, back-tab"));
            writeBookings({});
            dialogs.reset();
            ASSERT_TRUE(open());
            choose(QString::fromLatin1(k.chooser));
            dialogs->seen.clear();
            journal->entryField(OVJ_TAG)->setFocus();
            if (storedRow) {
                typeAtSpeed(*this, j, TypedAccount{"4", "1000"}, false, "B1", "Erst");
                ASSERT_EQ(focusIndex(), OVJ_TAG);
                press(Qt::Key_Up);
                if (k.kontoVz) {
                    ASSERT_TRUE(returnTo(*this, OVJ_KONTO_VZ));
                    keys(QString::fromLatin1(k.kontoVz) + k.konto);
                }
                ASSERT_TRUE(returnTo(*this, OVJ_GKONTO_VZ));
                keys("00650");
                ASSERT_TRUE(returnTo(*this, OVJ_TEXT));
                press(Qt::Key_Return);
            } else {
                keys("03052015");
                for (int i = 0; i < j.returnsAfterDate; ++i)
                    press(Qt::Key_Return);
                if (j.kontoVz) {
                    keys(QString::fromLatin1(j.kontoVz) + j.konto);
                    ASSERT_TRUE(backTo(*this, OVJ_KONTO_VZ));
                    keys(QString::fromLatin1(k.kontoVz) + k.konto);
                }
                keys("2550");
                press(Qt::Key_Return);
                keys("41000");
                ASSERT_EQ(focusIndex(), OVJ_STKZ);
                ASSERT_TRUE(backTo(*this, OVJ_GKONTO_VZ));
                keys("00650");
                press(Qt::Key_Return);
                keys("B1");
                press(Qt::Key_Return);
                keys("Erst");
                press(Qt::Key_Return);
            }
            EXPECT_EQ(seenTexts(), "");
            auto doc = readBookings();
            const ov_xml_buchung *b = bookingWithText(doc.get(), QStringLiteral("Erst"));
            ASSERT_TRUE(b) << "no booking in the file";
            EXPECT_EQ(b->KONTO, "00650");
            if (k.kontoVz) {
                EXPECT_EQ(b->GKONTO, std::string(k.kontoVz) + k.konto);
            }
            EXPECT_EQ(b->DATUM, "03.05.2015");
            EXPECT_EQ(b->BETRAG, "25.50");
            EXPECT_EQ(b->BELEG, "B1");
            journal->hide();
            delete journal.data();
            window.reset();
        }
    }
}

// The ways of the line's own keys into a field of a stored booking.
enum class Into { Return, FullFieldBefore, BackTab, Up, F3 };

const char *intoName(Into r)
{
    switch (r) {
    case Into::Return:
        return "Return";
    case Into::FullFieldBefore:
        return "the full field before";
    case Into::BackTab:
        return "back-tab";
    case Into::Up:
        return "Up";
    case Into::F3:
        return "F3";
    }
    return "";
}

// Fills the line from the field with the focus on, as the line leads: each
// field it reaches gets its value of the table (full where it moves on),
// Return where the field keeps the focus; Return in the text commits.
void fillRow(JournalFixture &t, const std::array<QString, OVJ_FIELDS> &values)
{
    for (int n = 0; n < 3 * OVJ_FIELDS; ++n) {
        const int at = t.focusIndex();
        if (at >= OVJ_FIELDS)
            return;
        t.keys(values[static_cast<size_t>(at)]);
        if (t.focusIndex() == at)
            t.press(Qt::Key_Return);
        if (at == OVJ_TEXT)
            return;
    }
}

// Every field of the line, reached by each of the line's own ways into it,
// typed again with a value of its full length and with one key more: the
// keys replace what the field held; the key after a field that moves on
// when full lands in the field it moved on to, or is refused with the
// sentence when the field could not move on; a field that keeps the focus
// when full holds all of it, for its check to refuse. No key is left out
// without a word. Values drawn with a fixed seed (OV_RETYPE_SEED for
// another).
TEST_F(JournalTyping, EveryFieldReachedByTheLinesOwnKeysTakesWhatIsTypedOverIt)
{
    modules = {2, 4};
    build();
    const char *env = std::getenv("OV_RETYPE_SEED");
    std::mt19937 rnd(env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 7602u);
    const auto digits = [&rnd](int n, bool nonZeroFirst) {
        QString out;
        for (int i = 0; i < n; ++i) {
            int d = static_cast<int>(rnd() % 10);
            if (i == 0 && nonZeroFirst && d == 0)
                d = 7;
            out += QChar('0' + d);
        }
        return out;
    };
    // A value of n characters the field takes, mostly one its check passes.
    const auto valueFor = [&](int field, int n) -> QString {
        switch (field) {
        case OVJ_TAG:
            return QString::asprintf("%02d", 1 + static_cast<int>(rnd() % 28)) + digits(n - 2, false);
        case OVJ_MONAT:
            return QString::asprintf("%02d", 1 + static_cast<int>(rnd() % 12)) + digits(n - 2, false);
        case OVJ_SKONTO_U:
        case OVJ_KONTO_U:
        case OVJ_STKZ:
            return QString::number(rnd() % 2) + digits(n - 1, false);
        case OVJ_KONTO_VZ:
        case OVJ_GKONTO_VZ:
            return QString::number(std::array{0, 4, 6}[rnd() % 3]) + digits(n - 1, false);
        case OVJ_SKONTO:
        case OVJ_SOLL:
        case OVJ_HABEN:
            return digits(n, true);
        case OVJ_BELEG:
        case OVJ_TEXT: {
            QString out;
            for (int i = 0; i < n; ++i)
                out += QChar(i % 5 == 4 ? '0' + static_cast<int>(rnd() % 10) : 'A' + static_cast<int>(rnd() % 26));
            return out;
        }
        default:
            return digits(n, false);
        }
    };
    // Two stored bookings with every field the line offers filled, but the
    // discount, whose bookings would join the list.
    std::array<QString, OVJ_FIELDS> first = {"15", "05", "2015", "", "1", "0", "8400", "00", "1", "001",
                                             "11900", "", "4", "0001", "00", "1", "002", "R4711", "Ware"};
    std::array<QString, OVJ_FIELDS> second = {"16", "05", "2015", "", "0", "0", "8800", "00", "0", "003",
                                              "23500", "", "4", "0001", "00", "0", "004", "R4712", "Mehr Ware"};
    const auto keepsFocusWhenFull = [](int field) {
        return field == OVJ_SKONTO || field == OVJ_SOLL || field == OVJ_HABEN || field == OVJ_TEXT;
    };
    std::map<Into, int> reached;
    for (const char *kind : {"Umbuchungen", "01200/Bank"}) {
        std::string filled;
        for (int field = 0; field < OVJ_FIELDS; ++field) {
            for (const Into into : {Into::Return, Into::FullFieldBefore, Into::BackTab, Into::Up, Into::F3}) {
                SCOPED_TRACE(std::string(kind) + ", field " + std::to_string(field) + ", by " + intoName(into));
                // Typed once per journal, then the file as the typing left it.
                if (filled.empty())
                    writeBookings({});
                else
                    std::ofstream(bookingsFile(), std::ios::binary | std::ios::trunc) << filled;
                dialogs.reset();
                ASSERT_TRUE(open());
                choose(QString::fromLatin1(kind));
                if (filled.empty()) {
                    journal->entryField(OVJ_TAG)->setFocus();
                    fillRow(*this, first);
                    fillRow(*this, second);
                    filled = ov_test::fileBytes(bookingsFile());
                }
                const int rows = journal->list()->topLevelItemCount();
                ASSERT_EQ(rows, 3) << seenTexts();
                QTreeWidgetItem *entry = journal->list()->topLevelItem(rows - 1);
                QTreeWidgetItem *last = journal->list()->topLevelItem(rows - 2);
                // The fields Return leads through on the last stored booking.
                journal->list()->selectItem(last);
                journal->entryField(OVJ_TAG)->setFocus();
                std::vector<int> walk = {OVJ_TAG};
                while (walk.back() != OVJ_TEXT && walk.size() < OVJ_FIELDS + 1) {
                    press(Qt::Key_Return);
                    walk.push_back(focusIndex());
                }
                const auto it = std::find(walk.begin(), walk.end(), field);
                if (it == walk.end())
                    continue; // not a field of this line, or one Return passes over
                const int before = it == walk.begin() ? -1 : *(it - 1);
                const int after = it + 1 == walk.end() ? -1 : *(it + 1);
                const int max = ov_journalFieldMaxLen(field);
                for (const int n : {max, max + 1}) {
                    SCOPED_TRACE(std::to_string(n) + " characters");
                    // Into the field.
                    journal->list()->selectItem(last);
                    QCoreApplication::processEvents();
                    journal->entryField(OVJ_TAG)->setFocus();
                    bool ok = true;
                    switch (into) {
                    case Into::Return:
                        ok = before >= 0 && returnTo(*this, field);
                        break;
                    case Into::FullFieldBefore:
                        ok = before >= 0 && !keepsFocusWhenFull(before) && returnTo(*this, before);
                        if (ok)
                            keys(journal->lineField(before)->fieldVal().rightJustified(ov_journalFieldMaxLen(before), '0'));
                        break;
                    case Into::BackTab:
                        ok = after >= 0 && returnTo(*this, after) && backTo(*this, field);
                        break;
                    case Into::Up:
                        journal->list()->selectItem(entry);
                        QCoreApplication::processEvents();
                        journal->entryField(field == OVJ_TEXT ? OVJ_TEXT : field)->setFocus();
                        if (field == OVJ_TEXT)
                            journal->textEdit()->setFocus();
                        press(Qt::Key_Up);
                        break;
                    case Into::F3:
                        ok = before >= 0 && returnTo(*this, before);
                        if (ok)
                            press(Qt::Key_F3);
                        break;
                    }
                    if (!ok || focusIndex() != field)
                        break; // this way does not lead into the field
                    ++reached[into];
                    dialogs->seen.clear();
                    kelQLineEdit *f = field == OVJ_TEXT ? static_cast<kelQLineEdit *>(journal->textEdit())
                                                        : journal->lineField(field);
                    const QString v = valueFor(field, n);
                    if (keepsFocusWhenFull(field)) {
                        keys(v);
                        EXPECT_EQ(f->fieldVal(), v) << "a field that keeps the focus holds what was typed";
                        EXPECT_EQ(seenTexts(), "");
                        continue;
                    }
                    keys(v.left(max));
                    EXPECT_EQ(f->fieldVal(), v.left(max)) << "typed over, nothing of the old value left";
                    if (n == max)
                        continue;
                    const int next = focusIndex();
                    const size_t seen = dialogs->seen.size();
                    keys(v.mid(max));
                    const std::string sentence = kelq_tooLongMessage(f->attrs());
                    bool refused = false;
                    for (size_t i = seen; i < dialogs->seen.size(); ++i)
                        refused = refused || dialogs->seen[i].text == sentence;
                    if (next == field) {
                        EXPECT_TRUE(refused) << "a key past the full field, dropped without a word";
                        EXPECT_EQ(f->fieldVal(), v.left(max));
                    } else {
                        ASSERT_LT(next, OVJ_FIELDS);
                        EXPECT_EQ(next == OVJ_TEXT ? journal->textEdit()->fieldVal() : journal->lineField(next)->fieldVal(),
                                  v.mid(max))
                            << "the key after a full field goes to the next one";
                    }
                }
                journal->hide();
                delete journal.data();
                window.reset();
            }
        }
    }
    // Each way led into fields of the line.
    for (const Into into : {Into::Return, Into::FullFieldBefore, Into::BackTab, Into::Up, Into::F3})
        EXPECT_GT(reached[into], 4) << intoName(into);
}

// A rent of 800.00 from Bank to 04210 and its counter-booking, the latter
// already checked.
std::vector<std::unique_ptr<ov_xml_buchung>> checkedRentPair()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    ov_test::pushPair(list, "01200", 1, "15.05.2015", "S", "800.00", "04210", "M1", "Miete");
    return list;
}

// The Seen in check mode: date and amount of "Miete" confirmed, F7 in
// GKonto, Return; the row chosen again, Return in U, the Beleg, Return;
// Return in the text then committed nothing: the focus went to Eingang and
// the mark reached the file only with the next change of journal.
TEST_F(JournalTyping, CheckModeReturnInTheTextCommitsTheCompleteRow)
{
    build();
    writeBookings(checkedRentPair());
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
    ASSERT_EQ(focusIndex(), OVJ_HABEN);
    keys("80000");
    press(Qt::Key_Return);
    ASSERT_EQ(focusIndex(), OVJ_GKONTO_VZ);
    press(Qt::Key_F7);
    press(Qt::Key_F7);
    ASSERT_EQ(focusIndex(), OVJ_TEXT);
    press(Qt::Key_Return);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->BUCHUNGEN_LIST[0]->PRF) << "Beleg and U are not confirmed yet";
    EXPECT_EQ(journal->uncheckedLabel()->text(), "1");

    row = rowByKey(*journal, "01200/00000001");
    journal->list()->selectItem(row);
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "") << "to be typed again";
    journal->entryField(OVJ_STKZ)->setFocus();
    press(Qt::Key_Return);
    ASSERT_EQ(focusIndex(), OVJ_BELEG);
    keys("M1");
    press(Qt::Key_Return);
    ASSERT_EQ(focusIndex(), OVJ_TEXT);
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), "");
    EXPECT_NE(focusIndex(), OVJ_SOLL);
    doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->PRF, "2") << "committed at once";
    EXPECT_EQ(journal->uncheckedLabel()->text(), "0");
    EXPECT_EQ(ov_test::bookingsDiff(*before, *doc, true), "") << "nothing else changed";
}

// Check mode compares U and the sub-numbers as numbers: "0" passes for a
// booking without a tax key. What passes is what is stored, so the file
// keeps the booking as it was (and the pair alike), only checked.
TEST_F(JournalTyping, CheckModeValuesEqualToTheStoredOnesChangeNothingInTheFile)
{
    modules = {2};
    build();
    struct Case {
        std::optional<std::string> stkz2;   // stored tax key of the booking
        std::optional<std::string> kontoNz; // stored sub-number of the counter account
        const char *typedU;
        const char *typedNz;
    } cases[] = {
        {std::nullopt, std::nullopt, "0", "0"},
        {std::nullopt, std::nullopt, "0", "00"},
        {std::nullopt, "00", "0", "0"},
        {"1", std::nullopt, "1", ""},
        {"1", "03", "1", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("U ") + c.typedU + " over " + c.stkz2.value_or("none") + ", NZ " + c.typedNz +
                     " over " + c.kontoNz.value_or("none"));
        auto pair = checkedRentPair();
        if (c.stkz2)
            pair[0]->STKZ2 = *c.stkz2;
        if (c.kontoNz) {
            pair[0]->KONTO_NZ = *c.kontoNz;
            pair[1]->GKONTO_NZ = *c.kontoNz;
        }
        writeBookings(std::move(pair));
        const auto before = readBookings();
        ASSERT_TRUE(before);
        dialogs.reset();
        ASSERT_TRUE(open(1));
        choose("01200/Bank");
        QTreeWidgetItem *row = rowByKey(*journal, "01200/00000001");
        ASSERT_TRUE(row);
        journal->list()->selectItem(row);
        journal->entryField(OVJ_TAG)->setFocus();
        keys("1505");
        ASSERT_EQ(focusIndex(), OVJ_SOLL);
        press(Qt::Key_Return);
        keys("80000");
        press(Qt::Key_Return);
        ASSERT_EQ(focusIndex(), OVJ_GKONTO_VZ);
        keys("0");
        keys("4210");
        if (focusIndex() == OVJ_GKONTO)
            press(Qt::Key_Return);
        ASSERT_EQ(focusIndex(), OVJ_GKONTO_NZ);
        keys(c.typedNz);
        if (focusIndex() == OVJ_GKONTO_NZ)
            press(Qt::Key_Return);
        ASSERT_EQ(focusIndex(), OVJ_STKZ);
        keys(c.typedU);
        if (focusIndex() == OVJ_STKZ)
            press(Qt::Key_Return);
        ASSERT_EQ(focusIndex(), OVJ_BELEG);
        keys("M1");
        press(Qt::Key_Return);
        ASSERT_EQ(focusIndex(), OVJ_TEXT);
        press(Qt::Key_Return);
        EXPECT_EQ(seenTexts(), "");
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->PRF, "2") << "checked";
        EXPECT_EQ(ov_test::bookingsDiff(*before, *doc, true), "") << "nothing else changed";
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

using kelq_test::PostedTypist;

// The real question with its own loop, its text kept in questions: the
// typist says "Nein" once the keys typed ahead are out and the box's guard
// is over; answeredByTypedKeys stays true when something else answered it
// first.
kelqModalHook neinOnceTyped(const PostedTypist &typist, std::vector<std::string> &questions,
                            bool &answeredByTypedKeys)
{
    return [&typist, &questions, &answeredByTypedKeys](kelQDialog &d) -> std::optional<int> {
        auto *ask = qobject_cast<kelqAskDialog *>(&d);
        if (!ask) {
            ADD_FAILURE() << d.windowTitle().toStdString();
            return 0;
        }
        questions.push_back(ask->text().toStdString());
        QPointer<kelqAskDialog> q = ask;
        auto *answer = new QTimer(ask);
        const qint64 shownAt = kelq_test::nowMs();
        QObject::connect(answer, &QTimer::timeout, answer, [&typist, &answeredByTypedKeys, q, shownAt] {
            if (q && q->isVisible() && typist.done() && kelq_test::readerMayAnswer(shownAt)) {
                answeredByTypedKeys = false;
                kelq_test::clickThroughWindow(*q->button(2));
            }
        });
        answer->start(20);
        return std::nullopt;
    };
}

// A counter account the chart lacks fills its field, and the question
// whether to create it comes up while the typist's next keys are on their
// way: Return answered it, the rest went into U or was lost; given back
// after it, they landed a field early. The keys typed ahead are dropped:
// the typist, once "Nein" is given after the guard, finds the line as typed
// up to the account, the focus on U, and types the rest of the row then;
// in check mode too, and however long the typing goes on after the
// question came.
TEST_F(JournalTyping, KeysTypedAheadOfTheMissingAccountQuestionAreDropped)
{
    // Customer 1000, supplier 7000 and Sachkonto 0650 missing.
    chart = {{"Sachkonto", "1000", "Kasse", "1", "S A T"},
             {"Sachkonto", "1200", "Bank", "1", "S A T"},
             {"Sachkonto", "8400", "Erlöse", "", ""},
             {"Kunde", "0001", "Kunde A", "", ""}};
    build();
    const TypedAccount missing[] = {{"4", "1000"}, {"6", "7000"}, {"0", "0650"}};
    struct Run {
        int check;
        int gapMs;
        size_t accounts;
    };
    // Slow keys (the rest of the line well over a second) for one account.
    for (const Run run : {Run{0, 0, 3}, Run{1, 0, 3}, Run{0, 150, 1}}) {
        const int check = run.check;
        writeBookings({});
        dialogs.reset();
        ASSERT_TRUE(open(check));
        choose("01000/Kasse");
        int n = 0;
        for (size_t i = 0; i < run.accounts; ++i) {
            const TypedAccount &a = missing[i];
            SCOPED_TRACE(std::string(a.vz) + " " + a.number + (check ? " check mode" : "") + " gap " +
                         std::to_string(run.gapMs));
            ++n;
            journal->entryField(OVJ_TAG)->setFocus();
            ASSERT_EQ(focusIndex(), OVJ_TAG);
            const QString beleg = QStringLiteral("7%1").arg(n);
            const QString text = QStringLiteral("Vorab %1").arg(n);
            PostedTypist typist(run.gapMs);
            typist.text("03052015");
            typist.key(Qt::Key_Return);
            typist.key(Qt::Key_Return);
            typist.text("2550");
            typist.key(Qt::Key_Return);
            typist.text(QString::fromLatin1(a.vz) + a.number);
            typist.key(Qt::Key_Return);
            typist.text(beleg);
            typist.key(Qt::Key_Return);
            typist.text(text);
            typist.key(Qt::Key_Return);
            std::vector<std::string> questions;
            bool answeredByTypedKeys = true;
            kelq_test::ModalHook hook(neinOnceTyped(typist, questions, answeredByTypedKeys));
            auto storedBefore = readBookings();
            const size_t stored = storedBefore ? storedBefore->BUCHUNGEN_LIST.size() : 0;
            typist.start();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 20000 && (!typist.done() || questions.empty() || QApplication::activeModalWidget()))
                QTest::qWait(20);
            QTest::qWait(50);
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0], "Konto nicht vorhanden!\nNeues Konto anlegen?");
            EXPECT_FALSE(answeredByTypedKeys) << "a key typed before the question answered it";
            ov_test::clickBackInto(*journal);
            EXPECT_EQ(focusIndex(), OVJ_STKZ);
            EXPECT_EQ(journal->lineField(OVJ_GKONTO)->fieldVal(), QString::fromLatin1(a.number));
            EXPECT_EQ(journal->lineField(OVJ_BELEG)->fieldVal(), "") << "a key typed ahead reached a field";
            EXPECT_EQ(journal->textEdit()->fieldVal(), "");
            auto doc = readBookings();
            EXPECT_EQ(doc ? doc->BUCHUNGEN_LIST.size() : 0, stored) << "committed by a key typed ahead";
            // The rest of the row, typed after the question.
            press(Qt::Key_Return);
            keys(beleg);
            press(Qt::Key_Return);
            keys(text);
            press(Qt::Key_Return);
            const ov_xml_buchung *b = nullptr;
            doc = readBookings();
            if (doc)
                for (const auto &x : doc->BUCHUNGEN_LIST)
                    if (x->TEXT == text.toStdString() && x->PRF != "1")
                        b = x.get();
            ASSERT_TRUE(b) << "no booking \"" << text.toStdString() << "\" in the file";
            EXPECT_EQ(b->DATUM, "03.05.2015");
            EXPECT_EQ(b->BETRAG, "25.50");
            EXPECT_EQ(b->KONTO, std::string(a.vz) + a.number);
            EXPECT_FALSE(b->STKZ2) << "nothing typed into U";
            EXPECT_EQ(b->BELEG, beleg.toStdString());
            EXPECT_EQ(focusIndex(), OVJ_TAG) << "the next booking starts at Tag";
        }
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// F7 in check mode accepts a stored counter account the chart lacks: the
// question comes up with no Return typed, while the keys the typist goes on
// with are on their way; they are dropped, and once "Nein" is given F7 has
// moved on to the text, where what is typed then lands.
TEST_F(JournalTyping, KeysTypedAheadOfTheQuestionAfterF7AreDropped)
{
    chart = {{"Sachkonto", "1000", "Kasse", "1", "S A T"}, {"Sachkonto", "1200", "Bank", "1", "S A T"}};
    build();
    writeBookings(checkedRentPair());
    ASSERT_TRUE(open(1));
    choose("01200/Bank");
    QTreeWidgetItem *row = rowByKey(*journal, "01200/00000001");
    ASSERT_TRUE(row);
    journal->list()->selectItem(row);
    journal->entryField(OVJ_GKONTO_VZ)->setFocus();
    PostedTypist typist(0);
    typist.key(Qt::Key_F7);
    typist.key(Qt::Key_F7);
    typist.text("Miete Mai");
    std::vector<std::string> questions;
    bool answeredByTypedKeys = true;
    kelq_test::ModalHook hook(neinOnceTyped(typist, questions, answeredByTypedKeys));
    typist.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && (!typist.done() || questions.empty() || QApplication::activeModalWidget()))
        QTest::qWait(20);
    QTest::qWait(50);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Konto nicht vorhanden!\nNeues Konto anlegen?");
    EXPECT_FALSE(answeredByTypedKeys) << "a key typed before the question answered it";
    ov_test::clickBackInto(*journal);
    EXPECT_EQ(focusIndex(), OVJ_TEXT);
    EXPECT_EQ(journal->textEdit()->fieldVal(), "Miete") << "the stored text, nothing typed ahead";
    // Typed after the question: in front of the stored text that the field
    // shows, as without a question.
    journal->textEdit()->setCursorPosition(0);
    keys("Miete Mai");
    EXPECT_EQ(journal->textEdit()->fieldVal(), "Miete MaiMiete");
    EXPECT_EQ(journal->lineField(OVJ_GKONTO)->fieldVal(), "4210");
}

// Seen: in the journal Kasse, 1.234,56 or 12 345,67 EUR pasted into Eingang:
// the field stayed empty without a word, and the typist went on into
// Ausgang. A paste the field cannot take, by the key or by the menu, is
// refused in words and the focus stays in the field.
TEST_F(JournalTyping, AnAmountPastedThatTheFieldCannotTakeIsRefusedInWords)
{
    build();
    writeBookings({});
    ASSERT_TRUE(open());
    choose("01000/Kasse");
    for (const char *clip : {"1.234,56", "12 345,67 EUR"}) {
        for (bool menu : {false, true}) {
            SCOPED_TRACE(std::string(clip) + (menu ? ", the menu's Einfügen" : ", Ctrl+V"));
            dialogs->seen.clear();
            journal->entryField(OVJ_SOLL)->setFocus();
            QGuiApplication::clipboard()->setText(QString::fromUtf8(clip));
            if (menu)
                journal->lineField(OVJ_SOLL)->onPaste();
            else
                press(Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "");
            ASSERT_EQ(dialogs->seen.size(), 1u) << "refused without a word";
            EXPECT_NE(dialogs->seen[0].text.find(clip), std::string::npos) << dialogs->seen[0].text;
            EXPECT_EQ(focusIndex(), OVJ_SOLL);
        }
    }
}

} // namespace
