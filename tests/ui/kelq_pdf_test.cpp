// The PDF object list and the byte scanners: renumbering, replacement of
// redefined objects, dictionary and array values, reference resolution,
// line reading, the naive search and the object writer.
#include "kelq_pdf_testutil.h"
#include "ui/kelq_pdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

using pdf_test::Stack;

// Each pair becomes one part in the given order, so parts[0] and parts[1] in the tests match the
// initializer positions.
PDFData_obj &addObj(PDFData_objList &list, unsigned long nr, std::initializer_list<std::pair<int, std::string>> parts)
{
    PDFData_obj &o = newPDFData_obj(list, nr, 0);
    for (auto &[type, data] : parts) {
        PDFData_obj_data &p = newPDFData_obj_data(o);
        p.type = type;
        p.data = data;
    }
    return o;
}

// Object numbers in list order let a test check both the renumbering and where a replaced object
// ended up.
std::vector<unsigned long> numbers(const PDFData_objList &list)
{
    std::vector<unsigned long> out;
    for (const PDFData_obj &o : list)
        out.push_back(o.nr);
    return out;
}

TEST(PdfObjList, RenumberRewritesReferencesButNotLongerNumbersOrStreams)
{
    PDFData_objList list;
    // "112 0 R" must not be read as a reference to 12, and "12 0 RG" is not a reference because a
    // letter follows the R; stream parts are left untouched.
    addObj(list, 12,
           {{PDFDATA_OBJ_DATA_TYPE_DICT, "/Next 12 0 R/Old 4 0 R/Other 112 0 R/Not 12 0 RG"},
            {PDFDATA_OBJ_DATA_TYPE_STREAM, "q 12 0 R 4 0 R Q"}});
    // "4 1 R" has revision 1, so it does not refer to object 4 revision 0 and keeps its number.
    addObj(list, 4, {{PDFDATA_OBJ_DATA_TYPE_RAW, "[12 0 R 4 0 R 4 1 R]\n"}});
    unsigned long next = 4;
    Stack s;
    ASSERT_EQ(renumberPDFData_obj(list, &next, s.st), 0);
    // Numbers are handed out from next in list order, 12 getting 4 and 4 getting 5, so next ends
    // one past the last number used: 6.
    EXPECT_EQ(next, 6u);
    EXPECT_EQ(numbers(list), (std::vector<unsigned long>{4, 5}));
    const PDFData_obj &first = list.front();
    // 12 becomes 4 and the old 4 becomes 5 without the new 4 being taken for the old one.
    EXPECT_EQ(first.parts[0].data, "/Next 4 0 R/Old 5 0 R/Other 112 0 R/Not 12 0 RG");
    EXPECT_EQ(first.parts[1].data, "q 12 0 R 4 0 R Q");
    EXPECT_EQ(list.back().parts[0].data, "[4 0 R 5 0 R 4 1 R]\n");
    EXPECT_EQ(s.text(), "");
}

TEST(PdfObjList, RenumberRefusesAnEmptyPartAndChangesNothing)
{
    PDFData_objList list;
    // A NONE part makes the call fail; the number and the dictionary are checked afterwards to
    // show that nothing is rewritten before the failure.
    addObj(list, 7, {{PDFDATA_OBJ_DATA_TYPE_DICT, "/Me 7 0 R"}, {PDFDATA_OBJ_DATA_TYPE_NONE, ""}});
    unsigned long next = 4;
    Stack s;
    EXPECT_EQ(renumberPDFData_obj(list, &next, s.st), -1);
    EXPECT_NE(s.text().find("PDFDATA_OBJ_DATA_TYPE_NONE should not occur here"), std::string::npos);
    EXPECT_EQ(list.front().nr, 7u);
    EXPECT_EQ(list.front().parts[0].data, "/Me 7 0 R");
}

TEST(PdfObjList, SameNumberAndRevisionReplacesTheEarlierObject)
{
    PDFData_objList list;
    addObj(list, 1, {{PDFDATA_OBJ_DATA_TYPE_RAW, "one"}});
    addObj(list, 2, {{PDFDATA_OBJ_DATA_TYPE_RAW, "old two"}});
    addObj(list, 3, {{PDFDATA_OBJ_DATA_TYPE_RAW, "three"}});
    // Object 2 with revision 1 is kept apart from object 2 with revision 0, so it does not trigger
    // the replacement below.
    newPDFData_obj(list, 2, 1); // another revision is another object
    testing::internal::CaptureStderr();
    // The earlier 2 0 is removed and the new one is appended at the end, which gives the order 1,
    // 3, 2 (rev 1), 2 (rev 0); the warning goes to stderr, not to the stack.
    addObj(list, 2, {{PDFDATA_OBJ_DATA_TYPE_RAW, "new two"}});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("newPDFData_obj()[kelq_pdf.cpp#"), std::string::npos) << err;
    EXPECT_NE(err.find(": obj with the same nr and rev already exists! - so i kill the old one\n"), std::string::npos);
    EXPECT_EQ(numbers(list), (std::vector<unsigned long>{1, 3, 2, 2}));
    EXPECT_EQ(findPDFData_obj(list, 2, 0)->parts[0].data, "new two");
    EXPECT_NE(findPDFData_obj(list, 2, 1), nullptr);
}

TEST(PdfObjList, ReferenceTextIsTrimmedAndMustBeExact)
{
    PDFData_objList list;
    addObj(list, 3, {{PDFDATA_OBJ_DATA_TYPE_RAW, "x"}});
    Stack s;
    // The trailing space and newline are stripped from the caller's string in place, as the next
    // check shows.
    std::string ref = "3 0 R \n";
    EXPECT_EQ(getPDFData_obj(list, ref, s.st), &list.front());
    EXPECT_EQ(ref, "3 0 R");
    std::string unknown = "9 0 R";
    // An unknown but well-formed reference returns nullptr without a message; malformed text such
    // as "3 0 R>>" also returns nullptr, but reports the text between >> and <<.
    EXPECT_EQ(getPDFData_obj(list, unknown, s.st), nullptr);
    EXPECT_EQ(s.text(), "");
    std::string bad = "3 0 R>>";
    EXPECT_EQ(getPDFData_obj(list, bad, s.st), nullptr);
    EXPECT_NE(s.text().find(": invalid reference to obj: >>3 0 R>><<"), std::string::npos) << s.text();
}

TEST(PdfObjList, ResolveFollowsDictionariesButNotStreamBytes)
{
    PDFData_objList list;
    // Resolution follows references in dictionary and raw parts, including chains and cycles: 5
    // leads to 9 through /Length, 9 leads to 10, and 10 points back to 9 and to itself, yet each
    // object is collected once, giving 5, 9, 10. The 7 and 8 in the stream bytes are not followed.
    addObj(list, 5, {{PDFDATA_OBJ_DATA_TYPE_DICT, "/Length 9 0 R/Filter/FlateDecode"},
                     {PDFDATA_OBJ_DATA_TYPE_STREAM, "BT 7 0 R ET 8 0 R"}});
    addObj(list, 7, {{PDFDATA_OBJ_DATA_TYPE_RAW, "stream only"}});
    addObj(list, 9, {{PDFDATA_OBJ_DATA_TYPE_RAW, "[10 0 R]"}});
    addObj(list, 10, {{PDFDATA_OBJ_DATA_TYPE_DICT, "/Back 9 0 R/Self 10 0 R"}});
    Stack s;
    std::optional<PDFData_objList> got = resolvePDFData_obj(list.front(), list, s.st);
    ASSERT_TRUE(got) << s.text();
    EXPECT_EQ(numbers(*got), (std::vector<unsigned long>{5, 9, 10}));
    EXPECT_EQ(got->front().parts[1].data, "BT 7 0 R ET 8 0 R");

    // A single dangling reference makes the whole resolution fail, rather than returning the
    // objects that were found.
    addObj(list, 11, {{PDFDATA_OBJ_DATA_TYPE_DICT, "/Gone 8 0 R"}});
    EXPECT_FALSE(resolvePDFData_obj(list.back(), list, s.st));
    EXPECT_NE(s.text().find("resolvePDFData_obj()[kelq_pdf.cpp#"), std::string::npos);
    EXPECT_NE(s.text().find(": could not find referenced obj '8 0 R'"), std::string::npos) << s.text();
}

TEST(PdfObjList, WriterNotesOffsetsAndWritesEachPartType)
{
    PDFData_objList list;
    addObj(list, 4, {{PDFDATA_OBJ_DATA_TYPE_DICT, "/Length 3"}, {PDFDATA_OBJ_DATA_TYPE_STREAM, "a\0b"}});
    // The std::string in the initializer pair is built from a char pointer and stops at the NUL,
    // so the three stream bytes are set again with an explicit length.
    list.front().parts[1].data = std::string("a\0b", 3);
    addObj(list, 5, {{PDFDATA_OBJ_DATA_TYPE_RAW, "42\n"}});
    FILE *f = std::tmpfile();
    ASSERT_TRUE(f);
    // The six-byte prefix shows that the recorded offset is the position in the file, 6, and not a
    // position counted from the start of this call.
    std::fputs("prefix", f);
    Stack s;
    ASSERT_EQ(writePDFData_obj(f, list, s.st), 0) << s.text();
    std::string out(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    // The length 38 is needed because the literal contains a NUL: 6 for the prefix, 8 for the obj
    // line, 14 for the dictionary, 7 for "stream\n" and 3 data bytes. No newline is added between
    // the data and "endstream", and the raw part is written as it is.
    EXPECT_EQ(out, std::string("prefix4 0 obj\n<</Length 3>>\nstream\na\0b", 38) + "endstream\nendobj\n5 0 obj\n42\nendobj\n");
    EXPECT_EQ(list.front().offset, 6u);
    EXPECT_EQ(list.back().offset, out.find("5 0 obj"));
}

TEST(PdfObjList, WriterReportsShortWritesAndEmptyParts)
{
    Stack s;
    PDFData_objList big;
    addObj(big, 4, {{PDFDATA_OBJ_DATA_TYPE_STREAM, std::string(1 << 20, 'x')}});
    // Writes to /dev/full fail for lack of space, so the 1 << 20 = 1048576-byte stream part cannot
    // be written in full; the message quotes that number.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    EXPECT_EQ(writePDFData_obj(full, big, s.st), -1);
    std::fclose(full);
    EXPECT_NE(s.text().find(": should write 1048576 chars, but did write "), std::string::npos) << s.text();

    PDFData_objList empty;
    // A NONE part also makes the writer return -1, and the same stack collects both messages.
    addObj(empty, 4, {{PDFDATA_OBJ_DATA_TYPE_NONE, ""}});
    FILE *f = std::tmpfile();
    EXPECT_EQ(writePDFData_obj(f, empty, s.st), -1);
    std::fclose(f);
    EXPECT_NE(s.text().find("writePDFData_obj()[kelq_pdf.cpp#"), std::string::npos);
    EXPECT_NE(s.text().find(": PDFDATA_OBJ_DATA_TYPE_NONE should not occur here"), std::string::npos);
}

TEST(PdfScan, DictionaryValues)
{
    // An empty string means the name is there but has no plain value, for example when a name
    // follows it; nullopt means the key is missing or is followed by a carriage return.
    // "/Typeface" does not match "Type", so keys must match in full.
    struct Case {
        const char *text;
        const char *name;
        std::optional<std::string> want;
    } cases[] = {
        {"/Type/Page", "Type", ""},
        {"/Type /Page\n/Count 1", "Type", ""},
        {"/Count 3\n/Kids [4 0 R]", "Count", "3"},
        {"/Typeface 1/Type 2", "Type", "2"},
        {"/A << << >> >>/B 1", "A", "<< << >> "},
        {"/Resources<</Font<</F1 5 0 R>>>>/X 1", "Resources", "<</Font<</F1 5 0 R>>"},
        {"/A <</X<<>>/Y<<>>>>/B 1", "A", "<</X<<>>/Y<<>>"},
        {"/Kids [4 0 R 5 0 R]\n\n", "Kids", "[4 0 R 5 0 R]\n"},
        {"/Root 1 0 R\n>>\n", "Root", "1 0 R\n>>"},
        {"/Length\t12", "Length", "12"},
        {"/Count\r3", "Count", std::nullopt},
        {"/Type/Page", "Kids", std::nullopt},
        {"/Last", "Last", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(getDictVal(c.text, c.name), c.want);
    }
}

TEST(PdfScan, UnclosedNestedValueIsADeadLoop)
{
    testing::internal::CaptureStderr();
    // An unclosed << makes getDictVal give up with nullopt and print a "dead loop" message on
    // stderr instead of on a stack.
    EXPECT_EQ(getDictVal("/A << << >>", "A"), std::nullopt);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("getDictVal()[kelq_pdf.cpp#"), std::string::npos) << err;
    EXPECT_NE(err.find(" - dead loop"), std::string::npos) << err;
}

TEST(PdfScan, ArrayElements)
{
    const char *refs = "[1 0 R 2 0 R 3 0 R]";
    // Elements are whitespace-separated tokens, so three references count as 9 and an empty array
    // as 0.
    EXPECT_EQ(countArrayVals(refs), 9u);
    EXPECT_EQ(countArrayVals("[]"), 0u);
    // Newlines separate tokens just as spaces do, giving 6.
    EXPECT_EQ(countArrayVals("\n[\n6 0 R\n12 0 R\n]"), 6u);
    Stack s;
    // getArrayVal(refs, 6, 3) joins three tokens from token 6 with single spaces, giving "3 0 R";
    // runs of spaces collapse, as the next call shows.
    EXPECT_EQ(getArrayVal(refs, 6, 3, s.st), "3 0 R");
    EXPECT_EQ(getArrayVal("[ 1   0 R ]", 0, 3, s.st), "1 0 R");
    EXPECT_EQ(s.text(), "");
    // Asking for 3 tokens from token 9 needs 12, but the array has 9, so the call fails and names
    // both numbers.
    EXPECT_EQ(getArrayVal(refs, 9, 3, s.st), std::nullopt);
    EXPECT_NE(s.text().find("getArrayVal()[kelq_pdf.cpp#"), std::string::npos);
    EXPECT_NE(s.text().find(": not enough elements in array('[1 0 R 2 0 R 3 0 R]') -> 12 needed to get (9..3)"),
              std::string::npos)
        << s.text();
}

TEST(PdfScan, LinesTurnEveryLineEndIntoLineFeeds)
{
    struct Case {
        std::string buf;
        size_t lineSize;
        std::string line;
        size_t pos;
    } cases[] = {
        {"stream\r\nabc", 256, "stream\n\n", 8},
        {std::string("stream\n\0\0x", 10), 256, "stream\n\n\n", 9},
        {"a\rb", 256, "a\n", 2},
        {"abcdef\n", 4, "abc", 3},
        {"ab\n\n\n\n", 5, "ab\n\n", 4},
        {"tail", 256, "tail", 4},
        {"", 256, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buf);
        // Starting from "left over" shows that the line is replaced and not appended to; the
        // return value is the new line's length.
        std::string line = "left over";
        size_t pos = 0;
        EXPECT_EQ(getNextLine(c.buf.data(), c.buf.size(), line, c.lineSize, &pos), c.line.size());
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(pos, c.pos);
    }
}

TEST(PdfScan, SearchRestartsNaivelyAfterAMismatch)
{
    struct Case {
        const char *data;
        const char *needle;
        size_t want;
    } cases[] = {
        {"abc%%EOF\n", "%%EOF", 3},
        {"%%%EOF\n", "%%EOF", 7}, // missed: the extra '%' hides the marker
        {"xxendstream", "endstream", 2},
        {"<<<>>", "<<", 0},
        {"none", "%%EOF", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        // When the needle is not found, the result is the length of the data, as "none" gives 4.
        EXPECT_EQ(findStr(c.data, std::strlen(c.data), c.needle), c.want);
    }
}

} // namespace
