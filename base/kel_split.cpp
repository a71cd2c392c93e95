// The splitter: one pass over the source, building each piece with its
// escapes and quoted parts resolved.
#include "base/kel_split.h"

#include "base/kel_string.h"

namespace {

void trim_piece(std::string &piece, int trim)
{
    switch (trim) {
    case 1: kel_ltrim(piece); break;
    case 2: kel_rtrim(piece); break;
    case 3: kel_trim(piece); break;
    default: break;
    }
}

} // namespace

int kel_split2(std::string_view source, std::vector<std::string> &pieces, std::string_view separators,
               int max, int trim, char quote, kel_el_estack *st)
{
    pieces.clear();
    std::string piece;
    bool quoted = false; // the current piece holds a quoted part
    size_t i = 0;
    for (;;) {
        bool at_end = i >= source.size();
        if (at_end || separators.find(source[i]) != std::string_view::npos) {
            // With pieces.size() pieces finished, the current one must fit and,
            // at a separator, the one that follows too.
            size_t needed = pieces.size() + (at_end ? 1 : 2);
            if (max < 0 || needed > static_cast<size_t>(max)) {
                if (st)
                    kel_err_push(st, KEL_ERR_SPLIT, "%s: too many pieces (max: %d)", KEL_LOC, max);
                pieces.clear();
                return -1;
            }
            if (!quoted)
                trim_piece(piece, trim);
            pieces.push_back(std::move(piece));
            piece.clear();
            quoted = false;
            if (at_end)
                return static_cast<int>(pieces.size());
            ++i;
            continue;
        }
        char c = source[i++];
        if (c == '\\') {
            if (i < source.size())
                piece.push_back(source[i++]);
        } else if (quote && c == quote) {
            quoted = true;
            for (;;) {
                if (i >= source.size()) {
                    if (st)
                        kel_err_push(st, KEL_ERR_SPLIT, "%s: EOL while scan string", KEL_LOC);
                    pieces.clear();
                    return -1;
                }
                char q = source[i++];
                if (q == '\\') {
                    if (i < source.size())
                        piece.push_back(source[i++]);
                } else if (q == quote) {
                    if (i < source.size() && source[i] == quote)
                        ++i; // a doubled quote is dropped and the quoted part goes on
                    else
                        break;
                } else {
                    piece.push_back(q);
                }
            }
        } else {
            piece.push_back(c);
        }
    }
}

int kel_split(std::string_view source, std::vector<std::string> &pieces, std::string_view separators,
              int max, int trim, kel_el_estack *st)
{
    return kel_split2(source, pieces, separators, max, trim, '\'', st);
}
