// The import corpus: bank exports in the layouts German banks write, DATEV
// batches of other producers, both Buchungsbeleg files and every import
// fixture of the tests, each read as a user imports it and compared with
// its stored reading (tests/import/corpus/expected). A reading that
// changes fails until its expectation changes with it, so that a change of
// a reader shows every booking it moves. OV_CORPUS_REWRITE=1 writes the
// expectations anew (and removes those of files that went) instead.
#include "ov_import_corpus_testutil.h"

#include "datafiles/ov_steuer.h"
#include "journal/ov_journal_line.h"
#include "journal/ov_journal_rules_testutil.h"
#include "support/estack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string corpusFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path &testsDir()
{
    static const fs::path dir = fs::path(OV_TEST_SOURCE_DIR).parent_path();
    return dir;
}

const fs::path &corpusDir()
{
    static const fs::path dir = testsDir() / "import" / "corpus";
    return dir;
}

// The files read, relative to tests/: the corpus (without its README,
// manifest, expectations and dot-files) and the import fixtures.
std::set<std::string> corpusInputs()
{
    std::set<std::string> files;
    for (const fs::path &root : {corpusDir(), testsDir() / "import" / "fixtures"})
        for (const auto &e : fs::recursive_directory_iterator(root)) {
            const std::string rel = fs::relative(e.path(), testsDir()).generic_string();
            if (!e.is_regular_file() || e.path().filename().string().starts_with('.') ||
                rel.starts_with("import/corpus/expected/") ||
                rel == "import/corpus/README.md" || rel == "import/corpus/mappings.txt")
                continue;
            files.insert(rel);
        }
    return files;
}

TEST(ImportCorpus, EveryFileReadsAsItsExpectation)
{
    std::string error;
    const auto manifest = ov_test::corpusManifest(corpusFile(corpusDir() / "mappings.txt"), &error);
    ASSERT_EQ(error, "") << "mappings.txt";
    const bool rewrite = std::getenv("OV_CORPUS_REWRITE") && std::string(std::getenv("OV_CORPUS_REWRITE")) == "1";
    const std::set<std::string> inputs = corpusInputs();
    for (const auto &[file, settings] : manifest)
        EXPECT_TRUE(inputs.count(file)) << "mappings.txt names a file that is not there: " << file;

    std::set<std::string> expectations;
    for (const std::string &file : inputs) {
        SCOPED_TRACE(file);
        const auto at = manifest.find(file);
        const std::string reading =
            ov_test::corpusReading((testsDir() / file).string(), at == manifest.end() ? ov_test::CorpusSettings{} : at->second);
        // A table is read as a user maps it; a file without a mapping
        // would say nothing of its bookings.
        if (reading.starts_with("type 4\n") || reading.starts_with("type 5\n")) {
            EXPECT_NE(at, manifest.end()) << "no mapping in mappings.txt";
        }
        // expected/bank/... for the corpus's own files, expected/fixtures/...
        // for the fixtures.
        const std::string name = file.starts_with("import/corpus/") ? file.substr(14) : file.substr(7);
        const fs::path expected = corpusDir() / "expected" / (name + ".txt");
        expectations.insert(fs::relative(expected, corpusDir() / "expected").generic_string());
        if (rewrite) {
            fs::create_directories(expected.parent_path());
            std::ofstream(expected, std::ios::binary) << reading;
            continue;
        }
        ASSERT_TRUE(fs::exists(expected)) << "no expectation; OV_CORPUS_REWRITE=1 writes it\n" << reading;
        EXPECT_EQ(corpusFile(expected), reading) << "the reading changed; OV_CORPUS_REWRITE=1 stores it";
    }
    // Expectations of files that went.
    for (const auto &e : fs::recursive_directory_iterator(corpusDir() / "expected")) {
        if (!e.is_regular_file())
            continue;
        const std::string rel = fs::relative(e.path(), corpusDir() / "expected").generic_string();
        if (expectations.count(rel))
            continue;
        if (rewrite) {
            fs::remove(e.path());
        } else {
            ADD_FAILURE() << "expectation of a file that is not there: " << rel;
        }
    }
}

// The rates a new data directory has, as the journal asks them.
class CorpusRates : public ov_test::TableLookups {
public:
    CorpusRates() : rates_(ov_xml_steuer_read(std::string(OV_SOURCE_DIR) + "/share/data/etc/steuer.xml", stack_.st))
    {
    }
    bool steuersatzExists(int kz, const std::string &date) const override
    {
        ov_test::Stack s;
        return rates_ && ov_xml_steuersatz_lookup(rates_.get(), kz, date, s.st);
    }

private:
    ov_test::Stack stack_;
    std::unique_ptr<ov_xml_steuer> rates_;
};

// What the journal's check says of every booking the corpus reads, each in
// the journal it is filed in: the import writer asks it of every booking
// read from a file and books none of a file it refuses. The bookings it
// refuses are named here (file, the booking's place among the file's, its
// message), so that a change of a reader or of the check that moves one
// shows.
TEST(ImportCorpus, WhatTheJournalsCheckSaysOfEveryBookingRead)
{
    std::string error;
    const auto manifest = ov_test::corpusManifest(corpusFile(corpusDir() / "mappings.txt"), &error);
    ASSERT_EQ(error, "");
    const CorpusRates lookups;
    std::vector<std::string> refused;
    int n = 0, all = 0;
    std::string file;
    ov_test::corpusSetBookingSink([&](const ov_xml_buchung &b) {
        ++n;
        ++all;
        const ovJournalKind kind = ovJournalKind::of(QString::fromStdString(b.JID.value_or("")), '4', '6');
        if (const std::optional<ovJournalFault> f = ov_journalCheckBooking(b, kind, false, lookups))
            refused.push_back(file + " " + std::to_string(n) + ": " + f->message);
    });
    for (const std::string &input : corpusInputs()) {
        file = input;
        n = 0;
        const auto at = manifest.find(input);
        ov_test::corpusReading((testsDir() / input).string(), at == manifest.end() ? ov_test::CorpusSettings{} : at->second);
    }
    ov_test::corpusSetBookingSink(nullptr);
    std::string said;
    for (const std::string &r : refused)
        said += r + "\n";
    RecordProperty("bookings", all);
    EXPECT_GT(all, 0);
    EXPECT_EQ(said, "") << refused.size() << " of " << all;
}

} // namespace
