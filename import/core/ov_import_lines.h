// Reading the text files of the importers line by line, from a file or from
// bytes in memory: lines of a bounded length (the rest of a longer line is
// read and dropped at once), the file's text encoding decided once from all
// of its bytes, a UTF-8 byte-order mark passed over, and the short tests of
// a file's first lines that read no more than they must. Lines are the
// file's bytes; text() turns them into what the data files store
// (base/kel_latin1.h).
// Not the splitting of a line into fields (ov_import_split.h).
#pragma once

#include "base/kel_latin1.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The most bytes of one line an importer holds; what stands behind them on
// the same line is read and dropped.
inline constexpr size_t OV_IMPORT_LINE_MAX = 64 * 1024;

// A source of lines.
class ovImportLines {
public:
    virtual ~ovImportLines() = default;
    // The next line with its line end (the LF and the CRs before it), false
    // at the end of the input. A line may hold any byte, NUL included. Of a
    // line longer than OV_IMPORT_LINE_MAX only that many bytes come (without
    // the line end), and cut() tells so until the next call.
    bool next(std::string &line);
    bool cut() const { return cut_; }
    // Hands line (as next() gave it, with whether it was cut) out again
    // before any other: lines given back last come first.
    void unread(std::string line, bool cut);

    // The encoding of the whole input, decided before the first line.
    kelTextEncoding encoding() const { return encoding_; }
    // Bytes of the input as storable UTF-8.
    std::string text(std::string_view bytes) const { return kel_storable_text(bytes, encoding_); }
    // The same as ISO-8859-1 bytes, one for each character, as the number
    // readers take them (a no-break blank is 0xA0 in every encoding).
    std::string latin1(std::string_view bytes) const
    {
        std::string out;
        kel_utf8_to_latin1(text(bytes), out);
        return out;
    }

protected:
    // The next line of the input itself, as next() describes it.
    virtual bool read(std::string &line) = 0;

    bool cut_ = false;
    kelTextEncoding encoding_ = kelTextEncoding::Latin1;

private:
    std::vector<std::pair<std::string, bool>> unread_; // the next line last
};

// The lines of a file, opened for reading by the constructor, which also
// reads the whole file once for its encoding unless told not to (a reader
// that only looks at tags and numbers need not).
class ovImportFileLines final : public ovImportLines {
public:
    explicit ovImportFileLines(const std::string &path, bool detectEncoding = true);
    ~ovImportFileLines() override;
    ovImportFileLines(const ovImportFileLines &) = delete;
    ovImportFileLines &operator=(const ovImportFileLines &) = delete;

    // False when the file could not be opened; errno tells why.
    bool isOpen() const { return fp_ != nullptr; }

private:
    bool read(std::string &line) override;
    bool fill();

    FILE *fp_ = nullptr;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
};

// The lines of bytes held by the caller, who keeps them alive.
class ovImportTextLines final : public ovImportLines {
public:
    explicit ovImportTextLines(std::string_view text);

private:
    bool read(std::string &line) override;

    std::string_view text_;
    size_t pos_ = 0;
};

// Removes every CR and LF at the end of line; returns line.
std::string &ov_import_chomp(std::string &line);

// Cuts text (bytes in the encoding) to at most n characters.
void ov_import_cut_chars(std::string &text, size_t n, kelTextEncoding encoding);

// First-line tests on a file, each opening it anew, passing over a UTF-8
// byte-order mark and reading only as far as it must compare, so a huge
// file without line ends costs no memory. A file that cannot be opened
// fails every test.
// True when the first line, without its line end, equals text.
bool ov_import_file_first_line_is(const std::string &path, std::string_view text);
// True when the first line begins with prefix.
bool ov_import_file_begins_with(const std::string &path, std::string_view prefix);
// The number of separator bytes in the first line, counting stops at max.
// -1 when the file cannot be opened (errno tells why).
int ov_import_file_first_line_count(const std::string &path, char separator, int max);

// The refusals of a file's lines (byRecord: of an XML file's records) as
// the user reads them: one a line, the first ten, then "und N weitere
// Zeilen" ("Datensätze").
std::string ov_import_refusal_text(const std::vector<std::string> &whys, bool byRecord = false);
