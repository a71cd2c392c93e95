// Boxes that come up while a bookkeeper types into the entry line blind, at
// full speed and on for seconds: the keys typed while a box is up are
// dropped, never given to a field afterwards; the box takes only what is
// typed once the keyboard has been quiet; the line then holds what was
// typed before the box, plus what the answer did, and the key that brought
// the box up goes on as the answer lets it (a Return commits the row when
// the check passes). Keys go through the real event queue, with real
// timing.
#include "ov_journal_fixture.h"

#include "base/kel_format.h"

#include "app/kelq_ov_forms_testutil.h"
#include "datafiles/ov_kostenstellen.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"
#include "journal/kelq_ov_gegenbuchung.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <variant>
#include <cstdio>
#include <cstdlib>

namespace {

using kelq_test::Answer;
using kelq_test::GuardedAnswer;
using kelq_test::PostedTypist;
using ov_test::booking;
using ov_test::JournalFixture;

using FormAnswer = ov_test::FormAnswers<kelqOVKontenForm>;

constexpr int ret = Qt::Key_Return;

// One box as it came: its text, the entry line and the focus when it was
// asked for, and the bookings stored by then (all, and those of the journal
// typed into).
struct BoxSeen {
    std::string text;
    std::vector<QString> fields;
    int focus;
    size_t stored;
    size_t own;
};

struct JournalBoxes : JournalFixture {
    std::vector<BoxSeen> boxes;

    void SetUp() override
    {
        JournalFixture::SetUp();
        chart = {{"Sachkonto", "1000", "Kasse", "1", "S A T"}, {"Sachkonto", "1200", "Bank", "1", "S A T"},
                 {"Sachkonto", "4210", "Miete", "", ""},       {"Sachkonto", "4650", "Bewirtung", "", ""},
                 {"Sachkonto", "4930", "Bürobedarf", "", ""},  {"Sachkonto", "8400", "Erlöse", "", ""},
                 {"Kunde", "0001", "Kunde A", "", ""},         {"Lieferant", "0001", "Lieferant A", "", ""}};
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
    // The bookings typed into "01000/Kasse" (not the counter-bookings made
    // with them); in check mode only those checked.
    size_t ownStored(bool checked = false)
    {
        auto doc = readBookings();
        size_t n = 0;
        if (doc)
            for (const auto &x : doc->BUCHUNGEN_LIST)
                n += x->PRF != "1" && x->JID == "01000" && (!checked || x->PRF == "2");
        return n;
    }
    bool checkMode = false;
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
            boxes.push_back({text, entryLine(), focusIndex(), storedCount(), ownStored(checkMode)});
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
    // What became of one box a round of typing brought up: the line when
    // it was answered, that it was still on the screen then, and when its
    // guard ended.
    struct BoxRound {
        std::vector<QString> whenAnswered;
        bool stillOpen = false;
        qint64 guardOverAt = -1;
    };
    // Types on blind: the typist goes on for onMs after a box shows, then
    // stops; once the box's guard is over and a pause has passed, answer
    // gives the key or click. The typist answers only once stopped, so
    // every key of the round is typed before the answer: a second box comes
    // from a key the first one should have dropped.
    BoxRound typeThroughBox(PostedTypist &typist, int onMs, int pauseMs, std::function<void(QDialog &)> answer)
    {
        BoxRound r;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) {
            QTimer::singleShot(onMs, &typist, [&typist] { typist.stop(); });
            kelq_test::BoxWatch::afterGuard(d, [&, pauseMs](QDialog &box) {
                r.guardOverAt = kelq_test::nowMs();
                QPointer<QDialog> guarded = &box;
                QTimer::singleShot(pauseMs, &box, [&, guarded] {
                    if (!guarded)
                        return;
                    r.whenAnswered = entryLine();
                    r.stillOpen = guarded->isVisible();
                    answer(*guarded);
                });
            }, &typist);
        };
        typist.start();
        settle(typist, 30000);
        return r;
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

// A row typed into an account's journal as a bookkeeper types it without a
// look: the date, Return past Skonto and its U, the amount under Eingang,
// the counter account, Return in U, Beleg, text.
std::vector<int> kasseRow(const char *day, const char *cents, const char *account, const char *beleg,
                          const char *text)
{
    return script({day, "052015", ret, ret, cents, ret, account, ret, beleg, ret, text, ret});
}

// Rows typed on after a box, enough for seconds at any speed.
std::vector<int> rowsTypedOn()
{
    std::vector<int> out;
    for (const char *day : {"20", "21", "22", "23", "24", "25", "26"}) {
        const std::vector<int> r = kasseRow(day, "1500", "04930", "S2b", "Nach Box zwei");
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each account question and field error seen by a bookkeeper typing blind,
// at the speeds seen, typing on for seconds after the box (the next rows)
// or stopping right after the key that brought it up: the box stays on the
// screen until the typist has stopped and answers it after a pause; what the
// line holds then and where the focus is; that nothing was stored; and that
// the rest of the row typed afterwards is stored as typed.
TEST_F(JournalBoxes, SeenScriptsLeaveTheLineAsTypedBeforeTheBox)
{
    struct Case {
        const char *what;
        const char *chooser;
        std::vector<int> gaps;    // ms a key, a run each
        std::vector<int> typed;   // the key that brings the box up among them
        int onMs;                 // the typist goes on this long after the box showed
        const char *boxText;
        Answer answer;
        int button;
        int pauseMs;              // from the end of the guard to the answer
        bool saveForm;            // "Ja": the account form is saved
        std::vector<QString> after; // the line once the box is answered
        int focus;
        std::vector<int> rest;    // typed after the box
        // The booking then stored.
        const char *text, *datum, *betrag, *sh, *konto, *gkonto, *beleg;
    } cases[] = {
        {"Kasse, 07782 missing, the next rows typed on, Nein",
         "01000/Kasse",
         {0, 8, 40, 100},
         kasseRow("15", "1400", "07782", "S2a", "Zweite Box") + rowsTypedOn(),
         2000,
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::Click,
         2,
         300,
         false,
         line({{OVJ_TAG, "15"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {OVJ_KONTO_VZ, "0"}, {OVJ_KONTO, "1000"},
               {OVJ_SOLL, "1400"}, {OVJ_GKONTO_VZ, "0"}, {OVJ_GKONTO, "7782"}}),
         OVJ_STKZ,
         script({ret, "S2a", ret, "Zweite Box", ret}),
         "Zweite Box",
         "15.05.2015",
         "14.00",
         "H",
         "07782",
         "01000",
         "S2a"},
        {"Lieferanten, 60097 missing, the next row typed on, Nein",
         "Lieferanten",
         {0, 40},
         script({"160515", ret, "60097", ret, ret, "23900", ret, "04650", ret, "LS-2", ret, "Speed Lief 2", ret,
                 "170515", ret, "60001", ret, ret, "4650", ret, "04650", ret, "LS-3", ret, "Speed Lief 3", ret}),
         2000,
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::ReturnKey,
         0,
         300,
         false,
         line({{OVJ_TAG, "16"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {OVJ_KONTO_VZ, "6"}, {OVJ_KONTO, "0097"}}),
         OVJ_SOLL,
         script({"23900", ret, "04650", ret, "LS-2", ret, "Speed Lief 2", ret}),
         "Speed Lief 2",
         "16.05.2015",
         "239.00",
         "H",
         "04650",
         "60097",
         "LS-2"},
        {"Bank, 07786 missing, the typist stops after the Beleg, Nein after a second",
         "01200/Bank",
         {40, 100},
         script({"08052015", ret, ret, "3300", ret, "07786", ret, "B9a", ret}),
         5000,
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::Click,
         2,
         1000,
         false,
         line({{OVJ_TAG, "08"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {OVJ_KONTO_VZ, "0"}, {OVJ_KONTO, "1200"},
               {OVJ_SOLL, "3300"}, {OVJ_GKONTO_VZ, "0"}, {OVJ_GKONTO, "7786"}}),
         OVJ_STKZ,
         script({ret, "B9a", ret, "Bank B9a", ret}),
         "Bank B9a",
         "08.05.2015",
         "33.00",
         "H",
         "07786",
         "01200",
         "B9a"},
        {"Kunden, Return on the empty Konto, the row typed on",
         "Kunden",
         {0, 100},
         script({"15052015", ret, ret, "40001", "3002", ret, "08400", ret, "R1", ret, "Kunde eins", ret, "16052015",
                 "40001", "1001", ret, "08400", ret, "R2", ret, "Kunde zwei", ret}),
         2000,
         "Ungültiger Wert",
         Answer::SpaceKey,
         0,
         300,
         false,
         line({{OVJ_TAG, "15"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}}),
         OVJ_KONTO_VZ,
         script({"40001", "3002", ret, "08400", ret, "R1", ret, "Kunde eins", ret}),
         "Kunde eins",
         "15.05.2015",
         "30.02",
         "H",
         "08400",
         "40001",
         "R1"},
        {"Lieferanten, 60097 missing, Nein (the last round's)",
         "Lieferanten",
         {0},
         script({"15052015", "60097", ret, "23800", ret, "04650", ret, "LS-2", ret, "Speed Lief 2", ret}),
         2000,
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::ReturnKey,
         0,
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
         {0},
         script({"07052015", ret, ret, "1000", ret, "41000", ret, "B1", ret, "Erste", ret, "07052015", ret, ret,
                 "2000"}),
         2000,
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::Click,
         2,
         0,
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
         {0},
         script({"07052015", ret, ret, "1000", ret, "43000", ret, "B8", ret, "Miete Januar", ret}),
         2000,
         "Konto nicht vorhanden!\nNeues Konto anlegen?",
         Answer::Click,
         1,
         0,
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
        {"Kasse, day 32 refused",
         "01000/Kasse",
         {0},
         script({"32052015", ret, ret, "1000", ret, "04930", ret, "B3", ret, "Zweiunddreissig", ret}),
         2000,
         "Ungültiger Wert",
         Answer::SpaceKey,
         0,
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
        for (const int gap : c.gaps) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(gap) + " ms a key");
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
            answer.pauseMs = c.pauseMs;
            answer.then = [&] { whenAnswered = entryLine(); };
            answer.arm(c.answer, c.button);
            PostedTypist typist(gap);
            typist.keys(c.typed);
            kelq_test::BoxWatch watch;
            watch.onBox = [&typist, &c](QDialog &d) { QTimer::singleShot(c.onMs, &d, [&typist] { typist.stop(); }); };
            typist.start();
            settle(typist, 20000);
            watch.onBox = nullptr;
            ASSERT_EQ(boxes.size(), 1u) << "one box, answered once";
            EXPECT_EQ(boxes[0].text, c.boxText);
            EXPECT_TRUE(answer.stillOpenAfterGuard) << "a key typed on answered the box";
            EXPECT_TRUE(answer.noted) << "the box did not say why the keys typed on were not taken";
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
            EXPECT_EQ(storedCount(), 0u) << "nothing committed by a key typed on";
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
            EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), std::string(c.chooser).front() == '0' ? 2u : 1u)
                << "the row (and in an account's journal its counter-booking) only";
            EXPECT_EQ(journal->lineField(OVJ_TAG)->fieldVal(), "") << "nothing of a next row typed ahead";
            journal->hide();
            delete journal.data();
            window.reset();
        }
    }
}

// A row of the generated scripts, typed into "01000/Kasse".
struct GenRow {
    QString day;
    bool haben;
    QString cents;
    QString vz, number;
    // The counter account typed without its leading zero and left by a
    // click into Beleg: no Return and no full field checks it, so the
    // Return in the text asks for it.
    bool clickPast;
    QString beleg, text;
    // Typed the first time instead of the date: "32" as day, "13" as month,
    // "00" as day (a date that is none), or nothing wrong.
    enum Bad { None, Day32, Month13, Day00 } bad;
    Answer how; // how the boxes of the row are answered
    int button; // the button clicked (1 Ja, 2 Nein)
    QString amountText() const { return QString::number(cents.toLongLong() / 100) + "." + cents.right(2); }
};

// A click into Beleg among the keys of a script.
constexpr int clickBeleg = -1;

// The fields of a row in the order typed, the amount under Soll or Haben.
std::vector<int> genOrder(const GenRow &r)
{
    std::vector<int> o = {OVJ_TAG, OVJ_MONAT, OVJ_JAHR, OVJ_SKONTO, OVJ_SKONTO_U, OVJ_SOLL};
    if (r.haben)
        o.push_back(OVJ_HABEN);
    o.insert(o.end(), {OVJ_GKONTO_VZ, OVJ_GKONTO});
    if (!r.clickPast)
        o.push_back(OVJ_STKZ);
    o.insert(o.end(), {OVJ_BELEG, OVJ_TEXT});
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
        if (f == OVJ_GKONTO && r.clickPast)
            v = v.mid(1);
        for (QChar c : v)
            out.push_back(c.unicode());
        if (f == OVJ_GKONTO && r.clickPast)
            out.push_back(clickBeleg);
        // Date parts and accounts move on when full; the rest on Return.
        else if (f != OVJ_TAG && f != OVJ_MONAT && f != OVJ_JAHR && f != OVJ_GKONTO_VZ && f != OVJ_GKONTO)
            out.push_back(ret);
    }
}

using JournalBoxRule = JournalBoxes;

// The rule over generated scripts: whole rows with existing and missing
// counter accounts (some left by a click, so that the Return in the text
// asks), days and months that are refused and dates that are none, typed at
// 0 to 100 ms a key. At each box the typist types on blind for 0.3 to 3 s
// after the key that brought it up, stops, and after a pause answers it by
// a key or a click; then looks at the line and types the row on from where
// it stands (from the first field that is not as meant), and the rows after
// it. Every booking stored is a row as meant, with the answer's account; at
// each box nothing moved into a field while it was up or after; a row is
// committed only by the Return that asked (once the answer lets it pass) or
// by one typed after the answer.
TEST_F(JournalBoxRule, GeneratedRowsAreStoredAsTypedAroundEveryBox)
{
    const auto [count, seed] = kelq_test::scriptsAndSeed(6, 66);
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::pair<const char *, const char *> existing[] = {{"0", "4650"}, {"0", "4210"}, {"4", "0001"},
                                                              {"6", "0001"}};
    const int gaps[] = {0, 8, 20, 40, 70, 100};
    int boxesInAll = 0, questionsInAll = 0, jaInAll = 0, committedByTheAsking = 0;
    buildForForms();
    for (int n = 0; n < count; ++n) {
        const int gap = gaps[size_t(n) % std::size(gaps)];
        std::vector<GenRow> rows;
        const int rowCount = pick(2, 3);
        for (int i = 0; i < rowCount; ++i) {
            GenRow r;
            r.day = QString::asprintf("%02d", pick(1, 31));
            r.haben = pick(0, 1) == 1;
            r.cents = QString::number(pick(100, 999999));
            // Every script's first row has a missing account: every third
            // left by a click (so that the Return in the text asks), every
            // second answered "Ja"; and every third script refuses the date
            // of its second row. Any seed then reaches each kind of box.
            const bool first = i == 0;
            if (first || pick(0, 2) == 0) {
                const int kind = first && n % 3 == 0 ? 2 : pick(0, 2);
                r.vz = kind == 0 ? "4" : kind == 1 ? "6" : "0";
                r.number = QString::asprintf("%d%03d", kind == 0 ? 1 : kind == 1 ? 7 : 0, pick(100, 999));
            } else {
                const auto &a = existing[pick(0, 3)];
                r.vz = a.first;
                r.number = a.second;
            }
            r.clickPast = r.number.startsWith('0') && (first ? n % 3 == 0 : pick(0, 1) == 1);
            r.beleg = QString::asprintf("G%d-%d", n, i);
            r.text = QString::asprintf("Skript %d Zeile %d", n, i);
            r.bad = pick(0, 3) == 0 || (i == 1 && n % 3 == 1) ? GenRow::Bad(pick(1, 3)) : GenRow::None;
            const Answer hows[] = {Answer::ReturnKey, Answer::SpaceKey, Answer::RightThenReturn, Answer::Click};
            r.how = first && n % 2 == 1 ? Answer::Click : hows[pick(0, 3)];
            r.button = first && n % 2 == 1 ? 1 : pick(1, 2);
            rows.push_back(r);
        }
        SCOPED_TRACE("script " + std::to_string(n) + " of seed " + std::to_string(seed) + ", " +
                     std::to_string(gap) + " ms a key");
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
        const std::vector<QString> fresh = entryLine();
        std::vector<int> keys;
        for (size_t i = 0; i < rows.size(); ++i)
            genKeys(keys, rows[i], OVJ_TAG, true, {});
        for (int round = 0; round < 12; ++round) {
            const size_t boxesBefore = boxes.size();
            const int formsBefore = form.runs;
            PostedTypist typist(gap);
            for (int k : keys)
                if (k == clickBeleg)
                    typist.click(journal->entryField(OVJ_BELEG));
                else
                    typist.keys({k});
            const int onMs = pick(300, 3000);
            const int pauseMs = pick(50, 600);
            // The row the box came in answers it its way.
            const BoxRound seen = typeThroughBox(typist, onMs, pauseMs, [&](QDialog &box) {
                const GenRow &in = rows[std::min(boxes.back().own, rows.size() - 1)];
                GuardedAnswer::answer(box, in.how, in.button);
            });
            if (boxes.size() == boxesBefore)
                break;
            ASSERT_EQ(boxes.size(), boxesBefore + 1) << "a second box from a key typed on";
            const BoxSeen &b = boxes.back();
            ASSERT_LT(b.own, rows.size());
            const size_t current = b.own; // the row the box came in
            const GenRow &row = rows[current];
            ++boxesInAll;
            const bool question = b.text == "Konto nicht vorhanden!\nNeues Konto anlegen?";
            questionsInAll += question;
            EXPECT_TRUE(seen.stillOpen) << b.text << ": answered by a key typed on";
            badUsed[current] = true;
            EXPECT_EQ(show(seen.whenAnswered), show(b.fields)) << b.text << ": a field changed while the box was up";
            const bool committed = ownStored() > b.own;
            if (question && form.runs > formsBefore) {
                ++jaInAll;
                created.insert(b.fields[OVJ_GKONTO_VZ] + b.fields[OVJ_GKONTO]);
            }
            if (question && b.focus == OVJ_TEXT) {
                // The Return in the text asked: the answer lets the row pass,
                // and that Return commits it with what was typed before.
                EXPECT_TRUE(committed) << "the Return that asked did not go on";
                committedByTheAsking += committed;
                EXPECT_EQ(ownStored(), b.own + 1) << "committed by a key typed on";
                EXPECT_EQ(show(entryLine()), show(fresh)) << "a dropped key reached the next row";
                EXPECT_EQ(focusIndex(), OVJ_TAG);
            } else {
                EXPECT_FALSE(committed) << b.text << ": committed by a key typed on";
                EXPECT_EQ(show(entryLine()), show(b.fields)) << b.text << ": a dropped key reached a field";
                if (question) {
                    EXPECT_EQ(focusIndex(), OVJ_STKZ) << "the check passed: on after the account";
                } else {
                    EXPECT_TRUE(b.text == "Ungültiger Wert" || b.text == "Ungültiges Datum") << b.text;
                    const int refused = b.text == "Ungültiges Datum" ? int(OVJ_JAHR)
                                        : row.bad == GenRow::Month13 ? int(OVJ_MONAT)
                                                                     : int(OVJ_TAG);
                    EXPECT_EQ(focusIndex(), refused) << b.text;
                }
            }
            // The typist reads the line and goes on from where it stands.
            keys.clear();
            size_t next = current;
            if (committed) {
                next = current + 1;
            } else {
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
                genKeys(keys, row, from, false, now);
                next = current + 1;
            }
            for (size_t i = next; i < rows.size(); ++i)
                genKeys(keys, rows[i], OVJ_TAG, !badUsed[i], {});
            if (keys.empty())
                break;
        }
        EXPECT_FALSE(QApplication::activeModalWidget());
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        EXPECT_EQ(ownStored(), rows.size()) << "one booking a row, none from a dropped key";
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
    if (count >= 3) {
        EXPECT_GT(questionsInAll, 2);
        EXPECT_GT(boxesInAll - questionsInAll, 0);
        EXPECT_GT(jaInAll, 0);
        EXPECT_GT(committedByTheAsking, 0);
    }
}

// A booking of "01000/Kasse" typed again in check mode: the fields along the
// check route, one of them typed wrong the first time (or none).
struct CheckRow {
    QString day;
    bool haben;
    QString cents;
    QString gkonto; // four digits of a Sachkonto
    QString beleg;
    int wrong; // the field typed wrong first, -1: none
    Answer how;
    QString value(int field, bool first) const
    {
        QString v;
        switch (field) {
        case OVJ_TAG:
            v = day;
            break;
        case OVJ_MONAT:
            return "05";
        case OVJ_SOLL:
            v = haben ? QString() : cents;
            break;
        case OVJ_HABEN:
            v = haben ? cents : QString();
            break;
        case OVJ_GKONTO_VZ:
            return "0";
        case OVJ_GKONTO:
            v = gkonto;
            break;
        case OVJ_BELEG:
            v = beleg;
            break;
        default:
            return QString();
        }
        if (!first || field != wrong)
            return v;
        if (field == OVJ_TAG)
            return QString::asprintf("%02d", day.toInt() % 28 + 1);
        if (field == OVJ_GKONTO)
            return gkonto == "4930" ? "4210" : "4930";
        if (field == OVJ_BELEG)
            return v + "x";
        return QString::number(v.toLongLong() + 1);
    }
};

std::vector<int> checkOrder(const CheckRow &r)
{
    std::vector<int> o = {OVJ_TAG, OVJ_MONAT, OVJ_SOLL};
    if (r.haben)
        o.push_back(OVJ_HABEN);
    o.insert(o.end(), {OVJ_GKONTO_VZ, OVJ_GKONTO, OVJ_STKZ, OVJ_BELEG, OVJ_TEXT});
    return o;
}

// The keys of a row from one field on along the check route, that field
// emptied first when it holds something (the rest of the route shows empty
// fields, the text the booking's); Return in the text commits.
void checkKeys(std::vector<int> &out, const CheckRow &r, int from, bool first, const std::vector<QString> &holding)
{
    bool on = false;
    for (int f : checkOrder(r)) {
        on = on || f == from;
        if (!on)
            continue;
        const int held = holding.empty() || f != from ? 0 : holding[static_cast<size_t>(f)].size();
        out.insert(out.end(), static_cast<size_t>(held), Qt::Key_Backspace);
        for (QChar c : r.value(f, first))
            out.push_back(c.unicode());
        if (f != OVJ_TAG && f != OVJ_MONAT && f != OVJ_GKONTO_VZ && f != OVJ_GKONTO)
            out.push_back(ret);
    }
}

// The rule in check mode: stored bookings typed again blind at 0 to 100 ms
// a key, some field of a row typed wrong the first time. The mismatch box
// takes none of the keys typed on for 0.3 to 3 s after it; once answered
// after a pause, the line holds what was typed before it and the focus is
// in the field typed wrong; typed again from there, every booking is
// checked and nothing else of the file changes.
TEST_F(JournalBoxRule, GeneratedCheckModeRowsAreCheckedAsStoredAroundEveryMismatch)
{
    const auto [count, seed] = kelq_test::scriptsAndSeed(4, 67);
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char *accounts[] = {"4650", "4210", "4930", "8400"};
    const int wrongs[] = {OVJ_TAG, OVJ_SOLL, OVJ_GKONTO, OVJ_BELEG};
    const int gaps[] = {0, 40, 8, 100};
    build();
    checkMode = true;
    int mismatches = 0;
    for (int n = 0; n < count; ++n) {
        const int gap = gaps[size_t(n) % std::size(gaps)];
        SCOPED_TRACE("script " + std::to_string(n) + " of seed " + std::to_string(seed) + ", " +
                     std::to_string(gap) + " ms a key");
        std::vector<CheckRow> rows;
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        const int rowCount = pick(2, 3);
        int day = 0;
        for (int i = 0; i < rowCount; ++i) {
            CheckRow r;
            day += pick(1, 9);
            r.day = QString::asprintf("%02d", day);
            r.haben = pick(0, 1) == 1;
            r.cents = QString::number(pick(100, 99999));
            r.gkonto = accounts[pick(0, 3)];
            r.beleg = QString::asprintf("C%d-%d", n, i);
            // The first row of a script is typed wrong somewhere.
            r.wrong = i == 0 || pick(0, 1) ? wrongs[pick(0, 3)] : -1;
            if (r.wrong == OVJ_SOLL && r.haben)
                r.wrong = OVJ_HABEN;
            const Answer hows[] = {Answer::ReturnKey, Answer::SpaceKey, Answer::Click};
            r.how = hows[pick(0, 2)];
            const QString amount = QString::number(r.cents.toLongLong() / 100) + "." + r.cents.right(2);
            ov_test::pushPair(list, "01000", 2 * i + 1, (r.day + ".05.2015").toStdString(), r.haben ? "S" : "H",
                              amount.toStdString(), ("0" + r.gkonto).toStdString(), r.beleg.toStdString(),
                              "Geprüft " + std::to_string(i));
            rows.push_back(r);
        }
        writeBookings(std::move(list));
        const auto stored = readBookings();
        ASSERT_TRUE(stored);
        dialogs.reset();
        boxes.clear();
        ASSERT_TRUE(open(1));
        choose("01000/Kasse");
        kelq_test::ModalHook real(realBoxes());
        QTreeWidgetItem *first = ov_test::rowByKey(*journal, "01000/00000001");
        ASSERT_TRUE(first);
        journal->list()->selectItem(first);
        journal->entryField(OVJ_TAG)->setFocus();
        std::vector<bool> wrongUsed(rows.size(), false);
        std::vector<int> keys;
        for (const CheckRow &r : rows)
            checkKeys(keys, r, OVJ_TAG, true, {});
        for (int round = 0; round < 8 && !keys.empty(); ++round) {
            const size_t boxesBefore = boxes.size();
            PostedTypist typist(gap);
            typist.keys(keys);
            const int onMs = pick(300, 3000);
            const int pauseMs = pick(50, 600);
            const BoxRound seen = typeThroughBox(typist, onMs, pauseMs, [&](QDialog &box) {
                GuardedAnswer::answer(box, rows[std::min(boxes.back().own, rows.size() - 1)].how, 1);
            });
            if (boxes.size() == boxesBefore)
                break;
            ASSERT_EQ(boxes.size(), boxesBefore + 1) << "a second box from a key typed on";
            const BoxSeen &b = boxes.back();
            ASSERT_LT(b.own, rows.size());
            const size_t current = b.own;
            const CheckRow &row = rows[current];
            ++mismatches;
            static const std::map<int, std::string> labels = {
                {OVJ_TAG, "Tag= "}, {OVJ_SOLL, "Soll= "}, {OVJ_HABEN, "Haben= "}, {OVJ_GKONTO, "GKonto= "},
                {OVJ_BELEG, "Beleg= "}};
            ASSERT_GE(row.wrong, 0) << "a box in a row typed right: " << b.text;
            EXPECT_EQ(b.text.rfind(labels.at(row.wrong), 0), 0u) << b.text;
            EXPECT_TRUE(seen.stillOpen) << b.text << ": answered by a key typed on";
            EXPECT_EQ(show(seen.whenAnswered), show(b.fields)) << b.text << ": a field changed while the box was up";
            EXPECT_EQ(show(entryLine()), show(b.fields)) << b.text << ": a dropped key reached a field";
            EXPECT_EQ(ownStored(true), b.own) << "committed by a key typed on";
            EXPECT_EQ(focusIndex(), row.wrong) << b.text;
            wrongUsed[current] = true;
            // Typed again from the field typed wrong.
            keys.clear();
            journal->entryField(row.wrong)->setFocus();
            checkKeys(keys, row, row.wrong, false, entryLine());
            for (size_t i = current + 1; i < rows.size(); ++i)
                checkKeys(keys, rows[i], OVJ_TAG, !wrongUsed[i], {});
        }
        EXPECT_FALSE(QApplication::activeModalWidget());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].wrong >= 0, wrongUsed[i]) << "row " << i << ": its mismatch came or not";
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        EXPECT_EQ(ownStored(true), rows.size()) << "every booking checked";
        EXPECT_EQ(ov_test::bookingsDiff(*stored, *doc, true), "") << "only checked";
        journal->hide();
        delete journal.data();
        window.reset();
    }
    EXPECT_GT(mismatches, 0);
}

// Check mode, a booking with 50.00 under Ausgang, the focus in Eingang:
// "5000" there and the keys of the rest and of the next row typed on, with
// no delay (the last round's) and at 40 and 100 ms a key for two seconds.
// The box "Soll= 0.00" took a Return typed ahead, and at a typist's pace the
// next row's date landed in Eingang once a fixed guard was over. Now the
// keys typed on are dropped, the field holds what was typed before the box,
// and the booking is checked once the row is typed again as stored.
TEST_F(JournalBoxes, CheckModeMismatchTakesNoneOfTheKeysTypedOn)
{
    build();
    for (const int gap : {0, 40, 100}) {
        SCOPED_TRACE(std::to_string(gap) + " ms a key");
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        ov_test::pushPair(list, "01000", 1, "15.05.2015", "S", "50.00", "04930", "K001", "Bürobedarf");
        list[0]->STKZ2 = "1";
        writeBookings(std::move(list));
        const auto stored = readBookings();
        ASSERT_TRUE(stored);
        dialogs.reset();
        boxes.clear();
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
        answer.pauseMs = 200;
        std::vector<QString> whenAnswered;
        answer.then = [&] { whenAnswered = entryLine(); };
        answer.arm(Answer::ReturnKey);
        PostedTypist typist(gap);
        typist.keys(script({"5000", ret, ret, "6000", ret, "049301K001", ret, ret, "1605", "2000", ret, "04210",
                            "0", "K002", ret, ret, "1705", "3000", ret, "04650", "0", "K003", ret, ret}));
        kelq_test::BoxWatch watch;
        watch.onBox = [&typist](QDialog &d) { QTimer::singleShot(2000, &d, [&typist] { typist.stop(); }); };
        typist.start();
        settle(typist);
        watch.onBox = nullptr;
        ASSERT_EQ(boxes.size(), 1u) << "no second box from a key typed ahead";
        EXPECT_EQ(boxes[0].text, "Soll= 0.00");
        EXPECT_TRUE(answer.stillOpenAfterGuard) << "a Return typed ahead answered the box";
        EXPECT_TRUE(answer.noted) << "the box did not say why the keys typed on were not taken";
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
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// The whole line's check on Return in the text asks for an account typed
// short. The Return was typed before the question, so it is the user's:
// once the answer lets the line pass ("Nein", or "Ja" and the account
// saved) that Return commits the row as it stood, and nothing typed on
// while the question was up reaches the next row. An account form given up
// leaves the account missing: the check fails there, and nothing is
// committed.
TEST_F(JournalBoxes, TheReturnThatAskedCommitsOnceTheAnswerLetsTheLinePass)
{
    struct Case {
        const char *what;
        int button; // 1 Ja, 2 Nein
        int form;   // what the account form gives
        bool committed;
        int focus;
    } cases[] = {
        {"Nein", 2, 0, true, OVJ_TAG},
        {"Ja and the account saved", 1, 1, true, OVJ_TAG},
        {"Ja and the form given up", 1, 0, false, OVJ_GKONTO},
    };
    buildForForms();
    int number = 770;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBookings({});
        writeChart();
        dialogs.reset();
        boxes.clear();
        ASSERT_TRUE(open());
        choose("01000/Kasse");
        kelq_test::ModalHook real(realBoxes());
        FormAnswer form([&c](kelqOVKontenForm &f) {
            if (!c.form)
                return 0;
            f.descField()->setText("Neu");
            f.checkValues();
            return f.result();
        });
        const QString account = QString::number(++number);
        journal->entryField(OVJ_TAG)->setFocus();
        const std::vector<QString> fresh = entryLine();
        keys("12052015");
        journal->entryField(OVJ_SOLL)->setFocus();
        keys("700");
        journal->entryField(OVJ_GKONTO_VZ)->setFocus();
        keys("0");
        keys(account);
        journal->textBox()->setFocus();
        keys("Kurz getippt");
        GuardedAnswer answer;
        answer.pauseMs = 300;
        answer.arm(Answer::Click, c.button);
        PostedTypist typist(20);
        typist.keys(script({ret, ret, "13052015", ret, ret, "800", ret, "04930", ret, "Danach", ret}));
        typist.start();
        settle(typist);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Konto nicht vorhanden!\nNeues Konto anlegen?");
        EXPECT_TRUE(answer.stillOpenAfterGuard);
        EXPECT_EQ(form.runs, c.button == 1 ? 1 : 0);
        EXPECT_EQ(focusIndex(), c.focus);
        auto doc = readBookings();
        const ov_xml_buchung *b = doc ? bookingWithText(*doc, "Kurz getippt") : nullptr;
        EXPECT_EQ(b != nullptr, c.committed);
        if (b) {
            EXPECT_EQ(b->KONTO, ("00" + account).toStdString());
            EXPECT_EQ(b->BETRAG, "7.00");
            EXPECT_EQ(b->DATUM, "12.05.2015");
        }
        EXPECT_EQ(doc ? doc->BUCHUNGEN_LIST.size() : 0u, c.committed ? 2u : 0u) << "one row and its counter-booking";
        EXPECT_EQ(show(entryLine()), show(c.committed ? fresh : boxes[0].fields)) << "a dropped key reached a field";
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// A booking stored on 9997 (missing) after "Nein", the row chosen again, F5:
// the check asks again, "Nein" clicked after a second, and F5 goes on as the
// answer lets it: the counter-booking dialog opens, and "Speichern" stores
// the counter-booking. The last round's F5 ended silently after any box.
TEST_F(JournalBoxes, F5AfterNeinOpensTheCounterBookingDialog)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("Umbuchungen", 1, "15.05.2015", "04930", "H", "20.00", "09997"));
    list.back()->BELEG = "U1";
    list.back()->TEXT = "Auf 9997";
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    choose("Umbuchungen");
    kelq_test::ModalHook real(realBoxes());
    QTreeWidgetItem *row = ov_test::rowByKey(*journal, "Umbuchungen/00000001");
    ASSERT_TRUE(row);
    journal->list()->selectItem(row);
    journal->entryField(OVJ_BELEG)->setFocus();
    int dialogRuns = 0;
    ov_test::FormAnswers<kelqOVGegenbuchung> gegen([&dialogRuns](kelqOVGegenbuchung &d) {
        ++dialogRuns;
        d.saveButton()->click();
        return d.result();
    });
    GuardedAnswer answer;
    answer.pauseMs = 1000;
    answer.arm(Answer::Click, 2);
    PostedTypist typist(0);
    typist.key(Qt::Key_F5);
    typist.start();
    settle(typist);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Konto nicht vorhanden!\nNeues Konto anlegen?");
    EXPECT_TRUE(answer.stillOpenAfterGuard);
    EXPECT_EQ(dialogRuns, 1) << "F5 after Nein opens the counter-booking dialog";
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[0];
    const ov_xml_buchung &n = *doc->BUCHUNGEN_LIST[1];
    EXPECT_EQ(n.GID, b.BID);
    EXPECT_EQ(b.GID, n.BID);
    EXPECT_EQ(n.KONTO, "04930");
    EXPECT_EQ(n.GKONTO, "09997");
}


// A script of fields as a typist from paper types them: each field's keys
// 60 to 250 ms apart (scaled), a pause to read the next figure before most
// fields and before every row; the pause in front of the field given is
// forced, as in the scripts seen (0.6 s after the box).
struct PaperField {
    std::vector<int> keys;
    bool pauseBefore;
};

void typeFromPaper(PostedTypist &typist, const std::vector<PaperField> &fields, std::mt19937 &rng, double scale,
                   int pauseMinMs = 300, int pauseMaxMs = 1500)
{
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const PaperField &f : fields) {
        if (f.pauseBefore)
            typist.pause(int(pick(pauseMinMs, pauseMaxMs) * scale));
        for (int k : f.keys) {
            typist.pause(std::max(1, int(pick(60, 250) * scale)));
            typist.keys({k});
        }
    }
}

std::vector<PaperField> paperRow(std::initializer_list<std::variant<const char *, int>> parts)
{
    std::vector<PaperField> out;
    bool first = true;
    for (const auto &p : parts) {
        out.push_back({script({p}), first || std::holds_alternative<int>(p) ? true : out.size() % 2 == 0});
        first = false;
    }
    return out;
}

// Seen: a typist from paper, 60 to 250 ms a key and a pause before most
// fields and every row, types a row whose account the chart lacks and goes
// on with the next; a pause of 0.6 s after the box came ended the last
// round's quiet time, and the next Return answered "Nein" unseen (the next
// row's date landed in Beleg). In every journal kind, with real timing: the
// box stays up however long the pauses, says why it takes no key, and only
// the reader's click or Alt letter answers it; the line holds what was
// typed before the box, and nothing is stored.
TEST_F(JournalBoxes, ATypistFromPaperNeverAnswersTheQuestionWhateverThePauses)
{
    struct Case {
        const char *chooser;
        std::vector<PaperField> row; // the box comes with the account
        Answer answer;
        int button;
    } cases[] = {
        {"01000/Kasse",
         paperRow({"04052015", ret, ret, "2300", ret, "07782", ret, "KA2", ret, "Box Konto", ret, "05052015", ret,
                   ret, "4100", ret, "04210", ret, "KA3", ret, "Naechste", ret}),
         Answer::Click, 2},
        {"01200/Bank",
         paperRow({"12052015", ret, ret, "3300", ret, "07786", ret, "BA5", ret, "Nach Bank", ret, "13052015", ret,
                   ret, "100", ret, "08400", ret, "BA6", ret, "Noch eine", ret}),
         Answer::AltLetter, 2},
        {"Lieferanten",
         paperRow({"15052015", "60097", ret, ret, "4650", ret, "04650", ret, "LI3", ret, "Lieferung", ret, "16052015",
                   "60001", ret, ret, "100", ret, "04650", ret, "LI4", ret, "Jahresabo", ret}),
         Answer::ReturnKey, 0},
        {"Kunden",
         paperRow({"15052015", "40077", ret, ret, "3002", ret, "08400", ret, "R7", ret, "Kunde sieben", ret,
                   "16052015", "40001", ret, ret, "1001", ret, "08400", ret, "R8", ret, "Nummer acht", ret}),
         Answer::Click, 2},
        {"Umbuchungen",
         paperRow({"15052015", "04930", ret, ret, "2000", ret, "09997", ret, "UB1", ret, "Umbuchung", ret,
                   "16052015", "04930", ret, ret, "500", ret, "04210", ret, "UB2", ret, "Januar", ret}),
         Answer::AltLetter, 2},
    };
    build();
    std::mt19937 rng(76);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chooser);
        writeBookings({});
        writeChart();
        dialogs.reset();
        boxes.clear();
        ASSERT_TRUE(open());
        choose(QString::fromLatin1(c.chooser));
        kelq_test::ModalHook real(realBoxes());
        journal->entryField(OVJ_TAG)->setFocus();
        PostedTypist typist(0);
        typeFromPaper(typist, c.row, rng, 1.0);
        // The typist goes on reading from paper for 3 s after the box, a
        // pause of 0.6 s right after the Return that fell on it.
        qint64 shownAt = -1;
        bool stillOpen = false, noted = false;
        int presses = 0;
        std::vector<QString> whenAnswered;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) {
            shownAt = kelq_test::nowMs();
            QPointer<QDialog> box = &d;
            QTimer::singleShot(3000, &d, [&, box] {
                typist.stop();
                QTimer::singleShot(400, box, [&, box] {
                    if (!box)
                        return;
                    stillOpen = box->isVisible();
                    noted = kelqBoxGuard::note(*box) != nullptr;
                    whenAnswered = entryLine();
                    presses = GuardedAnswer::answer(*box, c.answer, c.button);
                });
            });
        };
        const int beeps = kelq_beepCount();
        typist.start();
        settle(typist, 60000);
        watch.onBox = nullptr;
        ASSERT_EQ(boxes.size(), 1u) << "one box, answered once";
        EXPECT_EQ(boxes[0].text, "Konto nicht vorhanden!\nNeues Konto anlegen?");
        EXPECT_TRUE(stillOpen) << "a key typed from paper answered the question unseen";
        EXPECT_TRUE(noted) << "the box did not say why the keys were not taken";
        EXPECT_LE(presses, 2);
        EXPECT_EQ(kelq_beepCount() - beeps, 1);
        EXPECT_EQ(show(whenAnswered), show(boxes[0].fields)) << "a key typed on reached a field";
        EXPECT_EQ(storedCount(), 0u) << "a booking stored from keys typed on";
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// The four users over generated rows in every journal kind, the typist from
// paper and the fast typist never looking up, the careful reader answering
// 0.2 to 1 s after the box by Return, Alt letter or click, and a key held
// down through the box: every booking stored holds what was typed into its
// fields, the rows after a box are lost only while it is up, and the reader
// needs at most one press more. The typists' pace is scaled by
// OV_BOX_PACE (default 0.25 here; 1 is real time) and the count by
// OV_BOX_SCRIPTS.
TEST_F(JournalBoxes, TheFourUsersStoreOnlyWhatTheyTyped)
{
    const auto [count, seed] = kelq_test::scriptsAndSeed(10, 7676);
    double pace = 0.25;
    if (const char *p = std::getenv("OV_BOX_PACE"); p && std::atof(p) > 0)
        pace = std::atof(p);
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    struct Kind {
        const char *chooser;
        bool own;            // an account's journal: Konto is the journal's
        const char *missing; // an account the chart lacks (GKonto in an account's journal, else Konto)
        const char *partner; // the Konto of the good rows
        const char *other;   // a GKonto of the good rows
    } kinds[] = {{"01000/Kasse", true, "07782", "", "04930"},
                 {"01200/Bank", true, "07786", "", "04930"},
                 {"Lieferanten", false, "60097", "60001", "04650"},
                 {"Kunden", false, "40077", "40001", "08400"},
                 {"Umbuchungen", false, "09997", "04930", "04210"}};
    enum Model { Paper, Fast, Reader, Held };
    const char *modelNames[] = {"typist from paper", "fast typist", "careful reader", "key held down"};
    const Answer readerAnswers[] = {Answer::ReturnKey, Answer::AltLetter, Answer::Click};
    const int readerMs[] = {200, 400, 600, 1000};
    build();
    for (int n = 0; n < count; ++n) {
        const Kind &k = kinds[size_t(n) % std::size(kinds)];
        const Model m = Model(n % 4);
        SCOPED_TRACE(std::string(k.chooser) + ", " + modelNames[m] + ", script " + std::to_string(n) + ", seed " +
                     std::to_string(seed));
        writeBookings({});
        writeChart();
        dialogs.reset();
        boxes.clear();
        ASSERT_TRUE(open());
        choose(QString::fromLatin1(k.chooser));
        kelq_test::ModalHook real(realBoxes());
        journal->entryField(OVJ_TAG)->setFocus();
        // Rows: one with the missing account among two or three good ones.
        struct Row {
            std::string day, cents, konto, gkonto, beleg, text;
        };
        std::vector<Row> rows;
        const int nRows = pick(3, 4);
        const int bad = pick(0, nRows - 1);
        for (int r = 0; r < nRows; ++r) {
            Row row;
            row.day = kel_format("%02d", pick(1, 28));
            row.cents = std::to_string(pick(100, 99999));
            row.konto = k.own ? "" : (r == bad ? k.missing : k.partner);
            row.gkonto = k.own && r == bad ? k.missing : (r % 2 ? k.other : "08400");
            row.beleg = kel_format("B%d", pick(1, 999));
            // Texts that begin with the letters of the buttons.
            static const char *texts[] = {"Nachzahlung", "Jahresabo", "Nein danke", "Ja bitte", "Sonstiges"};
            row.text = texts[size_t(pick(0, 4))];
            rows.push_back(row);
        }
        std::vector<PaperField> fields;
        for (const Row &r : rows) {
            const std::string date = r.day + "052015";
            if (k.own) {
                fields.push_back({script({date.c_str(), ret, ret}), true});
            } else {
                fields.push_back({script({date.c_str()}), true});
                fields.push_back({script({r.konto.c_str(), ret, ret}), pick(0, 1) == 1});
            }
            fields.push_back({script({r.cents.c_str(), ret}), pick(0, 1) == 1});
            fields.push_back({script({r.gkonto.c_str()}), pick(0, 1) == 1});
            // U left empty: Return, often right after a pause.
            fields.push_back({script({ret}), pick(0, 3) > 0});
            fields.push_back({script({r.beleg.c_str(), ret}), pick(0, 1) == 1});
            fields.push_back({script({r.text.c_str(), ret}), pick(0, 1) == 1});
        }
        PostedTypist typist(0);
        switch (m) {
        case Paper:
            typeFromPaper(typist, fields, rng, pace, 300, 2000);
            break;
        case Fast:
        case Held:
            for (const PaperField &f : fields)
                for (int key : f.keys) {
                    typist.pause(pick(0, 40) + 1);
                    typist.keys({key});
                }
            break;
        case Reader:
            typeFromPaper(typist, fields, rng, pace, 300, 600);
            break;
        }
        const Answer how = readerAnswers[size_t(pick(0, 2))];
        const int readAfter = readerMs[size_t(pick(0, 3))];
        const int onAfterBox = pick(2000, 3000);
        bool answeredUnseen = false;
        int presses = 0;
        std::vector<QString> atBox, whenAnswered;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) {
            atBox = entryLine();
            QPointer<QDialog> box = &d;
            auto answerNow = [&, box] {
                if (!box)
                    return;
                answeredUnseen = answeredUnseen || !box->isVisible();
                whenAnswered = entryLine();
                presses = GuardedAnswer::answer(*box, how, 2);
            };
            if (m == Reader) {
                // The reader sees the box and stops typing.
                typist.stop();
                QTimer::singleShot(readAfter, box, answerNow);
            } else if (m == Held) {
                // A digit held down through the box, released after 1 s.
                typist.stop();
                auto *repeat = new QTimer(box);
                auto *clock = new QElapsedTimer;
                clock->start();
                QObject::connect(repeat, &QTimer::timeout, box, [box, repeat, clock, answerNow] {
                    if (!box)
                        return;
                    if (clock->elapsed() > 1000) {
                        repeat->stop();
                        delete clock;
                        QCoreApplication::postEvent(box->windowHandle(),
                                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, "7"));
                        QTimer::singleShot(600, box, answerNow);
                        return;
                    }
                    QCoreApplication::postEvent(box->windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_7,
                                                                                  Qt::NoModifier, "7", true));
                });
                repeat->start(33);
            } else {
                QTimer::singleShot(onAfterBox, box, [&, box, answerNow] {
                    typist.stop();
                    QTimer::singleShot(kelq_test::kReaderLooksUpMs, box, answerNow);
                });
            }
        };
        typist.start();
        settle(typist, 120000);
        watch.onBox = nullptr;
        EXPECT_FALSE(answeredUnseen) << "a key typed on answered the box";
        ASSERT_LE(boxes.size(), 1u) << "a second box from a key typed on";
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text, "Konto nicht vorhanden!\nNeues Konto anlegen?");
            EXPECT_EQ(show(whenAnswered), show(atBox)) << "a key typed on reached a field while the box was up";
            EXPECT_LE(presses, how == Answer::ReturnKey ? 2 : 1);
        }
        // The rows typed before the box are stored, each once, field for
        // field as typed and in the order typed (the amount, typed in the
        // first amount field, on the credit side of KONTO), in an account's
        // journal each with its mirrored counter-booking; nothing else is
        // stored (the row of the box stays in the line, the rows after it
        // were typed while the box was up).
        ASSERT_EQ(boxes.size(), 1u) << "the missing account asks";
        auto describe = [](const std::string &date, const std::string &betrag, const std::string &sh,
                           const std::string &konto, const std::string &gkonto, const std::string &beleg,
                           const std::string &text) {
            return date + " " + betrag + " " + sh + " KONTO=" + konto + " GKONTO=" + gkonto + " " + beleg + " '" +
                   text + "'";
        };
        const std::string journalAccount = std::string(k.chooser).substr(0, 5);
        std::vector<std::string> typed;
        for (int r = 0; r < bad; ++r) {
            const Row &row = rows[size_t(r)];
            const long long cents = std::stoll(row.cents);
            typed.push_back(describe(row.day + ".05.2015", kel_format("%lld.%02lld", cents / 100, cents % 100),
                                     "H", row.gkonto, k.own ? journalAccount : row.konto, row.beleg, row.text));
        }
        auto doc = readBookings();
        std::vector<std::string> stored, mirrors, mirrored;
        if (doc)
            for (const auto &b : doc->BUCHUNGEN_LIST) {
                const std::string s = describe(b->DATUM.value_or(""), b->BETRAG.value_or(""), b->SH.value_or(""),
                                               b->KONTO.value_or(""), b->GKONTO.value_or(""), b->BELEG.value_or(""),
                                               b->TEXT.value_or(""));
                if (b->PRF.value_or("") != "1") {
                    stored.push_back(s);
                    if (k.own)
                        mirrored.push_back(describe(b->DATUM.value_or(""), b->BETRAG.value_or(""),
                                                b->SH.value_or("") == "S" ? "H" : "S", b->GKONTO.value_or(""),
                                                b->KONTO.value_or(""), b->BELEG.value_or(""), b->TEXT.value_or("")));
                } else {
                    mirrors.push_back(s);
                }
            }
        auto lines = [](const std::vector<std::string> &v) {
            std::string out;
            for (const std::string &s : v)
                out += s + "\n";
            return out;
        };
        EXPECT_EQ(lines(stored), lines(typed)) << "a row typed before the box lost or stored other than typed";
        EXPECT_EQ(lines(mirrors), lines(mirrored)) << "a counter-booking other than its booking's mirror";
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// Seen: the question "Konto nicht vorhanden!" brought up by typing, left
// unanswered; from inside its loop a timer brings up the update notice
// over it (as the silent update check does while the journal is open);
// 1.2 s later a click on the notice's "Schließen": it closes, without a
// beep for the click; the question stays until answered, and the line
// holds what was typed, with nothing stored.
TEST_F(JournalBoxes, ATimersBoxOverTheQuestionIsAnsweredByAClick)
{
    build();
    writeBookings({});
    writeChart();
    ASSERT_TRUE(open());
    choose(QStringLiteral("01000/Kasse"));
    kelq_test::ModalHook real(realBoxes());
    journal->entryField(OVJ_TAG)->setFocus();
    PostedTypist typist(40);
    typist.keys(script({"04052015", ret, ret, "2300", ret, "07782", ret}));
    QPointer<QDialog> question, notice;
    bool noticeGone = false, questionStillUp = false;
    int beepsForClick = -1;
    std::vector<QString> whenAnswered;
    kelq_test::BoxWatch watch;
    watch.onBox = [&](QDialog &d) {
        if (!question) {
            question = &d;
            QTimer::singleShot(300, &d, [] {
                kelq_infoBox("%s", "<qt><p>Es steht eine neue Version von Ovanta zur Verfügung.</p></qt>");
            });
            return;
        }
        notice = &d;
        QTimer::singleShot(1200, &d, [&] {
            if (!notice)
                return;
            const int beeps = kelq_beepCount();
            GuardedAnswer::answer(*notice, Answer::Click, 1);
            QTimer::singleShot(300, qApp, [&, beeps] {
                noticeGone = !notice || !notice->isVisible();
                beepsForClick = kelq_beepCount() - beeps;
                questionStillUp = question && question->isVisible();
                if (!question)
                    return;
                whenAnswered = entryLine();
                GuardedAnswer::answer(*question, Answer::Click, 2);
            });
        });
    };
    typist.start();
    settle(typist, 30000);
    watch.onBox = nullptr;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Konto nicht vorhanden!\nNeues Konto anlegen?");
    EXPECT_TRUE(noticeGone) << "the click on the box over the question vanished";
    EXPECT_EQ(beepsForClick, 0);
    EXPECT_TRUE(questionStillUp);
    EXPECT_EQ(show(whenAnswered), show(boxes[0].fields)) << "a key reached a field";
    EXPECT_EQ(storedCount(), 0u);
}

// Seen: check mode, the mismatch box "Soll= 59500" answered with Alt+S and
// the right amount typed again: Soll held "5905059500", the digits piled up
// and every mismatch cost boxes more. The field the box gives the focus back
// to has its text selected, so the amount typed again replaces the one
// typed wrong and the booking is checked.
TEST_F(JournalBoxes, TheAmountTypedAgainAfterTheMismatchReplacesTheOneTypedWrong)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    ov_test::pushPair(list, "01000", 1, "15.05.2015", "H", "595.00", "04930", "K001", "Bürobedarf");
    list[0]->STKZ2 = "1";
    writeBookings(std::move(list));
    const auto stored = readBookings();
    ASSERT_TRUE(stored);
    dialogs.reset();
    ASSERT_TRUE(open(1));
    choose("01000/Kasse");
    kelq_test::ModalHook real(realBoxes());
    QTreeWidgetItem *row = ov_test::rowByKey(*journal, "01000/00000001");
    ASSERT_TRUE(row);
    journal->list()->selectItem(row);
    journal->entryField(OVJ_TAG)->setFocus();
    keys("1505");
    ASSERT_EQ(focusIndex(), OVJ_SOLL);
    GuardedAnswer answer;
    answer.pauseMs = 100;
    answer.arm(Answer::AltLetter, 1);
    PostedTypist typist(20);
    typist.keys(script({"59050", ret}));
    typist.start();
    settle(typist);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Soll= 59500");
    EXPECT_EQ(focusIndex(), OVJ_SOLL);
    PostedTypist again(20);
    again.keys(script({"59500", ret, "049301K001", ret, ret}));
    again.start();
    settle(again);
    EXPECT_EQ(boxes.size(), 1u) << boxes.back().text;
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->PRF, "2") << "checked";
    EXPECT_EQ(ov_test::bookingsDiff(*stored, *doc, true), "") << "only checked";
}

} // namespace
