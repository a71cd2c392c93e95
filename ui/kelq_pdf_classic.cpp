// libqpdf's rewrite of a PDF into the classic form. libqpdf's messages stay
// inside: a file it cannot read is reported by the reader itself.
#include "ui/kelq_pdf_classic.h"

#include <qpdf/qpdf-c.h>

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

namespace {

// libqpdf's C interface: it keeps the library's C++ headers, which not
// every compiler of this project takes, out of the program.
struct QpdfFree {
    void operator()(_qpdf_data *q) const { qpdf_cleanup(&q); }
};

bool failed(QPDF_ERROR_CODE code)
{
    return (code & QPDF_ERRORS) != 0;
}

} // namespace

std::optional<std::string> kelq_pdfClassicForm(const std::string &bytes)
{
    std::unique_ptr<_qpdf_data, QpdfFree> pdf(qpdf_init());
    if (!pdf)
        return std::nullopt;
    qpdf_silence_errors(pdf.get());
    qpdf_set_suppress_warnings(pdf.get(), QPDF_TRUE);
    qpdf_set_attempt_recovery(pdf.get(), QPDF_FALSE);
    if (failed(qpdf_read_memory(pdf.get(), "input.pdf", bytes.data(), bytes.size(), nullptr)))
        return std::nullopt;
    if (qpdf_is_encrypted(pdf.get()))
        return std::nullopt;
    if (failed(qpdf_init_write_memory(pdf.get())))
        return std::nullopt;
    qpdf_set_object_stream_mode(pdf.get(), qpdf_o_disable);
    qpdf_set_linearization(pdf.get(), QPDF_FALSE);
    if (failed(qpdf_write(pdf.get())))
        return std::nullopt;
    const unsigned char *out = qpdf_get_buffer(pdf.get());
    if (!out)
        return std::nullopt;
    std::string classic(reinterpret_cast<const char *>(out), qpdf_get_buffer_length(pdf.get()));
    // libqpdf writes "trailer << ... >>" on one line; the scanner wants
    // the keyword on a line of its own. One byte for one: the offsets
    // stay right.
    const size_t trailer = classic.rfind("\ntrailer ");
    if (trailer != std::string::npos)
        classic[trailer + 8] = '\n';
    return classic;
}
