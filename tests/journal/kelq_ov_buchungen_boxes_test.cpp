// Boxes that come up while a bookkeeper types into the entry line at full
// speed: the keys typed ahead of a box are dropped, never given to a field
// afterwards; the box takes only what is typed after its guard; the line
// then holds what was typed before the key that brought the box up, plus
// what the answer did, and only a Return typed after the last box commits.
// Keys go through the real event queue.
#include "ov_journal_fixture.h"

#include "app/kelq_ov_forms_testutil.h"
#include "datafiles/ov_kostenstellen.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <random>
#include <set>
#include <variant>

namespace {

using kelq_test::Answer;
using kelq_test::GuardedAnswer;
using kelq_test::PostedTypist;
using ov_test::booking;
using ov_test::JournalFixture;

using FormAnswer = ov_test::FormAnswers<kelqOVKontenForm>;

constexpr int ret = Qt::Key_Return;

// One box as it came: its text, the entry line and the focus when it was
// asked for, and the bookings stored by then.
struct BoxSeen {
    std::string text;
    std::vector<QString> fields;
    int focus;
    size_t stored;
};

struct JournalBoxes : JournalFixture {
    std::vector<BoxSeen> boxes;

    void SetUp() override
    {
        JournalFixture::SetUp();
        chart = {{"Sachkonto", "1000", "Kasse", "1", "S A T"}, {"Sachkonto", "1200", "Bank", "1", "S A T"},
                 {"Sachkonto", "4210", "Miete", "", ""},       {"Sachkonto", "4650", "Bewirtung", "", ""},
                 {"Sachkonto", "4930", "Bürobedarf", "", ""},  {"Kunde", "0001", "Kunde A", "", ""},
                 {"Lieferant", "0001", "Lieferant A", "", ""}};
    }

    // The entry line's 19 fields as they read now.
    std::vector<QString> entryLine() const
    {
        std::vector<QString> out;
        for (int i = 0; i < OVJ_TEXT; ++i)
            out.push_back(journal->lineField(i)->fieldVal());
        out.push_back(journal->textEdit()->fieldVal());
        return out;
    }
    size_t storedCount()
    {
        auto doc = readBookings();
        return doc ? doc->BUCHUNGEN_LIST.size() : 0;
    }
    // Boxes and questions run their real loops, each recorded when asked
    // for; other dialogs go on to the hook installed before.
    kelqModalHook realBoxes()
    {
        return [this](kelQDialog &d) -> std::optional<int> {
            std::string text;
            if (auto *a = qobject_cast<kelqAskDialog *>(&d))
                text = a->text().toStdString();
            else if (auto *s = qobject_cast<kelqStdDialog *>(&d))
                text = s->text().toStdString();
            else if (auto *f = qobject_cast<FailureDialog *>(&d))
                text = f->text().toStdString();
            else
                return std::nullopt;
            boxes.push_back({text, entryLine(), focusIndex(), storedCount()});
            return std::nullopt;
        };
    }
    // The period with its cost centres and the chart templates, which the
    // account form reads.
    void buildForForms()
    {
        build();
        auto c = ov_xml_kostenstellen_new();
        ASSERT_EQ(ov_xml_kostenstellen_write(c.get(), dir + "/" + OV_KOSTENSTELLEN_FILE, key.c_str(), stack.st), 0)
            << stack.text();
        auto empty = ov_xml_konten_new();
        for (const ov_konten_template &t : ov_konten_templates)
            ASSERT_EQ(ov_xml_konten_write(empty.get(), data.path(std::string("etc/") + t.file), nullptr, stack.st), 0)
                << stack.text();
    }
    // Waits until the typist is through and no box or form is open; a box
    // left open (nothing answers it) fails the test and is closed.
    void settle(const PostedTypist &typist, int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        // Runs inside the loops of the boxes too.
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&clock, ms] {
            if (clock.elapsed() < ms)
                return;
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "left open: " << d->windowTitle().toStdString();
                d->done(0);
            }
            clock.restart();
        });
        watchdog.start(100);
        while ((!typist.done() || QApplication::activeModalWidget()) && clock.elapsed() < ms)
            QTest::qWait(5);
        QTest::qWait(40);
        if (QApplication::activeWindow() != journal.data())
            ov_test::clickBackInto(*journal);
    }
    const ov_xml_buchung *bookingWithText(const ov_xml_buchungen &doc, const std::string &text)
    {
        for (const auto &b : doc.BUCHUNGEN_LIST)
            if (b->TEXT == text && b->PRF != "1")
                return b.get();
        return nullptr;
    }
};

// Characters and keys of a script.
std::vector<int> script(std::initializer_list<std::variant<const char *, int>> parts)
{
    std::vector<int> out;
    for (const auto &p : parts) {
        if (std::holds_alternative<int>(p)) {
            out.push_back(std::get<int>(p));
            continue;
        }
        for (const char *c = std::get<const char *>(p); *c; ++c)
            out.push_back(static_cast<unsigned char>(*c));
    }
    return out;
}

// The fields of a line as typed: index and value; the others empty.
std::vector<QString> line(std::initializer_list<std::pair<int, const char *>> set)
{
    std::vector<QString> out(OVJ_FIELDS);
    for (const auto &[i, v] : set)
        out[static_cast<size_t>(i)] = QString::fromUtf8(v);
    return out;
}

std::string show(const std::vector<QString> &fields)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        if (!fields[i].isEmpty())
            out += std::to_string(i) + "=" + fields[i].toStdString() + " ";
    return out;
}

// Each account question and field error seen by a bookkeeper typing with no
// delay: what the line holds once the box is answered, where the focus is,
// that nothing was stored, and that the rest of the row typed afterwards is
// stored as typed.
TEST_F(JournalBoxes, SeenScriptsLeaveTheLineAsTypedBeforeTheBox)
{
    struct Case {
        const char *what;
        const char *chooser;
        std::vector<int> typed;   // at no delay
        const char *boxText;
        Answer answer;
        int button;
        bool saveForm;            // "Ja": the account form is saved
        std::vector<QString> after; // the line once the box is answered
        int focus;
        std::vector<int> rest;    // typed after the box
        // The booking then stored.
        const char *text, *datum, *betrag, *sh, *konto, *gkonto, *beleg;
    } cases[] = {
        {"Lieferanten, 60097 missing, Nein",
         "Lieferanten",
         script({"15052015", "60097", ret, "23800", ret, "04650", ret, "LS-2", ret, "Speed Lief 2", ret}),
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::ReturnKey,
         0,
         false,
         line({{OVJ_TAG, "15"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {OVJ_KONTO_VZ, "6"}, {OVJ_KONTO, "0097"}}),
         OVJ_SOLL,
         script({ret, "23800", ret, "04650", ret, "LS-2", ret, "Speed Lief 2", ret}),
         "Speed Lief 2",
         "15.05.2015",
         "238.00",
         "S",
         "04650",
         "60097",
         "LS-2"},
        {"Kasse, 41000 missing, the next row typed on, Nein",
         "01000/Kasse",
         script({"07052015", ret, ret, "1000", ret, "41000", ret, "B1", ret, "Erste", ret, "07052015", ret, ret,
                 "2000"}),
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::Click,
         2,
         false,
         line({{OVJ_TAG, "07"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {OVJ_KONTO_VZ, "0"}, {OVJ_KONTO, "1000"},
               {OVJ_SOLL, "1000"}, {OVJ_GKONTO_VZ, "4"}, {OVJ_GKONTO, "1000"}}),
         OVJ_STKZ,
         script({ret, "B1", ret, "Erste", ret}),
         "Erste",
         "07.05.2015",
         "10.00",
         "H",
         "41000",
         "01000",
         "B1"},
        {"Kasse, 43000 missing, Ja and the account saved",
         "01000/Kasse",
         script({"07052015", ret, ret, "1000", ret, "43000", ret, "B8", ret, "Miete Januar", ret}),
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::Click,
         1,
         true,
         line({{OVJ_TAG, "07"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {OVJ_KONTO_VZ, "0"}, {OVJ_KONTO, "1000"},
               {OVJ_SOLL, "1000"}, {OVJ_GKONTO_VZ, "4"}, {OVJ_GKONTO, "3000"}}),
         OVJ_STKZ,
         script({ret, "B8", ret, "Miete Januar", ret}),
         "Miete Januar",
         "07.05.2015",
         "10.00",
         "H",
         "43000",
         "01000",
         "B8"},
        {"Kasse, 07777 missing, Nein after a pause, the next date typed on",
         "01000/Kasse",
         script({"06052015", ret, ret, "1000", ret, "07777", ret, "B9", ret, "Tippvoraus", ret, "08052015"}),
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::Click,
         2,
         false,
         line({{OVJ_TAG, "06"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {OVJ_KONTO_VZ, "0"}, {OVJ_KONTO, "1000"},
               {OVJ_SOLL, "1000"}, {OVJ_GKONTO_VZ, "0"}, {OVJ_GKONTO, "7777"}}),
         OVJ_STKZ,
         script({ret, "B9", ret, "Tippvoraus", ret}),
         "Tippvoraus",
         "06.05.2015",
         "10.00",
         "H",
         "07777",
         "01000",
         "B9"},
        {"Kasse, day 32 refused",
         "01000/Kasse",
         script({"32052015", ret, ret, "1000", ret, "04930", ret, "B3", ret, "Zweiunddreissig", ret}),
         "Ungültiger Wert",
         Answer::SpaceKey,
         0,
         false,
         line({{OVJ_TAG, "32"}, {OVJ_KONTO_VZ, "0"}, {OVJ_KONTO, "1000"}}),
         OVJ_TAG,
         script({Qt::Key_Backspace, Qt::Key_Backspace, "12052015", ret, ret, "1000", ret, "04930", ret, "B3", ret,
                 "Zweiunddreissig", ret}),
         "Zweiunddreissig",
         "12.05.2015",
         "10.00",
         "H",
         "04930",
         "01000",
         "B3"},
    };
    buildForForms();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBookings({});
        writeChart();
        dialogs.reset();
        boxes.clear();
        ASSERT_TRUE(open());
        choose(QString::fromLatin1(c.chooser));
        kelq_test::ModalHook real(realBoxes());
        FormAnswer form([](kelqOVKontenForm &f) {
            f.descField()->setText("Neu");
            f.checkValues();
            return f.result();
        });
        journal->entryField(OVJ_TAG)->setFocus();
        const auto before = entryLine();
        const int beeps = kelq_beepCount();
        std::vector<QString> whenAnswered;
        GuardedAnswer answer;
        answer.then = [&] { whenAnswered = entryLine(); };
        answer.arm(c.answer, c.button);
        PostedTypist typist(0);
        typist.keys(c.typed);
        typist.start();
        settle(typist);
        ASSERT_EQ(boxes.size(), 1u) << "one box, answered once";
        EXPECT_EQ(boxes[0].text, c.boxText);
        EXPECT_TRUE(answer.stillOpenAfterGuard) << "a key typed ahead answered the box";
        EXPECT_EQ(kelq_beepCount() - beeps, 1);
        EXPECT_EQ(form.runs, c.saveForm ? 1 : 0);
        // The line of the moment the box came, once it is answered and after.
        std::vector<QString> expected = c.after;
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i].isEmpty())
                expected[i] = before[i].isEmpty() ? QString() : before[i];
        EXPECT_EQ(show(boxes[0].fields), show(expected));
        EXPECT_EQ(show(whenAnswered), show(expected));
        EXPECT_EQ(show(entryLine()), show(expected)) << "a dropped key reached a field";
        EXPECT_EQ(focusIndex(), c.focus);
        EXPECT_EQ(storedCount(), 0u) << "nothing committed by a key typed before the box";
        // The user goes on from there; the row is stored as typed.
        PostedTypist rest(0);
        rest.keys(c.rest);
        rest.start();
        settle(rest);
        EXPECT_EQ(boxes.size(), 1u);
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        const ov_xml_buchung *b = bookingWithText(*doc, c.text);
        std::string all;
        for (const auto &x : doc->BUCHUNGEN_LIST)
            all += x->DATUM.value_or("") + " " + x->TEXT.value_or("") + " " + x->BELEG.value_or("") + "; ";
        ASSERT_TRUE(b) << "no booking " << c.text << " among " << all;
        EXPECT_EQ(b->DATUM, c.datum);
        EXPECT_EQ(b->BETRAG, c.betrag);
        EXPECT_EQ(b->SH, c.sh);
        EXPECT_EQ(b->KONTO, c.konto);
        EXPECT_EQ(b->GKONTO, c.gkonto);
        EXPECT_EQ(b->BELEG, c.beleg);
        EXPECT_FALSE(b->STKZ2) << "nothing typed into U";
        EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), std::string(c.chooser) == "01000/Kasse" ? 2u : 1u)
            << "the row (and in an account's journal its counter-booking) only";
        EXPECT_EQ(journal->lineField(OVJ_TAG)->fieldVal(), "") << "nothing of a next row typed ahead";
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// A row of the generated scripts, typed into "01000/Kasse".
struct GenRow {
    QString day;
    bool haben;
    QString cents;
    QString vz, number;
    QString beleg, text;
    // Typed the first time instead of the date: "32" as day, "13" as month,
    // "00" as day (a date that is none), or nothing wrong.
    enum Bad { None, Day32, Month13, Day00 } bad;
    Answer how; // how the boxes of the row are answered
    int button; // the button clicked (1 Ja, 2 Nein)
    QString amountText() const { return QString::number(cents.toLongLong() / 100) + "." + cents.right(2); }
};

// The fields of a row in the order typed, the amount under Soll or Haben.
std::vector<int> genOrder(const GenRow &r)
{
    std::vector<int> o = {OVJ_TAG, OVJ_MONAT, OVJ_JAHR, OVJ_SKONTO, OVJ_SKONTO_U, OVJ_SOLL};
    if (r.haben)
        o.push_back(OVJ_HABEN);
    o.insert(o.end(), {OVJ_GKONTO_VZ, OVJ_GKONTO, OVJ_STKZ, OVJ_BELEG, OVJ_TEXT});
    return o;
}

// What the field holds once the row is typed as meant.
QString genMeant(const GenRow &r, int field)
{
    switch (field) {
    case OVJ_TAG:
        return r.day;
    case OVJ_MONAT:
        return "05";
    case OVJ_JAHR:
        return "2015";
    case OVJ_SOLL:
        return r.haben ? QString() : r.cents;
    case OVJ_HABEN:
        return r.haben ? r.cents : QString();
    case OVJ_GKONTO_VZ:
        return r.vz;
    case OVJ_GKONTO:
        return r.number;
    case OVJ_BELEG:
        return r.beleg;
    case OVJ_TEXT:
        return r.text;
    default:
        return QString();
    }
}

// The keys of a row from one field on; each field is emptied first (End and
// Backspaces for what it holds) when it holds something; bad: the first
// try's wrong date.
void genKeys(std::vector<int> &out, const GenRow &r, int from, bool bad, const std::vector<QString> &holding)
{
    bool on = false;
    for (int f : genOrder(r)) {
        on = on || f == from;
        if (!on)
            continue;
        const int held = holding.empty() ? 0 : holding[static_cast<size_t>(f)].size();
        if (held > 0) {
            out.push_back(Qt::Key_End);
            out.insert(out.end(), static_cast<size_t>(held), Qt::Key_Backspace);
        }
        QString v = genMeant(r, f);
        if (bad && f == OVJ_TAG && (r.bad == GenRow::Day32 || r.bad == GenRow::Day00))
            v = r.bad == GenRow::Day32 ? "32" : "00";
        if (bad && f == OVJ_MONAT && r.bad == GenRow::Month13)
            v = "13";
        for (QChar c : v)
            out.push_back(c.unicode());
        // Date parts and accounts move on when full; the rest on Return.
        if (f != OVJ_TAG && f != OVJ_MONAT && f != OVJ_JAHR && f != OVJ_GKONTO_VZ && f != OVJ_GKONTO)
            out.push_back(ret);
    }
}

// The rule over generated scripts: whole rows with existing and missing
// counter accounts, days and months that are refused and dates that are
// none, typed at 0 to 40 ms a key. The typist notices a box some time within
// its guard and stops; after the guard each box is answered by a key or a
// click; the typist then looks at the line and types the row on from where
// it stands (from the first field that is not as meant), and the rows after
// it. Every booking stored is a row as meant, with the answer's account;
// at each box nothing moved into a field while it was up or after, and
// nothing was committed.
TEST_F(JournalBoxes, GeneratedRowsAreStoredAsTypedAroundEveryBox)
{
    std::mt19937 rng(66);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::pair<const char *, const char *> existing[] = {{"0", "4650"}, {"0", "4210"}, {"4", "0001"},
                                                              {"6", "0001"}};
    const int gaps[] = {0, 2, 8, 20, 40};
    int boxesInAll = 0, questionsInAll = 0, jaInAll = 0;
    for (int n = 0; n < 8; ++n) {
        const int gap = gaps[n % 5];
        std::vector<GenRow> rows;
        const int count = pick(2, 3);
        for (int i = 0; i < count; ++i) {
            GenRow r;
            r.day = QString::asprintf("%02d", pick(1, 31));
            r.haben = pick(0, 1) == 1;
            r.cents = QString::number(pick(100, 999999));
            if (pick(0, 2) == 0) {
                const int kind = pick(0, 2);
                r.vz = kind == 0 ? "4" : kind == 1 ? "6" : "0";
                r.number = QString::asprintf("%d%03d", kind == 0 ? 1 : kind == 1 ? 7 : 0, pick(100, 999));
            } else {
                const auto &a = existing[pick(0, 3)];
                r.vz = a.first;
                r.number = a.second;
            }
            r.beleg = QString::asprintf("G%d-%d", n, i);
            r.text = QString::asprintf("Skript %d Zeile %d", n, i);
            r.bad = pick(0, 3) == 0 ? GenRow::Bad(pick(1, 3)) : GenRow::None;
            const Answer hows[] = {Answer::ReturnKey, Answer::SpaceKey, Answer::RightThenReturn, Answer::Click};
            r.how = hows[pick(0, 3)];
            r.button = pick(1, 2);
            rows.push_back(r);
        }
        SCOPED_TRACE("script " + std::to_string(n) + ", " + std::to_string(gap) + " ms a key");
        if (n == 0)
            buildForForms();
        writeBookings({});
        writeChart();
        dialogs.reset();
        boxes.clear();
        ASSERT_TRUE(open());
        choose("01000/Kasse");
        kelq_test::ModalHook real(realBoxes());
        FormAnswer form([](kelqOVKontenForm &f) {
            f.descField()->setText("Neu");
            f.checkValues();
            return f.result();
        });
        std::set<QString> created; // accounts made through "Ja"
        std::vector<bool> badUsed(rows.size(), false);
        journal->entryField(OVJ_TAG)->setFocus();
        std::vector<int> keys;
        for (size_t i = 0; i < rows.size(); ++i)
            genKeys(keys, rows[i], OVJ_TAG, true, {});
        kelq_test::BoxWatch watch;
        for (int round = 0; round < 12; ++round) {
            const size_t boxesBefore = boxes.size();
            const int formsBefore = form.runs;
            auto doc = readBookings();
            // The row being typed: the first whose booking is not stored.
            size_t current = 0;
            while (current < rows.size() && doc && bookingWithText(*doc, rows[current].text.toStdString()))
                ++current;
            ASSERT_LT(current, rows.size());
            const GenRow &typed = rows[current];
            PostedTypist typist(gap);
            typist.keys(keys);
            // The typist looks up at some moment within the guard; after it
            // the box is answered as the row says.
            const int noticeMs = pick(std::min(gap + 10, kelq_boxGuardMs - 100), kelq_boxGuardMs - 100);
            std::vector<QString> whenAnswered;
            bool stillOpenAfterGuard = false;
            watch.onBox = [&](QDialog &d) {
                QTimer::singleShot(noticeMs, &d, [&typist] { typist.stop(); });
                kelq_test::BoxWatch::afterGuard(d, [&](QDialog &box) {
                    whenAnswered = entryLine();
                    stillOpenAfterGuard = box.isVisible();
                    GuardedAnswer::answer(box, typed.how, typed.button);
                });
            };
            typist.start();
            settle(typist, 20000);
            watch.onBox = nullptr;
            if (boxes.size() == boxesBefore)
                break;
            ASSERT_EQ(boxes.size(), boxesBefore + 1) << "a second box from a key typed ahead";
            const BoxSeen &b = boxes.back();
            // The row the box came in: the first not stored when it came.
            doc = readBookings();
            current = 0;
            while (current < rows.size() && doc && bookingWithText(*doc, rows[current].text.toStdString()))
                ++current;
            ASSERT_LT(current, rows.size());
            const GenRow &row = rows[current];
            ++boxesInAll;
            const bool question = b.text == "Konto nicht vorhanden!\nNeues Konto anlegen?";
            questionsInAll += question;
            EXPECT_TRUE(stillOpenAfterGuard) << b.text << ": answered by a key typed ahead";
            badUsed[current] = true;
            EXPECT_EQ(show(whenAnswered), show(b.fields)) << b.text << ": a field changed while the box was up";
            EXPECT_EQ(show(entryLine()), show(b.fields)) << b.text << ": a dropped key reached a field";
            EXPECT_EQ(storedCount(), b.stored) << b.text << ": committed by a key typed before the box";
            if (question) {
                EXPECT_EQ(focusIndex(), OVJ_STKZ) << "the check passed: on after the account";
                if (form.runs > formsBefore) {
                    ++jaInAll;
                    created.insert(b.fields[OVJ_GKONTO_VZ] + b.fields[OVJ_GKONTO]);
                }
            } else {
                EXPECT_TRUE(b.text == "Ungültiger Wert" || b.text == "Ungültiges Datum") << b.text;
                const int refused = b.text == "Ungültiges Datum" ? int(OVJ_JAHR)
                                    : row.bad == GenRow::Month13 ? int(OVJ_MONAT)
                                                                 : int(OVJ_TAG);
                EXPECT_EQ(focusIndex(), refused) << b.text;
            }
            // The typist reads the line and goes on from where it stands.
            const std::vector<QString> now = entryLine();
            const int focus = focusIndex();
            int from = focus;
            for (int f : genOrder(row)) {
                if (f == focus)
                    break;
                if ((f <= OVJ_JAHR || f == OVJ_GKONTO_VZ || f == OVJ_GKONTO) &&
                    now[static_cast<size_t>(f)] != genMeant(row, f)) {
                    from = f;
                    break;
                }
            }
            const std::vector<int> order = genOrder(row);
            ASSERT_NE(std::find(order.begin(), order.end(), from), order.end()) << "focus in field " << from;
            if (from == OVJ_TEXT)
                journal->textBox()->setFocus();
            else
                journal->entryField(from)->setFocus();
            keys.clear();
            genKeys(keys, row, from, false, now);
            for (size_t i = current + 1; i < rows.size(); ++i)
                genKeys(keys, rows[i], OVJ_TAG, !badUsed[i], {});
        }
        EXPECT_FALSE(QApplication::activeModalWidget());
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        size_t own = 0;
        for (const auto &x : doc->BUCHUNGEN_LIST)
            own += x->PRF != "1" && x->JID == "01000";
        EXPECT_EQ(own, rows.size()) << "one booking a row, none from a dropped key";
        for (const GenRow &r : rows) {
            SCOPED_TRACE(r.text.toStdString());
            const ov_xml_buchung *b = bookingWithText(*doc, r.text.toStdString());
            ASSERT_TRUE(b) << "not stored";
            EXPECT_EQ(b->DATUM, (r.day + ".05.2015").toStdString());
            EXPECT_EQ(b->BETRAG, r.amountText().toStdString());
            EXPECT_EQ(b->SH, r.haben ? "S" : "H");
            EXPECT_EQ(b->KONTO, (r.vz + r.number).toStdString());
            EXPECT_EQ(b->GKONTO, "01000");
            EXPECT_EQ(b->BELEG, r.beleg.toStdString());
            EXPECT_FALSE(b->STKZ2);
        }
        auto chart = ov_xml_konten_read(dir + "/konten.xml", key.c_str(), stack.st);
        ASSERT_TRUE(chart);
        for (const QString &a : created) {
            bool found = false;
            for (const auto &k : chart->KONTEN_LIST)
                found = found || k->KONTO == a.mid(1).toStdString();
            EXPECT_TRUE(found) << a.toStdString() << " made through Ja";
        }
        journal->hide();
        delete journal.data();
        window.reset();
    }
    // The scripts reach what they are about.
    EXPECT_GT(questionsInAll, 3);
    EXPECT_GT(boxesInAll - questionsInAll, 2);
    EXPECT_GT(jaInAll, 0);
}

// Check mode, a booking with 50.00 under Ausgang, the focus in Eingang:
// "5000" there and the keys of the rest typed on with no delay. The box
// "Soll= 0.00" took a Return typed ahead 5 ms after it showed, "6000" was
// appended to the field and the next Return brought up a second box. Now
// the keys typed on are dropped, the field holds what was typed before the
// box, and the booking is checked once the row is typed again as stored.
TEST_F(JournalBoxes, CheckModeMismatchTakesNoneOfTheKeysTypedOn)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01000", 1, "15.05.2015", "01000", "S", "50.00", "04930"));
    list.push_back(booking("04930", 2, "15.05.2015", "04930", "H", "50.00", "01000"));
    list[0]->GID = list[1]->BID;
    list[1]->GID = list[0]->BID;
    for (auto &b : list) {
        b->BELEG = "K001";
        b->TEXT = "Bürobedarf";
    }
    list[0]->STKZ2 = "1";
    list[1]->PRF = "1";
    writeBookings(std::move(list));
    const auto stored = readBookings();
    ASSERT_TRUE(stored);
    ASSERT_TRUE(open(1));
    choose("01000/Kasse");
    kelq_test::ModalHook real(realBoxes());
    QTreeWidgetItem *row = ov_test::rowByKey(*journal, "01000/00000001");
    ASSERT_TRUE(row);
    journal->list()->selectItem(row);
    journal->entryField(OVJ_TAG)->setFocus();
    keys("1505");
    ASSERT_EQ(focusIndex(), OVJ_SOLL);
    const int beeps = kelq_beepCount();
    GuardedAnswer answer;
    std::vector<QString> whenAnswered;
    answer.then = [&] { whenAnswered = entryLine(); };
    answer.arm(Answer::ReturnKey);
    PostedTypist typist(0);
    typist.keys(script({"5000", ret, ret, "6000", ret, "049301K001", ret, ret}));
    typist.start();
    settle(typist);
    ASSERT_EQ(boxes.size(), 1u) << "no second box from a key typed ahead";
    EXPECT_EQ(boxes[0].text, "Soll= 0.00");
    EXPECT_TRUE(answer.stillOpenAfterGuard) << "a Return typed ahead answered the box";
    EXPECT_EQ(kelq_beepCount() - beeps, 1);
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "5000");
    EXPECT_EQ(show(whenAnswered), show(boxes[0].fields));
    EXPECT_EQ(show(entryLine()), show(boxes[0].fields)) << "a dropped key reached a field";
    EXPECT_EQ(focusIndex(), OVJ_SOLL);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(ov_test::bookingsDiff(*stored, *doc), "") << "nothing written";
    // Typed again, as stored: Eingang emptied, the amount under Ausgang.
    PostedTypist again(0);
    again.keys(script({Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace,
                       ret, "5000", ret, "049301K001", ret, ret}));
    again.start();
    settle(again);
    EXPECT_EQ(boxes.size(), 1u);
    doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->PRF, "2");
    EXPECT_EQ(ov_test::bookingsDiff(*stored, *doc, true), "") << "only checked";
}

// The whole line's check on Return in the text asks for an account typed
// short; "Nein" lets the line pass. The Return that brought the question
// up was typed before it: the row waits for a Return typed afterwards.
TEST_F(JournalBoxes, OnlyAReturnTypedAfterTheLastBoxCommits)
{
    build();
    ASSERT_TRUE(open());
    choose("01000/Kasse");
    kelq_test::ModalHook real(realBoxes());
    journal->entryField(OVJ_TAG)->setFocus();
    keys("12052015");
    journal->entryField(OVJ_SOLL)->setFocus();
    keys("700");
    journal->entryField(OVJ_GKONTO_VZ)->setFocus();
    keys("0");
    keys("777");
    journal->textBox()->setFocus();
    keys("Kurz getippt");
    GuardedAnswer answer;
    answer.arm(Answer::Click, 2);
    PostedTypist typist(0);
    typist.keys(script({ret, ret, "Danach"}));
    typist.start();
    settle(typist);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Konto nicht vorhanden!\nNeues Konto anlegen?");
    EXPECT_TRUE(answer.stillOpenAfterGuard);
    EXPECT_EQ(storedCount(), 0u) << "committed by the Return that brought the question up";
    EXPECT_EQ(focusIndex(), OVJ_TEXT);
    EXPECT_EQ(journal->textEdit()->fieldVal(), "Kurz getippt");
    press(Qt::Key_Return);
    EXPECT_EQ(boxes.size(), 1u) << "asked once";
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    const ov_xml_buchung *b = bookingWithText(*doc, "Kurz getippt");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->KONTO, "00777");
    EXPECT_EQ(b->BETRAG, "7.00");
}

} // namespace
