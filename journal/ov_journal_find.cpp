// Case-blind search of the journal's find bar, by the base library's
// folding so that the bar and the other look-ups of the program agree.
#include "journal/ov_journal_find.h"

#include "base/kel_string.h"

namespace {

// The folding keeps every character in place: only A-Z and the three
// umlauts change, each into one character of the same length.
QString folded(const QString &text)
{
    return QString::fromStdString(kel_str_tolower_de(text.toStdString()));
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
