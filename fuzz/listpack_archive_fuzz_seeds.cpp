// Writes the seed corpus of the list pack archive fuzz target: the ZIP of a
// list pack as the data centre packs it (lists below "tmp/", other members
// beside them), and hostile ones the filing refuses whole: a link to a file
// outside and one to a directory, names with a NUL, with backslashes and
// with "..", entries sharing one stretch of data, an entry growing past its
// size, a list named twice (once spelt another way).
// Usage: listpack_archive_fuzz_seeds <directory>
#include "support/zip_builder.h"

#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: listpack_archive_fuzz_seeds <directory>\n";
        return 64;
    }
    const std::string out = argv[1];
    using ov_test::RawEntry;
    const std::string pdf = "%PDF-1.4\n" + std::string(400, 'x') + "\n%%EOF\n";
    auto listpack = [&](std::vector<RawEntry> more) {
        ov_test::RawArchive a;
        a.entries = {{"tmp/", ""}, {"tmp/XGUV0112.pdf", pdf, true}};
        for (RawEntry &e : more)
            a.entries.push_back(std::move(e));
        return ov_test::build(a);
    };
    const ov_test::DeflatedZeros some = ov_test::deflated_zeros(100000);
    std::vector<RawEntry> shared = {RawEntry::deflatedAs("tmp/n0.pdf", some, 100000)};
    for (size_t i = 1; i < 10; ++i)
        shared.push_back(RawEntry::sharing("tmp/n" + std::to_string(i) + ".pdf", 2));
    const std::pair<const char *, std::string> seeds[] = {
        {"good.zip", listpack({{"tmp/XSLD0112.pdf", pdf}, {"tmp/4711.ls.pdf", pdf, true}, {"readme.txt", "x"}})},
        {"link.zip", listpack({RawEntry::link("tmp/XSLD0112.pdf", "/etc/passwd")})},
        {"dirlink.zip", listpack({RawEntry::link("tmp/sub", "/")})},
        {"reparse.zip", listpack({RawEntry("tmp/win.pdf", "C:\\x").attributes(0x420)})},
        {"nul.zip", listpack({{std::string("tmp/XSLD0112.pdf\0.txt", 21), pdf}})},
        {"backslash.zip", listpack({{"tmp\\XSLD0112.pdf", pdf}})},
        {"dotdot.zip", listpack({{"../../evil.pdf", pdf}})},
        {"shared.zip", listpack(std::move(shared))},
        {"lying.zip", listpack({RawEntry("tmp/b.pdf", std::string(100000, 'b'), true).sizes(std::nullopt, 1000u)})},
        {"twice.zip", listpack({{"tmp/DUPGUV0326.pdf", pdf, true}, {"tmp/DUPGUV0326.pdf", pdf + "% 2\n", true}})},
        {"twice_spelt.zip", listpack({{"./tmp//XGUV0112.pdf", pdf + "% 2\n"}, {"tmp/xguv0112.pdf", pdf}})},
    };
    bool ok = true;
    for (const auto &[name, bytes] : seeds) {
        std::ofstream f(out + "/" + name, std::ios::binary);
        f << bytes;
        ok = ok && f.good();
    }
    return ok ? 0 : 1;
}
