// A semicolon file's table as the assistant shows it, read from text, its
// columns given the meanings a user picks and its header unticked.
#pragma once

#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_preview.h"
#include "support/estack.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ov_test {

inline ovImportTable mappedTable(const std::string &text, std::vector<std::string> columns)
{
    ovImportTextLines lines(text);
    Stack s;
    ovImportTable t;
    EXPECT_EQ(ov_import_table(lines, OV_IMPORT_CSV, t, s.st), 0) << s.text();
    t.columns = std::move(columns);
    if (!t.rows.empty())
        t.rows[0].ticked = false;
    return t;
}

} // namespace ov_test
