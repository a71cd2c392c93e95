// Writes the seed corpus of the run record fuzz target: records as the
// restore and the pack import write them, naming the fixture's tree aside
// ("@A@" stands for its identity), a target through the link and one
// outside, with and without the keyring as the last file.
// Usage: run_record_fuzz_seeds <directory>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: run_record_fuzz_seeds <directory>\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::pair<const char *, const char *> seeds[] = {
        {"restore", "kel-run-record 1\nplace\t@A@\t-\tspool/.new-000001\tspool/000001\n"
                    "commit\t-\tetc/user/keyring.xml\nend\n"},
        {"import", "kel-run-record 1\nplace\t@A@\t-\tspool/.new-000001\tspool/000001/20150100\n"
                   "made\t@A@\t-\tspool/.new-000001\nend\n"},
        {"through_link", "kel-run-record 1\nplace\t@L@\t-\tspool/000003/keep\tspool/000004\nend\n"},
        {"outside", "kel-run-record 1\nplace\t@O@\t-\t../outside\tspool/000004\nmade\t@O@\t-\t../outside\nend\n"},
    };
    for (const auto &[name, text] : seeds) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << text;
        if (!out) {
            std::cerr << "cannot write " << dir << "/" << name << "\n";
            return 1;
        }
    }
    return 0;
}
