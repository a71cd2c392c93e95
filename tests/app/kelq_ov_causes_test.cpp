// The causes the user reads for a system error: a change that failed, a
// folder the program cannot write and the start's sentence name each cause
// alike, from one table, so that none of them lacks a cause another knows
// (a full quota was known to one of three).
#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_dirs.h"
#include "base/kel_err.h"
#include "support/estack.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(FailureCauses, EverySentenceNamesTheSameCauseForEachError)
{
    const struct {
        int err;
        const char *because;  // as "..., weil <because>"
        const char *of;       // said of a folder: a part of it
    } cases[] = {
        {ENOSPC, "der Datenträger voll ist", "ist voll"},
        {EDQUOT, "der Speicherplatz Ihres Benutzers auf dem Datenträger erschöpft ist",
         "der Speicherplatz Ihres Benutzers auf dem Datenträger des Ordners /d/spool ist erschöpft"},
        {EROFS, "der Datenträger schreibgeschützt ist", "der Ordner /d/spool liegt auf einem schreibgeschützten Datenträger"},
        {EACCES, "Ihr Benutzer keine Schreibberechtigung hat", "Ihr Benutzer hat keine Schreibberechtigung für den Ordner /d/spool"},
        {EPERM, "Ihr Benutzer keine Schreibberechtigung hat", "Ihr Benutzer hat keine Schreibberechtigung für den Ordner /d/spool"},
        {EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat",
         "der Datenträger des Ordners /d/spool hat einen Lese- oder Schreibfehler gemeldet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        ov_test::Stack st;
        kel_err_push(st.st, -1, "f()[x.cpp#1]: /d/spool/a; %s", kel_win_error_text("write()", c.err).c_str());
        kel_err_push(st.st, -1, "g()[y.cpp#2]: ov_xml_info_write() fails");
        EXPECT_EQ(kelq_ovFailureCause(st.st), c.because);
        const kelqOVUnwritable folder{"/d/spool", c.err};
        for (const std::string &said : {kelq_ov_unwritableSentence("/d", folder),
                                        kelq_ov_unwritableText("/d", folder),
                                        kelq_ov_companyReadOnlyText(4711, folder)}) {
            EXPECT_NE(said.find(c.of), std::string::npos) << said;
            EXPECT_EQ(said.find("der Ordner /d/spool kann nicht beschrieben werden"), std::string::npos) << said;
        }
    }
    // An error the table does not know is named by its number.
    ov_test::Stack st;
    kel_err_push(st.st, -1, "f()[x.cpp#1]: %s", kel_win_error_text("open()", ENAMETOOLONG).c_str());
    EXPECT_EQ(kelq_ovFailureCause(st.st).rfind("ein Systemfehler aufgetreten ist (36: ", 0), 0u);
}

} // namespace
