// Writes the seed corpus of the run record fuzz target: records as the
// restore and the pack import write them, naming the fixture's tree aside
// ("@A@" stands for its identity, "@K@" for the keyring's), a target
// through the link and one outside, with and without the keyring as the
// last file, pending (also at the names of the user's own empty folders, and
// a folder named before it was made),
// made and sealed, and trees moved aside to go (done, not done, decided by
// the record, without a file that decides, back onto a link), and the
// changes of a company or period (a folder renamed back, files rewritten or
// made, through a link, done, damaged bytes, two notes).
// Usage: run_record_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

#include <string>

namespace {

bool writeSeeds(const std::string &dir)
{
    const std::pair<const char *, const char *> seeds[] = {
        {"restore", "kel-run-record 2\ncommit\t-\tetc/user/keyring.xml\n"
                    "place\tspool/.new-000001-abcDEF\tspool/000001\t@A@\nend\n"},
        {"pending", "kel-run-record 2\nplace\tspool/.new-000001-abcDEF\tspool/000001\nend\n"},
        {"pending_names_user_folders", "kel-run-record 2\ncommit\t-\tetc/user/keyring.xml\n"
                                       "place\tspool/.new-777777-abc123\tspool/777777\n"
                                       "place\tarchiv/.new-20160103-QQQQQQ\tarchiv/20160103\nend\n"},
        {"import", "kel-run-record 2\nmade\tspool/.new-000001-abcDEF\t@A@\n"
                   "place\tspool/.new-000001-abcDEF\tspool/000001/20150100\t@A@\nend\n"},
        {"made_pending", "kel-run-record 2\nmade\tspool/000001\n"
                         "place\tspool/000001/.new-20150100-abcDEF\tspool/000001/20150100\nend\n"},
        {"made_pending_user_folder", "kel-run-record 2\nmade\tspool/777777\nmade\tarchiv\nend\n"},
        {"sealed", "kel-run-record 2\nplace\tspool/.new-000001-abcDEF\tspool/000001\t@A@\t2\n"
                   "entry\t20150100\t@A@\nentry\t20150100/info.xml\t@K@\nend\n"},
        {"through_link", "kel-run-record 2\nplace\tspool/000003/.new-000001-abcDEF\tspool/000004\t@L@\nend\n"},
        {"outside", "kel-run-record 2\nmade\t../outside\t@O@\nend\n"},
        {"keyring", "kel-run-record 2\nplace\tspool/.new-000001-abcDEF\tetc/user\t@A@\t1\n"
                    "entry\tkeyring.xml\t@K@\nend\n"},
        {"aside_done", "kel-run-record 2\ncommit\t-\tetc/user/keyring.xml\n"
                       "aside\tspool/.new-000001-abcDEF\tspool/000001\t@A@\t2\n"
                       "entry\t20150100\t@A@\nentry\t20150100/info.xml\t@K@\nend\n"},
        {"aside_undone", "kel-run-record 2\ncommit\t-\tetc/missing\n"
                         "aside\tspool/.new-000001-abcDEF\tspool/000001\t@A@\t0\nend\n"},
        {"aside_decided", "kel-run-record 2\ncommit\t-\tetc/missing\n"
                          "aside\tspool/.new-000001-abcDEF\tspool/000001\t@A@\t0\ndone\nend\n"},
        {"aside_without_commit", "kel-run-record 2\naside\tspool/.new-000001-abcDEF\tspool/000001\t@A@\t0\nend\n"},
        {"aside_onto_link", "kel-run-record 2\ncommit\t-\tetc/missing\n"
                            "aside\tspool/.new-000001-abcDEF\tspool/000003\t@A@\t0\nend\n"},
        {"aside_user_folder", "kel-run-record 2\ncommit\t-\tetc/user/keyring.xml\n"
                              "aside\tspool/.new-777777-abc123\tspool/777777\t@A@\t0\nend\n"},
        // A change of a company or period: its note, a folder it renamed,
        // files it rewrote (bytes before, the new file's identity).
        {"change_moved_back", "kel-run-record 2\ncommit\t-\tetc/missing\nnote\tfkn\t000001\t000009\n"
                              "move\tspool/000009\tspool/.new-000001-abcDEF\t@A@\nend\n"},
        {"change_move_onto_link", "kel-run-record 2\nnote\tzr\t000001\t20150100\t20150103\n"
                                  "move\tspool/000003\tspool/.new-000001-abcDEF\t@A@\nend\n"},
        {"change_rewritten", "kel-run-record 2\ncommit\t-\tetc/missing\nnote\tfirma\t000001\n"
                             "replace\tspool/.new-000001-abcDEF/20150100/info.xml\t600\tb64:YWx0\t@K@\n"
                             "replace\tetc/user/ov.xml\t600\t-\nend\n"},
        {"change_made_file", "kel-run-record 2\nnote\tzr-neu\t000001\t20160112\n"
                             "replace\tetc/user/keyring.xml\t600\t-\t@K@\nend\n"},
        {"change_through_link", "kel-run-record 2\nreplace\tspool/000003/keep/info.xml\t600\tb64:\t@K@\nend\n"},
        {"change_done", "kel-run-record 2\nnote\tfirma-neu\t000001\t20150100\n"
                        "replace\tetc/user/keyring.xml\t644\tb64:cmluZw==\t@K@\ndone\nend\n"},
        {"change_bad_bytes", "kel-run-record 2\nreplace\tetc/user/keyring.xml\t600\tb64:cmluZw\t@K@\nend\n"},
        {"change_two_notes", "kel-run-record 2\nnote\tfkn\nnote\tzr\nend\n"},
    };
    return ov_fuzz::writeEach(dir, seeds);
}

} // namespace

int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "run_record_fuzz_seeds", writeSeeds);
}
