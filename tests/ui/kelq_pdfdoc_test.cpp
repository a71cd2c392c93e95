// The PDF joiner: its output read by qpdf and poppler, its exact layout,
// versions, empty inputs, kept rotation and crop box, and every way exec
// can fail without leaving a broken or half-written file behind.
#include "base/kel_atomic_file.h"
#include "kelq_pdf_testutil.h"
#include "support/temp_dir.h"
#include "ui/kelq_pdfdoc.h"
#include "ui/kelq_pdffile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <sys/stat.h>

namespace {

using pdf_test::fixture;
using pdf_test::readFile;
using pdf_test::replaced;
using pdf_test::run;
using pdf_test::Stack;

// The joiner is expected to put exactly this text into its info dictionary; pdfinfo's Producer
// line and the byte-for-byte empty document both compare against it.
const char kProducer[] = "k.e.l. Rechenzentrum GmbH - libtafel (190721.f67be67190 win7build)";

// Joins the inputs into out; the exec result.
int join(const std::vector<std::string> &inputs, const std::string &out, Stack &s)
{
    // addPDF failures are only non-fatal expectations, so exec still runs and its result goes back
    // to the caller, which decides whether -1 is wanted.
    kelqPdfDoc doc(out, s.st);
    for (const std::string &in : inputs)
        EXPECT_EQ(doc.addPDF(in, 0), 0) << s.text();
    return doc.exec();
}

std::string localStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm tm;
    localtime_r(&now, &tm);
    char buf[32];
    // Fourteen fixed-width digits in the same order as the D: dates, so two stamps compare as
    // plain strings in time order.
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

std::string firstMatch(const std::string &text, const char *pattern)
{
    std::smatch m;
    // Gives the first capture group of the first match, or "" when nothing matches; every pattern
    // passed in must have a group.
    if (!std::regex_search(text, m, std::regex(pattern)))
        return "";
    return m[1];
}

// The output with its dates and identifier blanked, for comparing two runs.
std::string withoutStamps(std::string pdf)
{
    // Dates and the 32-hex-digit ID halves change from run to run; blanking both lets two joins
    // compare equal.
    pdf = std::regex_replace(pdf, std::regex("D:\\d{14}"), "D:");
    return std::regex_replace(pdf, std::regex("<[0-9A-F]{32}>"), "<>");
}

class PdfJoin : public testing::Test {
protected:
    ov_test::TempDir dir;
    // dir is declared before these paths, so the temporary directory exists by the time dir.file
    // builds them.
    std::string a = dir.file("a.pdf"), b = dir.file("b.pdf"), out = dir.file("out.pdf");
    void makeQtInputs()
    {
        pdf_test::writeQtPdf(a, {"A1"});
        pdf_test::writeQtPdf(b, {"B1", "B2"});
    }
};

TEST_F(PdfJoin, QtInputsGiveAValidDocumentInInputOrder)
{
    makeQtInputs();
    Stack s;
    ASSERT_EQ(join({a, b}, out, s), 0) << s.text();
    std::string report;
    EXPECT_EQ(run("qpdf --check " + out + " 2>&1", &report), 0) << report;
    ASSERT_EQ(run("pdfinfo " + out, &report), 0);
    // pdfinfo pads values to a fixed column, hence the spaces; the trailing newline keeps a count
    // of 3 from matching 30 or more.
    EXPECT_NE(report.find("Pages:           3\n"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("Producer:        ") + kProducer + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("PDF version:     1.4\n"), std::string::npos) << report;
    const char *texts[] = {"A1", "B1", "B2"};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        std::string text;
        std::string n = std::to_string(page);
        // -f and -l limit extraction to one page and "-" sends it to standard output; only the
        // first line is compared because more follows the page text.
        ASSERT_EQ(run("pdftotext -f " + n + " -l " + n + " " + out + " -", &text), 0);
        EXPECT_EQ(text.substr(0, text.find('\n')), texts[page - 1]);
    }
}

// The document information dictionary is optional in a PDF: inputs
// without one join as those with one do, and a file without one is written
// back without one.
TEST_F(PdfJoin, InputsWithoutDocumentInformationJoin)
{
    const std::string minimal = readFile(fixture("minimal.pdf"));
    // minimal.pdf's trailer names object 6 as its info; removing the reference leaves object 6 in
    // the file but unreferenced.
    ASSERT_NE(minimal.find("/Info 6 0 R"), std::string::npos);
    pdf_test::writeFile(a, replaced(minimal, "/Info 6 0 R", ""));
    pdf_test::writeFile(b, replaced(minimal, "/Info 6 0 R", ""));
    const std::string withInfo = dir.file("with_info.pdf");
    pdf_test::writeFile(withInfo, minimal);
    // The first join has no info dictionary at all, the second has one input with info between two
    // without; each copy has one page, so the page count equals the input count.
    for (const auto &inputs : {std::vector<std::string>{a, b}, std::vector<std::string>{a, withInfo, b}}) {
        SCOPED_TRACE(inputs.size());
        Stack s;
        ASSERT_EQ(join(inputs, out, s), 0) << s.text();
        std::string report;
        EXPECT_EQ(run("qpdf --check " + out + " 2>&1", &report), 0) << report;
        ASSERT_EQ(run("pdfinfo " + out, &report), 0);
        EXPECT_NE(report.find("Pages:           " + std::to_string(inputs.size()) + "\n"), std::string::npos)
            << report;
    }

    Stack s;
    pdfFile f(s.st);
    ASSERT_EQ(f.loadPDF(a), 0) << s.text();
    // An absent /Info in the trailer leaves no info reference after loading.
    EXPECT_FALSE(f.infoRef());
    const std::string rewritten = dir.file("rewritten.pdf");
    ASSERT_EQ(f.writePDF(rewritten), 0) << s.text();
    const std::string text = readFile(rewritten);
    // Writing back must not invent an /Info entry that was not loaded.
    EXPECT_EQ(text.find("/Info"), std::string::npos);
    std::string report;
    EXPECT_EQ(run("qpdf --check " + rewritten + " 2>&1", &report), 0) << report;
}

TEST_F(PdfJoin, LayoutTableAndTrailer)
{
    makeQtInputs();
    Stack s;
    // The two stamps bracket the join, so the creation date written must lie between them.
    std::string before = localStamp();
    ASSERT_EQ(join({a, b}, out, s), 0) << s.text();
    std::string after = localStamp();
    std::string pdf = readFile(out);

    ASSERT_GE(pdf.size(), 5u);
    EXPECT_EQ(pdf.substr(pdf.size() - 5), "%%EOF");
    // The header is the version line followed by a binary comment line, 9 plus 6 bytes; the file
    // ends in %%EOF with no final newline.
    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xE4\xF6\xFC\xDF\n");

    // The $ anchor makes this the startxref at the very end; its number is the byte offset of the
    // xref keyword.
    size_t xref = std::stoul(firstMatch(pdf, "startxref\\n(\\d+)\\n%%EOF$"));
    ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
    // The text after "xref\n0 " starts with the row count; stoul stops at the newline after it.
    size_t rows = std::stoul(pdf.substr(xref + 7));
    // Searching from xref + 5 skips "xref\n", so the next newline ends the "0 N" line and at is
    // the first row.
    size_t at = pdf.find('\n', xref + 5) + 1;
    // Row 0 is the head of the free list, generation 65535.
    EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
    std::vector<size_t> offsets(rows);
    // Each row is exactly 20 bytes: ten-digit offset, space, generation 00000, space, n, space,
    // newline; for object 12 the offset must point at the 9 bytes "12 0 obj\n".
    for (size_t nr = 1; nr < rows; ++nr) {
        SCOPED_TRACE(nr);
        std::string row = pdf.substr(at + 20 * nr, 20);
        ASSERT_TRUE(std::regex_match(row, std::regex("\\d{10} 00000 n \\n"))) << row;
        offsets[nr] = std::stoul(row.substr(0, 10));
        EXPECT_EQ(pdf.compare(offsets[nr], std::to_string(nr).size() + 7, std::to_string(nr) + " 0 obj\n"), 0);
    }
    // The trailer must follow the last row directly, with nothing in between.
    EXPECT_EQ(pdf.compare(at + 20 * rows, 8, "trailer\n"), 0);
    EXPECT_NE(pdf.find("<</Size " + std::to_string(rows) + "\n/Root 1 0 R\n/Info 2 0 R\n/ID[<"), std::string::npos);
    // Page objects from 4 on, in writing order, then the catalog, info and page tree.
    for (size_t nr = 5; nr < rows; ++nr)
        EXPECT_LT(offsets[nr - 1], offsets[nr]);
    // rows counts entry 0, so rows - 1 is the highest object number; these three checks place
    // objects 1, 2 and 3 after all page objects.
    EXPECT_LT(offsets[rows - 1], offsets[1]);
    EXPECT_LT(offsets[1], offsets[2]);
    EXPECT_LT(offsets[2], offsets[3]);

    std::string created = firstMatch(pdf, "/CreationDate \\(D:(\\d{14})\\)\n");
    // Creation and modification dates are one and the same stamp.
    EXPECT_EQ(created, firstMatch(pdf, "/ModDate \\(D:(\\d{14})\\)\n"));
    EXPECT_LE(before, created);
    EXPECT_LE(created, after);
    std::smatch id;
    ASSERT_TRUE(std::regex_search(pdf, id, std::regex("/ID\\[<([0-9A-F]{32})><([0-9A-F]{32})>\\]\n")));
    // A newly made file carries the same value in both ID halves.
    EXPECT_EQ(id[1], id[2]);
}

TEST_F(PdfJoin, HeaderCarriesTheHighestInputVersion)
{
    std::string minimal = readFile(fixture("minimal.pdf"));
    struct Case {
        std::vector<const char *> versions;
        const char *header;
    } cases[] = {
        {{"1.3", "1.4"}, "%PDF-1.4\n"},
        {{"1.4", "1.3"}, "%PDF-1.4\n"},
        {{"1.2"}, "%PDF-1.2\n"},
        {{"1.7", "2.0", "1.9"}, "%PDF-2.0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        std::vector<std::string> inputs;
        for (const char *v : c.versions) {
            // The index in the name keeps equal versions in one case from writing over each other;
            // only the header line differs from minimal.pdf.
            inputs.push_back(dir.file(std::string("v") + v + "_" + std::to_string(inputs.size()) + ".pdf"));
            pdf_test::writeFile(inputs.back(), replaced(minimal, "%PDF-1.4\n", std::string("%PDF-") + v + "\n"));
        }
        Stack s;
        ASSERT_EQ(join(inputs, out, s), 0) << s.text();
        // Nine bytes are exactly "%PDF-x.y\n" for these one-digit versions.
        EXPECT_EQ(readFile(out).substr(0, 9), c.header);
    }
}

TEST_F(PdfJoin, NoInputGivesAnEmptyVersion10Document)
{
    Stack s;
    // Even with no input exec writes a whole document; its date and ID vary, so they are read back
    // first and used to build the expected text.
    ASSERT_EQ(join({}, out, s), 0) << s.text();
    std::string pdf = readFile(out);
    std::string date = firstMatch(pdf, "/CreationDate \\(D:(\\d{14})\\)");
    std::string id = firstMatch(pdf, "/ID\\[<([0-9A-F]{32})>");
    ASSERT_EQ(date.size(), 14u);
    ASSERT_EQ(id.size(), 32u);

    std::string want = "%PDF-1.0\n%\xE4\xF6\xFC\xDF\n";
    auto row = [](size_t offset) {
        char buf[32];
        // %010zu pads the offset to the ten digits an xref row needs, giving 20 bytes in all.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", offset);
        return std::string(buf);
    };
    std::string rows;
    // Each row is made before its object is appended, so it records that object's start; the
    // catalog starts at 15, giving "0000000015 00000 n \n".
    rows += row(want.size());
    want += "1 0 obj\n<</Type/Catalog\n/Pages 3 0 R\n/PageMode/UseNone\n>>\nendobj\n";
    rows += row(want.size());
    want += std::string("2 0 obj\n<</Producer (") + kProducer + ")\n/CreationDate (D:" + date + ")\n/ModDate (D:" +
            date + ")\n>>\nendobj\n";
    rows += row(want.size());
    want += "3 0 obj\n<</Type/Pages\n/Count 0\n/Kids []\n>>\nendobj\n";
    // The xref offset is the length of everything written before it.
    size_t xref = want.size();
    want += "xref\n0 4\n0000000000 65535 f \n" + rows;
    want += "trailer\n<</Size 4\n/Root 1 0 R\n/Info 2 0 R\n/ID[<" + id + "><" + id + ">]\n>>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF";
    // Comparing the whole file pins the exact layout, including one key per line and the newline
    // after every dict line.
    EXPECT_EQ(pdf, want);
    std::string report;
    EXPECT_EQ(run("qpdf --check " + out + " 2>&1", &report), 0) << report;
}

TEST_F(PdfJoin, InputWithoutPagesAddsNoObject)
{
    // A page tree with no kids and Count 0; the old page object stays in the file but is no longer
    // reachable.
    pdf_test::writeFile(dir.file("empty.pdf"), replaced(readFile(fixture("minimal.pdf")), "/Kids [3 0 R]/Count 1",
                                                        "/Kids []/Count 0"));
    Stack s;
    ASSERT_EQ(join({fixture("minimal.pdf")}, dir.file("alone.pdf"), s), 0) << s.text();
    ASSERT_EQ(join({dir.file("empty.pdf"), fixture("minimal.pdf"), dir.file("empty.pdf")}, out, s), 0) << s.text();
    // Pageless inputs on both sides must leave the output identical to minimal.pdf joined alone,
    // so they add no objects and shift no numbers.
    EXPECT_EQ(withoutStamps(readFile(out)), withoutStamps(readFile(dir.file("alone.pdf"))));
}

TEST_F(PdfJoin, RotationAndCropBoxAreKept)
{
    Stack s;
    ASSERT_EQ(join({fixture("rotation.pdf")}, out, s), 0) << s.text();
    std::string report;
    EXPECT_EQ(run("qpdf --check " + out + " 2>&1", &report), 0) << report;
    ASSERT_EQ(run("pdfinfo -f 1 -l 2 " + out, &report), 0);
    EXPECT_NE(report.find("Page    1 rot:   90\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Page    2 rot:   90\n"), std::string::npos) << report;
    ASSERT_EQ(run("pdfinfo -box -f 1 -l 2 " + out, &report), 0);
    // Page 1 keeps its own crop box; page 2 has none, so pdfinfo reports its 300 x 200 media box
    // as the crop box.
    EXPECT_NE(report.find("Page    1 MediaBox:      0.00     0.00   200.00   200.00\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Page    1 CropBox:      10.00    20.00   190.00   180.00\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Page    2 CropBox:       0.00     0.00   300.00   200.00\n"), std::string::npos) << report;
}

TEST_F(PdfJoin, RefusedInputsWriteNothing)
{
    // A header ending in CR LF is refused by the reader, so this file fails to load.
    pdf_test::writeFile(dir.file("broken.pdf"), "%PDF-1.4\r\n");
    struct Case {
        const char *name;
        std::vector<std::string> inputs;
        bool oldOutput;
        std::string message;
    } cases[] = {
        {"failed load", {fixture("minimal.pdf"), dir.file("broken.pdf")}, false,
         ": error while adding pdf '" + dir.file("broken.pdf") + "'"},
        {"failed load, old output", {dir.file("broken.pdf"), fixture("minimal.pdf")}, true,
         ": error while adding pdf '" + dir.file("broken.pdf") + "'"},
        {"page without media box", {fixture("minimal.pdf"), fixture("inherited_mediabox.pdf")}, true,
         ": error while getting page ('1' of '" + fixture("inherited_mediabox.pdf") + "')'s objs"},
        {"page tree cycle", {fixture("kids_cycle.pdf")}, false, ": error while getting page ('1' of '"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own state: either no output file or one holding "old output".
        std::remove(out.c_str());
        if (c.oldOutput)
            pdf_test::writeFile(out, "old output");
        // The listing is taken after setup, so any temporary file left behind by exec would show
        // as a new entry.
        std::vector<std::string> entries = dir.entries();
        Stack s;
        kelqPdfDoc doc(out, s.st);
        for (const std::string &in : c.inputs)
            doc.addPDF(in, 0);
        EXPECT_EQ(doc.exec(), -1);
        EXPECT_NE(s.text().find("kelqPdfDoc::exec()[kelq_pdfdoc.cpp#"), std::string::npos) << s.text();
        EXPECT_NE(s.text().find(c.message), std::string::npos) << s.text();
        // A refused join must neither create an output nor leave a temporary file.
        EXPECT_EQ(dir.entries(), entries);
        if (c.oldOutput) {
            EXPECT_EQ(readFile(out), "old output");
        }
    }
}

TEST_F(PdfJoin, UnwritableOutputPlaces)
{
    Stack s;
    std::string missing = dir.file("no/such/dir/out.pdf");
    // A missing parent directory fails at open, and the system error text is appended to the
    // message.
    EXPECT_EQ(join({fixture("minimal.pdf")}, missing, s), -1);
    EXPECT_NE(s.text().find(": error could not open pdf '" + missing + "' for writing: No such file or directory"),
              std::string::npos)
        << s.text();

    // A directory in the output's place makes the write fail with EISDIR; the listing check shows
    // nothing is left beside it.
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    std::vector<std::string> entries = dir.entries();
    EXPECT_EQ(join({fixture("minimal.pdf")}, out, s), -1);
    EXPECT_NE(s.text().find("kelqPdfDoc::exec()[kelq_pdfdoc.cpp#"), std::string::npos);
    EXPECT_NE(s.text().find(": error while writing pdf '" + out + "': Is a directory"), std::string::npos)
        << s.text();
    EXPECT_EQ(dir.entries(), entries);
}

TEST_F(PdfJoin, FailureAtAnyWriteStepKeepsTheOldOutput)
{
    // Static so the captureless lambda below can read it; a lambda that captured could not become
    // the plain function pointer the hook takes.
    static const char *failing;
    for (const char *step : {"flush", "fsync", "close", "rename"}) {
        SCOPED_TRACE(step);
        pdf_test::writeFile(out, "old output");
        std::vector<std::string> entries = dir.entries();
        failing = step;
        // The hook is called with the name of each write step and makes the step whose name equals
        // failing fail; each of the four steps is tried in turn.
        kel_io_set_fault_hook([](const char *st) { return std::strcmp(st, failing) == 0 ? 1 : 0; });
        Stack s;
        int rc = join({fixture("minimal.pdf"), fixture("two_level.pdf")}, out, s);
        // Cleared straight after the join, before any expectation, so later writes in this or
        // other tests are not failed.
        kel_io_set_fault_hook(nullptr);
        EXPECT_EQ(rc, -1);
        EXPECT_NE(s.text().find(": error while writing pdf '" + out + "': Input/output error"), std::string::npos)
            << s.text();
        // Whatever step fails, the earlier file is kept whole and no temporary file remains.
        EXPECT_EQ(readFile(out), "old output");
        EXPECT_EQ(dir.entries(), entries);
    }
}

} // namespace
