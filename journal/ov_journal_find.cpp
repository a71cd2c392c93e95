// Case-blind search of the journal's find bar, by the base library's
// folding so that the bar and the other look-ups of the program agree.
#include "journal/ov_journal_find.h"

namespace {

// The folding keeps every character in place: only A-Z and the three
// umlauts change, each into one character of the same length.
// kel_str_tolower_de on the text as it stands: a search runs over every
// column of every row, and a trip through UTF-8 costs three copies each.
QString folded(const QString &text)
{
    const auto change = [](char16_t u) -> char16_t {
        if (u >= u'A' && u <= u'Z')
            return static_cast<char16_t>(u + (u'a' - u'A'));
        if (u == u'\u00C4' || u == u'\u00D6' || u == u'\u00DC')
            return static_cast<char16_t>(u + 0x20);
        return u;
    };
    qsizetype i = 0;
    while (i < text.size() && change(text[i].unicode()) == text[i].unicode())
        ++i;
    if (i == text.size())
        return text;
    QString out = text;
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (; i < out.size(); ++i)
        d[i] = change(d[i]);
    return out;
}

} // namespace

std::vector<int> ov_journalFindAll(const QString &text, const QString &needle)
{
    std::vector<int> hits;
    if (needle.isEmpty() || text.size() < needle.size())
        return hits;
    const QString hay = folded(text);
    const QString what = folded(needle);
    for (qsizetype at = hay.indexOf(what); at >= 0; at = hay.indexOf(what, at + what.size()))
        hits.push_back(static_cast<int>(at));
    return hits;
}
