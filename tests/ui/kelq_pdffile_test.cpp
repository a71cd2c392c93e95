// The PDF reader on small hand-written files and on a file QPdfWriter made:
// header check, object shapes, incremental updates, the page tree and its
// bounds, stream bytes, pages cut out with their boxes, and writing back.
#include "base/kel_atomic_file.h"
#include "kelq_pdf_testutil.h"
#include "support/temp_dir.h"
#include "ui/kelq_pdffile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using pdf_test::fixture;
using pdf_test::readFile;
using pdf_test::replaced;
using pdf_test::Stack;

const PDFData_obj &obj(const pdfFile &f, unsigned long nr)
{
    // A missing object records a failure and gives back a static object with no parts, so callers
    // need no null check.
    static const PDFData_obj none;
    const PDFData_obj *o = findPDFData_obj(f.objs(), nr, 0);
    EXPECT_TRUE(o) << nr;
    return o ? *o : none;
}

// The dictionary text of the page object getPageObj appended last.
std::string pageDict(const PDFData_objList &list)
{
    // at(0) throws on an object without parts instead of reading past its end.
    return list.back().parts.at(0).data;
}

TEST(PdfFile, LoadsAPlainFile)
{
    Stack s;
    pdfFile f(s.st);
    ASSERT_EQ(f.loadPDF(fixture("minimal.pdf")), 0) << s.text();
    EXPECT_EQ(f.majorVersion(), 1u);
    EXPECT_EQ(f.minorVersion(), 4u);
    EXPECT_EQ(f.rootRef(), "1 0 R");
    EXPECT_EQ(f.infoRef(), "6 0 R");
    // minimal.pdf has six objects and one page; object 4 is the content stream, a dict part
    // followed by a stream part holding the bytes between stream and endstream.
    EXPECT_EQ(f.objs().size(), 6u);
    EXPECT_EQ(f.countPages(), 1);
    const PDFData_obj &contents = obj(f, 4);
    ASSERT_EQ(contents.parts.size(), 2u);
    EXPECT_EQ(contents.parts[0].type, PDFDATA_OBJ_DATA_TYPE_DICT);
    EXPECT_EQ(contents.parts[1].type, PDFDATA_OBJ_DATA_TYPE_STREAM);
    EXPECT_EQ(contents.parts[1].data, "0 0 m\n");
}

TEST(PdfFile, LineThatIsNoObjectIsReportedAndSkipped)
{
    ov_test::TempDir dir;
    dir.write("junk.pdf", replaced(readFile(fixture("minimal.pdf")), "2 0 obj\n", "junk line\r\n2 0 obj\n"));
    Stack s;
    pdfFile f(s.st);
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.loadPDF(dir.file("junk.pdf")), 0) << s.text();
    // The junk line is reported on standard error, not on the stack, and loading still succeeds
    // with all six objects.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid pdf_obj declaration: 'junk line\\n\\n' \n");
    EXPECT_EQ(f.objs().size(), 6u);
}

TEST(PdfFile, HeaderMustBeOneLineFeedTerminatedLine)
{
    ov_test::TempDir dir;
    std::string text = readFile(fixture("minimal.pdf"));
    struct Case {
        const char *name;
        std::string data;
        const char *message;
    } cases[] = {
        {"crlf", replaced(text, "%PDF-1.4\n", "%PDF-1.4\r\n"),
         ": 1st line of pdf is not in the correct format '%PDF-1.4\n\n...'"},
        {"no-version", replaced(text, "%PDF-1.4\n", "%PDF-\n"), ": 1st line of pdf is not in the correct format"},
        {"empty", "", ": error while receiving next line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.data);
        Stack s;
        pdfFile f(s.st);
        EXPECT_EQ(f.loadPDF(dir.file(c.name)), -1);
        EXPECT_NE(s.text().find(c.message), std::string::npos) << s.text();
        EXPECT_NE(s.text().find("pdfFile::loadPDF()[kelq_pdffile.cpp#"), std::string::npos) << s.text();
    }
}

TEST(PdfFile, MissingOrUnreadableFileIsReported)
{
    ov_test::TempDir dir;
    Stack s;
    pdfFile f(s.st);
    // A missing path fails before any reading; a directory passes that step and then fails on
    // reading with EISDIR.
    EXPECT_EQ(f.loadPDF(dir.file("nothing.pdf")), -1);
    EXPECT_NE(s.text().find(": error could not get information about pdf '" + dir.file("nothing.pdf") + "'"),
              std::string::npos);
    EXPECT_EQ(f.loadPDF(dir.path()), -1);
    EXPECT_NE(s.text().find(": error while reading pdf '" + dir.path() + "': Is a directory"), std::string::npos)
        << s.text();
}

TEST(PdfFile, ObjectOnOneLineLoadsAsOneDictionaryPart)
{
    Stack s;
    pdfFile f(s.st);
    ASSERT_EQ(f.loadPDF(fixture("one_line.pdf")), 0) << s.text();
    const PDFData_obj &catalog = obj(f, 1);
    ASSERT_EQ(catalog.parts.size(), 1u);
    EXPECT_EQ(catalog.parts[0].type, PDFDATA_OBJ_DATA_TYPE_DICT);
    // The dictionary text is kept without its << and >> delimiters.
    EXPECT_EQ(catalog.parts[0].data, "/Type/Catalog/Pages 2 0 R");
    const PDFData_obj &contents = obj(f, 4);
    ASSERT_EQ(contents.parts.size(), 2u);
    EXPECT_EQ(contents.parts[1].data, "0 0 m\n");
    // Object 5 loads with an empty dictionary part.
    EXPECT_EQ(obj(f, 5).parts.at(0).data, "");
    // Output numbers start at 4 because 1 to 3 are the joined file's catalog, info and page tree.
    unsigned long next = 4;
    EXPECT_TRUE(f.getPageObj(0, "3 0 R", &next)) << s.text();
}

TEST(PdfFile, IncrementalUpdateWins)
{
    Stack s;
    pdfFile f(s.st);
    testing::internal::CaptureStderr();
    ASSERT_EQ(f.loadPDF(fixture("incremental.pdf")), 0) << s.text();
    std::string err = testing::internal::GetCapturedStderr();
    // The appended update redefines object 3 and names new root and info objects 7 and 8; the
    // later definition replaces the older one, so the count stays 8 and a notice goes to standard
    // error.
    EXPECT_NE(err.find("so i kill the old one"), std::string::npos);
    EXPECT_EQ(f.rootRef(), "7 0 R");
    EXPECT_EQ(f.infoRef(), "8 0 R");
    EXPECT_EQ(f.objs().size(), 8u);
    EXPECT_NE(obj(f, 3).parts.at(0).data.find("[0 0 300 300]"), std::string::npos);
    unsigned long next = 4;
    std::optional<PDFData_objList> page = f.getPageObj(0, "3 0 R", &next);
    ASSERT_TRUE(page) << s.text();
    EXPECT_NE(pageDict(*page).find("/MediaBox [0 0 300 300]\n"), std::string::npos);
}

TEST(PdfFile, TwoLevelTreeGivesPagesInDocumentOrder)
{
    Stack s;
    pdfFile f(s.st);
    ASSERT_EQ(f.loadPDF(fixture("two_level.pdf")), 0) << s.text();
    EXPECT_EQ(f.countPages(), 4);
    unsigned long next = 4;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Page i has media box width i + 1, so the widths show the order.
        std::optional<PDFData_objList> page = f.getPageObj(i, "3 0 R", &next);
        ASSERT_TRUE(page) << s.text();
        EXPECT_NE(pageDict(*page).find("/MediaBox [0 0 " + std::to_string(i + 1) + " 100]"), std::string::npos)
            << pageDict(*page);
        // getPageObj leaves next at the last number it used, so the caller steps past it before
        // the next page.
        ++next;
    }
    EXPECT_FALSE(f.getPageObj(4, "3 0 R", &next));
    // The TOC lists page references in document order, not object order; index 4 is one past the
    // last page.
    EXPECT_NE(s.text().find(": no ref for page 4 in TOC('4 0 R 3 0 R 6 0 R 5 0 R') obj dict"), std::string::npos)
        << s.text();
}

TEST(PdfFile, RefusedFiles)
{
    ov_test::TempDir dir;
    std::string minimal = readFile(fixture("minimal.pdf"));
    std::string cycle = readFile(fixture("kids_cycle.pdf"));
    dir.write("no_info.pdf", replaced(minimal, "/Info 6 0 R", ""));
    dir.write("no_root.pdf", replaced(minimal, "/Root 1 0 R", ""));
    // Two references to object 7 in the cycle fixture make the page tree count more pages than the
    // file has objects.
    dir.write("doubling.pdf", replaced(cycle, "/Kids [2 0 R]", "/Kids [7 0 R 7 0 R]"));
    dir.write("eof_in_objs.pdf", replaced(minimal, "xref\n", "%%EOF\n"));
    // Kids entries are counted as tokens, and each reference takes three, so four tokens are
    // refused.
    dir.write("odd_kids.pdf", replaced(minimal, "/Kids [3 0 R]", "/Kids [3 0 R 4]"));
    dir.write("wrong_count.pdf", replaced(minimal, "/Count 1", "/Count 2"));
    dir.write("bad_count.pdf", replaced(minimal, "/Count 1", "/Count -5"));
    struct Case {
        std::string path;
        bool loads;
        const char *message;
    } cases[] = {
        {dir.file("no_root.pdf"), false, "pdfFile::loadPDF()[kelq_pdffile.cpp#"},
        {dir.file("no_root.pdf"), false, ": error root_obj is NULL"},
        {dir.file("eof_in_objs.pdf"), false, ": error got EOF-flag while loading objs"},
        {fixture("inherited_mediabox.pdf"), true, ": no MediaBox element in page_obj (nr= 3-0)"},
        {fixture("kids_cycle.pdf"), true, ": page tree does not end after 32 passes"},
        {dir.file("doubling.pdf"), true, ": page tree lists more pages (8) than the pdf has objs (7)"},
        {dir.file("odd_kids.pdf"), true, ": count of Kids('4') must be divisible by 3"},
        {dir.file("wrong_count.pdf"), true,
         ": count of elements('3') in toc is different form calculated count('6')"},
        {dir.file("bad_count.pdf"), true, ": invalid Count element '-5' in TOC obj dict"},
    };
    // Cases marked loads pass loadPDF and then fail on the first getPageObj; no_root appears twice
    // to check both the frame and the message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Stack s;
        pdfFile f(s.st);
        ASSERT_EQ(f.loadPDF(c.path), c.loads ? 0 : -1) << s.text();
        if (c.loads) {
            unsigned long next = 4;
            EXPECT_FALSE(f.getPageObj(0, "3 0 R", &next));
        }
        EXPECT_NE(s.text().find(c.message), std::string::npos) << s.text();
    }
}

TEST(PdfFile, KidsCycleEndsWithTheBoundMessage)
{
    Stack s;
    pdfFile f(s.st);
    ASSERT_EQ(f.loadPDF(fixture("kids_cycle.pdf")), 0) << s.text();
    // The walk gives up after 32 passes and returns 1 instead of following the cycle forever.
    EXPECT_EQ(f.gen_PAGE_TOC(), 1);
    EXPECT_NE(s.text().find("pdfFile::gen_PAGE_TOC()[kelq_pdffile.cpp#"), std::string::npos);
    EXPECT_NE(s.text().find(": page tree does not end after 32 passes"), std::string::npos) << s.text();
}

TEST(PdfFile, StreamKeepsLeadingLineEndBytes)
{
    ov_test::TempDir dir;
    std::string text = readFile(fixture("stream_eol.pdf"));
    // The line end after the stream keyword, LF in one file and CR LF in the other, is dropped,
    // while the CR LF and NUL after it belong to the data; the length argument is needed because
    // of the NUL.
    dir.write("crlf.pdf", replaced(text, "stream\n\r\n", "stream\r\n\r\n"));
    for (const std::string &path : {fixture("stream_eol.pdf"), dir.file("crlf.pdf")}) {
        SCOPED_TRACE(path);
        Stack s;
        pdfFile f(s.st);
        ASSERT_EQ(f.loadPDF(path), 0) << s.text();
        EXPECT_EQ(obj(f, 4).parts.at(1).data, std::string("\r\n\0 0 0 m\n", 10));
    }
}

TEST(PdfFile, PageKeepsOwnAndInheritedBoxesAndRotation)
{
    Stack s;
    pdfFile f(s.st);
    ASSERT_EQ(f.loadPDF(fixture("rotation.pdf")), 0) << s.text();
    unsigned long next = 4;
    std::optional<PDFData_objList> first = f.getPageObj(0, "3 0 R", &next);
    ASSERT_TRUE(first) << s.text();
    // The page dict is rewritten one key per line in a fixed order, with Contents and Resources
    // renumbered from next; page 1 keeps its own crop box.
    EXPECT_EQ(pageDict(*first), "/Type/Page\n/Parent 3 0 R\n/Contents 4 0 R\n/Resources 5 0 R\n"
                                "/MediaBox [0 0 200 200]\n/CropBox [10 20 190 180]\n/Rotate 90\n");
    // Page 2 is numbered from 7, so its contents and resources become 7 and 8.
    next = 7;
    std::optional<PDFData_objList> second = f.getPageObj(1, "3 0 R", &next);
    ASSERT_TRUE(second) << s.text();
    // Page 2 has no crop box of its own; its media box and rotation still appear in the dict.
    EXPECT_EQ(pageDict(*second), "/Type/Page\n/Parent 3 0 R\n/Contents 7 0 R\n/Resources 8 0 R\n"
                                 "/MediaBox [0 0 300 200]\n/Rotate 90\n");
}

TEST(PdfFile, QtFileGivesContentsResourcesAndPageObject)
{
    ov_test::TempDir dir;
    pdf_test::writeQtPdf(dir.file("qt.pdf"), {"B1", "B2"});
    Stack s;
    pdfFile f(s.st);
    ASSERT_EQ(f.loadPDF(dir.file("qt.pdf")), 0) << s.text();
    EXPECT_EQ(f.countPages(), 2);
    unsigned long next = 4;
    std::optional<PDFData_objList> page = f.getPageObj(1, "3 0 R", &next);
    ASSERT_TRUE(page) << s.text();
    // Contents first, with its /Length object, then the resources and
    // everything they name, then the page; numbered 4, 5, ... in that order.
    unsigned long want = 4;
    for (const PDFData_obj &o : *page)
        EXPECT_EQ(o.nr, want++);
    // next ends at the page object's own number.
    EXPECT_EQ(next, page->back().nr);
    const PDFData_obj &contents = page->front();
    ASSERT_EQ(contents.parts.size(), 2u);
    // The contents dict refers to its length object by its new number.
    EXPECT_NE(contents.parts[0].data.find("/Length 5 0 R"), std::string::npos) << contents.parts[0].data;
    EXPECT_EQ(contents.parts[1].type, PDFDATA_OBJ_DATA_TYPE_STREAM);
    const std::string dict = pageDict(*page);
    // The resources come at 6, after contents and length; an A4 page is about 595 points wide.
    EXPECT_EQ(dict.find("/Type/Page\n/Parent 3 0 R\n/Contents 4 0 R\n/Resources 6 0 R\n/MediaBox [0 0 595"), 0u)
        << dict;
    // The third object is the resources dict, which names the fonts.
    EXPECT_NE(std::next(page->begin(), 2)->parts.at(0).data.find("/Font"), std::string::npos);
}

TEST(PdfFile, WritePdfGivesAValidFileOrKeepsTheOldOne)
{
    ov_test::TempDir dir;
    Stack s;
    pdfFile f(s.st);
    testing::internal::CaptureStderr(); // the update's replacement notice
    ASSERT_EQ(f.loadPDF(fixture("incremental.pdf")), 0) << s.text();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(f.writePDF(dir.file("out.pdf")), 0) << s.text();
    std::string report;
    EXPECT_EQ(pdf_test::run("qpdf --check " + dir.file("out.pdf") + " 2>&1", &report), 0) << report;

    // A failing flush must leave the first write's bytes and no temporary file beside it.
    kel_io_set_fault_hook([](const char *step) { return std::strcmp(step, "flush") == 0 ? 1 : 0; });
    std::string before = readFile(dir.file("out.pdf"));
    EXPECT_EQ(f.writePDF(dir.file("out.pdf")), -1);
    kel_io_set_fault_hook(nullptr);
    EXPECT_NE(s.text().find("pdfFile::writePDF()[kelq_pdffile.cpp#"), std::string::npos);
    EXPECT_NE(s.text().find(": error while writing pdf '" + dir.file("out.pdf") + "': Input/output error"),
              std::string::npos)
        << s.text();
    EXPECT_EQ(readFile(dir.file("out.pdf")), before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.pdf"});
}

} // namespace
