// The facts of bookings files: counting, the identity of a file's content,
// the process-wide memo and its store. Not the reading of the bookings
// (ov_buchungen.cpp), which feeds the memo.
#include "datafiles/ov_buchungen_facts.h"

#include "base/kel_atomic_file.h"
#include "base/kel_format.h"
#include "base/kel_sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

namespace {

// First line of the store; ov_buchungen_facts_load ignores a whole store whose first line differs
// from it.
constexpr const char STORE_HEAD[] = "ov-buchungen-facts 1";
// The file identity hashes at most this many leading bytes of the file, together with its stat
// stamp.
constexpr size_t HEAD_BYTES = 4096;

// Notes are keyed by file identity and kept at most OV_BUCHUNGEN_FACTS_KEPT, the oldest dropped
// first; every access holds mu.
struct memo {
    std::mutex mu;
    std::deque<std::pair<std::string, ov_buchungen_facts>> notes; // oldest first
    // Set when a note changes the memo, cleared by a save or forget; only then does
    // ov_buchungen_facts_save write anything.
    bool unsaved = false; // notes the store does not have
};

memo &the_memo()
{
    // Never destroyed: readers may run while static objects go away.
    static memo *m = new memo;
    return *m;
}

bool set(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// Adds under the lock; true when something changed.
bool add(memo &m, const std::string &id, const ov_buchungen_facts &facts)
{
    // A note for a known id with equal facts changes nothing; with other facts it is moved to the
    // back as the newest.
    auto it = std::find_if(m.notes.begin(), m.notes.end(), [&id](const auto &n) { return n.first == id; });
    if (it != m.notes.end()) {
        if (it->second == facts)
            return false;
        m.notes.erase(it);
    }
    m.notes.emplace_back(id, facts);
    // With KEPT notes already held, adding one more new id drops the front, the oldest.
    while (m.notes.size() > OV_BUCHUNGEN_FACTS_KEPT)
        m.notes.pop_front();
    return true;
}

bool is_id(const std::string &s)
{
    // Only the form ov_buchungen_file_id produces: twice KEL_SHA256_DIGESTSIZE lowercase
    // hexadecimal digits.
    return s.size() == 2 * KEL_SHA256_DIGESTSIZE &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool count_of(const std::string &text, int64_t *out)
{
    // At most 18 digits, so strtoll cannot overflow int64_t; signs, spaces and empty text are
    // refused.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    *out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

ov_buchungen_facts ov_buchungen_facts_of(const ov_xml_buchungen &doc)
{
    ov_buchungen_facts f;
    // PRF absent, empty or "0" counts as unchecked; "1" and "2" do not.
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        ++f.bookings;
        if (set(b->IMP))
            ++f.imported;
        // A read never gives an empty text: written, it reads as absent.
        if (!b->PRF || b->PRF->empty() || *b->PRF == "0")
            ++f.unchecked;
    }
    return f;
}

std::optional<std::string> ov_buchungen_file_id(const std::string &path)
{
    // The identity covers size, modification and change times, inode, device and the first
    // HEAD_BYTES bytes; no identity when the path cannot be opened, is not a regular file or a
    // read fails.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat sb{};
    char head[HEAD_BYTES];
    ssize_t got = 0;
    bool ok = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
    // Short reads are continued; a read of 0 is end of file and stops the loop with what was got,
    // so files under 4096 bytes are hashed whole.
    while (ok && got < static_cast<ssize_t>(sizeof head)) {
        const ssize_t n = ::read(fd, head + got, sizeof head - static_cast<size_t>(got));
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    // For example "1234 1700000000.000000001 1700000000.000000001 42 2049" and a newline.
    const std::string stamp =
        kel_format("%lld %lld.%09ld %lld.%09ld %llu %llu\n", static_cast<long long>(sb.st_size),
                   static_cast<long long>(sb.st_mtim.tv_sec), sb.st_mtim.tv_nsec,
                   static_cast<long long>(sb.st_ctim.tv_sec), sb.st_ctim.tv_nsec,
                   static_cast<unsigned long long>(sb.st_ino), static_cast<unsigned long long>(sb.st_dev));
    // SHA errors go to a private stack that is dropped: a failure only means no identity.
    kel_el_estack *quiet = kel_err_new();
    kel_sha256_ptr sha(kel_sha256_new(quiet));
    unsigned char digest[KEL_SHA256_DIGESTSIZE];
    ok = sha && !kel_sha256_update(sha.get(), stamp.data(), stamp.size()) &&
         !kel_sha256_update(sha.get(), head, static_cast<size_t>(got)) && !kel_sha256_final(sha.get(), digest, nullptr);
    kel_err_free(quiet);
    if (!ok)
        return std::nullopt;
    std::string id;
    for (unsigned char byte : digest)
        id += kel_format("%02x", byte);
    return id;
}

int ov_buchungen_keep_copy(const std::string &path, const std::string &copy, kel_el_estack *st)
{
    struct stat before{};
    const std::optional<std::string> id = ov_buchungen_file_id(path);
    const std::optional<ov_buchungen_facts> facts = id ? ov_buchungen_facts_known(*id) : std::nullopt;
    // Facts are carried over only when they were known for the file before the copy and its stat
    // succeeded.
    const bool had = facts && ::stat(path.c_str(), &before) == 0;
    const int rc = kel_keep_copy(path, copy, st);
    // The same file, neither replaced nor written since: the same facts.
    struct stat after{};
    // Device, inode, size and modification time unchanged: the content is the same, so the known
    // facts are noted under the new identity as well, for instance when only the change time
    // moved.
    if (had && ::stat(path.c_str(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
        after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
        after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
        if (const std::optional<std::string> now = ov_buchungen_file_id(path); now && *now != *id)
            ov_buchungen_facts_note(*now, *facts);
    return rc;
}

// Linear search under the lock; the facts are returned by value.
std::optional<ov_buchungen_facts> ov_buchungen_facts_known(const std::string &id)
{
    memo &m = the_memo();
    std::lock_guard<std::mutex> lock(m.mu);
    for (const auto &n : m.notes)
        if (n.first == id)
            return n.second;
    return std::nullopt;
}

void ov_buchungen_facts_note(const std::string &id, const ov_buchungen_facts &facts)
{
    memo &m = the_memo();
    std::lock_guard<std::mutex> lock(m.mu);
    // Noting equal facts again leaves unsaved as it was, so it causes no save.
    if (add(m, id, facts))
        m.unsaved = true;
}

void ov_buchungen_facts_forget()
{
    memo &m = the_memo();
    std::lock_guard<std::mutex> lock(m.mu);
    // Clearing unsaved too means a save right after writes nothing until a new note.
    m.notes.clear();
    m.unsaved = false;
}

int ov_buchungen_facts_read(const std::string &path, const char *key, ov_buchungen_facts *out, kel_el_estack *st)
{
    // A memo hit spares the decryption; on a miss ov_xml_buchungen_read itself notes the facts
    // when the file did not change while being read.
    if (const std::optional<std::string> id = ov_buchungen_file_id(path))
        if (std::optional<ov_buchungen_facts> known = ov_buchungen_facts_known(*id)) {
            *out = *known;
            return 0;
        }
    auto doc = ov_xml_buchungen_read(path, key, st);
    if (!doc) {
        kel_err_push(st, -1, "%s: ov_xml_buchungen_read() fails", KEL_LOC);
        return 1;
    }
    *out = ov_buchungen_facts_of(*doc);
    return 0;
}

void ov_buchungen_facts_load(const std::string &store)
{
    std::ifstream in(store);
    std::string line;
    // A missing or unreadable store, or a wrong first line, leaves the memo as it was.
    if (!std::getline(in, line) || line != STORE_HEAD)
        return;
    std::vector<std::pair<std::string, ov_buchungen_facts>> read;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, b, i, u, rest;
        ov_buchungen_facts f;
        // Exactly four fields: a fifth read into rest rejects the line, as do a bad id or count.
        if (!(fields >> id >> b >> i >> u) || (fields >> rest) || !is_id(id) || !count_of(b, &f.bookings) ||
            !count_of(i, &f.imported) || !count_of(u, &f.unchecked))
            continue;
        read.emplace_back(std::move(id), f);
    }
    memo &m = the_memo();
    std::lock_guard<std::mutex> lock(m.mu);
    // The store's notes are older than any made in this run.
    std::deque<std::pair<std::string, ov_buchungen_facts>> mine;
    // Store notes are added first and this run's after them, so on a shared id this run's facts
    // win and trimming drops store notes first; loading does not set unsaved.
    mine.swap(m.notes);
    for (const auto &[id, f] : read)
        add(m, id, f);
    for (const auto &[id, f] : mine)
        add(m, id, f);
}

int ov_buchungen_facts_save(const std::string &store, kel_el_estack *st)
{
    memo &m = the_memo();
    std::string text = std::string(STORE_HEAD) + "\n";
    {
        std::lock_guard<std::mutex> lock(m.mu);
        // The text is built under the lock and written outside it; unsaved is cleared before the
        // write and set again if the write fails.
        if (!m.unsaved)
            return 0;
        for (const auto &[id, f] : m.notes)
            text += kel_format("%s %lld %lld %lld\n", id.c_str(), static_cast<long long>(f.bookings),
                               static_cast<long long>(f.imported), static_cast<long long>(f.unchecked));
        m.unsaved = false;
    }
    std::error_code ec;
    // Errors in making the directory are ignored; a resulting write failure is what gets reported.
    std::filesystem::create_directories(std::filesystem::path(store).parent_path(), ec);
    if (kel_write_file_atomic(store, text, st, 0600)) {
        kel_err_push(st, -1, "%s: kel_write_file_atomic() fails", KEL_LOC);
        std::lock_guard<std::mutex> lock(m.mu);
        m.unsaved = true;
        return 1;
    }
    return 0;
}
