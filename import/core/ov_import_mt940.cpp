// MT940 statements: recognition and the rows of the mapping table.
#include "import/core/ov_import_mt940.h"

#include "base/kel_string.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_split.h"

#include <algorithm>

namespace {

// The most bytes of a ":86:" block kept while its lines are joined: enough
// for OV_IMPORT_MT940_BLOCK_MAX characters of four bytes each.
constexpr size_t kBlockBytes = 4 * (OV_IMPORT_MT940_BLOCK_MAX + 1);
// A statement's ":20:" stands within this many lines after the header.
constexpr int kReferenceLines = 10;
// The longest amount of a ":61:" line, its comma included.
constexpr size_t kAmountMax = 15;

std::string_view sub(std::string_view s, size_t pos, size_t n)
{
    return pos < s.size() ? s.substr(pos, n) : std::string_view();
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool digitsAt(std::string_view s, size_t pos, size_t n)
{
    const std::string_view d = sub(s, pos, n);
    return d.size() == n && std::all_of(d.begin(), d.end(), isDigit);
}

// A line that starts a field: ':' first and a second ':' at offset 3 or 4.
bool looksLikeTag(std::string_view line)
{
    return !line.empty() && line[0] == ':' && ((line.size() > 3 && line[3] == ':') || (line.size() > 4 && line[4] == ':'));
}

// A line that ends a message ("-", "-}") or begins the next one's header.
bool messageBoundary(std::string_view line)
{
    return line.starts_with('-') || line.starts_with('{');
}

// UTF-8 umlauts of a name as single ISO-8859-1 characters.
std::string foldUmlauts(std::string_view s)
{
    static const struct {
        unsigned char second;
        char latin1;
    } pairs[] = {{0xBC, '\xFC'}, {0xB6, '\xF6'}, {0xA4, '\xE4'}, {0x9F, '\xDF'},
                 {0x9C, '\xDC'}, {0x96, '\xD6'}, {0x84, '\xC4'}};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xC3 && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            const auto *p = std::find_if(std::begin(pairs), std::end(pairs),
                                         [next](const auto &pair) { return pair.second == next; });
            if (p != std::end(pairs)) {
                out.push_back(p->latin1);
                ++i;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// True when the block holds subfields: a '?' followed by two digits.
bool hasSubfields(std::string_view block)
{
    for (size_t q = block.find('?'); q != std::string_view::npos; q = block.find('?', q + 1))
        if (digitsAt(block, q + 1, 2))
            return true;
    return false;
}

} // namespace

bool ov_import_mt940_recognised(ovImportLines &lines)
{
    std::string line;
    bool header = true;
    int counted = 0;
    bool reference = false;
    while (!reference && lines.next(line)) {
        ov_import_chomp(line);
        if (header && line.starts_with('{'))
            continue;
        header = false;
        if (++counted > kReferenceLines)
            return false;
        reference = line.starts_with(":20:");
    }
    while (reference && lines.next(line))
        if (line.starts_with(":61:") || line.starts_with(":60F:"))
            return true;
    return false;
}

std::vector<std::string> ov_import_mt940_transaction(std::string_view line)
{
    std::vector<std::string> cells(5);
    // The value date by the statement's rule; one that is no day stays as
    // the line wrote it, for the row's check to name.
    cells[0] = ov_import_format_date(OV_IMPORT_MT940, sub(line, 4, 6))
                   .value_or(std::string(sub(line, 8, 2)) + "." + std::string(sub(line, 6, 2)) + ".20" +
                             std::string(sub(line, 4, 2)));
    if (!line.starts_with(":61:") || !digitsAt(line, 4, 6))
        return cells;
    size_t p = 10;
    if (digitsAt(line, p, 4))
        p += 4; // the entry date
    const bool reversal = p < line.size() && line[p] == 'R';
    if (reversal)
        ++p;
    if (p >= line.size() || (line[p] != 'C' && line[p] != 'D'))
        return cells;
    const bool debit = line[p++] == 'D';
    if (p < line.size() && isUpper(line[p]))
        ++p; // the funds code
    const size_t start = p;
    while (p < line.size() && (isDigit(line[p]) || line[p] == ','))
        ++p;
    const std::string_view amount = line.substr(start, p - start);
    const bool amountOk = !amount.empty() && amount.size() <= kAmountMax && isDigit(amount[0]) &&
                          std::count(amount.begin(), amount.end(), ',') == 1;
    const std::string_view type = sub(line, p, 4);
    const bool typeOk = type.size() == 4 && (type[0] == 'N' || type[0] == 'F' || type[0] == 'S') &&
                        std::all_of(type.begin() + 1, type.end(), [](char c) { return isUpper(c) || isDigit(c); });
    if (!amountOk || !typeOk)
        return cells;
    // The comma becomes the cell's decimal point. Zeros beyond the cents go,
    // so that no cell reads two ways ("1,000" is 1.00, never "1.000"); an
    // amount with more decimals than cents keeps its comma and is no amount.
    std::string value(amount);
    const size_t comma = value.find(',');
    while (value.size() > comma + 3 && value.back() == '0')
        value.pop_back();
    if (value.size() <= comma + 3)
        value[comma] = '.';
    // A debit is money out, and so is the reversal of a credit.
    cells[1] = debit != reversal ? "-" + value : value;
    return cells;
}

int ov_import_mt940_details(std::string_view block, std::string &name, std::string &account, std::string &purpose,
                            kel_el_estack *st, bool fold)
{
    name.clear();
    account.clear();
    purpose.clear();
    if (!hasSubfields(block)) {
        purpose = block.starts_with(":86:") ? block.substr(4) : block;
        kel_trim(purpose);
        return 0;
    }
    std::vector<std::string> pieces;
    if (ov_import_split(OV_IMPORT_MT940, block, pieces, st) < 0)
        return -1;
    for (const std::string &p : pieces) {
        const std::string_view rest = sub(p, 2, std::string::npos);
        if (p.starts_with('2')) {
            purpose += rest;
        } else if (p.starts_with("30") || p.starts_with("31")) {
            account += rest;
            account += ' ';
        } else if (p.starts_with("32") || p.starts_with("33")) {
            name += rest;
        }
    }
    if (fold)
        name = foldUmlauts(name);
    return 0;
}

int ov_import_mt940_rows(ovImportLines &lines, std::vector<ovImportRow> &rows, kel_el_estack *st,
                         std::string *refusal)
{
    rows.clear();
    const bool utf8 = lines.encoding() == kelTextEncoding::Utf8;
    // The last field tag read was a ":61:" whose row has no block yet.
    bool rowOpen = false;
    std::string line;
    int lineNo = 0; // of the line in hand
    auto next = [&] {
        ++lineNo;
        return lines.next(line);
    };
    bool have = next();
    while (have) {
        ov_import_chomp(line);
        if (line.starts_with(":61:")) {
            ovImportRow row;
            // The row is named by the line of its transaction.
            row.line = lineNo;
            row.cells = ov_import_mt940_transaction(line);
            for (std::string &c : row.cells)
                c = lines.text(c);
            rows.push_back(std::move(row));
            rowOpen = true;
            have = next();
            continue;
        }
        if (!line.starts_with(":86:")) {
            if (looksLikeTag(line) || messageBoundary(line))
                rowOpen = false;
            have = next();
            continue;
        }
        const int blockLine = lineNo;
        std::string block = line.substr(0, kBlockBytes);
        while ((have = next()) && !looksLikeTag(line) && !messageBoundary(line))
            if (block.size() < kBlockBytes)
                block += ov_import_chomp(line).substr(0, kBlockBytes - block.size());
        if (!rowOpen)
            continue;
        rowOpen = false;
        ov_import_cut_chars(block, OV_IMPORT_MT940_BLOCK_MAX, lines.encoding());
        std::string name, account, purpose;
        if (ov_import_mt940_details(block, name, account, purpose, st, !utf8) < 0) {
            if (refusal)
                *refusal = "Zeile " + std::to_string(blockLine) + ": " + ov_import_split_too_many(OV_IMPORT_MT940);
            return -1;
        }
        std::vector<std::string> &cells = rows.back().cells;
        cells[2] = lines.text(name);
        cells[3] = lines.text(account);
        cells[4] = lines.text(purpose);
    }
    return 0;
}
