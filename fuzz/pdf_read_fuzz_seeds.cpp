// Writes the seed corpus of the PDF reader fuzz target: the test fixtures as
// they are and, where qpdf is installed, each rewritten with object streams
// and a cross-reference stream.
// Usage: pdf_read_fuzz_seeds <directory>
#include "support/shell.h"

#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: pdf_read_fuzz_seeds <directory>\n";
        return 64;
    }
    const fs::path out = argv[1];
    const bool qpdf = std::system("command -v qpdf >/dev/null 2>&1") == 0;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(fs::path(OV_SOURCE_DIR) / "tests/ui/fixtures/pdf", ec)) {
        if (e.path().extension() != ".pdf")
            continue;
        const fs::path plain = out / e.path().filename();
        fs::copy_file(e.path(), plain, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::cerr << "pdf_read_fuzz_seeds: " << e.path() << ": " << ec.message() << "\n";
            return 1;
        }
        if (qpdf) {
            const fs::path packed = out / ("objstm_" + e.path().filename().string());
            std::system(("qpdf --object-streams=generate " + ov_test::shell_quote(plain.string()) + " " +
                         ov_test::shell_quote(packed.string()) + " >/dev/null 2>&1")
                            .c_str());
        }
    }
    return 0;
}
