// ZIP extractor: unpacks backups and received evaluation packs, which come
// from outside, so every name, every entry's place in the archive and the
// sizes it declares are checked before anything is written, inflate runs in
// bounded chunks, each file lands through the safe-write helper and a
// failure takes back what was written. Not the writer (kel_zip.cpp).
#include "base/kel_zip.h"

#include "base/kel_atomic_file.h"
#include "base/kel_string.h"
#include "base/kel_system.h"
#include "base/kel_zip_format.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace kel_zip_fmt;

namespace {

struct zip_entry {
    std::string name;               // as stored, for messages
    std::vector<std::string> parts; // checked path components below the target
    bool is_dir = false;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t csize = 0;
    uint32_t usize = 0;
    uint32_t offset = 0;
    uint64_t data = 0; // where the entry's data begin, behind its local header
};

// What one extraction made, in order; removed again unless kept.
class made_list {
public:
    ~made_list()
    {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            if (it->ours)
                it->dir ? ::rmdir(it->path.c_str()) : ::unlink(it->path.c_str());
    }
    void dir(const std::string &path) { add(path, true, true); }
    void file(const std::string &path) { add(path, false, true); }
    // A file that was there before and was replaced: it stays on failure,
    // but a later entry must not replace it once more.
    void replaced(const std::string &path) { add(path, false, false); }
    void keep() { made_.clear(); }
    // This extraction made what sb describes: a clash there is between two
    // of its entries. Told by identity, not by name, since a file system
    // may take two names for one (folding case, say).
    bool has(const struct stat &sb) const
    {
        return std::any_of(made_.begin(), made_.end(),
                           [&](const made &m) { return m.known && m.dev == sb.st_dev && m.ino == sb.st_ino; });
    }

private:
    struct made {
        std::string path;
        bool dir = false;
        bool ours = false;  // made by this extraction: removed on failure
        bool known = false; // dev and ino were read
        dev_t dev = 0;
        ino_t ino = 0;
    };
    void add(const std::string &path, bool dir, bool ours)
    {
        made m{path, dir, ours};
        struct stat sb;
        if (lstat(path.c_str(), &sb) == 0) {
            m.known = true;
            m.dev = sb.st_dev;
            m.ino = sb.st_ino;
        }
        made_.push_back(std::move(m));
    }
    std::vector<made> made_;
};

struct fd_holder {
    int fd = -1;
    ~fd_holder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct zip_reader {
    std::string path;
    fd_holder f;
    uint64_t size = 0;
    uint64_t cd_start = 0;
    kel_el_estack *st = nullptr;
    kel_zip_extent::content faulty = kel_zip_extent::content::none;
};

// A failure for what the archive holds (kel_zip_extent::content). 1.
int refuse(zip_reader &z, kel_zip_extent::content why)
{
    z.faulty = why;
    return 1;
}
constexpr kel_zip_extent::content ZIP_DAMAGED = kel_zip_extent::content::damaged;
constexpr kel_zip_extent::content ZIP_ENTRY = kel_zip_extent::content::entry;
constexpr kel_zip_extent::content ZIP_NAME = kel_zip_extent::content::name;

// Reads exactly len bytes at pos. 0, or 1 after pushing.
int read_at(zip_reader &z, uint64_t pos, void *buf, size_t len)
{
    auto *p = static_cast<unsigned char *>(buf);
    while (len > 0) {
        ssize_t n = ::pread(z.f.fd, p, len, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            kel_err_push(z.st, -1, "%s: %s; %s", KEL_LOC, z.path.c_str(), kel_errno_text("pread()").c_str());
            return 1;
        }
        if (n == 0) {
            kel_err_push(z.st, -1, "%s: %s; unexpected end of archive", KEL_LOC, z.path.c_str());
            return refuse(z, ZIP_DAMAGED);
        }
        p += n;
        pos += static_cast<uint64_t>(n);
        len -= static_cast<size_t>(n);
    }
    return 0;
}

// Splits a stored name into components below the target. False for names
// that could leave it (absolute, drive letter, "..") and for names no
// archive of ours holds: an embedded NUL (a reader in C would cut the name
// there) or a backslash (another writer's separator, or a name made to read
// as a deeper path on one system and a plain file name on another).
bool split_entry_name(const std::string &name, zip_entry &e)
{
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos || name[0] == '/')
        return false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    e.is_dir = name.back() == '/';
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(pos, slash - pos);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            e.parts.push_back(part);
        pos = slash + 1;
    }
    // A file needs a name of its own; "./" is the target itself.
    return e.is_dir || !e.parts.empty();
}

// Whether the central directory's attributes make the entry something other
// than a file or a directory: a Unix mode (the upper half of the external
// attributes, which Unix writers fill) of a link, device, pipe or socket, or
// a Windows reparse point (a link, in the lower half). Extracted, a link
// entry would become a file holding the link's target path.
bool special_entry(uint32_t external)
{
    constexpr uint32_t TYPE_MASK = 0170000, TYPE_FILE = 0100000, TYPE_DIR = 0040000;
    constexpr uint32_t REPARSE_POINT = 0x400;
    const uint32_t type = (external >> 16) & TYPE_MASK;
    return (type != 0 && type != TYPE_FILE && type != TYPE_DIR) || (external & REPARSE_POINT) != 0;
}

int find_end_record(zip_reader &z, uint64_t *end_pos)
{
    uint64_t tail = std::min<uint64_t>(z.size, END_SIZE + 0xffff);
    std::vector<unsigned char> buf(tail);
    if (tail >= END_SIZE && read_at(z, z.size - tail, buf.data(), buf.size()))
        return 1;
    // The record sits 22 + k bytes before the end, k being its comment length.
    for (uint64_t k = 0; tail >= END_SIZE && k <= tail - END_SIZE; ++k) {
        const unsigned char *p = buf.data() + (tail - END_SIZE - k);
        if (get32(p) == SIG_END && get16(p + 20) == k) {
            *end_pos = z.size - END_SIZE - k;
            return 0;
        }
    }
    kel_err_push(z.st, -1, "%s: Could not find startpos of the last record", KEL_LOC);
    return refuse(z, ZIP_DAMAGED);
}

int read_directory(zip_reader &z, std::vector<zip_entry> &entries)
{
    uint64_t end_pos = 0;
    if (find_end_record(z, &end_pos))
        return 1;
    unsigned char end[END_SIZE];
    if (read_at(z, end_pos, end, sizeof end))
        return 1;
    uint16_t disk = get16(end + 4), cd_disk = get16(end + 6);
    uint16_t on_disk = get16(end + 8), total = get16(end + 10);
    uint32_t cd_size = get32(end + 12);
    if (disk != 0 || cd_disk != 0 || on_disk != total) {
        kel_err_push(z.st, -1, "%s: %s", KEL_LOC, "multi-disk files not supportet");
        return refuse(z, ZIP_DAMAGED);
    }
    if (cd_size > end_pos) {
        kel_err_push(z.st, -1, "%s: central directory (%u bytes) does not fit before the last record", KEL_LOC,
                     cd_size);
        return refuse(z, ZIP_DAMAGED);
    }
    z.cd_start = end_pos - cd_size;
    std::vector<unsigned char> cd(cd_size);
    if (cd_size && read_at(z, z.cd_start, cd.data(), cd.size()))
        return 1;

    // Each file's name as its components below the target, and the entry
    // that named it first.
    std::unordered_map<std::string, long> files;
    size_t pos = 0;
    for (long n = 1; n <= total; ++n) {
        const unsigned char *p = cd.data() + pos;
        if (cd.size() - pos < CENTRAL_SIZE) {
            kel_err_push(z.st, -1, "%s: dir record('%li'): truncated central directory", KEL_LOC, n);
            return refuse(z, ZIP_DAMAGED);
        }
        if (get32(p) != SIG_CENTRAL) {
            kel_err_push(z.st, -1, "%s: dir record('%li'): bad signature", KEL_LOC, n);
            return refuse(z, ZIP_DAMAGED);
        }
        size_t name_len = get16(p + 28), extra_len = get16(p + 30), comment_len = get16(p + 32);
        if (get16(p + 34) != 0) {
            kel_err_push(z.st, -1, "%s: %s", KEL_LOC, "multi-disk files not supportet");
            return refuse(z, ZIP_DAMAGED);
        }
        if (name_len == 0) {
            kel_err_push(z.st, -1, "%s: dir record('%li'): fname_len must be > 0", KEL_LOC, n);
            return refuse(z, ZIP_DAMAGED);
        }
        size_t rec = CENTRAL_SIZE + name_len + extra_len + comment_len;
        if (cd.size() - pos < rec) {
            kel_err_push(z.st, -1, "%s: dir record('%li'): truncated central directory", KEL_LOC, n);
            return refuse(z, ZIP_DAMAGED);
        }
        zip_entry &e = entries.emplace_back();
        e.name.assign(reinterpret_cast<const char *>(p + CENTRAL_SIZE), name_len);
        e.method = get16(p + 10);
        e.crc = get32(p + 16);
        e.csize = get32(p + 20);
        e.usize = get32(p + 24);
        e.offset = get32(p + 42);
        if (!split_entry_name(e.name, e)) {
            kel_err_push(z.st, -1, "%s: dir record('%li'): unsafe entry name '%s'", KEL_LOC, n,
                         kel_str_shown(e.name).c_str());
            return refuse(z, ZIP_ENTRY);
        }
        if (special_entry(get32(p + 38))) {
            kel_err_push(z.st, -1, "%s: dir record('%li'): '%s' is a link or special file", KEL_LOC, n,
                         kel_str_shown(e.name).c_str());
            return refuse(z, ZIP_ENTRY);
        }
        // A second entry of one file would replace the first unseen: an
        // archive that holds two versions of a file cannot say which one it
        // means. A folder may be named twice; it holds no data of its own
        // (a file and a folder of one name meet when both are extracted).
        if (!e.is_dir) {
            std::string joined;
            for (const std::string &part : e.parts)
                joined += '/' + part;
            if (auto [it, fresh] = files.try_emplace(joined, n); !fresh) {
                kel_err_push(z.st, -1, "%s: dir record('%li'): '%s' names the same file as dir record('%li')", KEL_LOC,
                             n, kel_str_shown(e.name).c_str(), it->second);
                return refuse(z, ZIP_ENTRY);
            }
        }
        pos += rec;
    }
    return 0;
}

// Creates the directories parts[0..count) below target, refusing to pass
// through a symbolic link or anything that is not a directory.
int kel_zip_extract_crt_dirs_for(zip_reader &z, const std::string &target, const std::vector<std::string> &parts,
                                 size_t count, made_list &made)
{
    kel_el_estack *st = z.st;
    std::string path = target;
    for (size_t i = 0; i < count; ++i) {
        path += "/";
        path += parts[i];
        struct stat sb;
        if (lstat(path.c_str(), &sb) != 0) {
            if (errno != ENOENT) {
                kel_err_push(st, -1, "%s: stat(%s) failed: %s", KEL_LOC, path.c_str(), kel_errno_text("lstat()").c_str());
                return 1;
            }
            if (kel_mkdir(path.c_str(), 0700, st) != 0) {
                kel_err_push(st, -1, "%s: kel_mkdir(%s) failed", KEL_LOC, path.c_str());
                return 1;
            }
            made.dir(path);
            continue;
        }
        if (S_ISLNK(sb.st_mode)) {
            kel_err_push(st, -1, "%s: %s; refusing to write through a symbolic link", KEL_LOC, path.c_str());
            return 1;
        }
        if (!S_ISDIR(sb.st_mode)) {
            kel_err_push(st, -1, "%s: %s; not a directory", KEL_LOC, path.c_str());
            return made.has(sb) ? refuse(z, ZIP_ENTRY) : 1;
        }
    }
    return 0;
}

// Copies or inflates the entry's data into out, never holding more than a
// chunk and never producing more than the declared size.
int unpack_data(zip_reader &z, const zip_entry &e, uint64_t data, kel_atomic_file &out, uint32_t *crc_out)
{
    std::vector<unsigned char> in(CHUNK), buf(CHUNK);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t left = e.csize;
    if (e.method == METHOD_STORED) {
        if (e.csize != e.usize) {
            kel_err_push(z.st, -1, "%s: size is different from expected (%u != %u)", KEL_LOC, e.csize, e.usize);
            return refuse(z, ZIP_DAMAGED);
        }
        while (left > 0) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
            if (read_at(z, data, in.data(), n) || out.write(in.data(), n, z.st))
                return 1;
            crc = crc32_z(crc, in.data(), n);
            data += n;
            left -= n;
        }
        *crc_out = static_cast<uint32_t>(crc);
        return 0;
    }
    if (e.method != METHOD_DEFLATED) {
        kel_err_push(z.st, -1, "%s: compress_method(%u) is not supported", KEL_LOC, unsigned(e.method));
        return refuse(z, ZIP_ENTRY);
    }
    z_stream zs{};
    int rc = inflateInit2(&zs, -MAX_WBITS);
    if (rc != Z_OK) {
        kel_err_push(z.st, -1, "%s: inflateInit failed: %d", KEL_LOC, rc);
        return 1;
    }
    std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&zs, inflateEnd);
    uint64_t produced = 0;
    bool out_full = false; // inflate may hold output without needing input
    rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && left == 0 && !out_full) {
            kel_err_push(z.st, -1, "%s: %s: compressed data end before the deflate stream", KEL_LOC, e.name.c_str());
            return refuse(z, ZIP_DAMAGED);
        }
        if (zs.avail_in == 0 && left > 0) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
            if (read_at(z, data, in.data(), n))
                return 1;
            data += n;
            left -= n;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            kel_err_push(z.st, -1, "%s: inflate failed: %d: %s", KEL_LOC, rc,
                         zs.msg ? zs.msg : kel_errno_text("inflate()").c_str());
            return rc == Z_MEM_ERROR ? 1 : refuse(z, ZIP_DAMAGED);
        }
        size_t have = buf.size() - zs.avail_out;
        out_full = zs.avail_out == 0;
        produced += have;
        if (produced > e.usize) {
            kel_err_push(z.st, -1, "%s: size is different from expected (%llu > %u)", KEL_LOC,
                         static_cast<unsigned long long>(produced), e.usize);
            return refuse(z, ZIP_DAMAGED);
        }
        if (out.write(buf.data(), have, z.st))
            return 1;
        crc = crc32_z(crc, buf.data(), have);
    }
    if (produced != e.usize) {
        kel_err_push(z.st, -1, "%s: size is different from expected (%llu != %u)", KEL_LOC,
                     static_cast<unsigned long long>(produced), e.usize);
        return refuse(z, ZIP_DAMAGED);
    }
    *crc_out = static_cast<uint32_t>(crc);
    return 0;
}

// Reads every entry's local header: where its data begin, and that they
// lie before the central directory. Then no two entries may share a byte:
// an archive whose entries point at the same data multiplies what it
// unpacks without growing.
int locate_entries(zip_reader &z, std::vector<zip_entry> &entries)
{
    for (zip_entry &e : entries) {
        unsigned char lh[LOCAL_SIZE];
        if (uint64_t(e.offset) + LOCAL_SIZE > z.cd_start) {
            kel_err_push(z.st, -1, "%s: %s: local header lies outside the archive data", KEL_LOC, e.name.c_str());
            return refuse(z, ZIP_DAMAGED);
        }
        if (read_at(z, e.offset, lh, sizeof lh))
            return 1;
        if (get32(lh) != SIG_LOCAL) {
            kel_err_push(z.st, -1, "%s: %s: bad local header signature", KEL_LOC, e.name.c_str());
            return refuse(z, ZIP_DAMAGED);
        }
        // Only the local name and extra lengths count; method, sizes and CRC
        // may be zero here when the writer streamed (data descriptor).
        e.data = uint64_t(e.offset) + LOCAL_SIZE + get16(lh + 26) + get16(lh + 28);
        if (e.data + e.csize > z.cd_start) {
            kel_err_push(z.st, -1, "%s: %s: entry data (%u bytes) lie outside the archive data", KEL_LOC,
                         e.name.c_str(), e.csize);
            return refuse(z, ZIP_DAMAGED);
        }
    }
    std::vector<const zip_entry *> order;
    for (const zip_entry &e : entries)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](const zip_entry *a, const zip_entry *b) { return a->offset < b->offset; });
    for (size_t i = 1; i < order.size(); ++i) {
        if (order[i]->offset < order[i - 1]->data + order[i - 1]->csize) {
            kel_err_push(z.st, -1, "%s: %s: entry data overlap those of %s", KEL_LOC, order[i]->name.c_str(),
                         order[i - 1]->name.c_str());
            return refuse(z, ZIP_DAMAGED);
        }
    }
    return 0;
}

// Free bytes on the file system that holds target, or its parent while
// target does not exist yet.
uint64_t free_bytes(const std::string &target)
{
    struct statvfs vs;
    std::string probe = target;
    while (statvfs(probe.c_str(), &vs) != 0) {
        const size_t slash = probe.find_last_of('/');
        if (errno != ENOENT || slash == std::string::npos)
            return UINT64_MAX; // not to be told: the writes will say so
        probe = slash == 0 ? "/" : probe.substr(0, slash);
    }
    return uint64_t(vs.f_bavail) * vs.f_frsize;
}

// The declared sizes of the entries to extract against what an archive of
// this size can hold and what the disk can take.
int check_extent(zip_reader &z, const std::vector<const zip_entry *> &chosen, const std::string &target,
                 kel_zip_extent &x)
{
    x = kel_zip_extent{};
    x.packed = z.size;
    for (const zip_entry *e : chosen)
        if (!e->is_dir)
            x.unpacked += e->usize;
    const uint64_t most = std::max<uint64_t>(KEL_ZIP_RATIO_FLOOR, x.packed * KEL_ZIP_MAX_RATIO);
    if (x.unpacked > most) {
        x.refused = kel_zip_extent::refusal::ratio;
        kel_err_push(z.st, -1, "%s: %s; %llu bytes unpacked from %llu bytes is more than %llu times", KEL_LOC,
                     z.path.c_str(), static_cast<unsigned long long>(x.unpacked),
                     static_cast<unsigned long long>(x.packed), static_cast<unsigned long long>(KEL_ZIP_MAX_RATIO));
        return 1;
    }
    x.available = free_bytes(target);
    if (x.unpacked > x.available) {
        x.refused = kel_zip_extent::refusal::space;
        kel_err_push(z.st, -1, "%s: %s; %llu bytes unpacked, %llu bytes free", KEL_LOC, z.path.c_str(),
                     static_cast<unsigned long long>(x.unpacked), static_cast<unsigned long long>(x.available));
        return 1;
    }
    return 0;
}

int extract_file(zip_reader &z, const zip_entry &e, const std::string &target, made_list &made)
{
    std::string path = target;
    for (const std::string &part : e.parts)
        path += "/" + part;
    struct stat sb;
    const bool existed = lstat(path.c_str(), &sb) == 0;
    if (existed && (S_ISLNK(sb.st_mode) || S_ISDIR(sb.st_mode))) {
        kel_err_push(z.st, -1, "%s: %s; %s", KEL_LOC, path.c_str(),
                     S_ISLNK(sb.st_mode) ? "refusing to write through a symbolic link" : "is a directory");
        return made.has(sb) ? refuse(z, ZIP_ENTRY) : 1;
    }
    // Names that differ here but that the file system takes for one file
    // (case folded) would let the later entry replace the earlier one.
    if (existed && made.has(sb)) {
        kel_err_push(z.st, -1, "%s: %s; names the same file as an entry before it", KEL_LOC, path.c_str());
        return refuse(z, ZIP_ENTRY);
    }
    kel_atomic_file out(path, 0600);
    if (out.open(z.st) != 0) {
        kel_err_push(z.st, -1, "%s: fopen(%s) failed: %s", KEL_LOC, path.c_str(), kel_errno_text("fopen()").c_str());
        return 1;
    }
    uint32_t crc = 0;
    if (unpack_data(z, e, e.data, out, &crc))
        return 1;
    if (crc != e.crc) {
        kel_err_push(z.st, -1, "uncompressed data crc32 does not match given crc32(%s: %u != %u)", e.name.c_str(),
                     e.crc, crc);
        return refuse(z, ZIP_DAMAGED);
    }
    if (out.commit(z.st))
        return 1;
    if (existed)
        made.replaced(path);
    else
        made.file(path);
    return 0;
}

} // namespace

int kel_zip_extract(const std::string &archive, const std::string &target, kel_el_estack *st,
                    const kel_zip_filter &take, kel_zip_extent *extent)
{
    zip_reader z;
    z.path = archive;
    z.st = st;
    // Whatever way the call ends, the caller learns whether the archive's
    // content was at fault.
    struct fault_report {
        const zip_reader &z;
        kel_zip_extent *x;
        ~fault_report()
        {
            if (x)
                x->faulty = z.faulty;
        }
    } report{z, extent};
    z.f.fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat sb;
    if (z.f.fd < 0 || fstat(z.f.fd, &sb) != 0) {
        kel_err_push(st, -1, "%s: fopen(%s) failed: %s", KEL_LOC, archive.c_str(), kel_errno_text("open()").c_str());
        return 1;
    }
    z.size = static_cast<uint64_t>(sb.st_size);
    std::vector<zip_entry> entries;
    if (read_directory(z, entries) || locate_entries(z, entries))
        return 1;
    std::vector<const zip_entry *> chosen;
    for (const zip_entry &e : entries)
        if (!take || take(e.parts, e.is_dir))
            chosen.push_back(&e);
    kel_zip_extent scratch;
    if (check_extent(z, chosen, target, extent ? *extent : scratch))
        return 1;
    // A name this file system cannot take would fail half-way, as if the
    // disk were at fault: the archive's own, refused before anything is made.
    for (const zip_entry *e : chosen) {
        std::string dir = target;
        for (const std::string &part : e->parts) {
            // A folder's name is held to a file's: a few characters stricter.
            if (!kel_atomic_file_name_fits(dir, part)) {
                kel_err_push(st, -1, "%s: %s; name too long for this file system", KEL_LOC,
                             kel_str_shown(e->name).c_str());
                return refuse(z, ZIP_NAME);
            }
            dir += "/" + part;
        }
    }

    made_list made;
    if (stat(target.c_str(), &sb) != 0) {
        if (errno != ENOENT) {
            kel_err_push(st, -1, "%s: stat(%s) failed: %s", KEL_LOC, target.c_str(), kel_errno_text("stat()").c_str());
            return 1;
        }
        if (kel_mkdir(target.c_str(), 0700, st) != 0) {
            kel_err_push(st, -1, "%s: kel_mkdir(%s) failed", KEL_LOC, target.c_str());
            kel_err_push(st, -1, "%s: kel_zip_extract_crt_dirs_for(%s) failed", KEL_LOC, target.c_str());
            return 1;
        }
        made.dir(target);
    } else if (!S_ISDIR(sb.st_mode)) {
        kel_err_push(st, -1, "%s: %s; not a directory", KEL_LOC, target.c_str());
        return 1;
    }

    for (const zip_entry *e : chosen) {
        size_t dirs = e->is_dir ? e->parts.size() : e->parts.size() - 1;
        if (kel_zip_extract_crt_dirs_for(z, target, e->parts, dirs, made)) {
            kel_err_push(st, -1, "%s: kel_zip_extract_crt_dirs_for(%s) failed", KEL_LOC,
                         (target + "/" + e->name).c_str());
            return 1;
        }
        if (!e->is_dir && extract_file(z, *e, target, made))
            return 1;
    }
    made.keep();
    return 0;
}
