// The one way a command fails: a failure that began with a system error is
// told in one sentence in the words of the innermost command (what was not
// done, the cause, what became of the user's work), the lines below it;
// one that names no system error is the program's own and goes to the
// error report.
#include "ui/kelq_failure.h"

#include "base/kel_err.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_std_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// What was shown: "box <type>: <text>" or "report: <text>".
struct FailureShown {
    std::vector<std::string> seen;
    kelq_test::ModalHook hook{[this](kelQDialog &d) -> std::optional<int> {
        if (auto *f = qobject_cast<FailureDialog *>(&d))
            seen.push_back("report: " + f->text().toStdString());
        else if (auto *b = qobject_cast<kelqStdDialog *>(&d))
            seen.push_back("box " + std::to_string(b->type()) + ": " + b->text().toStdString());
        return 0;
    }};
};

// Pushes an entry carrying a system error text built from err, then a wrapping entry above it with
// none. This is the shape of a failure that began with a system error.
void pushDiskFailure(int err)
{
    kel_err_push(kelqApp->errorStack(), -1, "f()[x.cpp#1]: /d/etc/config.xml; %s",
                 kel_win_error_text("fsync()", err).c_str());
    kel_err_push(kelqApp->errorStack(), -1, "g()[y.cpp#2]: ov_xml_config_write() fails");
}

// The sentence is built as first words + ", weil " + cause + "; " + second words + ".". An empty
// second part drops the "; ..." piece, and an empty cause drops the ", weil ..." piece.
TEST(Failure, TheSentenceSaysWhatWasNotDoneWhyAndWhatBecameOfTheWork)
{
    const struct {
        kelqFailedWords words;
        std::string cause;
        const char *sentence;
    } cases[] = {
        {{"Die Notiz wurde nicht gespeichert", "die gespeicherten Notizen sind unverändert"}, "der Datenträger voll ist",
         "Die Notiz wurde nicht gespeichert, weil der Datenträger voll ist; die gespeicherten Notizen sind unverändert."},
        {{"Die Notiz wurde nicht gespeichert", ""}, "der Datenträger voll ist",
         "Die Notiz wurde nicht gespeichert, weil der Datenträger voll ist."},
        {{"Die Notiz wurde nicht gespeichert", "sie steht weiter in der Liste"}, "",
         "Die Notiz wurde nicht gespeichert; sie steht weiter in der Liste."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kelq_failedSentence(c.words, c.cause), c.sentence);
}

// This test traces four failures in order. ENOSPC under the outer command is told in its words.
// EIO inside the inner command is told in the inner command's words. An entry with no system error
// goes to the report even though the outer command is still alive. EROFS outside every command
// gets the general words "Der Vorgang wurde nicht abgeschlossen".
TEST(Failure, ADiskFailureIsToldInTheInnermostCommandsWordsAndTheProgramsOwnFaultIsReported)
{
    FailureShown shown;
    {
        // A kelqCommand supplies its words only for as long as it exists; the inner one, made
        // later and alive at the failure, is the one used there.
        const kelqCommand outer({"Die Einstellungen wurden nicht gespeichert", "es gelten weiter die bisherigen"});
        pushDiskFailure(ENOSPC);
        kelq_failed("kelqOV::onEditConfig()[a.cpp#1]");
        {
            const kelqCommand inner({"Die Notiz wurde nicht gespeichert", "die Liste ist unverändert"});
            pushDiskFailure(EIO);
            kelq_failed("kelqOVNotes::onNew()[b.cpp#2]");
        }
        // No system error: the program's own fault, whatever command runs.
        kel_err_push(kelqApp->errorStack(), -1, "h()[z.cpp#3]: no key for company 004711");
        kelq_failed("kelqOV::onEditConfig()[a.cpp#3]");
    }
    // Outside every command a disk failure is still no program fault.
    pushDiskFailure(EROFS);
    kelq_failed("kelqOV::init()[c.cpp#4]");
    ASSERT_EQ(shown.seen.size(), 4u);
    EXPECT_EQ(shown.seen[0].rfind("box 3: <qt><p>Die Einstellungen wurden nicht gespeichert, weil der Datenträger voll "
                                  "ist; es gelten weiter die bisherigen.</p><hr>",
                                  0),
              0u)
        << shown.seen[0];
    // The lines below the sentence come from the stack entries, here the wrapping entry, under
    // "Einzelheiten:".
    EXPECT_NE(shown.seen[0].find("Einzelheiten:<br>g()[y.cpp#2]: ov_xml_config_write() fails"), std::string::npos)
        << shown.seen[0];
    EXPECT_EQ(shown.seen[1].rfind("box 3: <qt><p>Die Notiz wurde nicht gespeichert, weil der Datenträger einen Lese- "
                                  "oder Schreibfehler gemeldet hat; die Liste ist unverändert.</p>",
                                  0),
              0u)
        << shown.seen[1];
    EXPECT_EQ(shown.seen[2], "report: Ooops! Interner Fehler bei:\nkelqOV::onEditConfig()[a.cpp#3]");
    EXPECT_EQ(shown.seen[3].rfind("box 3: <qt><p>Der Vorgang wurde nicht abgeschlossen, weil der Datenträger "
                                  "schreibgeschützt ist.</p>",
                                  0),
              0u)
        << shown.seen[3];
    // Each kelq_failed call empties the application's error stack after showing it.
    EXPECT_EQ(kelqApp->errorStack()->n, 0) << "every failure told once";
}

// The question is added to the sentence's paragraph after a <br>, so one box both tells the
// failure and asks. The hook's answer KELQ_ASK_B2 is what kelq_askFailed returns.
TEST(Failure, AQuestionAfterAFailureStandsInTheSameBoxAsItsSentence)
{
    std::vector<std::string> asked;
    kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
        if (auto *a = qobject_cast<kelqAskDialog *>(&d))
            asked.push_back(a->text().toStdString());
        return KELQ_ASK_B2;
    });
    pushDiskFailure(EDQUOT);
    EXPECT_EQ(kelq_askFailed("kelqOV::onModule()[m.cpp#9]",
                             {"Die Moduleinstellungen wurden nicht gespeichert", "es gelten weiter die bisherigen"},
                             "Zurück zur Liste?", "Verwerfen", "Zurück", nullptr, 2),
              KELQ_ASK_B2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("<qt><p>Die Moduleinstellungen wurden nicht gespeichert, weil der Speicherplatz Ihres "
                             "Benutzers auf dem Datenträger erschöpft ist; es gelten weiter die bisherigen.<br>Zurück "
                             "zur Liste?</p><hr>",
                             0),
              0u)
        << asked[0];
    // The location passed to kelq_askFailed does not appear in the box text.
    EXPECT_EQ(asked[0].find("m.cpp#9"), std::string::npos) << "no source location in what the user reads";
}

} // namespace
