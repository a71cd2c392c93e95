// Temporary stand-ins for string helpers of the base layer that are still
// being built; replaced by base/kel_string.h once it is available.
// Not part of the XML binding's interface.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace kel_xml2_compat {

// NULL-safe order (NULL first); the real one collates German text.
inline int str_order(const char *a, const char *b)
{
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    return std::strcmp(a, b);
}

inline long long str_atoll(const char *s)
{
    return s ? std::strtoll(s, nullptr, 10) : 0;
}

// German notation of a two-decimal number text: "-12345.67" -> "-12.345,67".
inline std::string num_de(const std::string &text)
{
    std::string s = text;
    auto dot = s.find('.');
    if (dot != std::string::npos)
        s[dot] = ',';
    if (s.size() < 7)
        return s;
    size_t start = (s[0] == '-') ? 1 : 0;
    size_t end = s.find(',');
    if (end == std::string::npos)
        end = s.size();
    std::string out = s.substr(0, start);
    for (size_t i = start; i < end; ++i) {
        if (i > start && (end - i) % 3 == 0)
            out += '.';
        out += s[i];
    }
    return out + s.substr(end);
}

} // namespace kel_xml2_compat
