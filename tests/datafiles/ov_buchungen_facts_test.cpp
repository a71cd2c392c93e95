// The facts of bookings files equal what a full read of the file says,
// whether they come from the memo (noted by the write or an earlier read),
// from the store of an earlier run or from reading; a file changed behind
// the memo's back is read again.
#include "datafiles/ov_buchungen_facts.h"

#include "base/kel_format.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

using namespace ov_test;

namespace {

// An encryption key of 32 hex digits. The wrong-key test uses another key of the same length.
const char *const KEY = "000102030405060708090a0b0c0d0e0f";

// Each optional text goes into the IMP, PRF and DEL fields of one booking, and nullopt leaves the
// field absent.
struct Marks {
    std::optional<std::string> imp, prf, del;
};

std::unique_ptr<ov_xml_buchungen> bookings(const std::vector<Marks> &marks)
{
    auto doc = ov_xml_buchungen_new();
    int n = 0;
    for (const Marks &m : marks) {
        auto b = ov_xml_buchung_new();
        b->JID = "Kunden";
        // Numbers the bookings from 1, so the first SEQ is "Kunden/00000001". Every other field is
        // fixed, so only the marks differ.
        b->SEQ = "Kunden/0000000" + std::to_string(++n);
        b->DATUM = "15.01.2015";
        b->BETRAG = "100.00";
        b->IMP = m.imp;
        b->PRF = m.prf;
        b->DEL = m.del;
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    return doc;
}

// The facts of the file as a read from scratch gives them.
ov_buchungen_facts readFresh(const std::string &path, const char *key, Stack &s)
{
    // Clears the memo first, so the read below has to parse the file itself.
    ov_buchungen_facts_forget();
    ov_buchungen_facts f;
    EXPECT_EQ(ov_buchungen_facts_read(path, key, &f, s.st), 0) << s.text();
    return f;
}

} // namespace

// Found by gtest through the type's namespace.
void PrintTo(const ov_buchungen_facts &f, std::ostream *os)
{
    *os << "{" << f.bookings << ", " << f.imported << ", " << f.unchecked << "}";
}

// Facts are {bookings, imported, unchecked}. From the cases, imported counts non-empty IMP.
// Unchecked counts PRF that is absent, empty or "0": in "only imported", the second booking lacks
// PRF, giving 1. DEL never removes a booking from the counts.
TEST(OvBuchungenFacts, EqualAFullReadOfTheFile)
{
    struct Case {
        const char *what;
        std::vector<Marks> marks;
        ov_buchungen_facts facts;
    } cases[] = {
        {"no bookings", {}, {0, 0, 0}},
        {"only imported", {{"1", "2", std::nullopt}, {"1", std::nullopt, std::nullopt}}, {2, 2, 1}},
        {"deleted ones count like others",
         {{"1", "2", "1"}, {std::nullopt, "0", std::nullopt}, {std::nullopt, "1", std::nullopt}},
         {3, 1, 1}},
        {"empty texts are absent", {{"", "", ""}}, {1, 0, 1}},
    };
    for (const Case &c : cases) {
        // Every case runs both encrypted and plain, with nullptr as the key for plain.
        for (const char *key : {KEY, static_cast<const char *>(nullptr)}) {
            SCOPED_TRACE(std::string(c.what) + (key ? ", encrypted" : ", plain"));
            TempDir dir;
            Stack s;
            const std::string path = dir.file("buchungen.xml");
            ASSERT_EQ(ov_xml_buchungen_write(bookings(c.marks).get(), path, key, s.st), 0) << s.text();
            // The write noted them: a save needs no read for the menus.
            EXPECT_EQ(ov_buchungen_facts_known(*ov_buchungen_file_id(path)), c.facts);
            ov_buchungen_facts noted;
            // This read comes right after the write and may be answered from the memo; readFresh
            // then checks that the file itself gives the same facts.
            ASSERT_EQ(ov_buchungen_facts_read(path, key, &noted, s.st), 0) << s.text();
            EXPECT_EQ(noted, c.facts);
            EXPECT_EQ(readFresh(path, key, s), c.facts);
            // The read noted them: known now without reading.
            const auto id = ov_buchungen_file_id(path);
            ASSERT_TRUE(id);
            EXPECT_EQ(ov_buchungen_facts_known(*id), c.facts);
        }
    }
}

TEST(OvBuchungenFacts, FileChangedBehindTheMemosBackIsReadAgain)
{
    // Same size on disk: "<PRF>1</PRF>" against "<IMP>1</IMP>".
    const std::vector<Marks> before = {{std::nullopt, "1", std::nullopt}};
    const std::vector<Marks> after = {{"1", std::nullopt, std::nullopt}};
    // One booking, IMP set and PRF absent, gives 1 booking, 1 imported, 1 unchecked.
    const ov_buchungen_facts afterFacts{1, 1, 1};
    // Each way replaces the content without changing the size. The in-place rewrite also keeps the
    // inode and puts back the old times, so size and modification time alone cannot show the
    // change.
    enum How { CopiedOver, RewrittenInPlaceWithOldTimes, RenamedOver };
    for (const char *key : {KEY, static_cast<const char *>(nullptr)}) {
        for (How how : {CopiedOver, RewrittenInPlaceWithOldTimes, RenamedOver}) {
            SCOPED_TRACE(std::string(key ? "encrypted, " : "plain, ") + std::to_string(how));
            TempDir dir;
            Stack s;
            const std::string path = dir.file("buchungen.xml"), other = dir.file("other.xml");
            ASSERT_EQ(ov_xml_buchungen_write(bookings(before).get(), path, key, s.st), 0) << s.text();
            ASSERT_EQ(ov_xml_buchungen_write(bookings(after).get(), other, key, s.st), 0) << s.text();
            // Equal sizes are asserted so that a size difference cannot be what reveals the
            // change.
            ASSERT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(other));
            ov_buchungen_facts f;
            ASSERT_EQ(ov_buchungen_facts_read(path, key, &f, s.st), 0);
            // PRF "1" without IMP gives {1, 0, 0}, and this read puts the old file into the memo.
            ASSERT_EQ(f, (ov_buchungen_facts{1, 0, 0}));

            struct stat old{};
            ASSERT_EQ(::stat(path.c_str(), &old), 0);
            if (how == CopiedOver) {
                std::filesystem::copy_file(other, path, std::filesystem::copy_options::overwrite_existing);
            } else if (how == RenamedOver) {
                std::filesystem::rename(other, path);
            } else {
                const std::string text = dir.read("other.xml");
                // Opening with in|out does not truncate, and the new text has the same length, so
                // every byte is overwritten in place.
                std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
                io.write(text.data(), static_cast<std::streamsize>(text.size()));
                io.close();
                // Puts back the old access and modification times after the write.
                const timespec times[2] = {old.st_atim, old.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }
            ASSERT_EQ(ov_buchungen_facts_read(path, key, &f, s.st), 0) << s.text();
            EXPECT_EQ(f, afterFacts);
            EXPECT_EQ(readFresh(path, key, s), afterFacts);
        }
    }
}

TEST(OvBuchungenFacts, UnreadableFileHasNoFacts)
{
    TempDir dir;
    Stack s;
    ov_buchungen_facts f;
    // A missing file fails and also has no file id.
    EXPECT_EQ(ov_buchungen_facts_read(dir.file("missing.xml"), KEY, &f, s.st), 1);
    EXPECT_FALSE(ov_buchungen_file_id(dir.file("missing.xml")));
    dir.write("garbage.xml", "garbage");
    EXPECT_EQ(ov_buchungen_facts_read(dir.file("garbage.xml"), KEY, &f, s.st), 1);
    ASSERT_EQ(ov_xml_buchungen_write(bookings({{}}).get(), dir.file("b.xml"), KEY, s.st), 0);
    // Forgetting the memo stops the wrong-key read from being answered by what the write noted, so
    // the file must really be decrypted.
    ov_buchungen_facts_forget();
    EXPECT_EQ(ov_buchungen_facts_read(dir.file("b.xml"), "0f0e0d0c0b0a09080706050403020100", &f, s.st), 1);
    // Decrypting with the wrong key must leave code 78 on the stack.
    EXPECT_TRUE(kel_err_has_code(s.st, 78));
}

TEST(OvBuchungenFacts, StoreCarriesTheFactsToTheNextRun)
{
    TempDir dir;
    Stack s;
    // The store lies in directories that do not exist yet, so save has to create them.
    const std::string path = dir.file("buchungen.xml"), store = dir.file("cache/sub/facts");
    ov_buchungen_facts_forget();
    ASSERT_EQ(ov_xml_buchungen_write(bookings({{"1", std::nullopt, std::nullopt}}).get(), path, KEY, s.st), 0);
    const std::string id = *ov_buchungen_file_id(path);
    ASSERT_EQ(ov_buchungen_facts_save(store, s.st), 0) << s.text();
    ov_buchungen_facts_forget();
    EXPECT_FALSE(ov_buchungen_facts_known(id));
    ov_buchungen_facts_load(store);
    EXPECT_EQ(ov_buchungen_facts_known(id), (ov_buchungen_facts{1, 1, 1}));
    // The store may be read and written by its owner only.
    EXPECT_EQ(std::filesystem::status(store).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Nothing new: the store is not written again.
    std::filesystem::remove(store);
    // Nothing has been noted since the last save, so save returns 0 without writing, even though
    // the file is gone.
    ASSERT_EQ(ov_buchungen_facts_save(store, s.st), 0);
    EXPECT_FALSE(std::filesystem::exists(store));

    // A damaged store gives what it holds intact, and nothing else.
    const std::string other(64, 'a');
    // Valid lines hold a 64-digit id and three non-negative counts. A foreign first line discards
    // even a good line. A negative count, a wrong number of fields or non-hex digits each drop
    // just that line.
    const struct {
        const char *what;
        std::string text;
        bool known;
    } stores[] = {
        {"foreign head", "something else 1\n" + id + " 1 1 1\n", false},
        {"empty", "", false},
        {"garbage lines around a good one",
         "ov-buchungen-facts 1\nxyz\n" + id + " 1 1 1\n" + other + " -1 0 0\n" + other + " 1 1\n" + other +
             " 1 1 1 1\nABC" + other.substr(3) + " 1 1 1\n",
         true},
    };
    for (const auto &c : stores) {
        SCOPED_TRACE(c.what);
        ov_buchungen_facts_forget();
        dir.write("damaged", c.text);
        ov_buchungen_facts_load(dir.file("damaged"));
        EXPECT_EQ(ov_buchungen_facts_known(id).has_value(), c.known);
        EXPECT_FALSE(ov_buchungen_facts_known(other));
    }
    ov_buchungen_facts_forget();
    // A missing store loads nothing and leaves the memo empty.
    ov_buchungen_facts_load(dir.file("missing"));
    EXPECT_FALSE(ov_buchungen_facts_known(id));
}

TEST(OvBuchungenFacts, MemoKeepsTheLatestNotes)
{
    ov_buchungen_facts_forget();
    // Ids are 60 zeros plus 4 hex digits, so i = 10 gives an id ending in "000a".
    auto idOf = [](size_t i) { return std::string(60, '0') + kel_format("%04zx", i); };
    // Notes one more than OV_BUCHUNGEN_FACTS_KEPT. The earliest note is then dropped, and the
    // bookings count tells which note survived.
    for (size_t i = 0; i <= OV_BUCHUNGEN_FACTS_KEPT; ++i)
        ov_buchungen_facts_note(idOf(i), {static_cast<int64_t>(i), 0, 0});
    EXPECT_FALSE(ov_buchungen_facts_known(idOf(0)));
    EXPECT_EQ(ov_buchungen_facts_known(idOf(1))->bookings, 1);
    EXPECT_EQ(ov_buchungen_facts_known(idOf(OV_BUCHUNGEN_FACTS_KEPT))->bookings,
              static_cast<int64_t>(OV_BUCHUNGEN_FACTS_KEPT));
    // Empties the memo so later tests start without these notes.
    ov_buchungen_facts_forget();
}
