// The text-encoding boundary: UTF-8 in memory, ISO-8859-1 on disk and on the
// wire. Every reader, writer, importer and exporter converts through these.
// Not a general charset library: only the two encodings the program speaks.
#pragma once

#include <string>
#include <string_view>

// Converts ISO-8859-1 bytes to UTF-8. Every byte has a mapping, so this
// cannot fail.
std::string kel_latin1_to_utf8(std::string_view latin1);

// Converts UTF-8 to ISO-8859-1 into out. Returns true on success. Returns
// false when the text holds a code point above U+00FF or is not valid UTF-8;
// then *bad_pos (when given) receives the byte offset of the first offending
// sequence and out holds the part converted so far.
bool kel_utf8_to_latin1(std::string_view utf8, std::string &out, size_t *bad_pos = nullptr);

// True when every character of the UTF-8 text exists in ISO-8859-1.
bool kel_utf8_is_latin1(std::string_view utf8);
