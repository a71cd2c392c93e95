// The transfer script's answers as the client reads them: the number of
// waiting documents and the split of a download into its list packs, with
// every bound an answer from the network could overstep.
#include "exchange/ov_doc_answer.h"

#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

using ov_test::shell_out;
using ov_test::shell_quote;

// Only a count is an answer: whatever else the first line says (a
// negative number, words, nothing) is no answer and must not read as
// "nothing waits".
TEST(DocAnswer, CheckValueIsACountOrNoAnswer)
{
    struct Case {
        std::string line;
        std::optional<int> value;
    } cases[] = {
        {"ok: 3", 3},
        {"ok: 0", 0},
        {"ok: 14 \t", 14},
        {"ok= 3", 3}, // the separator is not read
        {"ok: 99999999999", INT_MAX},
        {"ok: 2147483647", INT_MAX},
        {"ok: 2147483648", INT_MAX},
        {"ok: " + std::string(63, '0'), 0},
        {"ok: " + std::string(62, '0') + "7", 7},
        {"ok", std::nullopt},
        {"ok: ", std::nullopt},
        {"ok: -2", std::nullopt},
        {"ok: +2", std::nullopt},
        {"ok: 12abc", std::nullopt},
        {"ok: 1 2", std::nullopt},
        {"OK: 3", std::nullopt},
        {" ok: 3", std::nullopt},
        {"error: no pack", std::nullopt},
        {"nein", std::nullopt},
        {"", std::nullopt},
        {"ok: " + std::string(64, '1'), std::nullopt},
        {"ok: " + std::string(70, '1'), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        EXPECT_EQ(ov_docCheckValue(c.line), c.value);
    }
}

TEST(DocAnswer, FirstLineIsReadWholeWithoutItsLineEnd)
{
    ov_test::TempDir dir;
    dir.write("a", "ok: 3\r\nmore\n");
    dir.write("b", "");
    dir.write("c", std::string(5000, 'x') + "\n");
    EXPECT_EQ(ov_docFirstLine(dir.file("a")), "ok: 3");
    EXPECT_EQ(ov_docFirstLine(dir.file("b")), "");
    EXPECT_EQ(ov_docFirstLine(dir.file("c"))->size(), 5000u);
    EXPECT_EQ(ov_docFirstLine(dir.file("missing")), std::nullopt);
}

class DocSplit : public ::testing::Test {
protected:
    ov_test::TempDir dir;
    ov_test::Stack st;

    // "ok: <md5 of body>\n" + body, the MD5 taken by md5sum.
    std::string answer(const std::string &body, const std::string &lineEnd = "\n")
    {
        dir.write("body", body);
        const std::string md5 = shell_out("md5sum " + shell_quote(dir.file("body")) + " | cut -c1-32 | tr -d '\\n'");
        return "ok: " + md5 + lineEnd + body;
    }
    int split(const std::string &text, int *partNo)
    {
        dir.write("download.ftr", text);
        return ov_docSplitDownload(dir.file("download.ftr"), partNo, "test()", st.st);
    }
};

TEST_F(DocSplit, PartsBeginAtEachXmlDeclarationAndNumbersRunOn)
{
    const std::string a = "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;03/15;1\">\nA\n";
    const std::string b = "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;04/15;1\">\nB\n";
    int partNo = 2;
    EXPECT_EQ(split(answer("ignored before the first part\n" + a + b), &partNo), OV_DOC_SPLIT_OK) << st.text();
    EXPECT_EQ(partNo, 4);
    EXPECT_EQ(dir.read("download.ftr.02"), a);
    EXPECT_EQ(dir.read("download.ftr.03"), b);
    EXPECT_FALSE(fs::exists(dir.file("download.ftr.00")));
}

TEST_F(DocSplit, CarriageReturnsAreNotPartOfTheLines)
{
    const std::string lf = "<?xml version=\"1.0\"?>\nX\n";
    dir.write("body", lf);
    const std::string md5 = shell_out("md5sum " + shell_quote(dir.file("body")) + " | cut -c1-32 | tr -d '\\n'");
    int partNo = 0;
    EXPECT_EQ(split("ok: " + md5 + "\r\n<?xml version=\"1.0\"?>\r\nX\r\n", &partNo), OV_DOC_SPLIT_OK);
    EXPECT_EQ(dir.read("download.ftr.00"), lf);
}

TEST_F(DocSplit, NoDataAndMismatchesFileNothing)
{
    int partNo = 0;
    EXPECT_EQ(split("no data\n", &partNo), OV_DOC_NO_DATA);
    EXPECT_EQ(split("no data\r\n", &partNo), OV_DOC_NO_DATA);
    const std::string part = "<?xml version=\"1.0\"?>\nX\n";
    std::string good = answer(part);
    std::string bad = good;
    bad[5] = bad[5] == 'a' ? 'b' : 'a';
    EXPECT_EQ(split(bad, &partNo), OV_DOC_MD5_MISMATCH);
    // A server error page answers without "ok" and without the digest.
    EXPECT_EQ(split("<html>500 Internal Server Error</html>\n" + part, &partNo), OV_DOC_MD5_MISMATCH);
    // An over-long digest text never matches.
    EXPECT_EQ(split("ok: " + good.substr(4, 32) + std::string(100, ' ') + "\n" + part, &partNo),
              OV_DOC_MD5_MISMATCH);
    EXPECT_EQ(st.size(), 0);
}

TEST_F(DocSplit, DeclarationInsideALongLineOpensNoPart)
{
    const std::string longLine = std::string(511, 'x') + "<?xml version=\"1.0\"?>" + std::string(600, 'y') + "\n";
    const std::string body = "<?xml version=\"1.0\"?>\n" + longLine;
    int partNo = 0;
    EXPECT_EQ(split(answer(body), &partNo), OV_DOC_SPLIT_OK);
    EXPECT_EQ(partNo, 1);
    EXPECT_EQ(dir.read("download.ftr.00"), body);
}

TEST_F(DocSplit, PartsFrom100OnAreCountedButNotWritten)
{
    const std::string part = "<?xml version=\"1.0\"?>\nX\n";
    int partNo = 99;
    EXPECT_EQ(split(answer(part + part), &partNo), OV_DOC_SPLIT_OK);
    EXPECT_EQ(partNo, 101);
    EXPECT_TRUE(fs::exists(dir.file("download.ftr.99")));
    EXPECT_FALSE(fs::exists(dir.file("download.ftr.100")));
}

} // namespace
