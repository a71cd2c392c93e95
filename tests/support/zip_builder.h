// ZIP archives built byte by byte, for tests (and seed writers) that need
// what no archiver writes: sizes, CRCs and offsets that lie, entries that
// share one stretch of data, and data deflated from more zeros than fit in
// memory. Not a ZIP writer for the program (base/kel_zip.h).
#pragma once

#include "base/kel_zip_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace ov_test {

inline std::string raw_deflate(const std::string &data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The raw deflate stream of n zero bytes, made in 1 MiB steps, and their
// CRC-32: a bomb without holding what it unpacks to.
struct DeflatedZeros {
    std::string payload;
    uint32_t crc = 0;
};
inline DeflatedZeros deflated_zeros(uint64_t n)
{
    DeflatedZeros out;
    const std::string block(1u << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string buf(1u << 16, '\0');
    for (uint64_t left = n;;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.data()), static_cast<uInt>(take));
        left -= take;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.data()));
        zs.avail_in = static_cast<uInt>(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buf.data());
            zs.avail_out = static_cast<uInt>(buf.size());
            rc = deflate(&zs, flush);
            out.payload.append(buf.data(), buf.size() - zs.avail_out);
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (left == 0)
            break;
    }
    deflateEnd(&zs);
    out.crc = static_cast<uint32_t>(crc);
    return out;
}

// One entry of a hand-made archive. The overrides go into the central
// directory, which is what the extractor believes.
struct RawEntry {
    std::string name;
    std::string data; // uncompressed
    bool deflated = false;
    bool descriptor = false; // streamed: local sizes 0, data descriptor behind the data
    std::optional<uint32_t> crc, csize, usize;
    uint16_t disk_start = 0;
    uint32_t external = 0;              // external attributes: Unix mode << 16 | DOS attributes
    uint16_t made_by = 20;              // version made by: host system << 8 | version
    std::optional<std::string> payload; // deflated data given as they are (crc and usize then needed)
    std::optional<size_t> same_as;      // no data of its own: points at that earlier entry's header
    std::optional<uint16_t> method;     // declared method instead of stored or deflated (data as they are)

    RawEntry(std::string n, std::string d, bool deflate = false)
        : name(std::move(n)), data(std::move(d)), deflated(deflate)
    {
    }
    RawEntry &streamed()
    {
        descriptor = true;
        return *this;
    }
    // A symbolic link as Unix writers store it: the target path as data,
    // the link's mode in the external attributes.
    static RawEntry link(std::string n, std::string target)
    {
        RawEntry e(std::move(n), std::move(target));
        e.external = 0120777u << 16;
        e.made_by = 3 << 8 | 20; // Unix
        return e;
    }
    RawEntry &attributes(uint32_t ext)
    {
        external = ext;
        return *this;
    }
    RawEntry &declaredMethod(uint16_t m)
    {
        method = m;
        return *this;
    }
    RawEntry &sizes(std::optional<uint32_t> c, std::optional<uint32_t> u)
    {
        csize = c;
        usize = u;
        return *this;
    }
    // Deflated data made elsewhere (deflated_zeros), declaring size and CRC.
    static RawEntry deflatedAs(std::string n, const DeflatedZeros &z, uint32_t size)
    {
        RawEntry e(std::move(n), std::string(), true);
        e.payload = z.payload;
        e.crc = z.crc;
        e.usize = size;
        return e;
    }
    // Another name for the data of entry k (which must come first).
    static RawEntry sharing(std::string n, size_t k)
    {
        RawEntry e(std::move(n), std::string());
        e.same_as = k;
        return e;
    }
};

struct RawArchive {
    std::vector<RawEntry> entries;
    std::string comment;
    uint16_t disk = 0;
};

// The archive as its entries with their data (head) and the central
// directory with the end record (tail).
inline std::pair<std::string, std::string> build_parts(const RawArchive &a)
{
    using namespace kel_zip_fmt;
    struct Written {
        uint32_t offset, crc, csize, usize;
        uint16_t method, flags;
    };
    std::vector<Written> written;
    std::string zip, cd;
    for (const RawEntry &e : a.entries) {
        Written w{};
        if (e.same_as) {
            w = written.at(*e.same_as);
        } else {
            std::string payload = e.payload ? *e.payload : e.deflated ? raw_deflate(e.data) : e.data;
            w.crc = static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), static_cast<uInt>(e.data.size())));
            w.csize = static_cast<uint32_t>(payload.size());
            w.usize = static_cast<uint32_t>(e.data.size());
            if (e.payload) {
                w.crc = e.crc.value_or(w.crc);
                w.usize = e.usize.value_or(w.usize);
            }
            w.offset = static_cast<uint32_t>(zip.size());
            w.method = e.method.value_or(e.deflated ? METHOD_DEFLATED : METHOD_STORED);
            w.flags = e.descriptor ? 8 : 0;
            put32(zip, SIG_LOCAL);
            put16(zip, 20);
            put16(zip, w.flags);
            put16(zip, w.method);
            put16(zip, 0);
            put16(zip, 0x21);
            put32(zip, e.descriptor ? 0 : w.crc);
            put32(zip, e.descriptor ? 0 : w.csize);
            put32(zip, e.descriptor ? 0 : w.usize);
            put16(zip, static_cast<uint16_t>(e.name.size()));
            put16(zip, 0);
            zip += e.name + payload;
            if (e.descriptor) {
                put32(zip, 0x08074b50);
                put32(zip, w.crc);
                put32(zip, w.csize);
                put32(zip, w.usize);
            }
        }
        written.push_back(w);
        put32(cd, SIG_CENTRAL);
        put16(cd, e.made_by);
        put16(cd, 20);
        put16(cd, w.flags);
        put16(cd, w.method);
        put16(cd, 0);
        put16(cd, 0x21);
        put32(cd, e.crc.value_or(w.crc));
        put32(cd, e.csize.value_or(w.csize));
        put32(cd, e.usize.value_or(w.usize));
        put16(cd, static_cast<uint16_t>(e.name.size()));
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, e.disk_start);
        put16(cd, 0);
        put32(cd, e.external);
        put32(cd, w.offset);
        cd += e.name;
    }
    uint32_t cd_offset = static_cast<uint32_t>(zip.size());
    zip += cd;
    put32(zip, SIG_END);
    put16(zip, a.disk);
    put16(zip, a.disk);
    put16(zip, static_cast<uint16_t>(a.entries.size()));
    put16(zip, static_cast<uint16_t>(a.entries.size()));
    put32(zip, static_cast<uint32_t>(cd.size()));
    put32(zip, cd_offset);
    put16(zip, static_cast<uint16_t>(a.comment.size()));
    std::string tail = zip.substr(cd_offset) + a.comment;
    zip.resize(cd_offset);
    return {zip, tail};
}

inline std::string build(const RawArchive &a)
{
    auto [head, tail] = build_parts(a);
    return head + tail;
}

// Writes the archive with gap bytes of nothing (a hole, which costs no
// disk) between the entries' data and the central directory: an archive
// that is large without taking room. False when it cannot be written.
inline bool write_with_gap(const std::string &path, const RawArchive &a, uint64_t gap)
{
    auto [head, tail] = build_parts(a);
    std::FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), fp) == head.size() &&
              fseeko(fp, static_cast<off_t>(gap), SEEK_CUR) == 0 &&
              std::fwrite(tail.data(), 1, tail.size(), fp) == tail.size();
    return std::fclose(fp) == 0 && ok;
}

} // namespace ov_test
