// The per-type split rules and the DATEV field splitter.
#include "import/core/ov_import_split.h"

#include "base/kel_split.h"
#include "base/kel_string.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

std::string apostrophesToBlanks(std::string_view line)
{
    std::string s(line);
    std::replace(s.begin(), s.end(), '\'', ' ');
    return s;
}

bool splitIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int ov_import_split_limit(ovImportType fileType)
{
    const int fields = ov_import_format(fileType).fields;
    return fields > 0 ? fields : 99;
}

std::string ov_import_split_too_many(ovImportType fileType)
{
    return "mehr als " + std::to_string(ov_import_split_limit(fileType)) + " Felder";
}

std::string ov_import_split_unclosed(ovImportType fileType)
{
    return ov_import_format(fileType).split == ovImportSplitRule::Apostrophe ? "Apostroph nicht geschlossen"
                                                                            : "Anführungszeichen nicht geschlossen";
}

size_t ov_import_filled_width(const std::vector<std::string> &fields, const std::vector<bool> *quoted)
{
    size_t texts = 0, width = 0; // the fields with text, and up to the last of them
    for (size_t k = 0; k < fields.size(); ++k)
        if (!fields[k].empty()) {
            ++texts;
            width = k + 1;
        }
    if (!quoted)
        return width;
    // Fields in quotes after the last text: a blank title, or the padding of
    // an export that quotes every field, which is padding as bare empty
    // fields are. A line that writes more texts than such fields names
    // columns with them; one that writes fewer is padded.
    size_t last = width, blank = 0;
    for (size_t k = width; k < fields.size(); ++k)
        if (k < quoted->size() && (*quoted)[k]) {
            ++blank;
            last = k + 1;
        }
    return blank < texts ? last : width;
}

namespace {

// The split of ov_import_split; unclosed tells, for a refused line, that a
// quote was left open (else it had too many pieces).
int splitByType(ovImportType fileType, std::string_view line, std::vector<std::string> &pieces, kel_el_estack *st,
                std::vector<bool> *quoted, bool &unclosed)
{
    const ovImportFormat &f = ov_import_format(fileType);
    const int max = ov_import_split_limit(fileType);
    unclosed = false;
    switch (f.split) {
    case ovImportSplitRule::Records: {
        const size_t nl = line.find('\n');
        ovImportTextLines one(nl == std::string_view::npos ? line : line.substr(0, nl + 1));
        ovImportCsvRecord record;
        const int r = ov_import_csv_record(one, record, std::string::npos, st);
        pieces = std::move(record.fields);
        if (r >= 0 && record.broken) {
            if (st)
                kel_err_push(st, KEL_ERR_SPLIT, "%s: EOL while scan string", KEL_LOC);
            pieces.clear();
            unclosed = true;
            return -1;
        }
        return r < 0 ? -1 : static_cast<int>(pieces.size());
    }
    case ovImportSplitRule::Batch: {
        // The DATEV readers hand their lines over as they came: a line
        // without its line end is the file's last.
        const bool ended = line.ends_with('\n');
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        // A batch's apostrophes become blanks before the split, as they
        // always have: batches that other programs wrote rely on it.
        const std::string text = f.apostrophesBlank ? apostrophesToBlanks(line) : std::string(line);
        const int n = ov_import_datev_split(text, pieces, max, st, quoted, ended);
        if (n < 0) {
            std::vector<std::string> again;
            unclosed = ov_import_datev_split(text, again, INT32_MAX, nullptr, nullptr, ended) < 0;
        }
        return n;
    }
    case ovImportSplitRule::Apostrophe: {
        const std::string text = f.apostrophesBlank ? apostrophesToBlanks(line) : std::string(line);
        const std::string separators(1, f.separator);
        const int n = kel_split(text, pieces, separators.c_str(), max, 3, st);
        if (n < 0) {
            // Which of the two it was: only a quote left open still fails
            // without a limit on the pieces.
            std::vector<std::string> again;
            unclosed = kel_split(text, again, separators.c_str(), INT32_MAX, 3, nullptr) < 0;
        }
        return n;
    }
    case ovImportSplitRule::Xml: break;
    }
    // A format without lines has nothing to split.
    pieces.clear();
    if (st)
        kel_err_push(st, KEL_ERR_SPLIT, "%s: file type %d has no lines", KEL_LOC, static_cast<int>(fileType));
    return -1;
}

} // namespace

int ov_import_split(ovImportType fileType, std::string_view line, std::vector<std::string> &pieces, kel_el_estack *st,
                    std::vector<bool> *quoted, std::string *why)
{
    if (quoted)
        quoted->clear();
    bool unclosed = false;
    const int n = splitByType(fileType, line, pieces, st, quoted, unclosed);
    if (n < 0 && why)
        *why = unclosed ? ov_import_split_unclosed(fileType) : ov_import_split_too_many(fileType);
    return n;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where a quote at line[j] would close its field: the ';' or the line's end
// after it and its blanks; npos when text follows.
size_t closesAt(std::string_view line, size_t j)
{
    while (j < line.size() && isBlank(line[j]))
        ++j;
    return j >= line.size() || line[j] == ';' ? j : std::string_view::npos;
}

void addCapped(std::string &field, std::string_view bytes, size_t fieldMax)
{
    if (field.size() < fieldMax)
        field.append(bytes.substr(0, fieldMax - field.size()));
}

// The last resort for a field whose opening quote never closes: the rest of
// its line split at every ';' with no field taken across one, appended to
// pieces. Each piece trimmed; a piece in quotes keeps what stands between
// them ("" there is one quote; a single quote stays, as batches that did not
// double inner quotes wrote it), any other loses every quote. Each piece
// holds at most fieldMax bytes. False for more than max pieces in all.
// torn (when given) tells that a piece after the first begins or ends with
// a quote that is not its own pair, or the last piece opens one: a field in
// quotes was torn at a ';' (`"B4;x"`), or a text goes on over the line end.
bool splitPlain(std::string_view line, size_t fieldMax, int max, std::vector<std::string> &pieces,
                std::vector<bool> &quoted, bool *torn = nullptr)
{
    for (size_t i = 0;;) {
        if (static_cast<int>(pieces.size()) >= max)
            return false;
        const size_t end = std::min(line.find(';', i), line.size());
        std::string piece(line.substr(i, end - i));
        kel_trim(piece);
        const bool inQuotes = piece.size() >= 2 && piece.front() == '"' && piece.back() == '"';
        const bool last = end >= line.size();
        if (torn && !inQuotes && (i > 0 || last) && (piece.starts_with('"') || (i > 0 && piece.ends_with('"'))))
            *torn = true;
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

// The lines one record is read from: its first line and those a quoted
// field ran on to, each as it came (to be handed back when the record ends
// before it) and as it is read: without its line end, and for a DATEV batch
// with its apostrophes made blanks.
class RecordLines {
public:
    RecordLines(ovImportLines *source, bool apostrophesAsBlanks) : source_(source), apostrophes_(apostrophesAsBlanks) {}

    void add(std::string raw, bool cut)
    {
        Line l;
        l.cut = cut;
        l.ended = !cut && raw.ends_with('\n');
        l.text = raw;
        ov_import_chomp(l.text);
        if (apostrophes_)
            std::replace(l.text.begin(), l.text.end(), '\'', ' ');
        if (source_)
            l.raw = std::move(raw);
        lines_.push_back(std::move(l));
    }
    // Reads one more line; false at the end of the input.
    bool more()
    {
        std::string raw;
        if (!source_ || !source_->next(raw))
            return false;
        add(std::move(raw), source_->cut());
        return true;
    }
    const std::string &line(size_t k) const { return lines_[k].text; }
    bool ended(size_t k) const { return lines_[k].ended; }
    bool cut(size_t k) const { return lines_[k].cut; }
    // Ends the record with line k: the lines read after it go back to the
    // source, to be read as records of their own.
    void endAt(size_t k)
    {
        for (size_t j = lines_.size(); j-- > k + 1;)
            if (source_)
                source_->unread(std::move(lines_[j].raw), lines_[j].cut);
        lines_.resize(k + 1);
    }
    size_t size() const { return lines_.size(); }

private:
    struct Line {
        std::string raw, text;
        bool cut = false, ended = false;
    };
    ovImportLines *source_;
    bool apostrophes_;
    std::vector<Line> lines_;
};

enum class QuotedEnd { Closed, Unclosed, Cut };

// Reads the field whose opening quote stands at line k, offset i: it ends
// at the first quote that is followed, after blanks, by ';' or the end of a
// line; "" inside it is one quote, a line end one blank, any other quote
// text. Two readings are mended on the way:
// - An inner quote written undoubled right before the closing one
//   (`"Monitor 24"";`) reads as a doubled quote that lets the field run on.
//   When the field then meets a quote where a field would open (after a ';'
//   it took, or at the start of a line it ran on to), it closes at that pair
//   instead, if it took no ';' before the pair.
// - Without such a pair, that quote says the opening quote was a stray one:
//   Unclosed, as when the input ends inside the quotes.
// - A field that runs on past a line end and meets a ';' there may have
//   taken whole records of the lines after its own: record.ranOnSeparators
//   counts those ';' (the reader of the file judges them by its width). A
//   field that took more than runOnMax of them is taken as never closed,
//   so that its own line falls back and the lines after it are read as
//   lines of their own; no record of the file can be that wide, and the
//   field does not read on to the end of the file for every stray quote.
// Closed leaves k and i at the ';' or line end after the closing quote.
// Cut: the input ended inside the quotes of the line the field opened on,
// which has no line end and no stray quote (a file cut short).
QuotedEnd readQuoted(RecordLines &in, size_t &k, size_t &i, std::string &field, size_t fieldMax,
                     ovImportCsvRecord &record, size_t runOnMax)
{
    const size_t k0 = k;
    struct Pair {
        size_t k, after, size;
    };
    std::optional<Pair> pair;
    bool stray = false, crossed = false;
    size_t from = ++i; // where the field's part of this line begins
    // The ';' taken on each line the field ran on to (from k0 + 1).
    std::vector<size_t> ranOn;
    // The field closed on line k: the ';' it took on the lines up to k.
    auto closed = [&] {
        for (size_t j = 0; j < ranOn.size() && k0 + 1 + j <= k; ++j)
            record.ranOnSeparators += ranOn[j];
        return QuotedEnd::Closed;
    };
    auto closeAtPair = [&] {
        field.resize(pair->size);
        addCapped(field, "\"", fieldMax);
        k = pair->k;
        i = closesAt(in.line(k), pair->after);
        record.odd = true;
        return closed();
    };
    for (;;) {
        const std::string &line = in.line(k);
        const size_t q = line.find('"', i);
        const std::string_view part = std::string_view(line).substr(i, std::min(q, line.size()) - i);
        addCapped(field, part, fieldMax);
        const auto separators = static_cast<size_t>(std::count(part.begin(), part.end(), ';'));
        crossed = crossed || separators > 0;
        if (k != k0 && separators > 0) {
            ranOn.resize(k - k0);
            ranOn.back() += separators;
            size_t taken = 0;
            for (size_t n : ranOn)
                taken += n;
            if (taken > runOnMax)
                return pair ? closeAtPair() : QuotedEnd::Unclosed;
        }
        if (q == std::string::npos) {
            if (!in.more()) {
                // A stray quote inside says the field never was one.
                if (k == k0 && !in.ended(k) && !stray)
                    return QuotedEnd::Cut;
                return pair ? closeAtPair() : QuotedEnd::Unclosed;
            }
            addCapped(field, " ", fieldMax);
            ++k;
            i = from = 0;
            continue;
        }
        if (q + 1 < line.size() && line[q + 1] == '"') {
            if (!pair && !crossed && closesAt(line, q + 2) != std::string::npos)
                pair = Pair{k, q + 2, field.size()};
            addCapped(field, "\"", fieldMax);
            i = q + 2;
            continue;
        }
        if (const size_t end = closesAt(line, q + 1); end != std::string::npos) {
            i = end;
            record.odd = record.odd || stray;
            record.oddSeparator = record.oddSeparator || (stray && crossed);
            return closed();
        }
        size_t b = q;
        while (b > from && isBlank(line[b - 1]))
            --b;
        if (b == from ? k != k0 : line[b - 1] == ';')
            return pair ? closeAtPair() : QuotedEnd::Unclosed;
        stray = true;
        addCapped(field, "\"", fieldMax);
        i = q + 1;
    }
}

struct RecordRule {
    int max;
    size_t fieldMax;
    // A semicolon file trims quoted fields too and keeps a quote inside a
    // bare field as text; a DATEV batch keeps their inside and drops it.
    // Both let a quoted field run on over line ends.
    bool semicolonFile;
};

enum class RecordEnd { Read, TooMany, Cut };

// Reads one record from in (its first line already added): fields separated
// by ';', each bare or in quotes (readQuoted). A quote inside a bare field is
// text and is dropped, as it always was. A field whose opening quote never
// closes is read with the rest of its line by splitPlain, and the record ends
// with that line; the fields before it stay as read. record.odd tells that
// a quote did not stand where a well-formed file puts it.
RecordEnd readRecord(RecordLines &in, const RecordRule &rule, ovImportCsvRecord &record)
{
    size_t k = 0, i = 0;
    size_t splitLine = 0; // the line record.splitFields was read on
    for (;;) {
        if (static_cast<int>(record.fields.size()) >= rule.max)
            return RecordEnd::TooMany;
        std::string field;
        bool isQuoted = false;
        {
            const std::string &line = in.line(k);
            while (i < line.size() && splitIsSpace(line[i]))
                ++i;
            isQuoted = i < line.size() && line[i] == '"';
            if (!isQuoted) {
                const size_t end = std::min(line.find(';', i), line.size());
                addCapped(field, std::string_view(line).substr(i, end - i), rule.fieldMax);
                kel_trim(field);
                // In a semicolon file such a quote is text (`Monitor 24" Shop`).
                // A DATEV batch drops it, as it always has: its readers take
                // accounts and marks from such fields.
                if (!rule.semicolonFile && field.find('"') != std::string::npos) {
                    record.odd = true;
                    field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
                }
                i = end;
            }
        }
        if (isQuoted) {
            const size_t k0 = k, open = i;
            const bool oddBefore = record.oddSeparator;
            const QuotedEnd e = readQuoted(in, k, i, field, rule.fieldMax, record,
                                           rule.semicolonFile ? std::string::npos : static_cast<size_t>(rule.max));
            if (e != QuotedEnd::Closed) {
                record.odd = true;
                record.unclosed = true;
                in.endAt(k0);
                if (!splitPlain(std::string_view(in.line(k0)).substr(open), rule.fieldMax, rule.max, record.fields,
                                record.quoted, &record.torn))
                    return RecordEnd::TooMany;
                return e == QuotedEnd::Cut ? RecordEnd::Cut : RecordEnd::Read;
            }
            if (rule.semicolonFile)
                kel_trim(field);
            // The other reading of a field that took a ';' past a stray
            // quote on its own line: its opening quote a stray one too.
            if (e == QuotedEnd::Closed && !oddBefore && record.oddSeparator && k == k0) {
                splitLine = k0;
                record.splitFields = record.fields;
                std::vector<bool> quoted = record.quoted;
                if (!splitPlain(std::string_view(in.line(k0)).substr(open), rule.fieldMax, rule.max,
                                record.splitFields, quoted))
                    record.splitFields.clear();
            }
        }
        record.fields.push_back(std::move(field));
        record.quoted.push_back(isQuoted);
        if (i >= in.line(k).size()) {
            // A record that goes on past that line has no such reading.
            if (k != splitLine)
                record.splitFields.clear();
            in.endAt(k);
            return RecordEnd::Read;
        }
        ++i; // past the ';'
    }
}

// Reads the record that begins with the next line of lines into record.
// 0 at the end of the input.
int readNext(ovImportLines &lines, const RecordRule &rule, bool apostrophesAsBlanks, ovImportCsvRecord &record,
             RecordEnd &end)
{
    record = ovImportCsvRecord();
    std::string first;
    if (!lines.next(first))
        return 0;
    RecordLines in(&lines, apostrophesAsBlanks);
    in.add(std::move(first), lines.cut());
    end = readRecord(in, rule, record);
    record.lineCount = static_cast<int>(in.size());
    for (size_t k = 0; k < in.size(); ++k)
        if (in.cut(k)) {
            record.cutLine = static_cast<int>(k);
            break;
        }
    return 1;
}

} // namespace

int ov_import_csv_record(ovImportLines &lines, ovImportCsvRecord &record, size_t fieldMax, kel_el_estack *st)
{
    const ovImportFormat &f = ov_import_format(OV_IMPORT_CSV);
    const int max = ov_import_split_limit(OV_IMPORT_CSV);
    RecordEnd end = RecordEnd::Read;
    if (readNext(lines, RecordRule{max, fieldMax, f.split == ovImportSplitRule::Records}, f.apostrophesBlank, record,
                 end) == 0)
        return 0;
    if (end == RecordEnd::TooMany) {
        if (st)
            kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
        record.fields.clear();
        record.quoted.clear();
        record.refusal = ov_import_split_too_many(OV_IMPORT_CSV);
        return -1;
    }
    record.broken = end == RecordEnd::Cut || record.cutLine >= 0;
    return 1;
}

int ov_import_datev_record(ovImportLines &lines, ovImportCsvRecord &record, kel_el_estack *st)
{
    const ovImportFormat &f = ov_import_format(OV_IMPORT_DATEV);
    const int max = ov_import_split_limit(OV_IMPORT_DATEV);
    RecordEnd end = RecordEnd::Read;
    if (readNext(lines, RecordRule{max, std::string::npos, f.split == ovImportSplitRule::Records}, f.apostrophesBlank,
                 record, end) == 0)
        return 0;
    if (end == RecordEnd::Read)
        return 1;
    if (st) {
        if (end == RecordEnd::TooMany)
            kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
        else
            kel_err_push(st, KEL_ERR_SPLIT, "%s: EOL while scan string", KEL_LOC);
    }
    record.fields.clear();
    record.quoted.clear();
    record.refusal = end == RecordEnd::TooMany ? ov_import_split_too_many(OV_IMPORT_DATEV)
                                               : ov_import_split_unclosed(OV_IMPORT_DATEV);
    return -1;
}

int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st,
                          std::vector<bool> *quoted, bool ended)
{
    RecordLines in(nullptr, false);
    in.add(std::string(line) + (ended ? "\n" : ""), false);
    ovImportCsvRecord record;
    const RecordEnd end = readRecord(in, RecordRule{max, std::string::npos, false}, record);
    pieces = std::move(record.fields);
    if (quoted)
        *quoted = std::move(record.quoted);
    if (end == RecordEnd::Read)
        return static_cast<int>(pieces.size());
    if (st) {
        if (end == RecordEnd::TooMany)
            kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
        else
            kel_err_push(st, KEL_ERR_SPLIT, "%s: EOL while scan string", KEL_LOC);
    }
    pieces.clear();
    if (quoted)
        quoted->clear();
    return -1;
}

const std::string &ov_import_field(const std::vector<std::string> &pieces, size_t n)
{
    static const std::string none;
    return n >= 1 && n <= pieces.size() ? pieces[n - 1] : none;
}
