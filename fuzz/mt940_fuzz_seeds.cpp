// Writes the seed corpus of the MT940 fuzz target: the statements among
// the import fixtures (banks' layouts, header blocks, encodings, a cut
// file) and a few odd transaction lines.
// Usage: mt940_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

namespace {

bool write(const std::string &dir)
{
    using ov_fuzz::writeSeed;
    return ov_fuzz::copyImportFixtures(dir, {".sta"}) &&
           writeSeed(dir, "short", ":61:2401\n:86:?20a\n:61:240115CR7,00\n:86:?32M\xC3\xBC\n ller\n") &&
           writeSeed(dir, "nested", ":20:X\n:86:?20a\n:86:?20b\n:61:240101D1,00NTRF\n:62F:C\n:86:x\n") &&
           writeSeed(dir, "marks", ":61:2401150115RCM7,00NTRF\n:86:plain \xE2\x82\xAC\n-}\n{1:\n:61:240115RD1,NMSC\n"
                                   ":61:240115DN,5FTRF\n:61:240115C1,2,3S103\n");
}

} // namespace

int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "mt940_fuzz_seeds", write);
}
