// Reading the text files of the importers line by line: whole lines of any
// length (a line ends after its LF, or at the end of the file), from a file
// or from bytes in memory, and the short tests of a file's first line that
// read no more than they compare. Lines are the file's bytes in ISO-8859-1;
// whoever shows or stores them converts them (base/kel_latin1.h).
// Not the splitting of a line into fields (ov_import_split.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// A source of lines.
class ovImportLines {
public:
    virtual ~ovImportLines() = default;
    // The next line with its line end (the LF and the CRs before it), false
    // at the end of the input. A line may hold any byte, NUL included.
    virtual bool next(std::string &line) = 0;
};

// The lines of a file, opened for reading by the constructor.
class ovImportFileLines final : public ovImportLines {
public:
    explicit ovImportFileLines(const std::string &path);
    ~ovImportFileLines() override;
    ovImportFileLines(const ovImportFileLines &) = delete;
    ovImportFileLines &operator=(const ovImportFileLines &) = delete;

    // False when the file could not be opened; errno tells why.
    bool isOpen() const { return fp_ != nullptr; }
    bool next(std::string &line) override;

private:
    FILE *fp_ = nullptr;
};

// The lines of bytes held by the caller, who keeps them alive.
class ovImportTextLines final : public ovImportLines {
public:
    explicit ovImportTextLines(std::string_view text) : text_(text) {}
    bool next(std::string &line) override;

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Removes every CR and LF at the end of line; returns line.
std::string &ov_import_chomp(std::string &line);

// First-line tests on a file, each opening it anew and reading only as far
// as it must compare, so a huge file without line ends costs no memory. A
// file that cannot be opened fails every test.
// True when the first line, without its line end, equals text.
bool ov_import_file_first_line_is(const std::string &path, std::string_view text);
// True when the first line begins with prefix.
bool ov_import_file_begins_with(const std::string &path, std::string_view prefix);
// The number of separator bytes in the first line, counting stops at max.
// -1 when the file cannot be opened (errno tells why).
int ov_import_file_first_line_count(const std::string &path, char separator, int max);
// True when the first line, or the second when the first (line end
// included) is shorter than prefix, begins with prefix.
bool ov_import_file_early_line_begins_with(const std::string &path, std::string_view prefix);
