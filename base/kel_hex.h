// Lower-case hexadecimal text of byte strings: the form in which keys and
// digests are stored and compared. Not a general number formatter.
#pragma once

#include <cstddef>
#include <string>

// The bytes as two lower-case hexadecimal digits each ("%02x"); len 0 gives "".
std::string kel_hex_lower(const void *bytes, size_t len);
