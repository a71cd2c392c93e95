// The error report: what it shows, the report file's exact bytes, cancelling,
// and failed saves that open a nested report and keep the old file.
#include "base/kel_err.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/kelq_gui_harness.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// A stack holding b [78], x, a [77], pushed in that order.
struct ThreeEntries : ov_test::Stack {
    // The pushes run oldest first, so the stack reads a [77], x, b [78] from the top. The -1 entry
    // is shown with no code in brackets, as the expected texts below show.
    ThreeEntries()
    {
        kel_err_push(st, 78, "b");
        kel_err_push(st, -1, "x");
        kel_err_push(st, 77, "a");
    }
};

// The size check comes first, so s.size() - tail.size() cannot wrap around when s is shorter than
// tail.
bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Keeps the application information for the test and restores none.
struct AppInfo {
    // Sets the text that follows "AppInfo: " in the stack field and in the saved report.
    explicit AppInfo(const char *info) { kelqApp->setAppInfo(info); }
    // Resets to null instead of the earlier value, so a dialog made after this object ends shows
    // "AppInfo: " with nothing after it (see the folding test).
    ~AppInfo() { kelqApp->setAppInfo(nullptr); }
};

// Entries are listed from the top of the stack down. The code label lists each code other than -1
// in that order, giving 77, 78. The field ends with two blank lines and then the AppInfo and FKN
// lines.
TEST(FailureDialog, ShowsCodesMostRecentFirstAndFocusesTheStack)
{
    ov_test::Stack stack;
    kel_el_estack *st = stack.st;
    kel_err_push(st, 78, "falscher Schlüssel");
    kel_err_push(st, -1, "parse");
    kel_err_push(st, 77, "andere Verschlüsselung");
    AppInfo info("Ovanta 2.0.88 (Linux)");
    FailureDialog d("Ooops! Interner Fehler bei:\nf()", st);
    EXPECT_EQ(d.windowTitle(), "k.e.l. Ovanta - Fehler (Detail)");
    // Designed 500 x 450, scaled to the font and fixed.
    EXPECT_GE(d.width(), kelq_fitX(&d, 500));
    EXPECT_GE(d.height(), kelq_fitY(&d, 450));
    // A minimum size equal to the maximum size means the user cannot resize the dialog.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    ASSERT_NE(d.codeLabel(), nullptr);
    EXPECT_EQ(d.codeLabel()->text(), "Fehler-Code: 77, 78");
    EXPECT_EQ(d.stackField()->joinedText(),
              "andere Verschlüsselung [77]\nparse\nfalscher Schlüssel [78]\n\n\nAppInfo: Ovanta 2.0.88 (Linux)\nFKN: 0");
    EXPECT_TRUE(d.stackField()->isReadOnly());
    EXPECT_EQ(d.focusWidget(), d.stackField());
    EXPECT_EQ(d.stackField()->label()->text(), "&Fehlerstack:");
    EXPECT_EQ(d.descriptionField()->label()->text(), "&Problem-Beschreibung:");
    EXPECT_TRUE(d.sendEnabled());
    // Three entries are still there after the dialog is built, so the dialog reads the stack
    // without popping it.
    EXPECT_EQ(st->n, 3) << "the dialog does not take the stack";
}

// With no entries there are no codes, so no label is made at all. The field starts right at the
// "\n\nAppInfo: " block, and a null message gives empty text.
TEST(FailureDialog, EmptyStackShowsNoCodeLabel)
{
    ov_test::Stack st;
    FailureDialog d(nullptr, st.st);
    EXPECT_EQ(d.codeLabel(), nullptr);
    EXPECT_EQ(d.stackField()->joinedText().rfind("\n\nAppInfo: ", 0), 0u);
    EXPECT_EQ(d.text(), "");
}

// The second call shows the edge cases. A null AppInfo and message leave their lines empty, and an
// empty stack writes "<empty>" with no line feed before "User Comment:".
TEST(FailureReport, HasTheFixedLayout)
{
    ThreeEntries st;
    EXPECT_EQ(kelq_failureReport("T", 0, "Msg", st.st, "kaputt"),
              "AppInfo: T\nFKN: 0\nGUI-ErrorMessage:\nMsg\n\nErrorStack:\na [77]\nx\nb [78]\nUser Comment:\nkaputt\n");
    ov_test::Stack empty;
    EXPECT_EQ(kelq_failureReport(nullptr, 123456, nullptr, empty.st, ""),
              "AppInfo: \nFKN: 123456\nGUI-ErrorMessage:\n\n\nErrorStack:\n<empty>User Comment:\n\n");
}

// Entries with equal text are folded into one line at the place of the most recent one, with
// "(Nx)" added, even when other entries lie between them. Here the two "wrong key" entries are
// apart yet give one line marked 2x. The 40 parser lines give one line marked 40x, placed after it
// because their most recent copy is older. The last entry differs by its suffix, so it stays
// apart. The code 78 appears only once in the label.
TEST(FailureDialog, ARepeatedFailureShowsOnceWithItsCount)
{
    // A file that fails block after block: the parser's line again and
    // again between the reader's and its caller's lines.
    ov_test::Stack stack;
    kel_el_estack *st = stack.st;
    kel_err_push(st, 78, "section()[p.cpp#7]: wrong key");
    for (int i = 0; i < 40; ++i)
        kel_err_push(st, -1, "feed_sub()[p.cpp#836]: kel_xml2_xml_parse() fails");
    kel_err_push(st, 78, "section()[p.cpp#7]: wrong key");
    kel_err_push(st, -1, "read()[r.cpp#12]: kel_xml2_parse() fails");
    kel_err_push(st, -1, "feed_sub()[p.cpp#836]: kel_xml2_xml_parse() fails [same text, no repeat]");
    const std::string folded = "feed_sub()[p.cpp#836]: kel_xml2_xml_parse() fails [same text, no repeat]\n"
                               "read()[r.cpp#12]: kel_xml2_parse() fails\n"
                               "section()[p.cpp#7]: wrong key [78] (2x)\n"
                               "feed_sub()[p.cpp#836]: kel_xml2_xml_parse() fails (40x)\n";

    FailureDialog d("Ooops! Interner Fehler bei:\nf()", st);
    EXPECT_EQ(d.stackField()->joinedText(), folded + "\n\nAppInfo: \nFKN: 0");
    ASSERT_NE(d.codeLabel(), nullptr);
    EXPECT_EQ(d.codeLabel()->text(), "Fehler-Code: 78");
    EXPECT_EQ(kelq_failureReport("T", 0, "Msg", st, ""),
              "AppInfo: T\nFKN: 0\nGUI-ErrorMessage:\nMsg\n\nErrorStack:\n" + folded + "User Comment:\n\n");
    // 1 + 40 + 1 + 1 + 1 = 44: folding changes only what is shown.
    EXPECT_EQ(st->n, 44) << "the stack itself keeps every entry";
}

// Runs a report dialog through the hook: the send button is pressed while
// the dialog "runs"; boxes are answered at once.
struct SaveRun {
    // Stays -1 when the dialog shown to the hook did not finish after send was pressed.
    int result = -1;
    int infoBoxes = 0;
    std::vector<QString> nestedTexts;
    std::vector<std::string> nestedStacks;
    std::vector<bool> nestedSendEnabled;

    // The hook stands in for the modal loop. For d itself it presses send and gives back d's
    // result only if finished was emitted. Any dialog opened meanwhile is recorded and answered 0
    // at once: nested reports by their text, stack and send state, and standard boxes by count.
    void run(FailureDialog &d, const QString &description)
    {
        d.descriptionField()->setPlainText(description);
        kelq_test::ModalHook hook([this, &d](kelQDialog &shown) -> std::optional<int> {
            if (&shown == &d) {
                // The spy has to exist before sendEWMS, so that a finished signal emitted during
                // the send is caught.
                QSignalSpy finished(&d, &QDialog::finished);
                d.sendEWMS();
                return finished.isEmpty() ? -1 : d.result();
            }
            if (auto *f = qobject_cast<FailureDialog *>(&shown)) {
                nestedTexts.push_back(f->text());
                nestedStacks.push_back(f->stackField()->joinedText());
                nestedSendEnabled.push_back(f->sendEnabled());
            } else if (qobject_cast<kelqStdDialog *>(&shown)) {
                ++infoBoxes;
            }
            return 0;
        });
        // exec runs through the hook installed above, so result is what the hook returned for d.
        result = d.exec();
    }
};

// The description "  kaputt \n" is stored trimmed as "kaputt". The name proposed is fehler.txt in
// the home folder, and the answer redirects it into the temporary folder. After a good save, one
// information box is shown and no nested report.
TEST(FailureReport, SavedThroughTheDialogByteForByte)
{
    ov_test::TempDir dir;
    ThreeEntries st;
    AppInfo info("T");
    kelq_test::SaveFileAnswer answer(QString::fromStdString(dir.file("fehler.txt")));
    FailureDialog d("Msg", st.st);
    SaveRun run;
    run.run(d, "  kaputt \n");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.infoBoxes, 1);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.lastProposed, QDir::homePath() + "/fehler.txt") << "in the home, whatever the working directory";
    EXPECT_EQ(answer.lastFilter, "*.txt");
    EXPECT_TRUE(run.nestedTexts.empty());
    EXPECT_EQ(dir.read("fehler.txt"),
              "AppInfo: T\nFKN: 0\nGUI-ErrorMessage:\nMsg\n\nErrorStack:\na [77]\nx\nb [78]\nUser Comment:\nkaputt\n");
    // Only the target file exists afterwards, so no temporary file is left beside it.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"fehler.txt"});
}

// A comment of blanks and line feeds is written as an empty line. The report is written in
// Latin-1, and a character outside it, here the euro sign, comes out as '?'.
TEST(FailureReport, EmptyStackBlankCommentAndLatin1)
{
    ov_test::TempDir dir;
    ov_test::Stack st;
    kelq_test::SaveFileAnswer answer(QString::fromStdString(dir.file("r.txt")));
    {
        FailureDialog d("Größe", st.st);
        SaveRun().run(d, "   \n ");
    }
    const std::string text = dir.read("r.txt");
    EXPECT_TRUE(endsWith(text, "\n\nErrorStack:\n<empty>User Comment:\n\n")) << text;
    EXPECT_NE(text.find("\nGUI-ErrorMessage:\nGr\xF6\xDF" "e\n"), std::string::npos) << text;

    // The second save replaces the file written by the first, so only the new ending is checked.
    FailureDialog d2("x", st.st);
    SaveRun().run(d2, "\xC3\xA4 \xE2\x82\xAC"); // "ä €"
    EXPECT_TRUE(endsWith(dir.read("r.txt"), "User Comment:\n\xE4 ?\n"));
}

// An empty answer from the save question counts as cancel. The dialog still finishes with 0, and
// no file is created.
TEST(FailureReport, CancelWritesNothing)
{
    ov_test::TempDir dir;
    ThreeEntries st;
    kelq_test::SaveFileAnswer answer{QString()};
    FailureDialog d("Msg", st.st);
    SaveRun run;
    run.run(d, "egal");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_TRUE(dir.entries().empty());
}

// The folder does not exist, so opening the file fails. A nested report with its send button
// disabled is opened while the first report stays open, so exec gets -1 from the hook.
TEST(FailureReport, MissingDirectoryOpensANestedReportAndTheFirstStaysOpen)
{
    ov_test::TempDir dir;
    ThreeEntries st;
    kelq_test::SaveFileAnswer answer(QString::fromStdString(dir.file("fehlt/fehler.txt")));
    FailureDialog d("Msg", st.st);
    SaveRun run;
    run.run(d, "");
    EXPECT_EQ(run.result, -1) << "the first report did not end";
    ASSERT_EQ(run.nestedTexts.size(), 1u);
    EXPECT_EQ(run.nestedTexts[0], "Fehler beim Senden der Meldung");
    EXPECT_FALSE(run.nestedSendEnabled[0]);
    const std::string &stack = run.nestedStacks[0];
    EXPECT_NE(stack.find(": " + dir.file("fehlt/fehler.txt") + "; fopen() (2; "), std::string::npos) << stack;
    // The first line feed is the one that starts the closing block, so the nested stack holds a
    // single entry.
    EXPECT_EQ(stack.find('\n'), stack.find("\n\n\nAppInfo")) << "exactly one entry: " << stack;
    EXPECT_TRUE(d.sendEnabled());
}

// A directory standing where the file should go is not replaced. The failure is reported at
// fclose(), and neither a temporary file nor any change to the directory's content is left.
TEST(FailureReport, DirectoryInTheTargetsPlaceKeepsItAndLeavesNoTemporary)
{
    ov_test::TempDir dir;
    std::filesystem::create_directory(dir.file("fehler.txt"));
    dir.write("fehler.txt/inside", "keep");
    ThreeEntries st;
    kelq_test::SaveFileAnswer answer(QString::fromStdString(dir.file("fehler.txt")));
    FailureDialog d("Msg", st.st);
    SaveRun run;
    run.run(d, "");
    ASSERT_EQ(run.nestedStacks.size(), 1u);
    EXPECT_NE(run.nestedStacks[0].find(": fclose() ("), std::string::npos) << run.nestedStacks[0];
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"fehler.txt"});
    EXPECT_EQ(dir.read("fehler.txt/inside"), "keep");
}

// A fault is injected at each step of the save in turn. In every case the call returns 1 and
// leaves exactly one entry, which names fclose() with code 5. The old file and its folder listing
// stay as they were.
TEST(FailureReport, AFailureAtAnyLaterStepKeepsTheOldFile)
{
    for (const char *step : {"write", "flush", "fsync", "close", "rename"}) {
        SCOPED_TRACE(step);
        ov_test::TempDir dir;
        dir.write("fehler.txt", "old report");
        ov_test::Stack local;
        {
            ov_test::IoFault fault(step);
            EXPECT_EQ(kelq_saveFailureReport(dir.file("fehler.txt"), "new", local.st), 1);
        }
        EXPECT_EQ(local.size(), 1);
        EXPECT_EQ(local.top_message(), "fclose() (5; Input/output error)");
        EXPECT_EQ(dir.read("fehler.txt"), "old report");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"fehler.txt"});
    }
}

// Here exec runs the real loop for both reports. The first callback installs the second before
// pressing send, because the nested report opens during that click. The nested report is closed
// with 0, the first is checked to be still visible, and "Schließen" then ends it with 1.
TEST(FailureDialog, RealLoopNestedReportLeavesTheFirstOpen)
{
    ov_test::TempDir dir;
    ThreeEntries st;
    kelq_test::SaveFileAnswer answer(QString::fromStdString(dir.file("fehlt/fehler.txt")));
    // Only the information box is answered at once; the reports really run.
    kelq_test::ModalHook hook([](kelQDialog &d) -> std::optional<int> {
        if (qobject_cast<kelqStdDialog *>(&d))
            return 0;
        return std::nullopt;
    });
    FailureDialog d("Msg", st.st);
    bool nestedSeen = false;
    kelq_test::onNextModal([&](QDialog &first) {
        kelq_test::onNextModal([&](QDialog &nested) {
            nestedSeen = true;
            auto *f = qobject_cast<FailureDialog *>(&nested);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->text(), "Fehler beim Senden der Meldung");
            EXPECT_FALSE(f->sendButton()->isEnabled());
            nested.done(0);
        });
        kelq_test::clickButton(first, "&an k.e.l. senden");
        EXPECT_TRUE(first.isVisible());
        kelq_test::clickButton(first, "&Schließen");
    });
    EXPECT_EQ(d.exec(), 1);
    EXPECT_TRUE(nestedSeen);
}

} // namespace
