// Helpers for the PDF tests: an owned error stack, fixture paths, files made
// by QPdfWriter and running the outside checkers (qpdf, pdfinfo, pdftotext).
// Not for widget tests.
#pragma once

#include "base/kel_err.h"

#include <string>
#include <vector>

namespace pdf_test {

struct Stack {
    kel_el_estack *st = kel_err_new();
    Stack() = default;
    Stack(const Stack &) = delete;
    Stack &operator=(const Stack &) = delete;
    ~Stack() { kel_err_free(st); }
    // Every entry, top first, one a line; "" when empty.
    std::string text() const { return kel_err_format(st, "\n").value_or(""); }
};

// Path of a file in tests/ui/fixtures/pdf.
std::string fixture(const std::string &name);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &data);

// The text with its first occurrence of from replaced by to; the test fails
// when from does not occur.
std::string replaced(std::string text, const std::string &from, const std::string &to);

// Runs a shell command; its standard output goes to *out. The exit status.
int run(const std::string &cmd, std::string *out = nullptr);

// Writes a PDF through QPdfWriter with one page per text.
void writeQtPdf(const std::string &path, const std::vector<std::string> &pageTexts);

} // namespace pdf_test
