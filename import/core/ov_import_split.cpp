// The per-type split rules and the DATEV field splitter.
#include "import/core/ov_import_split.h"

#include "base/kel_split.h"
#include "base/kel_string.h"

#include <algorithm>

namespace {

std::string apostrophesToBlanks(std::string_view line)
{
    std::string s(line);
    std::replace(s.begin(), s.end(), '\'', ' ');
    return s;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int ov_import_split_limit(int fileType)
{
    switch (fileType) {
    case 3: return 7;
    case 6: return 199;
    case 7: return 10;
    default: return 99;
    }
}

int ov_import_split(int fileType, std::string_view line, std::vector<std::string> &pieces, kel_el_estack *st,
                    std::vector<bool> *quoted)
{
    const int max = ov_import_split_limit(fileType);
    if (quoted)
        quoted->clear();
    switch (fileType) {
    case 4: {
        ovImportTextLines one(line.substr(0, line.find('\n')));
        ovImportCsvRecord record;
        const int r = ov_import_csv_record(one, record, std::string::npos, st);
        pieces = std::move(record.fields);
        if (r >= 0 && record.broken) {
            if (st)
                kel_err_push(st, KEL_ERR_SPLIT, "%s: EOL while scan string", KEL_LOC);
            pieces.clear();
            return -1;
        }
        return r < 0 ? -1 : static_cast<int>(pieces.size());
    }
    case 6: return ov_import_datev_split(apostrophesToBlanks(line), pieces, max, st, quoted);
    case 7: return kel_split(line, pieces, ";", max, 3, st);
    case 5: return kel_split(apostrophesToBlanks(line), pieces, "?", max, 3, st);
    default: return kel_split(apostrophesToBlanks(line), pieces, ";", max, 3, st);
    }
}

int ov_import_csv_record(ovImportLines &lines, ovImportCsvRecord &record, size_t fieldMax, kel_el_estack *st)
{
    record.fields.clear();
    record.broken = false;
    std::string line;
    if (!lines.next(line))
        return 0;
    record.broken = lines.cut();
    ov_import_chomp(line);
    const int max = ov_import_split_limit(4);
    size_t i = 0;
    for (;;) {
        if (static_cast<int>(record.fields.size()) >= max) {
            if (st)
                kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
            record.fields.clear();
            return -1;
        }
        std::string field;
        auto add = [&](std::string_view bytes) {
            if (field.size() < fieldMax)
                field.append(bytes.substr(0, fieldMax - field.size()));
        };
        while (i < line.size() && isSpace(line[i]))
            ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (!closed) {
                if (i >= line.size()) {
                    // A line end inside the quotes belongs to the field.
                    if (!lines.next(line))
                        break;
                    record.broken = record.broken || lines.cut();
                    ov_import_chomp(line);
                    i = 0;
                    add(" ");
                } else if (line[i] != '"') {
                    const size_t end = std::min(line.find('"', i), line.size());
                    add(std::string_view(line).substr(i, end - i));
                    i = end;
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    add("\"");
                    i += 2;
                } else {
                    ++i;
                    closed = true;
                }
            }
            if (!closed) {
                record.broken = true;
                kel_trim(field);
                record.fields.push_back(std::move(field));
                return 1;
            }
        }
        const size_t end = std::min(line.find(';', i), line.size());
        add(std::string_view(line).substr(i, end - i));
        i = end;
        kel_trim(field);
        record.fields.push_back(std::move(field));
        if (i >= line.size())
            return 1;
        ++i; // past the ';'
    }
}

namespace {

enum DatevRead { Read = 0, TooMany = -1, Unclosed = -2, StrayQuote = -3 };

// One reading of a DATEV line. strict: a quote inside a quoted field is
// doubled or closes the field, anything else is a stray quote. Lenient: a
// quote closes the field only before ';' or the line end (after blanks),
// "" right before them is a quote of the text and the closing one, and any
// other quote is text.
DatevRead readDatev(std::string_view line, std::vector<std::string> &pieces, std::vector<bool> &quoted, int max,
                    bool strict)
{
    pieces.clear();
    quoted.clear();
    // Where a quote at j would close the field: the ';' or line end after
    // it and its blanks, npos when text follows.
    auto closesAt = [&](size_t j) {
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
            ++j;
        return j >= line.size() || line[j] == ';' ? j : std::string_view::npos;
    };
    size_t i = 0;
    for (;;) {
        if (static_cast<int>(pieces.size()) >= max)
            return TooMany;
        std::string field;
        size_t j = i;
        while (j < line.size() && isSpace(line[j]) && line[j] != ';')
            ++j;
        const bool isQuoted = j < line.size() && line[j] == '"';
        if (isQuoted) {
            ++j;
            for (;;) {
                if (j >= line.size())
                    return Unclosed;
                if (line[j] != '"') {
                    field.push_back(line[j++]);
                    continue;
                }
                const bool doubled = j + 1 < line.size() && line[j + 1] == '"';
                if (strict && doubled) {
                    field.push_back('"');
                    j += 2;
                    continue;
                }
                if (const size_t end = closesAt(j + 1); end != std::string_view::npos) {
                    j = end;
                    break;
                }
                if (strict)
                    return StrayQuote;
                field.push_back('"');
                if (!doubled) {
                    ++j;
                } else if (const size_t end = closesAt(j + 2); end != std::string_view::npos) {
                    j = end;
                    break;
                } else {
                    j += 2;
                }
            }
        } else {
            while (j < line.size() && line[j] != ';')
                field.push_back(line[j++]);
            kel_trim(field);
        }
        pieces.push_back(std::move(field));
        quoted.push_back(isQuoted);
        if (j >= line.size())
            return Read;
        i = j + 1; // past the ';'
    }
}

} // namespace

int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st,
                          std::vector<bool> *quoted)
{
    std::vector<bool> own;
    std::vector<bool> &q = quoted ? *quoted : own;
    // The current form first; a line it cannot read whole is of the
    // earlier form.
    DatevRead r = readDatev(line, pieces, q, max, true);
    if (r == Unclosed || r == StrayQuote)
        r = readDatev(line, pieces, q, max, false);
    if (r == Read)
        return static_cast<int>(pieces.size());
    if (st) {
        if (r == TooMany)
            kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
        else
            kel_err_push(st, KEL_ERR_SPLIT, "%s: EOL while scan string", KEL_LOC);
    }
    pieces.clear();
    q.clear();
    return -1;
}

bool ov_import_datev_given(const std::vector<std::string> &pieces, const std::vector<bool> &quoted, size_t n)
{
    return n >= 1 && n <= pieces.size() && (!pieces[n - 1].empty() || (n <= quoted.size() && quoted[n - 1]));
}

const std::string &ov_import_field(const std::vector<std::string> &pieces, size_t n)
{
    static const std::string none;
    return n >= 1 && n <= pieces.size() ? pieces[n - 1] : none;
}
