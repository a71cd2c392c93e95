// MT940 statement lines into table rows.
#include "import/core/ov_import_mt940.h"

#include "base/kel_latin1.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_split.h"

#include <algorithm>

namespace {

std::string_view sub(std::string_view s, size_t pos, size_t n)
{
    return pos < s.size() ? s.substr(pos, n) : std::string_view();
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A line that starts a field: ':' first and a second ':' at offset 3 or 4.
bool looksLikeTag(std::string_view line)
{
    return !line.empty() && line[0] == ':' && ((line.size() > 3 && line[3] == ':') || (line.size() > 4 && line[4] == ':'));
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

} // namespace

std::vector<std::string> ov_import_mt940_transaction(std::string_view line)
{
    std::vector<std::string> cells(5);
    cells[0] = std::string(sub(line, 8, 2)) + "." + std::string(sub(line, 6, 2)) + ".20" + std::string(sub(line, 4, 2));
    const std::string_view entry = sub(line, 10, 4);
    const bool entryDate = entry.size() == 4 && std::all_of(entry.begin(), entry.end(), isDigit);
    const size_t mark = entryDate ? 14 : 10;
    size_t start = mark + 1;
    if (start < line.size() && line[start] == 'R')
        ++start;
    if (start >= line.size())
        return cells;
    size_t end = line.find('N', start);
    if (end == std::string_view::npos) {
        end = start;
        while (end < line.size() && (isDigit(line[end]) || line[end] == ','))
            ++end;
    }
    std::string amount(line.substr(start, end - start));
    std::replace(amount.begin(), amount.end(), ',', '.');
    cells[1] = line[mark] == 'D' ? amount : "-" + amount;
    return cells;
}

int ov_import_mt940_details(std::string_view block, std::string &name, std::string &account, std::string &purpose,
                            kel_el_estack *st)
{
    name.clear();
    account.clear();
    purpose.clear();
    std::vector<std::string> pieces;
    if (ov_import_split(5, block, pieces, st) < 0)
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
    name = foldUmlauts(name);
    return 0;
}

int ov_import_mt940_rows(ovImportLines &lines, std::vector<ovImportRow> &rows, kel_el_estack *st)
{
    rows.clear();
    // The last field tag read was a ":61:" whose row has no block yet.
    bool rowOpen = false;
    std::string line;
    bool have = lines.next(line);
    while (have) {
        if (line.starts_with(":61:")) {
            ovImportRow row;
            row.cells = ov_import_mt940_transaction(ov_import_chomp(line));
            for (std::string &c : row.cells)
                c = kel_latin1_to_utf8(c);
            rows.push_back(std::move(row));
            rowOpen = true;
            have = lines.next(line);
            continue;
        }
        if (!line.starts_with(":86:")) {
            if (looksLikeTag(line))
                rowOpen = false;
            have = lines.next(line);
            continue;
        }
        std::string block = ov_import_chomp(line);
        while ((have = lines.next(line)) && !looksLikeTag(line))
            block += ov_import_chomp(line);
        if (!rowOpen)
            continue;
        rowOpen = false;
        std::string name, account, purpose;
        if (ov_import_mt940_details(block, name, account, purpose, st) < 0)
            return -1;
        std::vector<std::string> &cells = rows.back().cells;
        cells[2] = kel_latin1_to_utf8(name);
        cells[3] = kel_latin1_to_utf8(account);
        cells[4] = kel_latin1_to_utf8(purpose);
    }
    return 0;
}
