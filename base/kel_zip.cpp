// ZIP writer: packs a directory tree into one archive (the company backup),
// streaming each file through raw deflate into the safe-write temporary and
// patching its local header afterwards. Also the ZIP CRC-32.
// Not the extractor (kel_unzip.cpp) and no Zip64: limits fail loudly.
#include "base/kel_zip.h"

#include "base/kel_atomic_file.h"
#include "base/kel_zip_format.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kel_zip_fmt;

namespace {

// One archive entry, in the order the entries are written.
struct kel_zip_dir {
    uint16_t flags = 0;
    uint16_t version_made = VERSION;
    uint16_t version_needed = VERSION;
    // Position of the entry's local header, which the central directory points back to. It is 32
    // bits, so new_kel_zip_dir refuses an entry that would start past MAX_SIZE.
    uint32_t offset = 0;
    std::string name;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint16_t method = METHOD_STORED;
    uint32_t csize = 0;
    uint32_t usize = 0;
};

struct zip_writer {
    zip_writer(const std::string &archive, mode_t mode) : out(archive, mode) {}
    kel_atomic_file out;
    std::vector<kel_zip_dir> dir;
    // pos moves back when seek_to patches a header or stores bytes over deflated ones, while end
    // keeps the farthest byte. kel_zip_create_in truncates the archive when pos ends below end.
    uint64_t pos = 0;      // where the next byte goes
    uint64_t end = 0;      // highest offset written so far
    dev_t self_dev = 0;    // the temporary archive itself, never packed into itself
    ino_t self_ino = 0;
    kel_el_estack *st = nullptr;
    std::string base; // directory the entry names are relative to; empty: the working directory
    // The buffers are reused for every file. pack_small may grow zip_buf to deflateBound, and
    // pack_data sizes its output by out.size(), so any larger size works there.
    std::vector<unsigned char> read_buf = std::vector<unsigned char>(CHUNK);
    std::vector<unsigned char> zip_buf = std::vector<unsigned char>(CHUNK);
    // Sized to SMALL_FILE + 1 by kel_zip_crt_ins_file, so reading one byte more than the limit
    // shows that the file grew past it.
    std::vector<unsigned char> small_buf; // a whole small file
};

// Where an entry name lies on disk.
std::string on_disk(const zip_writer &w, const std::string &name)
{
    return w.base.empty() ? name : w.base + "/" + name;
}

// Files up to this size are packed in memory: one read, no seeking back.
constexpr size_t SMALL_FILE = 1024 * 1024;

struct file_closer {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// Packs into the DOS layout: seconds / 2, minutes * 32 and hours * 2048, and day, month * 32 and
// (year − 1980) * 512. For example, 14:30:08 on 15 March 2024 gives time 4 + 960 + 28672 = 29636
// and date 15 + 96 + 22528 = 22639. It uses local time.
void dos_time(time_t mtime, uint16_t *time, uint16_t *date)
{
    struct tm tm {};
    localtime_r(&mtime, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) { // the format starts in 1980
        *time = 0;
        *date = 1 + (1 << 5);
        return;
    }
    // Seven bits hold at most 127 years, so 2107 is the last year. Earlier years become 1 January
    // 1980 (day 1, month 1 * 32 = 33).
    if (year > 2107)
        year = 2107;
    *time = static_cast<uint16_t>(tm.tm_sec / 2 + tm.tm_min * 32 + tm.tm_hour * 2048);
    *date = static_cast<uint16_t>(tm.tm_mday + (tm.tm_mon + 1) * 32 + (year - 1980) * 512);
}

int too_large(zip_writer &w, const char *loc, const std::string &what)
{
    // Returns 1, so that callers can write return too_large(...).
    kel_err_push(w.st, -1, "%s: %s: exceeds the 4 GiB limit of the zip format", loc, what.c_str());
    return 1;
}

int write_bytes(zip_writer &w, const void *data, size_t len)
{
    // Every archive write goes through here, which keeps pos and end in step with the stream.
    if (w.out.write(data, len, w.st) != 0)
        return 1;
    w.pos += len;
    if (w.pos > w.end)
        w.end = w.pos;
    return 0;
}

int seek_to(zip_writer &w, uint64_t pos)
{
    // Moves the stream and pos together, so the next write_bytes lands at pos. end is left as it
    // was.
    if (std::fseek(w.out.stream(), static_cast<long>(pos), SEEK_SET) != 0) {
        kel_err_push(w.st, -1, "%s: %s; %s", KEL_LOC, w.out.temp_path().c_str(), kel_errno_text("fseek()").c_str());
        return 1;
    }
    w.pos = pos;
    return 0;
}

kel_zip_dir *new_kel_zip_dir(zip_writer &w, const std::string &name, const struct stat &sb)
{
    // These limits match the format's fields: the end record counts entries in 16 bits, a name
    // length is 16 bits and the offset is 32 bits. The returned pointer points into w.dir, and the
    // next emplace_back may move it, so callers must finish with it before another entry is added.
    if (w.dir.size() >= MAX_ENTRIES) {
        kel_err_push(w.st, -1, "%s: %s: more than %zu entries do not fit into a zip archive", KEL_LOC,
                     name.c_str(), MAX_ENTRIES);
        return nullptr;
    }
    if (name.size() > 0xffff) {
        kel_err_push(w.st, -1, "%s: %s: name too long for a zip archive", KEL_LOC, name.c_str());
        return nullptr;
    }
    if (w.pos > MAX_SIZE) {
        too_large(w, KEL_LOC, name);
        return nullptr;
    }
    kel_zip_dir &e = w.dir.emplace_back();
    e.name = name;
    e.offset = static_cast<uint32_t>(w.pos);
    dos_time(sb.st_mtime, &e.time, &e.date);
    return &e;
}

// The fields local and central headers share: version needed to extract
// up to the extra field length (always 0 here).
void put_shared_fields(std::string &out, const kel_zip_dir &e)
{
    put16(out, e.version_needed);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.time);
    put16(out, e.date);
    put32(out, e.crc);
    put32(out, e.csize);
    put32(out, e.usize);
    put16(out, static_cast<uint16_t>(e.name.size()));
    put16(out, 0);
}

// The local header is the signature, the shared fields and the name, with no extra field. Its
// length depends only on the name, so it can be rewritten in place.
int kel_zip_crt_write_locl_head(zip_writer &w, const kel_zip_dir &e)
{
    std::string h;
    put32(h, SIG_LOCAL);
    put_shared_fields(h, e);
    h += e.name;
    return write_bytes(w, h.data(), h.size());
}

// Streams the file through raw deflate (or, with deflate false, copies it)
// to the archive; computes CRC and both sizes. 0, or 1 after pushing.
int pack_data(zip_writer &w, FILE *fp, const std::string &path, bool deflate_it, kel_zip_dir &e)
{
    z_stream zs{};
    if (deflate_it) {
        // A negative window size gives raw deflate without the zlib wrapper, which is the form ZIP
        // stores.
        int rc = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) {
            kel_err_push(w.st, -1, "%s: deflateInit failed: %d", KEL_LOC, rc);
            return 1;
        }
    }
    // When nothing is deflated, the guard holds null, so deflateEnd is never called on an
    // uninitialised stream.
    std::unique_ptr<z_stream, int (*)(z_stream *)> guard(deflate_it ? &zs : nullptr, deflateEnd);
    std::vector<unsigned char> &in = w.read_buf, &out = w.zip_buf;
    uLong crc = crc32(0, nullptr, 0);
    uint64_t usize = 0, csize = 0;
    bool eof = false;
    while (!eof) {
        size_t n = std::fread(in.data(), 1, in.size(), fp);
        // A short read means end of file or an error, and ferror tells them apart. The bytes
        // already read are still processed below.
        if (n < in.size()) {
            if (std::ferror(fp)) {
                kel_err_push(w.st, -1, "%s: ferror occurred while reading: %s: %s", KEL_LOC, path.c_str(),
                             kel_errno_text("ferror()").c_str());
                return 1;
            }
            eof = true;
        }
        crc = crc32_z(crc, in.data(), n);
        usize += n;
        // The check runs on each chunk, so a file that grows past the limit while it is being read
        // is still caught.
        if (usize > MAX_SIZE)
            return too_large(w, KEL_LOC, path);
        if (!deflate_it) {
            if (write_bytes(w, in.data(), n))
                return 1;
            csize += n;
            continue;
        }
        zs.next_in = in.data();
        zs.avail_in = static_cast<uInt>(n);
        int rc;
        // deflate is called again while it fills the whole output buffer, since it may have more
        // output pending. With Z_FINISH on the last chunk, this drains the stream.
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&zs, eof ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                kel_err_push(w.st, -1, "%s: deflate failed: %d: %s", KEL_LOC, rc, kel_errno_text("deflate()").c_str());
                return 1;
            }
            size_t have = out.size() - zs.avail_out;
            if (write_bytes(w, out.data(), have))
                return 1;
            csize += have;
        } while (zs.avail_out == 0);
        if (csize > MAX_SIZE)
            return too_large(w, KEL_LOC, path);
    }
    e.method = deflate_it ? METHOD_DEFLATED : METHOD_STORED;
    e.crc = static_cast<uint32_t>(crc);
    e.usize = static_cast<uint32_t>(usize);
    e.csize = static_cast<uint32_t>(csize);
    return 0;
}

// Packs the n bytes of a small file held in memory: deflated when that
// gains, else stored; header and data are written in one go.
int pack_small(zip_writer &w, kel_zip_dir &e, size_t n)
{
    // The entry starts as stored with the true CRC and size, so an empty file stays a stored entry
    // of length 0. Sizing zip_buf to deflateBound lets one Z_FINISH call complete the stream.
    const unsigned char *payload = w.small_buf.data();
    e.crc = kel_zip_crc32(payload, n);
    e.usize = e.csize = static_cast<uint32_t>(n);
    e.method = METHOD_STORED;
    if (n > 0) {
        z_stream zs{};
        int rc = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) {
            kel_err_push(w.st, -1, "%s: deflateInit failed: %d", KEL_LOC, rc);
            return 1;
        }
        std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&zs, deflateEnd);
        w.zip_buf.resize(std::max<size_t>(CHUNK, deflateBound(&zs, static_cast<uLong>(n))));
        zs.next_in = w.small_buf.data();
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = w.zip_buf.data();
        zs.avail_out = static_cast<uInt>(w.zip_buf.size());
        rc = deflate(&zs, Z_FINISH);
        if (rc != Z_STREAM_END) {
            kel_err_push(w.st, -1, "%s: deflate failed: %d: %s", KEL_LOC, rc, kel_errno_text("deflate()").c_str());
            return 1;
        }
        // Deflated data is kept only when strictly smaller. For example, a 1000-byte file that
        // deflates to 1003 bytes stays stored.
        if (zs.total_out < n) {
            e.method = METHOD_DEFLATED;
            e.csize = static_cast<uint32_t>(zs.total_out);
            payload = w.zip_buf.data();
        }
    }
    // All sizes are known before writing, so this header needs no later patch. The || stops at the
    // first failing write.
    return kel_zip_crt_write_locl_head(w, e) || write_bytes(w, payload, e.csize);
}

// The size limit is checked on the stat result first. The file is opened before its entry is
// added, so a file that cannot be opened leaves no entry.
int kel_zip_crt_ins_file(zip_writer &w, const std::string &path, const struct stat &sb)
{
    if (static_cast<uint64_t>(sb.st_size) > MAX_SIZE)
        return too_large(w, KEL_LOC, path);
    file_ptr fp(std::fopen(on_disk(w, path).c_str(), "rb"));
    if (!fp) {
        kel_err_push(w.st, -1, "%s: fopen(%s) failed: %s", KEL_LOC, path.c_str(), kel_errno_text("fopen()").c_str());
        return 1;
    }
    kel_zip_dir *e = new_kel_zip_dir(w, path, sb);
    if (!e)
        return 1;
    // The small path uses the count actually read, not st_size. A file that shrank, or grew but
    // still fits, is packed as read. Reading SMALL_FILE + 1 bytes reveals a file that grew past
    // the limit, and that file is rewound and streamed instead.
    if (static_cast<uint64_t>(sb.st_size) <= SMALL_FILE) {
        w.small_buf.resize(SMALL_FILE + 1);
        size_t n = std::fread(w.small_buf.data(), 1, w.small_buf.size(), fp.get());
        if (std::ferror(fp.get())) {
            kel_err_push(w.st, -1, "%s: ferror occurred while reading: %s: %s", KEL_LOC, path.c_str(),
                         kel_errno_text("ferror()").c_str());
            return 1;
        }
        if (n <= SMALL_FILE)
            return pack_small(w, *e, n);
        std::rewind(fp.get()); // it grew meanwhile: stream it
    }
    // Header first with sizes 0; the real one is written over it below.
    uint64_t head = w.pos;
    if (kel_zip_crt_write_locl_head(w, *e))
        return 1;
    uint64_t data = w.pos;
    if (pack_data(w, fp.get(), path, true, *e))
        return 1;
    // The deflated bytes are at least as long as the stored ones, so storing over them stays
    // within what was written. The next entry then starts at the end of the stored data and
    // overwrites the remnants. Only remnants after the last entry remain, and kel_zip_create_in
    // cuts those.
    if (e->method == METHOD_DEFLATED && e->csize >= e->usize) {
        // Deflate did not gain: store the bytes over the deflated ones,
        // which are at least as long.
        kel_zip_dir stored = *e;
        std::rewind(fp.get());
        if (seek_to(w, data) || pack_data(w, fp.get(), path, false, stored))
            return 1;
        // A second pass that reads different bytes or a different length means the file changed
        // between the passes. The header would then not match either copy.
        if (stored.crc != e->crc || stored.usize != e->usize) {
            kel_err_push(w.st, -1, "%s: %s: file changed while it was read", KEL_LOC, path.c_str());
            return 1;
        }
        *e = stored;
    }
    uint64_t next = w.pos;
    // The rewritten header has the same length as the placeholder, so it does not reach into the
    // data. Seeking back to next lets the following entry start after this one.
    if (seek_to(w, head) || kel_zip_crt_write_locl_head(w, *e) || seek_to(w, next))
        return 1;
    return 0;
}

int kel_zip_crt_hndl_dir_next(zip_writer &w, const std::string &path);

int kel_zip_crt_hndl_dir(zip_writer &w, const std::string &path, const struct stat &sb)
{
    // The trailing slash marks the entry as a directory, with sizes 0. It is written before its
    // children, and e is used only before the recursion adds entries that may move it.
    kel_zip_dir *e = new_kel_zip_dir(w, path + "/", sb);
    if (!e || kel_zip_crt_write_locl_head(w, *e))
        return 1;
    std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(on_disk(w, path).c_str()), closedir);
    if (!d) {
        kel_err_push(w.st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), kel_errno_text("opendir()").c_str());
        return 1;
    }
    for (;;) {
        // errno is cleared so that a null from readdir can be told apart as end of listing or
        // failure.
        errno = 0;
        struct dirent *de = readdir(d.get());
        if (!de) {
            if (errno != 0) {
                kel_err_push(w.st, -1, "%s: %s", KEL_LOC, kel_errno_text("readdir()").c_str());
                return 1;
            }
            break;
        }
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0)
            continue;
        // Children follow in readdir order, and the recursion goes as deep as the tree. Each
        // failing level pushes its own message, so the stack shows the whole path down.
        if (kel_zip_crt_hndl_dir_next(w, path + "/" + de->d_name)) {
            kel_err_push(w.st, -1, "%s: kel_zip_crt_hndl_dir_next() failed: %s", KEL_LOC, de->d_name);
            return 1;
        }
    }
    return 0;
}

int kel_zip_crt_hndl_dir_next(zip_writer &w, const std::string &path)
{
    struct stat sb;
    // lstat does not follow links. The archive's own temporary is skipped by device and inode when
    // the packed tree contains the archive's directory.
    if (lstat(on_disk(w, path).c_str(), &sb) != 0) {
        kel_err_push(w.st, -1, "%s: stat(%s) failed: %s", KEL_LOC, path.c_str(), kel_errno_text("lstat()").c_str());
        return 1;
    }
    // Links are not followed: a link loop would recurse without end, and a
    // link may point anywhere outside the tree.
    if (S_ISLNK(sb.st_mode) || (sb.st_dev == w.self_dev && sb.st_ino == w.self_ino))
        return 0;
    if (S_ISDIR(sb.st_mode)) {
        if (kel_zip_crt_hndl_dir(w, path, sb)) {
            kel_err_push(w.st, -1, "%s: kel_zip_crt_hndl_dir() failed: %s", KEL_LOC, path.c_str());
            return 1;
        }
        return 0;
    }
    if (S_ISREG(sb.st_mode)) {
        if (kel_zip_crt_ins_file(w, path, sb)) {
            kel_err_push(w.st, -1, "%s: kel_zip_crt_ins_file() failed: %s", KEL_LOC, path.c_str());
            return 1;
        }
        return 0;
    }
    // Anything that is not a link, directory or regular file, such as a FIFO or socket, fails the
    // whole archive.
    kel_err_push(w.st, -1, "%s: can not handle stat mode: %d: %s", KEL_LOC, int(sb.st_mode), path.c_str());
    return 1;
}

int kel_zip_crt_footer(zip_writer &w)
{
    // The central directory starts where the last entry ends, and it lists one record per entry in
    // the order they were written. External attributes are 0, so no Unix permissions are recorded.
    uint64_t cd_start = w.pos;
    std::string cd;
    for (const kel_zip_dir &e : w.dir) {
        put32(cd, SIG_CENTRAL);
        put16(cd, e.version_made);
        put_shared_fields(cd, e);
        put16(cd, 0); // file comment length
        put16(cd, 0); // disk number start
        put16(cd, 0); // internal attributes
        put32(cd, 0); // external attributes
        put32(cd, e.offset);
        cd += e.name;
    }
    // The end record stores the directory's size and offset in 32 bits, so both, and their sum,
    // must fit.
    if (cd_start > MAX_SIZE || cd.size() > MAX_SIZE || cd_start + cd.size() > MAX_SIZE)
        return too_large(w, KEL_LOC, w.out.target());
    std::string end;
    put32(end, SIG_END);
    put16(end, 0); // this disk
    put16(end, 0); // disk of the central directory
    // One disk only, so the entries on this disk and the total are the same count. new_kel_zip_dir
    // keeps that count within MAX_ENTRIES.
    put16(end, static_cast<uint16_t>(w.dir.size()));
    put16(end, static_cast<uint16_t>(w.dir.size()));
    put32(end, static_cast<uint32_t>(cd.size()));
    put32(end, static_cast<uint32_t>(cd_start));
    put16(end, 0); // comment length
    return write_bytes(w, cd.data(), cd.size()) || write_bytes(w, end.data(), end.size());
}

} // namespace

uint32_t kel_zip_crc32(const void *bytes, size_t len)
{
    // crc32(0, nullptr, 0) yields the initial CRC value that crc32_z continues from.
    return static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), static_cast<const Bytef *>(bytes), len));
}

int kel_zip_create(const std::string &archive, const std::string &root, kel_el_estack *st)
{
    // With an empty dir, on_disk uses the entry names unchanged, so root is resolved against the
    // working directory.
    return kel_zip_create_in(archive, "", root, st);
}

// Entry names are root's path relative to dir, and the first entry is root itself (with "/" when
// it is a directory). The target is replaced only by commit, after every entry, the footer and the
// truncation have succeeded.
int kel_zip_create_in(const std::string &archive, const std::string &dir, const std::string &root, kel_el_estack *st,
                      mode_t mode)
{
    zip_writer w(archive, mode);
    w.st = st;
    w.base = dir;
    if (w.out.open(st) != 0) {
        kel_err_push(st, -1, "%s: fopen(%s) failed: %s", KEL_LOC, archive.c_str(), kel_errno_text("fopen()").c_str());
        return 1;
    }
    struct stat self;
    if (fstat(fileno(w.out.stream()), &self) == 0) {
        w.self_dev = self.st_dev;
        w.self_ino = self.st_ino;
    }
    struct stat sb;
    // kel_zip_crt_hndl_dir_next skips links without error, so a linked root would otherwise give
    // an archive with no entries. When lstat fails here, kel_zip_crt_hndl_dir_next reports the
    // failure.
    if (lstat(on_disk(w, root).c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) {
        kel_err_push(st, -1, "%s: can not handle stat mode: %d: %s", KEL_LOC, int(sb.st_mode), root.c_str());
        return 1;
    }
    if (kel_zip_crt_hndl_dir_next(w, root)) {
        kel_err_push(st, -1, "%s: kel_zip_crt_hndl_dir_next() failed", KEL_LOC);
        return 1;
    }
    if (kel_zip_crt_footer(w)) {
        kel_err_push(st, -1, "%s: kel_zip_crt_footer() failed", KEL_LOC);
        return 1;
    }
    // A stored entry may have overwritten longer deflated bytes; cut what
    // is left of them behind the end record.
    if (w.pos < w.end && (std::fflush(w.out.stream()) != 0 ||
                          ftruncate(fileno(w.out.stream()), static_cast<off_t>(w.pos)) != 0)) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, w.out.temp_path().c_str(), kel_errno_text("ftruncate()").c_str());
        return 1;
    }
    // Only here does the archive appear under its name. Every earlier failure returns before this
    // point.
    if (w.out.commit(st) != 0) {
        kel_err_push(st, -1, "%s: %s; archive not written", KEL_LOC, archive.c_str());
        return 1;
    }
    return 0;
}
