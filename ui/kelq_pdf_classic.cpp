// libqpdf's rewrite of a PDF into the classic form. libqpdf's messages stay
// inside: a file it cannot read is reported by the reader itself.
#include "ui/kelq_pdf_classic.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <string_view>

namespace {

bool pdfWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A name ends at white space or a delimiter.
bool nameEnds(const std::string &s, size_t at)
{
    return at >= s.size() || pdfWhite(s[at]) || std::string_view("/<>[]()%{}").find(s[at]) != std::string_view::npos;
}

} // namespace

bool kelq_pdfNeedsClassicForm(const std::string &bytes)
{
    for (size_t at = bytes.find("/Type"); at != std::string::npos; at = bytes.find("/Type", at + 1)) {
        size_t p = at + 5;
        while (p < bytes.size() && pdfWhite(bytes[p]))
            ++p;
        for (std::string_view kind : {"/ObjStm", "/XRef"})
            if (bytes.compare(p, kind.size(), kind) == 0 && nameEnds(bytes, p + kind.size()))
                return true;
    }
    return false;
}

std::optional<std::string> kelq_pdfClassicForm(const std::string &bytes)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile("input.pdf", bytes.data(), bytes.size());
        if (pdf.isEncrypted())
            return std::nullopt;
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.setLinearization(false);
        writer.write();
        std::unique_ptr<Buffer> out(writer.getBuffer());
        if (!out)
            return std::nullopt;
        std::string classic(reinterpret_cast<const char *>(out->getBuffer()), out->getSize());
        // libqpdf writes "trailer << ... >>" on one line; the scanner wants
        // the keyword on a line of its own. One byte for one: the offsets
        // stay right.
        const size_t trailer = classic.rfind("\ntrailer ");
        if (trailer != std::string::npos)
            classic[trailer + 8] = '\n';
        return classic;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
