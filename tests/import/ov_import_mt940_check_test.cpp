// Our MT940 rows against an independent parser of the format (mt940js from
// npm, which tools/test installs): for every statement fixture that both
// read, the same transactions, in the same order, with the same value date,
// the same amount and sign (money in positive) and the same purpose.
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_mt940.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_preview.h"
#include "support/estack.h"
#include "support/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ImportMt940Check, RowsAgreeWithAnIndependentParser)
{
    const char *modules = std::getenv("OV_NODE_MODULES");
    if (!modules || !fs::exists(fs::path(modules) / "mt940js"))
        GTEST_SKIP() << "mt940js is not installed (tools/test installs it and sets OV_NODE_MODULES)";
    const std::string fixtures = std::string(OV_TEST_SOURCE_DIR) + "/fixtures";
    std::set<std::string> compared, refused;
    for (const auto &e : fs::directory_iterator(fixtures)) {
        if (e.path().extension() != ".sta")
            continue;
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        int status = 0;
        const std::string theirs =
            ov_test::shell_out("NODE_PATH=" + ov_test::shell_quote(modules) + " node " +
                                   ov_test::shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/mt940_check.js") + " " +
                                   ov_test::shell_quote(e.path().string()) + " 2>/dev/null",
                               &status);
        if (status != 0) {
            refused.insert(name);
            continue;
        }
        ovImportFileLines lines(e.path().string());
        std::vector<ovImportRow> rows;
        ov_test::Stack s;
        ASSERT_EQ(ov_import_mt940_rows(lines, rows, s.st), 0) << s.text();
        std::string ours;
        for (const ovImportRow &r : rows) {
            // Ours: DD.MM.YYYY. Theirs: YYYY-MM-DD.
            const std::string &d = r.cells[0];
            ASSERT_EQ(d.size(), 10u) << d;
            bool ok = false;
            const double amount = ov_import_number(r.cells[1], &ok);
            EXPECT_TRUE(ok) << r.cells[1];
            ours += d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + " " + kel_format("%.2f", amount) +
                    " " + r.cells[4] + "\n";
        }
        // Their purposes as the data files keep them ("€" as "EUR", ...).
        std::string theirsStored;
        std::istringstream in(theirs);
        for (std::string line; std::getline(in, line);)
            theirsStored += kel_utf8_to_storable(line) + "\n";
        EXPECT_EQ(ours, theirsStored);
        compared.insert(name);
    }
    // Only the statement cut in its last line is beyond the other parser.
    EXPECT_EQ(refused, (std::set<std::string>{"mt940_cut.sta"}));
    EXPECT_GE(compared.size(), 10u);
}

} // namespace
