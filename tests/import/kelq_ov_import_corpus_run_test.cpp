// Every file of the import corpus and every import file among the fuzz
// regressions imported through the real assistant into a period, as a user
// does it (the meanings the corpus's manifest names, a row the box names
// unticked and the import asked again): the period's file then holds
// exactly the bookings the file's reading names, so that nothing between
// the readers and the written file drops or adds one. OV_IMPORT_RUN_DUMP
// names a file that gets, for each input, the boxes shown and every booking
// written (identifiers as their place in the file), to compare two builds.
// A rule added to the journal's check reaches every importer.
#include "kelq_ov_import_testutil.h"
#include "ov_import_corpus_testutil.h"

#include "import/core/ov_import_formats.h"
#include "journal/ov_journal_entry.h"
#include "ui/kelq_check_box.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace ov_test;

std::string runFileText(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path &runTestsDir()
{
    static const fs::path dir = fs::path(OV_TEST_SOURCE_DIR).parent_path();
    return dir;
}

// The corpus's inputs and fixtures (as the corpus test takes them) and the
// statements among the fuzz regressions, relative to the source tree.
std::set<std::string> runInputs()
{
    std::set<std::string> files;
    const fs::path corpus = runTestsDir() / "import" / "corpus";
    for (const fs::path &root : {corpus, runTestsDir() / "import" / "fixtures",
                                 fs::path(OV_SOURCE_DIR) / "fuzz" / "regressions" / "mt940_fuzz"})
        for (const auto &e : fs::recursive_directory_iterator(root)) {
            const std::string rel = fs::relative(e.path(), OV_SOURCE_DIR).generic_string();
            if (!e.is_regular_file() || e.path().filename().string().starts_with('.') ||
                rel.starts_with("tests/import/corpus/expected/") || rel == "tests/import/corpus/README.md" ||
                rel == "tests/import/corpus/mappings.txt")
                continue;
            files.insert(rel);
        }
    return files;
}

// Every booking of the file, its identifiers replaced by the place of the
// booking they name.
std::string runBookings(const ov_xml_buchungen &doc)
{
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < doc.BUCHUNGEN_LIST.size(); ++i)
        if (doc.BUCHUNGEN_LIST[i]->BID)
            at.emplace(*doc.BUCHUNGEN_LIST[i]->BID, i + 1);
    auto link = [&at](const kel_xml2_str &id) {
        const auto it = id ? at.find(*id) : at.end();
        return it == at.end() ? std::string(id ? "?" : "") : "#" + std::to_string(it->second);
    };
    std::ostringstream out;
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        out << "  " << b->SEQ.value_or("") << " " << b->JID.value_or("") << " " << b->DATUM.value_or("") << " "
            << b->KONTO.value_or("") << " " << b->GKONTO.value_or("") << " " << b->SH.value_or("") << " "
            << b->BETRAG.value_or("") << " U" << b->STKZ2.value_or("") << " K" << b->STAT2.value_or("") << " B"
            << b->BELEG.value_or("") << " SK" << b->SK_BETRAG.value_or("") << "/" << b->SK_STKZ.value_or("")
            << " G" << link(b->GID) << " S" << link(b->SID) << " " << b->IMP.value_or("") << b->PRF.value_or("")
            << " [" << b->TEXT.value_or("") << "]\n";
    }
    for (const auto &s : doc.SUMMEN_LIST)
        out << "  SUMME " << s->KONTO.value_or("") << " " << s->SOLL.value_or("") << "/" << s->HABEN.value_or("")
            << "\n";
    out << "  TOTAL " << doc.SOLL_TOTAL.value_or("") << "/" << doc.HABEN_TOTAL.value_or("") << "\n";
    return out.str();
}

// One import into a data directory of its own.
struct CorpusRunner : ImportFixture {
    void TestBody() override {}
    // Imports path with the settings as a user does; what was shown and
    // written, and the number of bookings written.
    std::string run(const std::string &path, const CorpusSettings &s, size_t &booked)
    {
        open(std::nullopt, s.year, s.monthFrom, s.monthTo);
        loadRates();
        auto a = assistant();
        RecordDialogs rec;
        chooseFile(*a, path);
        std::ostringstream out;
        out << "type " << a->fileType() << "\n";
        if (a->fileType() == OV_IMPORT_CSV || a->fileType() == OV_IMPORT_MT940) {
            const ovImportTable t = a->table();
            int header = -1;
            std::vector<std::string> names;
            for (const auto &[meaning, column] : s.columns)
                if (!column.starts_with('#'))
                    names.push_back(column);
            for (size_t r = 0; r < t.rows.size() && header < 0 && !names.empty(); ++r) {
                bool all = true;
                for (const std::string &name : names)
                    all = all && std::find(t.rows[r].cells.begin(), t.rows[r].cells.end(), name) !=
                                     t.rows[r].cells.end();
                if (all)
                    header = static_cast<int>(r);
            }
            if (!s.columns.empty())
                for (size_t c = 0; c < t.columns.size(); ++c)
                    mean(*a, static_cast<int>(c) + 1, "");
            for (const auto &[meaning, column] : s.columns) {
                int at = -1;
                if (column.starts_with('#'))
                    at = std::stoi(column.substr(1));
                else if (header >= 0)
                    for (size_t c = 0; c < t.rows[static_cast<size_t>(header)].cells.size() && at < 0; ++c)
                        if (t.rows[static_cast<size_t>(header)].cells[c] == column)
                            at = static_cast<int>(c) + 1;
                if (at > 0)
                    mean(*a, at, meaning.c_str());
            }
            for (int r = 1; r <= header + 1; ++r)
                if (ticked(*a, r))
                    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, r), Q_ARG(int, 0));
            field(*a, "gkonto")->setFieldVal(s.gkonto.c_str());
            field(*a, "konto")->setFieldVal(s.konto.c_str());
            // A row the box names is unticked, as the user does after it.
            for (int tries = 0; tries < 500 && a->result() != QDialog::Accepted; ++tries) {
                const size_t seen = rec.seen.size();
                button(*a, "import")->click();
                const int row = table(*a)->currentRow();
                if (rec.seen.size() == seen || !rec.seen.back().text.starts_with("Zeile ") || row < 1 ||
                    !ticked(*a, row))
                    break;
                QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, row), Q_ARG(int, 0));
            }
        } else if (a->fileType() > 0) {
            if (auto *ggb = a->findChild<kelQCheckBox *>("ggb"))
                ggb->setChecked(s.counterBookings);
            button(*a, "import")->click();
        }
        for (const SeenDialog &d : rec.seen)
            out << "box: " << d.text << "\n";
        booked = 0;
        if (fs::exists(bookingsPath())) {
            auto doc = readBookings();
            if (doc) {
                booked = doc->BUCHUNGEN_LIST.size();
                out << runBookings(*doc);
            }
        }
        return out.str();
    }
};

TEST(ImportCorpusRun, EveryFileBooksWhatItsReadingNames)
{
    std::string error;
    const auto manifest =
        corpusManifest(runFileText(runTestsDir() / "import" / "corpus" / "mappings.txt"), &error);
    ASSERT_EQ(error, "");
    std::ostringstream dump;
    for (const std::string &input : runInputs()) {
        SCOPED_TRACE(input);
        const bool inCorpus = input.starts_with("tests/");
        const auto at = inCorpus ? manifest.find(input.substr(6)) : manifest.end();
        CorpusSettings s = at == manifest.end() ? CorpusSettings{} : at->second;
        if (at == manifest.end()) {
            s.gkonto = "1800";
            s.konto = "1200";
        }
        size_t named = 0;
        corpusSetBookingSink([&named](const ov_xml_buchung &) { ++named; });
        corpusReading((fs::path(OV_SOURCE_DIR) / input).string(), s);
        corpusSetBookingSink(nullptr);
        size_t booked = 0;
        CorpusRunner runner;
        const std::string said = runner.run((fs::path(OV_SOURCE_DIR) / input).string(), s, booked);
        dump << "== " << input << "\n" << said;
        // A file is read whole or refused whole: its reading's bookings, or
        // none. The statements among the fuzz regressions have no mapping
        // a reading could take; they are imported with their preset one.
        if (inCorpus) {
            EXPECT_EQ(booked, named) << said;
        }
    }
    if (const char *to = std::getenv("OV_IMPORT_RUN_DUMP"))
        std::ofstream(to, std::ios::binary) << dump.str();
}

// A rule added to the journal's check reaches every importer the format
// table names, each with the first file of its kind in the corpus: nothing
// of the file is booked and the rule's message is shown. A plain bookings
// file's copies are not checked: they are booked as before.
TEST(ImportCorpusRun, ARuleAddedToTheJournalsCheckReachesEveryImporter)
{
    std::string error;
    const auto manifest =
        corpusManifest(runFileText(runTestsDir() / "import" / "corpus" / "mappings.txt"), &error);
    ASSERT_EQ(error, "");
    std::map<int, std::string> firstOfType;
    for (const std::string &input : runInputs()) {
        Stack st;
        const int type = ov_import_detect((fs::path(OV_SOURCE_DIR) / input).string(), st.st);
        if (type > 0 && !input.starts_with("fuzz/"))
            firstOfType.emplace(type, input);
    }
    struct RuleForTheTest {
        ~RuleForTheTest() { ov_journalSetExtraRule(nullptr); }
    } ends;
    ov_journalSetExtraRule([](const ovJournalFields &, int field, const ovJournalKind &) {
        return field < 0 ? std::optional<ovJournalFault>(ovJournalFault{OVJ_TEXT, "Regel des Tests"}) : std::nullopt;
    });
    for (int type = 1; type <= OV_IMPORT_OV2; ++type) {
        const ovImportFormat &format = ov_import_format(static_cast<ovImportType>(type));
        if (format.reader == ovImportReader::None)
            continue;
        SCOPED_TRACE(type);
        const auto file = firstOfType.find(type);
        ASSERT_NE(file, firstOfType.end()) << "no file of this kind in the corpus";
        SCOPED_TRACE(file->second);
        const auto at = manifest.find(file->second.substr(6));
        const CorpusSettings s = at == manifest.end() ? CorpusSettings{} : at->second;
        size_t named = 0;
        corpusSetBookingSink([&named](const ov_xml_buchung &) { ++named; });
        corpusReading((fs::path(OV_SOURCE_DIR) / file->second).string(), s);
        corpusSetBookingSink(nullptr);
        ASSERT_GT(named, 0u);
        size_t booked = 0;
        CorpusRunner runner;
        const std::string said = runner.run((fs::path(OV_SOURCE_DIR) / file->second).string(), s, booked);
        if (format.reader == ovImportReader::Ov2) {
            EXPECT_EQ(booked, named) << said;
            continue;
        }
        EXPECT_EQ(booked, 0u) << said;
        EXPECT_NE(said.find(": Regel des Tests"), std::string::npos) << said;
    }
}

} // namespace
