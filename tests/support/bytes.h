// Deterministic binary test content: every byte value, zero bytes included,
// in a sequence that does not repeat within a block.
#pragma once

#include <cstddef>
#include <string>

namespace ov_test {

inline std::string binary(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return s;
}

} // namespace ov_test
