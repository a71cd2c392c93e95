// Record layout shared by the ZIP writer and extractor: signatures, fixed
// header sizes and little-endian field access. Internal to base/.
// Not an interface for other layers: they call kel_zip.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kel_zip_fmt {

constexpr uint32_t SIG_LOCAL = 0x04034b50;
constexpr uint32_t SIG_CENTRAL = 0x02014b50;
constexpr uint32_t SIG_END = 0x06054b50;

constexpr size_t LOCAL_SIZE = 30;   // local file header without name and extra field
constexpr size_t CENTRAL_SIZE = 46; // central directory header without name, extra, comment
constexpr size_t END_SIZE = 22;     // end of central directory record without comment

constexpr uint16_t VERSION = 10;
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;

constexpr uint64_t MAX_SIZE = 0xffffffffu;  // sizes and offsets are 32-bit
constexpr size_t MAX_ENTRIES = 0xffff;      // entry counts are 16-bit
constexpr size_t CHUNK = 64 * 1024;         // bounded I/O and (in)flate steps

inline void put16(std::string &out, uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

inline void put32(std::string &out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

inline uint16_t get16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t get32(const unsigned char *p)
{
    return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16;
}

} // namespace kel_zip_fmt
