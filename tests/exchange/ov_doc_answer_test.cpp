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

// Only "no data" or "ok", two characters and a digest of 32 lower-case
// hexadecimal digits is an answer; anything else is none (not a checksum
// that differs), and a digest that differs is a mismatch. Neither files a
// part.
TEST_F(DocSplit, NoDataMalformedAnswersAndMismatchesFileNothing)
{
    const std::string part = "<?xml version=\"1.0\"?>\nX\n";
    const std::string good = answer(part);
    const std::string md5 = good.substr(4, 32);
    std::string otherDigest = good;
    otherDigest[5] = otherDigest[5] == 'a' ? 'b' : 'a';
    std::string upper = md5;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char *what;
        std::string text;
        int outcome;
    } cases[] = {
        {"no data", "no data\n", OV_DOC_NO_DATA},
        {"no data, CR LF", "no data\r\n", OV_DOC_NO_DATA},
        {"another digest", otherDigest, OV_DOC_MD5_MISMATCH},
        {"blanks after the digest", "ok: " + md5 + " \t\n" + part, OV_DOC_SPLIT_OK},
        {"no blank after the colon", "ok:" + md5 + "\n" + part, OV_DOC_MALFORMED},
        {"a server's page", "<html>500 Internal Server Error</html>\n" + part, OV_DOC_MALFORMED},
        {"a digest too long", "ok: " + md5 + "0\n" + part, OV_DOC_MALFORMED},
        {"words after the digest", "ok: " + md5 + " und mehr\n" + part, OV_DOC_MALFORMED},
        {"upper-case digest", "ok: " + upper + "\n" + part, OV_DOC_MALFORMED},
        {"ok alone", "ok\n" + part, OV_DOC_MALFORMED},
        {"empty", "", OV_DOC_MALFORMED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int partNo = 0;
        EXPECT_EQ(split(c.text, &partNo), c.outcome);
        if (c.outcome != OV_DOC_SPLIT_OK && c.outcome != OV_DOC_MD5_MISMATCH) {
            EXPECT_EQ(partNo, 0);
            EXPECT_FALSE(fs::exists(dir.file("download.ftr.00")));
        }
        fs::remove(dir.file("download.ftr.00"));
    }
    EXPECT_EQ(st.size(), 0);
}

// Each pack on its own bytes: a part ends where its document ends, so that
// bytes of no container between two packs (a damaged pack) are a piece of
// their own and never the end of the pack before them; blank lines are
// nothing; a part without its end runs to the next one.
TEST_F(DocSplit, APartEndsWithItsDocumentAndBytesBetweenPartsAreAPieceOfTheirOwn)
{
    const std::string a = "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;03/15;1\">\nA\n"
                          "</KEL_XML2_MAIN>\n";
    const std::string b = "<?xml version=\"1.0\"?>\n<ns:KEL_XML2_MAIN USERDATA=\"x\">B</ns:KEL_XML2_MAIN >";
    const std::string cut = "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;05/15;1\">\nC\n";
    const std::string junk = "\x01\xff Bruchstück\nnoch mehr\n";
    int partNo = 0;
    std::vector<ovDocPiece> pieces;
    dir.write("download.ftr", answer(junk + a + "\n \n" + junk + b + "trailing bytes\n" + cut + a));
    ASSERT_EQ(ov_docSplitDownload(dir.file("download.ftr"), &partNo, "test()", st.st, &pieces), OV_DOC_SPLIT_OK)
        << st.text();
    ASSERT_EQ(pieces.size(), 7u);
    const bool isPart[] = {false, true, false, true, false, true, true};
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].part, isPart[i]) << i;
    EXPECT_EQ(pieces[0].bytes, junk.size());
    EXPECT_EQ(pieces[1].number, 0);
    EXPECT_EQ(pieces[3].number, 1);
    EXPECT_EQ(pieces[4].bytes, std::string("trailing bytes\n").size());
    EXPECT_EQ(partNo, 4);
    EXPECT_EQ(dir.read("download.ftr.00"), a);
    EXPECT_EQ(dir.read("download.ftr.01"), b.substr(0, b.size()) + "\n");
    EXPECT_EQ(dir.read("download.ftr.02"), cut);
    EXPECT_EQ(dir.read("download.ftr.03"), a);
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
