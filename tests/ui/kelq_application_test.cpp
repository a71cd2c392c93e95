// The application objects in the test process: option walks, accelerator
// keys, fonts, help texts, the veto protocol and error delegation.
#include "base/kel_err.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_ew_app.h"
#include "ui/kelq_msg.h"

#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a writable argc/argv from strings; ptrs points into the strings' own buffers, so strings
// must not change after construction, and it ends with nullptr as argv[argc] does. rest() reads
// entries 1 to argc-1, skipping the program name, so it shows whatever the option walk left in
// ptrs and argc.
struct Argv {
    explicit Argv(std::vector<std::string> a) : strings(std::move(a))
    {
        for (auto &s : strings)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
        argc = static_cast<int>(strings.size());
    }
    std::vector<std::string> rest() const
    {
        std::vector<std::string> out;
        for (int i = 1; i < argc; ++i)
            out.emplace_back(ptrs[i]);
        return out;
    }
    std::vector<std::string> strings;
    std::vector<char *> ptrs;
    int argc;
};

// Case five: -D takes "-x" as its text, so only x remains. Case six: the later -x wins, giving
// level 9. Trailing -D or -x without a value are dropped, and options not recognised here, such as
// -f and -g, stay with their values.
TEST(AppOptions, TakesOwnOptionsAndKeepsTheRestInOrder)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> rest;
        const char *text;
        int level;
    } cases[] = {
        {{"p", "-D", "text", "-x", "3", "-u", "anna", "file.ov2"}, {"-u", "anna", "file.ov2"}, "text", 3},
        {{"p", "-f", "dir", "a.ov2"}, {"-f", "dir", "a.ov2"}, nullptr, 0},
        {{"p", "-D"}, {}, nullptr, 0},
        {{"p", "-g", "out", "-x"}, {"-g", "out"}, nullptr, 0},
        {{"p", "-D", "-x", "x"}, {"x"}, "-x", 0},
        {{"p", "-x", "7", "-x", "9"}, {}, nullptr, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.size());
        Argv a(c.args);
        kelqAppOptions opts;
        kelq_takeAppOptions(a.argc, a.ptrs.data(), opts);
        EXPECT_EQ(a.rest(), c.rest);
        // After the walk, argv[argc] must still be the terminating null.
        EXPECT_EQ(a.ptrs[a.argc], nullptr);
        EXPECT_EQ(opts.text.value_or("<none>"), c.text ? c.text : "<none>");
        EXPECT_EQ(opts.level, c.level);
    }
}

// -u gives the login and -H the home; -A alone gives flags 0xb, and -m is kept. A trailing -u or
// -H without a value is dropped, and -D belongs to the other walk, so it stays here.
TEST(EWOptions, TakesLoginHomeAndFlagsAndDropsAValuelessOptionAlone)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> rest;
        const char *login;
        const char *home;
        int flags;
    } cases[] = {
        {{"p", "-u", "anna", "file.ov2"}, {"file.ov2"}, "anna", nullptr, 0},
        {{"p", "-f", "dir", "-u"}, {"-f", "dir"}, nullptr, nullptr, 0},
        {{"p", "-A", "-H", "/opt/ew", "-m"}, {"-m"}, nullptr, "/opt/ew", 0xb},
        {{"p", "-H"}, {}, nullptr, nullptr, 0},
        {{"p", "-D", "x"}, {"-D", "x"}, nullptr, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.size());
        Argv a(c.args);
        kelqEWOptions opts;
        kelq_takeEWOptions(a.argc, a.ptrs.data(), opts);
        EXPECT_EQ(a.rest(), c.rest);
        EXPECT_EQ(opts.login.value_or("<none>"), c.login ? c.login : "<none>");
        EXPECT_EQ(opts.home.value_or("<none>"), c.home ? c.home : "<none>");
        EXPECT_EQ(opts.flags, c.flags);
    }
}

// Letters map to their key in either case, digits and + and - to theirs; every other value gives
// 0, including 0xE4, space and 0.
TEST(AccelKey, LettersDigitsPlusAndMinusOnly)
{
    struct Case {
        int ch;
        int key;
    } cases[] = {
        {'j', Qt::Key_J}, {'J', Qt::Key_J}, {'a', Qt::Key_A}, {'z', Qt::Key_Z}, {'0', Qt::Key_0},
        {'9', Qt::Key_9}, {'+', Qt::Key_Plus}, {'-', Qt::Key_Minus}, {'#', 0}, {' ', 0},
        {0xE4, 0}, {0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ch);
        EXPECT_EQ(kelq_accelKey(c.ch), c.key);
    }
}

TEST(Application, BuildIdAndProgramName)
{
    // The error stack must be the process-wide anchor, and the EW application must exist and be
    // ok.
    EXPECT_STREQ(kel_buildId(), "190721.f67be67190 win7build");
    EXPECT_STREQ(kelqApp->programName(), "k.e.l. Ovanta");
    EXPECT_EQ(kelqApp->errorStack(), ew_estack_anchor_get());
    EXPECT_TRUE(kelqEWApp && kelqEWApp->isOk());
}

// The application font resolves to a DejaVu Sans face at 8 points, and the fixed font to DejaVu
// Sans Mono, while QApplication::font() still names the requested MS Sans Serif family.
TEST(Application, FontsResolveToTheSubstitutesAtEightPoints)
{
    QFontInfo app(kelqApp->font());
    EXPECT_TRUE(app.family().startsWith("DejaVu Sans")) << app.family().toStdString();
    EXPECT_EQ(app.pointSize(), 8);
    EXPECT_EQ(kelqApp->normalFont().weight(), QFont::Normal);
    QFontInfo fixed(kelqApp->fixedFont());
    EXPECT_EQ(fixed.family(), "DejaVu Sans Mono");
    EXPECT_EQ(QApplication::font().family(), "MS Sans Serif");
}

TEST(Application, WhatsThisEmptyKeyRemovesHelpAndUnknownKeyIsTheText)
{
    QLabel w;
    kelqApp->setWhatsThis(&w, "Kontonummer des Kunden");
    EXPECT_EQ(w.whatsThis(), "Kontonummer des Kunden");
    // An empty key removes the help text; an unknown key such as the sentence above is set as the
    // text itself.
    kelqApp->setWhatsThis(&w, QString());
    EXPECT_TRUE(w.whatsThis().isEmpty());
}

// Counts each question it is asked; with veto set it refuses closeOk and answers 1 from
// preDBCommit, otherwise it agrees and answers 0.
class VetoDialog : public kelQDialog {
public:
    explicit VetoDialog(bool veto) : veto_(veto) {}
    bool closeOk() override
    {
        ++asked;
        return !veto_;
    }
    int preDBCommit() override
    {
        ++asked;
        return veto_ ? 1 : 0;
    }
    int asked = 0;

private:
    bool veto_;
};

TEST(Application, FirstVetoWinsAndLaterDialogsAreNotAsked)
{
    {
        // The inner scope destroys these two dialogs before a and b exist, so they are not asked
        // in the second half. first vetoes closing, so second is never asked; askPreDBCommit then
        // reports true without asking second.
        VetoDialog first(true), second(false);
        EXPECT_FALSE(kelqApp->askCloseAllWindows());
        EXPECT_EQ(first.asked, 1);
        EXPECT_EQ(second.asked, 0);
        EXPECT_TRUE(kelqApp->askPreDBCommit());
        EXPECT_EQ(second.asked, 0);
    }
    // Each of a and b answers closeOk and preDBCommit once, giving 4 in all; askDbCommit adds none
    // of these counts.
    VetoDialog a(false), b(false);
    EXPECT_TRUE(kelqApp->askCloseAllWindows());
    EXPECT_TRUE(kelqApp->askDbCommit());
    EXPECT_FALSE(kelqApp->askPreDBCommit());
    EXPECT_EQ(a.asked + b.asked, 4);
}

TEST(Application, PostTerminatedEmitsOnceFromTheLoop)
{
    QSignalSpy spy(kelqApp, &kelQApplication::I_terminated);
    // Two posts, no emission until the loop runs, then exactly one emission.
    kelqApp->postTerminated();
    kelqApp->postTerminated();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(spy.wait(5000));
    // spy.wait returns at the first emission; processEvents lets a possible second queued emission
    // arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

TEST(Application, DelegatedErrorsAreEmittedWithACopyOfTheStack)
{
    std::string seenText, seenStack;
    // The stack is formatted inside the slot, so the test keeps its text and never the pointer
    // after the emission.
    auto conn = QObject::connect(kelqApp, &kelQApplication::errMessage,
                                 [&](const char *text, kel_el_estack *st) {
                                     seenText = text;
                                     seenStack = kel_err_format(st, "|").value_or("");
                                 });
    kelqApp->setErrMessageConnected(true);
    // With errors delegated to the signal, any modal dialog opened meanwhile fails the test.
    kelq_test::ModalHook hook([](kelQDialog &) -> std::optional<int> {
        ADD_FAILURE() << "no dialog while errors are delegated";
        return 0;
    });
    // Pushed before errorDialog so that the emitted stack holds it, formatted as "wrong key
    // [78]|".
    kelq_errPushCode(78, "wrong key");
    kelqApp->errorDialog("Ooops! %d", 1);
    // Delegation is switched off and the slot disconnected before the checks, so later tests get
    // dialogs again; no error is left pending afterwards.
    kelqApp->setErrMessageConnected(false);
    QObject::disconnect(conn);
    EXPECT_EQ(seenText, "Ooops! 1");
    EXPECT_EQ(seenStack, "wrong key [78]|");
    EXPECT_EQ(kelq_errPending(), 0);
}

} // namespace
