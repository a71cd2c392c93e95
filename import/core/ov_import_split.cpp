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

int ov_import_split(int fileType, std::string_view line, std::vector<std::string> &pieces, kel_el_estack *st)
{
    const int max = ov_import_split_limit(fileType);
    switch (fileType) {
    case 6: return ov_import_datev_split(apostrophesToBlanks(line), pieces, max, st);
    case 7: return kel_split(line, pieces, ";", max, 3, st);
    case 5: return kel_split(apostrophesToBlanks(line), pieces, "?", max, 3, st);
    default: return kel_split(apostrophesToBlanks(line), pieces, ";", max, 3, st);
    }
}

int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st)
{
    pieces.clear();
    size_t i = 0;
    for (;;) {
        if (static_cast<int>(pieces.size()) >= max) {
            if (st)
                kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
            pieces.clear();
            return -1;
        }
        std::string field;
        size_t j = i;
        while (j < line.size() && isSpace(line[j]) && line[j] != ';')
            ++j;
        if (j < line.size() && line[j] == '"') {
            // A quoted field, then whatever stands before the next ';'.
            ++j;
            for (;;) {
                if (j >= line.size()) {
                    if (st)
                        kel_err_push(st, KEL_ERR_SPLIT, "%s: EOL while scan string", KEL_LOC);
                    pieces.clear();
                    return -1;
                }
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        field.push_back('"');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                field.push_back(line[j++]);
            }
            std::string rest;
            while (j < line.size() && line[j] != ';')
                rest.push_back(line[j++]);
            kel_rtrim(rest);
            field += rest;
        } else {
            while (j < line.size() && line[j] != ';')
                field.push_back(line[j++]);
            kel_trim(field);
        }
        pieces.push_back(std::move(field));
        if (j >= line.size())
            return static_cast<int>(pieces.size());
        i = j + 1; // past the ';'
    }
}

const std::string &ov_import_field(const std::vector<std::string> &pieces, size_t n)
{
    static const std::string none;
    return n >= 1 && n <= pieces.size() ? pieces[n - 1] : none;
}
