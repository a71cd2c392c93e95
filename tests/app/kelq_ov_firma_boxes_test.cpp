// The company form's boxes while the user types on: the chart warning after
// the chart is chosen and the unknown tax office take none of the keys typed
// ahead of them, and no field gets them afterwards. Keys go through the real
// event queue; each box is answered after its guard.
#include "app/kelq_ov_firma.h"

#include "kelq_ov_firma_testutil.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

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
std::vector<int> typedOn(std::mt19937 &rng)
{
    static const char alphabet[] = "0123456789abcdefxyz @.-";
    std::vector<int> out;
    const int n = std::uniform_int_distribution<int>(3, 16)(rng);
    for (int i = 0; i < n; ++i) {
        if (std::uniform_int_distribution<int>(0, 5)(rng) == 0)
            out.push_back(Qt::Key_Return);
        else
            out.push_back(alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(rng)]);
    }
    return out;
}

TEST(FirmaFormBoxes, KeysTypedAheadOfTheChartWarningAndTheUnknownOfficeReachNoField)
{
    std::mt19937 rng(6601);
    const Answer answers[] = {Answer::ReturnKey, Answer::SpaceKey, Answer::Click};
    struct Script {
        bool chart; // the chart warning, else the unknown tax office
        int gap;
        std::vector<int> keys;
        Answer answer;
    };
    std::vector<Script> scripts;
    // The Seen first: a blank among the keys for Vorsteuer and Schlüssel,
    // and "654321⏎info@…" after an unknown office.
    scripts.push_back({true, 0, {'1', '9', ' ', Qt::Key_Return, '4', '6'}, Answer::ReturnKey});
    scripts.push_back(
        {false, 0, {'6', '5', '4', '3', '2', '1', Qt::Key_Return, 'i', 'n', 'f', 'o', '@', 'k', '.', 'd', 'e'},
         Answer::Click});
    for (int i = 0; i < 8; ++i)
        scripts.push_back({i % 2 == 0, std::array{0, 5, 15, 40}[size_t(i) % 4], typedOn(rng),
                           answers[std::uniform_int_distribution<size_t>(0, 2)(rng)]});
    for (const Script &s : scripts) {
        SCOPED_TRACE(std::string(s.chart ? "chart" : "tax office") + ", " + std::to_string(s.gap) + " ms a key, " +
                     std::to_string(s.keys.size()) + " keys typed on");
        FirmaWorld world;
        kelqOVFirma form(&world.openEmpty(), 1);
        ASSERT_TRUE(kelq_test::showActive(form));
        PostedTypist typist(s.gap);
        if (s.chart) {
            form.kplanBox()->setFocus();
        } else {
            form.faNrField()->setFocus();
            typist.text("999");
        }
        typist.key(Qt::Key_Return);
        typist.keys(s.keys);
        std::map<std::string, std::string> atBox;
        std::string focusAtAnswer;
        GuardedAnswer answer;
        answer.then = [&] {
            atBox = formState(form);
            focusAtAnswer = "box";
        };
        answer.arm(s.answer);
        const std::map<std::string, std::string> before = formState(form);
        const int beeps = kelq_beepCount();
        const int asked = kelq_boxesAsked();
        typist.start();
        QElapsedTimer clock;
        clock.start();
        // The form is modal itself: wait for the box over it to go.
        auto boxUp = [&form] {
            QWidget *m = QApplication::activeModalWidget();
            return m && m != &form;
        };
        while (clock.elapsed() < 10000 && (!typist.done() || kelq_boxesAsked() == asked || boxUp()))
            QTest::qWait(5);
        QTest::qWait(60);
        EXPECT_EQ(kelq_boxesAsked() - asked, 1) << "one box, no second from a key typed ahead";
        EXPECT_TRUE(answer.stillOpenAfterGuard) << "a key typed ahead answered the box";
        EXPECT_EQ(kelq_beepCount() - beeps, 1);
        std::map<std::string, std::string> expected = before;
        if (!s.chart)
            expected["FA_NR"] = "999";
        EXPECT_EQ(atBox, expected) << "a key typed ahead reached a field while the box was up";
        EXPECT_EQ(formState(form), expected) << "a key typed ahead reached a field after the box";
        EXPECT_EQ(boxesFocusName(), s.chart ? "GJ" : "FA_NR");
        form.hide();
    }
}

} // namespace
