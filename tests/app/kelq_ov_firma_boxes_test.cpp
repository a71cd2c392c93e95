// The company form's boxes while the user types on blind: the chart warning
// after the chart is chosen and the unknown tax office take none of the keys
// typed while they are up, and no field gets them afterwards. Keys and
// clicks go through the real event queue; each box is answered after the
// typist has stopped and paused.
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_zr.h"

#include "kelq_ov_firma_testutil.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "support/estack.h"

#include <QAbstractItemView>
#include <QTextBrowser>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using kelq_test::Answer;
using kelq_test::GuardedAnswer;
using kelq_test::PostedTypist;
using ov_test::FirmaWorld;

// Every field and choice of the form by its name.
std::map<std::string, std::string> formState(QWidget &form)
{
    std::map<std::string, std::string> out;
    for (kelQLineEdit *e : form.findChildren<kelQLineEdit *>())
        out[e->objectName().toStdString()] = e->fieldVal().toStdString();
    for (QComboBox *b : form.findChildren<QComboBox *>())
        out[b->objectName().toStdString()] = std::to_string(b->currentIndex());
    return out;
}

std::string boxesFocusName()
{
    QWidget *f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() : std::string("<none>");
}

// Keys a user types on for the next fields: digits, letters, blanks, an
// address and Returns.
std::vector<int> typedOn(std::mt19937 &rng, int n)
{
    static const char alphabet[] = "0123456789abcdefxyz @.-";
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        if (std::uniform_int_distribution<int>(0, 5)(rng) == 0)
            out.push_back(Qt::Key_Return);
        else
            out.push_back(alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(rng)]);
    }
    return out;
}

// Waits until the typist is through and no box is left over the form; a
// dialog still over it long after (a key that got through opened it) fails
// the test and is closed, from inside its own loop too.
void settleForm(QWidget &form, const PostedTypist &typist, const int &boxesShown)
{
    QElapsedTimer clock;
    clock.start();
    auto boxUp = [&form] {
        QWidget *m = QApplication::activeModalWidget();
        return m && m != &form;
    };
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&] {
        if (clock.elapsed() < 20000 || !boxUp())
            return;
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ADD_FAILURE() << "left open: " << (d ? d->windowTitle().toStdString() : std::string("?"));
        if (d)
            d->done(0);
    });
    watchdog.start(100);
    while (clock.elapsed() < 20000 && (!typist.done() || boxesShown == 0 || boxUp()))
        QTest::qWait(5);
    QTest::qWait(60);
}

// The chart's list opened, and "SKR03" clicked in it by the typist in its
// turn, after a pause.
bool clickSkr03(kelqOVFirma &form, PostedTypist &typist, int pauseMs)
{
    form.kplanBox()->setFocus();
    form.kplanBox()->showPopup();
    QAbstractItemView *view = form.kplanBox()->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        return false;
    const QModelIndex skr03 = view->model()->index(form.kplanBox()->findText("SKR03"), 0);
    view->scrollTo(skr03);
    if (pauseMs > 0)
        typist.pause(pauseMs);
    typist.click(view->viewport(), view->visualRect(skr03).center());
    return true;
}

// The rule over the form's boxes: the chart chosen by Return or by a click
// in its list, an unknown tax office typed; then keys typed on blind for
// 0.3 to 3 s at 0 to 100 ms a key (the first script is the one seen: SKR03
// clicked, the keys for Vorsteuer and on typed on for two seconds). Each box
// stays until the typist has stopped and is answered after a pause; no
// field changed while it was up or after; the focus is where the answer
// leaves it, and what is typed then lands there.
TEST(FirmaFormBoxes, KeysTypedOnAfterTheChartWarningAndTheUnknownOfficeReachNoField)
{
    const auto [count, seed] = kelq_test::scriptsAndSeed(8, 6601);
    std::mt19937 rng(seed);
    const Answer answers[] = {Answer::ReturnKey, Answer::SpaceKey, Answer::Click};
    enum Way { ChartByReturn, ChartByClick, UnknownOffice };
    struct Script {
        Way way;
        int gap;
        int onMs;
        std::vector<int> keys;
        Answer answer;
        int pauseMs;
    };
    std::vector<Script> scripts;
    scripts.push_back({ChartByClick, 40, 2000, {'1', '9', ' ', Qt::Key_Return, '4', '6', Qt::Key_Return},
                       Answer::Click, 500});
    scripts.push_back(
        {UnknownOffice, 0, 2000,
         {'6', '5', '4', '3', '2', '1', Qt::Key_Return, 'i', 'n', 'f', 'o', '@', 'k', '.', 'd', 'e'}, Answer::Click,
         300});
    const int gaps[] = {0, 8, 40, 100};
    for (int i = 0; i < count; ++i) {
        const int gap = gaps[size_t(i) % std::size(gaps)];
        const int onMs = std::uniform_int_distribution<int>(300, 3000)(rng);
        scripts.push_back({Way(i % 3), gap, onMs, typedOn(rng, gap ? onMs / gap + 5 : 16),
                           answers[std::uniform_int_distribution<size_t>(0, 2)(rng)],
                           std::uniform_int_distribution<int>(50, 600)(rng)});
    }
    for (const Script &s : scripts) {
        SCOPED_TRACE(std::string(s.way == UnknownOffice ? "tax office" : s.way == ChartByClick ? "chart clicked"
                                                                                                : "chart by Return") +
                     ", " + std::to_string(s.gap) + " ms a key for " + std::to_string(s.onMs) + " ms, seed " +
                     std::to_string(seed));
        FirmaWorld world;
        kelqOVFirma form(&world.openEmpty(), 1);
        ASSERT_TRUE(kelq_test::showActive(form));
        PostedTypist typist(s.gap);
        if (s.way == UnknownOffice) {
            form.faNrField()->setFocus();
            typist.text("999");
            typist.key(Qt::Key_Return);
        } else if (s.way == ChartByReturn) {
            form.kplanBox()->setFocus();
            typist.key(Qt::Key_Return);
        } else {
            ASSERT_TRUE(clickSkr03(form, typist, 0));
        }
        typist.keys(s.keys);
        int boxesShown = 0;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) {
            ++boxesShown;
            QTimer::singleShot(s.onMs, &d, [&typist] { typist.stop(); });
        };
        std::map<std::string, std::string> atBox;
        GuardedAnswer answer;
        answer.pauseMs = s.pauseMs;
        answer.then = [&] { atBox = formState(form); };
        answer.arm(s.answer);
        std::map<std::string, std::string> expected = formState(form);
        if (s.way == UnknownOffice)
            expected["FA_NR"] = "999";
        if (s.way == ChartByClick)
            expected["KPLAN"] = std::to_string(form.kplanBox()->findText("SKR03"));
        const int beeps = kelq_beepCount();
        typist.start();
        settleForm(form, typist, boxesShown);
        watch.onBox = nullptr;
        EXPECT_EQ(boxesShown, 1) << "one box, no second from a key typed on";
        EXPECT_TRUE(answer.stillOpenAfterGuard) << "a key typed on answered the box";
        EXPECT_TRUE(answer.noted) << "the box did not say why the keys typed on were not taken";
        EXPECT_EQ(kelq_beepCount() - beeps, 1);
        EXPECT_EQ(atBox, expected) << "a key typed on reached a field while the box was up";
        EXPECT_EQ(formState(form), expected) << "a key typed on reached a field after the box";
        EXPECT_EQ(boxesFocusName(), s.way == UnknownOffice ? "FA_NR" : "GJ");
        if (s.way != UnknownOffice) {
            // The user goes on from there: Geschäftsjahr, both prefixes, then
            // the deductible share lands in its field.
            PostedTypist rest(0);
            rest.keys({Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, '1', '9', Qt::Key_Return});
            rest.start();
            QTest::qWait(100);
            EXPECT_EQ(form.vstField()->fieldVal(), "19");
            EXPECT_EQ(boxesFocusName(), form.okButton()->objectName().toStdString());
        }
        form.hide();
    }
}

// Seen: "Firma NEU", OK clicked with the e-mail address left empty: the box
// "Für Rücksendung der Auswertung benötigen wir eine gültige E-Mail-Adresse!"
// refused the Return pressed 0.5 s later and said the typed keys were not
// taken, though none was typed since the click; the same after SKR03 was
// chosen with the mouse. A box the user's own click brought up takes Return
// on its button: it closes at once, without a beep or a line, and the
// focus is where the form puts it.
TEST(FirmaFormBoxes, ABoxTheUsersClickBroughtUpTakesReturn)
{
    enum Way { OkWithoutEmail, ChartClicked };
    for (Way way : {OkWithoutEmail, ChartClicked}) {
        SCOPED_TRACE(way == OkWithoutEmail ? "OK without an e-mail address" : "SKR03 chosen with the mouse");
        FirmaWorld world;
        kelqOVFirma form(&world.openEmpty(), 1);
        ASSERT_TRUE(kelq_test::showActive(form));
        // Typed as a user fills the form, then a pause and the click.
        PostedTypist user(30);
        if (way == OkWithoutEmail) {
            form.fknField()->setFocus();
            // The full number moves on to Name by itself.
            user.text("123456");
            user.text("Muster GmbH");
            user.pause(800);
            user.click(form.okButton());
        } else {
            ASSERT_TRUE(clickSkr03(form, user, 800));
        }
        int boxesShown = 0;
        kelq_test::ReturnAfterPause reader;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) {
            ++boxesShown;
            reader.arm(d, 500, Answer::Click, 1);
        };
        const int beeps = kelq_beepCount();
        user.start();
        settleForm(form, user, boxesShown);
        QElapsedTimer clock;
        clock.start();
        while (!reader.looked && clock.elapsed() < 5000)
            QTest::qWait(5);
        watch.onBox = nullptr;
        EXPECT_EQ(boxesShown, 1);
        EXPECT_TRUE(reader.closed) << "the Return 0.5 s after the box the click brought up was refused";
        EXPECT_FALSE(reader.noted) << "a line about keys not taken";
        EXPECT_EQ(kelq_beepCount() - beeps, 0);
        EXPECT_EQ(boxesFocusName(), way == OkWithoutEmail ? "EMAIL" : "GJ");
        form.hide();
    }
}

// The chart templates a new company is made from.
void firmaBoxesTemplates(FirmaWorld &world)
{
    ov_test::Stack st;
    auto k = ov_xml_konten_new();
    auto a = ov_xml_konto_new();
    a->TYPE = "Sachkonto";
    a->KONTO = "1000";
    a->DESC = "Kasse";
    a->ATTR = "1";
    k->KONTEN_LIST.push_back(std::move(a));
    ASSERT_EQ(ov_xml_konten_write(k.get(), world.tmp.file("etc/Konten_SK03.xml"), nullptr, st.st), 0);
    auto c = ov_xml_kostenstellen_new();
    ASSERT_EQ(ov_xml_kostenstellen_write(c.get(), world.tmp.file("etc/Kostenstellen.xml"), nullptr, st.st), 0);
}

// Seen: Firma NEU filled in, OK clicked, the period form that follows
// filled in and its OK clicked: the notice "Für die Verschlüsselung Ihrer
// Daten wurde ein Zugriffscode erstellt…" refused the Return pressed 3 s
// later. The notice comes on the click, after the program's own work on
// it (both forms end, the company's files and key are written), with no key
// since: the reader's Return 0.3 to 3 s later closes it without a beep or a
// line. A key typed between the click and the notice puts it under the
// rule of a box that came up while typing.
TEST(FirmaFormBoxes, TheNoticeAfterTheFirstPeriodsOkTakesReturn)
{
    struct Case {
        int pauseMs;
        bool keyBetween;
    };
    const auto [count, seed] = kelq_test::scriptsAndSeed(2, 8302);
    std::mt19937 rng(seed);
    std::vector<Case> cases{{3000, false}};
    for (int i = 0; i < count; ++i)
        cases.push_back({std::uniform_int_distribution<int>(300, 2000)(rng), false});
    cases.push_back({std::uniform_int_distribution<int>(300, 2000)(rng), true});
    int fkn = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE("Return " + std::to_string(c.pauseMs) + " ms after the notice" +
                     (c.keyBetween ? ", a key typed between the click and it" : "") + ", seed " +
                     std::to_string(seed));
        FirmaWorld world;
        firmaBoxesTemplates(world);
        kelqOV &w = world.openEmpty();
        ASSERT_TRUE(kelq_test::showActive(w));
        const kelqOVPrintHook oldPrint = kelq_ovSetPrintHook([](QPrinter &, QWidget *) { return false; });
        // The user fills the company form and clicks OK after a pause,
        // then fills the period form that follows and clicks its OK.
        PostedTypist first(0), user(0);
        bool formsSeen = false;
        kelq_test::onNextModal([&](QDialog &d) {
            auto *form = qobject_cast<kelqOVFirma *>(&d);
            if (!form) {
                ADD_FAILURE() << "no company form";
                d.done(QDialog::Rejected);
                return;
            }
            form->fknField()->setText(QString::number(++fkn));
            form->nameField()->setText("Neue Firma");
            form->emailField()->setText("info@neue-firma.de");
            form->vstField()->setText("50");
            form->kplanBox()->setCurrentIndex(form->kplanBox()->findText("SKR03"));
            kelq_test::onNextModal([&](QDialog &p) {
                auto *period = qobject_cast<kelqOVZR *>(&p);
                if (!period) {
                    ADD_FAILURE() << "no period form";
                    p.done(QDialog::Rejected);
                    return;
                }
                formsSeen = true;
                period->vonField()->setFieldVal("01");
                period->bisField()->setFieldVal("12");
                period->jahrField()->setFieldVal("2016");
                user.pause(800);
                user.click(period->okButton());
                user.start();
            });
            first.pause(600);
            first.click(form->okButton());
            first.start();
        });
        bool shown = false;
        std::string text;
        kelq_test::ReturnAfterPause reader;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) {
            shown = true;
            // The notice comes within the click: a key typed after it
            // reaches the notice.
            if (c.keyBetween)
                kelq_test::postKeyTo(d.windowHandle(), '1');
            if (auto *std = qobject_cast<kelqStdDialog *>(&d))
                text = std->findChild<QTextBrowser *>() ? std->findChild<QTextBrowser *>()->toPlainText().toStdString()
                                                        : std::string();
            reader.arm(d, c.pauseMs, Answer::AltLetter, 1);
        };
        const int beeps = kelq_beepCount();
        QMetaObject::invokeMethod(&w, "onNewFirma");
        QElapsedTimer clock;
        clock.start();
        while (!reader.looked && clock.elapsed() < 5000)
            QTest::qWait(5);
        watch.onBox = nullptr;
        EXPECT_TRUE(formsSeen);
        EXPECT_TRUE(reader.looked);
        kelq_ovSetPrintHook(oldPrint);
        EXPECT_TRUE(shown) << "no notice";
        EXPECT_NE(text.find("Zugriffscode erstellt"), std::string::npos) << text;
        EXPECT_EQ(reader.closed, !c.keyBetween)
            << (c.keyBetween ? "a key typed before the notice let Return answer it" : "the reader's Return was refused");
        EXPECT_EQ(reader.noted, c.keyBetween);
        EXPECT_EQ(kelq_beepCount() - beeps, c.keyBetween ? 1 : 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        w.hide();
    }
}

} // namespace
