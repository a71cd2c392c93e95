// PDFs of the current kind (object streams, a cross-reference stream), made
// from the classic fixtures by qpdf, are read, counted and joined like the
// classic ones; encrypted or damaged ones still fail with the reader's own
// message.
#include "kelq_pdf_testutil.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "ui/kelq_pdf_classic.h"
#include "ui/kelq_pdfdoc.h"
#include "ui/kelq_pdffile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pdf_test::fixture;
using pdf_test::readFile;
using pdf_test::run;
using pdf_test::Stack;

// The file turned into one with object streams and a cross-reference stream.
std::string packed(ov_test::TempDir &dir, const std::string &in, const std::string &name)
{
    // The rewritten copy goes into the test's temporary directory under the given name, and its
    // path is returned for the caller to load.
    const std::string out = dir.file(name);
    std::string report;
    // Merging stderr into report means a failed qpdf run prints qpdf's own message next to the
    // failed expectation.
    EXPECT_EQ(run("qpdf --object-streams=generate " + ov_test::shell_quote(in) + " " + ov_test::shell_quote(out) +
                      " 2>&1",
                  &report),
              0)
        << report;
    const std::string bytes = readFile(out);
    // Without object streams the later load, count and join checks would run on a classic file and
    // prove nothing, so the rewrite itself is checked first.
    EXPECT_NE(bytes.find("/ObjStm"), std::string::npos) << name;
    EXPECT_TRUE(kelq_pdfNeedsClassicForm(bytes)) << name;
    return out;
}

int pagesOf(const std::string &path)
{
    std::string info;
    // The exit status of pdfinfo is ignored; a missing "Pages:" line gives -1, which can never
    // equal a real page count.
    run("pdfinfo " + ov_test::shell_quote(path), &info);
    const size_t at = info.find("Pages:");
    // Adding 6 skips the six characters of "Pages:"; std::stoi then skips the spaces before the
    // number.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

TEST(PdfClassicForm, ClassicFilesNeedNoRewrite)
{
    // These fixtures are already in the classic form, so the check must say no for every one of
    // them.
    for (const char *f : {"minimal.pdf", "two_level.pdf", "incremental.pdf", "rotation.pdf"}) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(kelq_pdfNeedsClassicForm(readFile(fixture(f))));
    }
}

TEST(PdfClassicForm, ObjectStreamFilesLoadCountAndJoin)
{
    ov_test::TempDir dir;
    pdf_test::writeQtPdf(dir.file("a.pdf"), {"Erste Seite", "Zweite Seite"});
    pdf_test::writeQtPdf(dir.file("b.pdf"), {"Dritte Seite"});
    std::vector<std::string> inputs;
    for (const std::string &in : {dir.file("a.pdf"), dir.file("b.pdf"), fixture("two_level.pdf"),
                                  fixture("rotation.pdf"), fixture("incremental.pdf")}) {
        SCOPED_TRACE(in);
        // inputs.size() grows by one per finished input, giving packed0.pdf, packed1.pdf and so
        // on; an ASSERT failure leaves the test, so no name repeats.
        const std::string p = packed(dir, in, "packed" + std::to_string(inputs.size()) + ".pdf");
        Stack s;
        pdfFile file(s.st);
        ASSERT_EQ(file.loadPDF(p), 0) << s.text();
        // The expected count comes from pdfinfo on the unpacked input, so the reader's count is
        // checked against an outside tool.
        EXPECT_EQ(file.countPages(), pagesOf(in)) << s.text();
        EXPECT_EQ(file.gen_PAGE_TOC(), 0) << s.text();
        inputs.push_back(p);
    }
    const std::string out = dir.file("joined.pdf");
    Stack s;
    kelqPdfDoc doc(out, s.st);
    for (const std::string &in : inputs)
        ASSERT_EQ(doc.addPDF(in, 0), 0) << s.text();
    ASSERT_EQ(doc.exec(), 0) << s.text();
    std::string report;
    // qpdf --check confirms that the joined output is a readable PDF, not only that exec returned
    // 0.
    EXPECT_EQ(run("qpdf --check " + ov_test::shell_quote(out) + " 2>&1", &report), 0) << report;
    int total = 0;
    for (const std::string &in : inputs)
        total += pagesOf(in);
    EXPECT_EQ(pagesOf(out), total);
    const char *texts[] = {"Erste Seite", "Zweite Seite", "Dritte Seite"};
    // Only the first three pages have known text: a.pdf gives two and b.pdf one, and they are
    // joined first and in that order.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        std::string text;
        const std::string n = std::to_string(page);
        ASSERT_EQ(run("pdftotext -f " + n + " -l " + n + " " + ov_test::shell_quote(out) + " -", &text), 0);
        // Only the first line of pdftotext's output is compared.
        EXPECT_EQ(text.substr(0, text.find('\n')), texts[page - 1]);
    }
}

TEST(PdfClassicForm, EncryptedOrDamagedFilesFailWithTheReadersMessage)
{
    ov_test::TempDir dir;
    pdf_test::writeQtPdf(dir.file("a.pdf"), {"Geheim"});
    const std::string p = packed(dir, dir.file("a.pdf"), "packed.pdf");
    std::string report;
    // The locked copy is encrypted with a 256-bit key, with "geheim" as both user and owner
    // password.
    ASSERT_EQ(run("qpdf --object-streams=generate --encrypt geheim geheim 256 -- " + ov_test::shell_quote(p) + " " +
                      ov_test::shell_quote(dir.file("locked.pdf")) + " 2>&1",
                  &report),
              0)
        << report;
    std::string damaged = readFile(p);
    // Halving the bytes cuts off the end of the file, where the startxref pointer and the
    // cross-reference stream are written.
    damaged.resize(damaged.size() / 2);
    pdf_test::writeFile(dir.file("damaged.pdf"), damaged);
    for (const char *name : {"locked.pdf", "damaged.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(kelq_pdfClassicForm(readFile(dir.file(name))));
        Stack s;
        pdfFile file(s.st);
        EXPECT_EQ(file.loadPDF(dir.file(name)), -1);
        // The stack text must name pdfFile::loadPDF(), so the reader's failure is reported to the
        // caller and not just returned as -1.
        EXPECT_NE(s.text().find("pdfFile::loadPDF()"), std::string::npos) << s.text();
    }
}

TEST(PdfClassicForm, BytesLoadAndWriteBackLikeAFile)
{
    Stack s;
    pdfFile file(s.st);
    // loadPDFBytes and writePDFBytes work on memory only; the bytes are written to disk afterwards
    // just so qpdf can check them.
    ASSERT_EQ(file.loadPDFBytes(readFile(fixture("two_level.pdf"))), 0) << s.text();
    std::string bytes;
    ASSERT_EQ(file.writePDFBytes(&bytes), 0) << s.text();
    ov_test::TempDir dir;
    pdf_test::writeFile(dir.file("back.pdf"), bytes);
    std::string report;
    EXPECT_EQ(run("qpdf --check " + ov_test::shell_quote(dir.file("back.pdf")) + " 2>&1", &report), 0) << report;
}

} // namespace
