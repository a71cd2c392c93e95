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
        const size_t nl = line.find('\n');
        ovImportTextLines one(nl == std::string_view::npos ? line : line.substr(0, nl + 1));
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
    case 6: {
        // The DATEV readers hand their lines over as they came: a line
        // without its line end is the file's last.
        const bool ended = line.ends_with('\n');
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        // A batch's apostrophes become blanks before the split, as they
        // always have: batches that other programs wrote rely on it.
        return ov_import_datev_split(apostrophesToBlanks(line), pieces, max, st, quoted, ended);
    }
    case 7: return kel_split(line, pieces, ";", max, 3, st);
    case 5: return kel_split(apostrophesToBlanks(line), pieces, "?", max, 3, st);
    default: return kel_split(apostrophesToBlanks(line), pieces, ";", max, 3, st);
    }
}

namespace {

enum class QuoteEnd { Closed, Open, Stray };

// Where a quote at line[j] would close its field: the ';' or the line's end
// after it and its blanks; npos when text follows.
size_t closesAt(std::string_view line, size_t j)
{
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
        ++j;
    return j >= line.size() || line[j] == ';' ? j : std::string_view::npos;
}

// The inside of a quoted field from line[i] (right after its opening quote,
// or at the start of a line it runs on to), handed to add piece by piece:
// "" is one quote. Closed: a quote closed it as a field, i is at the ';' or
// the line's end behind it. Open: the line ended inside the quotes. Stray: a
// quote that neither doubles nor closes the field.
template <class Add>
QuoteEnd quotedRest(std::string_view line, size_t &i, Add add)
{
    for (;;) {
        const size_t q = line.find('"', i);
        if (q == std::string_view::npos) {
            add(line.substr(i));
            i = line.size();
            return QuoteEnd::Open;
        }
        add(line.substr(i, q - i));
        if (q + 1 < line.size() && line[q + 1] == '"') {
            add("\"");
            i = q + 2;
            continue;
        }
        if (const size_t end = closesAt(line, q + 1); end != std::string_view::npos) {
            i = end;
            return QuoteEnd::Closed;
        }
        i = q;
        return QuoteEnd::Stray;
    }
}

// A line whose quotes do not form fields, split at every ';' with no field
// taken across one: each piece trimmed; a piece in quotes keeps what stands
// between them ("" there is one quote; a single quote stays, as batches that
// did not double inner quotes wrote it), any other loses every quote. Each
// piece holds at most fieldMax bytes. False for more than max pieces.
bool splitPlain(std::string_view line, size_t fieldMax, int max, std::vector<std::string> &pieces,
                std::vector<bool> &quoted)
{
    pieces.clear();
    quoted.clear();
    for (size_t i = 0;;) {
        if (static_cast<int>(pieces.size()) >= max)
            return false;
        const size_t end = std::min(line.find(';', i), line.size());
        std::string piece(line.substr(i, end - i));
        kel_trim(piece);
        const bool inQuotes = piece.size() >= 2 && piece.front() == '"' && piece.back() == '"';
        if (inQuotes)
            piece = kel_strrep(piece.substr(1, piece.size() - 2), "\"\"", "\"");
        else
            piece.erase(std::remove(piece.begin(), piece.end(), '"'), piece.end());
        if (piece.size() > fieldMax)
            piece.resize(fieldMax);
        pieces.push_back(std::move(piece));
        quoted.push_back(inQuotes);
        if (end >= line.size())
            return true;
        i = end + 1;
    }
}

bool hasQuote(std::string_view s)
{
    return s.find('"') != std::string_view::npos;
}

} // namespace

int ov_import_csv_record(ovImportLines &lines, ovImportCsvRecord &record, size_t fieldMax, kel_el_estack *st)
{
    record.fields.clear();
    record.broken = false;
    std::string first;
    if (!lines.next(first))
        return 0;
    const bool firstCut = lines.cut();
    const bool firstEnded = !firstCut && first.ends_with('\n');
    ov_import_chomp(first);
    const int max = ov_import_split_limit(4);
    auto tooMany = [&] {
        if (st)
            kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
        record.fields.clear();
        return -1;
    };
    // The lines a quoted field ran on to, as they came, to be read again
    // when the record turns out not to be one.
    std::vector<std::pair<std::string, bool>> more;
    // The quotes do not form fields: the first line alone, split at every
    // ';'; the lines after it are records of their own.
    auto plain = [&](bool cutShort) {
        for (size_t k = more.size(); k-- > 0;)
            lines.unread(std::move(more[k].first), more[k].second);
        std::vector<bool> quoted;
        if (!splitPlain(first, fieldMax, max, record.fields, quoted))
            return tooMany();
        record.broken = firstCut || cutShort;
        return 1;
    };

    std::string_view line = first;
    std::string continued; // the line a quoted field ran on to, without its end
    bool broken = firstCut;
    size_t i = 0;
    for (;;) {
        if (static_cast<int>(record.fields.size()) >= max)
            return tooMany();
        std::string field;
        auto add = [&](std::string_view bytes) {
            if (field.size() < fieldMax)
                field.append(bytes.substr(0, fieldMax - field.size()));
        };
        while (i < line.size() && isSpace(line[i]))
            ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            QuoteEnd q;
            while ((q = quotedRest(line, i, add)) == QuoteEnd::Open) {
                // A line end inside the quotes belongs to the field.
                std::string next;
                if (!lines.next(next))
                    break;
                more.emplace_back(next, lines.cut());
                broken = broken || lines.cut();
                continued = std::move(next);
                line = ov_import_chomp(continued);
                i = 0;
                add(" ");
            }
            // The input ended inside the quotes of a line that has no line
            // end: the file was cut short there.
            if (q == QuoteEnd::Open && more.empty() && !firstEnded)
                return plain(true);
            if (q != QuoteEnd::Closed)
                return plain(false);
        } else {
            const size_t end = std::min(line.find(';', i), line.size());
            if (hasQuote(line.substr(i, end - i)))
                return plain(false);
            add(line.substr(i, end - i));
            i = end;
        }
        kel_trim(field);
        record.fields.push_back(std::move(field));
        if (i >= line.size()) {
            record.broken = broken;
            return 1;
        }
        ++i; // past the ';'
    }
}

namespace {

enum DatevRead { Read = 0, TooMany = -1, Unclosed = -2, StrayQuote = -3 };

// A DATEV line in the current form: every field bare (no quote in it) or in
// quotes that close it as a field, "" inside them one quote.
DatevRead readDatev(std::string_view line, std::vector<std::string> &pieces, std::vector<bool> &quoted, int max)
{
    pieces.clear();
    quoted.clear();
    for (size_t i = 0;;) {
        if (static_cast<int>(pieces.size()) >= max)
            return TooMany;
        std::string field;
        while (i < line.size() && isSpace(line[i]) && line[i] != ';')
            ++i;
        const bool isQuoted = i < line.size() && line[i] == '"';
        if (isQuoted) {
            ++i;
            const QuoteEnd q = quotedRest(line, i, [&](std::string_view bytes) { field.append(bytes); });
            if (q == QuoteEnd::Open)
                return Unclosed;
            if (q == QuoteEnd::Stray)
                return StrayQuote;
        } else {
            const size_t end = std::min(line.find(';', i), line.size());
            if (hasQuote(line.substr(i, end - i)))
                return StrayQuote;
            field = line.substr(i, end - i);
            kel_trim(field);
            i = end;
        }
        pieces.push_back(std::move(field));
        quoted.push_back(isQuoted);
        if (i >= line.size())
            return Read;
        ++i; // past the ';'
    }
}

} // namespace

int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st,
                          std::vector<bool> *quoted, bool ended)
{
    std::vector<bool> own;
    std::vector<bool> &q = quoted ? *quoted : own;
    DatevRead r = readDatev(line, pieces, q, max);
    // A line whose quotes do not form fields takes no field across a ';'
    // (unless it is the last of a file cut inside its quotes).
    if (r == StrayQuote || (r == Unclosed && ended))
        r = splitPlain(line, std::string::npos, max, pieces, q) ? Read : TooMany;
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
