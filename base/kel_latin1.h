// The text-encoding boundary: UTF-8 in memory, ISO-8859-1 on disk and on the
// wire. Every reader, writer, importer and exporter converts through these,
// and so do the importers of foreign files, which may arrive in UTF-8, in
// the Windows code page or in ISO-8859-1.
// Not a general charset library: only the encodings the program meets.
#pragma once

#include <cstddef>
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

// The encodings of the text files other programs hand over.
enum class kelTextEncoding {
    Latin1, // ISO-8859-1
    Cp1252, // the Windows code page 1252
    Utf8,
};

// Decides the encoding of a file from all of its bytes, fed in pieces of
// any size: a UTF-8 byte-order mark at the start, or valid UTF-8 that holds
// non-ASCII bytes, is UTF-8 (a sequence cut by the end of the input does
// not count against it, but alone it does not make UTF-8); otherwise a byte 0x80-0x9F means the Windows code
// page; otherwise ISO-8859-1.
class kelEncodingSniffer {
public:
    void feed(std::string_view bytes);
    kelTextEncoding result() const;

private:
    size_t seen_ = 0;     // bytes fed so far
    bool bom_ = false;    // EF BB BF at the very start
    bool c1_ = false;     // a byte 0x80-0x9F
    bool whole_ = false;  // a complete multi-byte sequence
    bool badUtf8_ = false;
    int need_ = 0;        // continuation bytes still due
    unsigned char lo_ = 0x80, hi_ = 0xBF; // range of the next continuation byte
};

// The encoding of bytes held whole (kelEncodingSniffer).
kelTextEncoding kel_detect_encoding(std::string_view bytes);

// Windows-1252 bytes as UTF-8; the five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become '?'.
std::string kel_cp1252_to_utf8(std::string_view cp1252);

// True when the data files store the code point as it is: ISO-8859-1
// without DEL (0x7F) and the C1 controls (0x80-0x9F). The C0 controls are
// the writers' business (the XML writer keeps TAB, LF and CR and writes the
// others as blanks).
bool kel_storable_code_point(char32_t cp);

// UTF-8 as text the data files store (kel_storable_code_point): the euro
// sign becomes "EUR", typographic single and double quotes become ' and ",
// hyphens, dashes and the minus sign become '-', the thin space (U+2009) a
// blank and the narrow no-break space (U+202F) the no-break blank (0xA0),
// so that digits grouped with them stay grouped; every other character
// outside ISO-8859-1, DEL, every C1 control character and every byte that
// is not valid UTF-8 becomes '?'.
std::string kel_utf8_to_storable(std::string_view utf8);

// Bytes of a foreign file in the given encoding as storable UTF-8
// (kel_utf8_to_storable).
std::string kel_storable_text(std::string_view bytes, kelTextEncoding encoding);

// True when the UTF-8 text is already storable (kel_utf8_to_storable would
// leave it as it is).
bool kel_utf8_is_storable(std::string_view utf8);
