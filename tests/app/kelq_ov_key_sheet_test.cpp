// The access-key sheet: its texts and places for a known key (check value
// compared with openssl), an empty key, the scale to a page, and the sheet
// printed to PDF from the company form (read back with pdftotext), whole or
// not at all under the chosen name, or nothing after a cancelled print
// dialog.
#include "app/kelq_ov_key_sheet.h"

#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_firma.h"
#include "kelq_ov_firma_testutil.h"
#include "support/io_fault.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QPrinter>
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ov_test::FirmaWorld;
using ov_test::PrintTo;
using ov_test::RecordDialogs;
using ov_test::shell_out;
using ov_test::shell_quote;

const kelqOVKeySheetData known{"004711", "Muster GmbH", "Zweigstelle", "Hauptstraße 1", "24103", "Kiel",
                               "0431 123", "0431 124", "SKR03", "50", "00112233445566778899aabbccddeeff"};

TEST(KeySheet, LaysOutEveryTextWithTheKeysCheckValue)
{
    const std::string md5 =
        shell_out("printf %s " + shell_quote(known.key) + " | openssl dgst -md5 | sed 's/.*= *//' | tr -d '\\n'");
    ASSERT_EQ(md5.size(), 32u);
    EXPECT_EQ(kelq_ovKeyCheckValue(known.key), md5);

    const std::string portal = kelq_ovPortalUrl;
    struct Row {
        int x, y;
        std::string text;
    };
    const Row expected[] = {
        {20, 50, "Ovanta Zugriffsschlüssel"},
        {20, 90, "Senden Sie uns bitte den Zugriffsschlüssel über unser Portal"},
        {20, 110, "für Dokumentenversand unter " + portal},
        {20, 130, "NICHT PER EMAIL SENDEN!"},
        {20, 160, "FKN:"},
        {100, 160, "004711"},
        {20, 175, "Name:"},
        {100, 175, "Muster GmbH"},
        {100, 185, "Zweigstelle"},
        {20, 200, "Strasse:"},
        {100, 200, "Hauptstraße 1"},
        {20, 215, "PLZ/Ort:"},
        {100, 215, "24103"},
        {150, 215, "Kiel"},
        {20, 230, "Telefon:"},
        {100, 230, "0431 123"},
        {20, 245, "Fax:"},
        {100, 245, "0431 124"},
        {20, 260, "Kontenrahmen:"},
        {100, 260, "SKR03"},
        {20, 275, "Absetzbare Vorsteuer %:"},
        {100, 275, "50"},
        {20, 290, "Schlüssel:"},
        {100, 290, known.key},
        {100, 305, md5},
    };
    const std::vector<kelqOVKeySheetText> rows = kelq_ovKeySheetLayout(known, kelq_ovPortalUrl);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].x, expected[i].x);
        EXPECT_EQ(rows[i].y, expected[i].y);
        EXPECT_EQ(rows[i].text, expected[i].text);
    }

    // A label wider than the first 80 points moves every value after it.
    const auto wide = kelq_ovKeySheetLayout(known, kelq_ovPortalUrl, 120);
    for (size_t i = 4; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wide[i].x, expected[i].x == 20 ? 20 : expected[i].x + 50);
    }

    kelqOVKeySheetData keyless = known;
    keyless.key.clear();
    const auto empty = kelq_ovKeySheetLayout(keyless, kelq_ovPortalUrl);
    EXPECT_EQ(empty[23].text, "");
    EXPECT_EQ(empty[24].text, "");
    EXPECT_EQ(kelq_ovKeyCheckValue(""), "");
}

TEST(KeySheet, ScaleIsTruncatedToSixDecimals)
{
    struct Case {
        int height;
        double scale;
    } const cases[] = {{842, 1.0}, {1123, 1.333729}, {3508, 4.166270}, {0, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_DOUBLE_EQ(kelq_ovKeySheetScale(c.height), c.scale);
    }
}

TEST(KeySheet, PrintsTheFormsFieldsAndTheKeyToTheChosenPrinter)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openCompany(), 2);
    form.telField()->setText("0431 999"); // the form's text, not the record's
    const std::string pdf = world.tmp.file("sheet.pdf");
    {
        PrintTo printer(pdf);
        form.printButton()->click();
        EXPECT_EQ(printer.asked, 1);
        EXPECT_EQ(printer.parent, &form);
    }
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // pdftotext gives the font's "ff" ligature as one character.
    const std::string text =
        shell_out("pdftotext -layout " + shell_quote(pdf) + " - | sed 's/\xef\xac\x80/ff/g'");
    for (const std::string &line :
         {std::string("Ovanta Zugriffsschlüssel"), std::string("NICHT PER EMAIL SENDEN!"),
          "für Dokumentenversand unter " + std::string(kelq_ovPortalUrl), std::string("004711"),
          std::string("Muster GmbH"), std::string("Zweigstelle"), std::string("Hauptstraße 1"),
          std::string("0431 999"), std::string("SKR03"), world.key(), kelq_ovKeyCheckValue(world.key())})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const char *absent : {"info@muster.de", "15 123 45678", "Kiel-Nord"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // Label and value stand apart, in reading order.
    EXPECT_TRUE(std::regex_search(text, std::regex("Absetzbare Vorsteuer %: +50"))) << text;
    const std::string raw = shell_out("pdftotext " + shell_quote(pdf) + " -");
    EXPECT_NE(raw.find("Absetzbare Vorsteuer %:"), std::string::npos) << raw;
    struct stat sb;
    ASSERT_EQ(::stat(pdf.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u) << "the sheet holds the key in clear";
}

std::optional<std::string> contentOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the chosen name and its folder held when the printout was about to
// take the name.
struct AtRename {
    static inline std::string folder, target;
    static inline std::optional<std::string> held;
    static inline std::vector<std::string> printed; // the complete temporaries
    static int peek(const char *step)
    {
        if (std::string_view(step) != "rename")
            return 0;
        held = contentOf(target);
        for (const auto &e : std::filesystem::directory_iterator(folder))
            if (kel_atomic_file_is_temp_name(e.path().filename().string()))
                printed.push_back(contentOf(e.path().string()).value_or(""));
        return 0;
    }
};

// The sheet takes the chosen file's name only once it is whole: until then
// the name holds what it held (nothing, or the user's old file, whatever
// its mode), and a write that fails leaves it so, with the failure shown
// and no temporary beside it. What is written is the user's alone.
TEST(KeySheet, APrintIntoAFileTakesItsNameOnlyWhenWhole)
{
    struct Case {
        const char *what;
        const char *before;   // the file's content before; nullptr: none
        const char *failStep; // a step of the write that fails; nullptr: none
    } const cases[] = {
        {"a new file", nullptr, nullptr},
        {"the user's old file, readable by all", "old sheet", nullptr},
        {"the rename fails", "old sheet", "rename"},
        {"the sync fails, no file before", nullptr, "fsync"},
    };
    FirmaWorld world;
    kelqOVFirma form(&world.openCompany(), 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir out; // a folder of the user's, not the data directory
        const std::string pdf = out.file("sheet.pdf");
        if (c.before) {
            out.write("sheet.pdf", c.before);
            std::filesystem::permissions(pdf, std::filesystem::perms(0644));
        }
        RecordDialogs boxes;
        AtRename::folder = out.path();
        AtRename::target = pdf;
        AtRename::held.reset();
        AtRename::printed.clear();
        {
            PrintTo printer(pdf);
            if (c.failStep) {
                ov_test::IoFault fault(c.failStep);
                form.print();
            } else {
                kel_io_set_fault_hook(&AtRename::peek);
                form.print();
                kel_io_set_fault_hook(nullptr);
            }
        }
        std::vector<std::string> left;
        for (const auto &e : std::filesystem::directory_iterator(out.path()))
            left.push_back(e.path().filename().string());
        if (c.failStep) {
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_NE(ov_test::toldBox(boxes.seen[0].text).details.find("the printout cannot be written"), std::string::npos)
                << boxes.seen[0].text;
            EXPECT_EQ(contentOf(pdf), c.before ? std::optional<std::string>(c.before) : std::nullopt);
            EXPECT_EQ(left, c.before ? std::vector<std::string>{"sheet.pdf"} : std::vector<std::string>{});
            continue;
        }
        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].stack;
        EXPECT_EQ(AtRename::held, c.before ? std::optional<std::string>(c.before) : std::nullopt);
        ASSERT_EQ(AtRename::printed.size(), 1u);
        EXPECT_EQ(AtRename::printed[0].rfind("%PDF", 0), 0u);
        EXPECT_EQ(contentOf(pdf), AtRename::printed[0]);
        EXPECT_EQ(left, std::vector<std::string>{"sheet.pdf"});
        struct stat sb;
        ASSERT_EQ(::stat(pdf.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, 0600u);
    }
}

TEST(KeySheet, CancelledPrintDialogPrintsNothing)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openCompany(), 2);
    const std::string pdf = world.tmp.file("sheet.pdf");
    PrintTo printer(pdf, false);
    form.print();
    EXPECT_EQ(printer.asked, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

} // namespace
