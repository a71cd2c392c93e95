// Case-blind search of the journal's find bar, by the base library's
// folding so that the bar and the other look-ups of the program agree, and
// the find bar's search of a list in steps.
#include "journal/ov_journal_find.h"

#include <algorithm>

namespace {

// kel_str_tolower_de on one UTF-16 unit: only A-Z and the three umlauts
// change, each into one unit, so positions stay where they are.
inline char16_t fold(char16_t u)
{
    if (u >= u'A' && u <= u'Z')
        return static_cast<char16_t>(u + (u'a' - u'A'));
    if (u == u'\u00C4' || u == u'\u00D6' || u == u'\u00DC')
        return static_cast<char16_t>(u + 0x20);
    return u;
}

QString folded(const QString &text)
{
    QString out = text;
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < out.size(); ++i)
        d[i] = fold(d[i]);
    return out;
}

// Calls onHit with the position of every occurrence of what (folded, not
// empty) in text folded, left to right and without overlaps. Folded as it
// is compared: a search runs over every column of every row, and a folded
// copy of each cell costs more than the comparison.
template <class F>
void findFolded(const QString &text, const QString &what, F onHit)
{
    const qsizetype n = text.size(), m = what.size();
    if (m == 0 || n < m)
        return;
    const auto *h = reinterpret_cast<const char16_t *>(text.constData());
    const auto *w = reinterpret_cast<const char16_t *>(what.constData());
    for (qsizetype i = 0; i + m <= n;) {
        qsizetype k = 0;
        while (k < m && fold(h[i + k]) == w[k])
            ++k;
        if (k == m) {
            onHit(static_cast<int>(i));
            i += m;
        } else {
            ++i;
        }
    }
}

} // namespace

std::vector<int> ov_journalFindAll(const QString &text, const QString &needle)
{
    std::vector<int> hits;
    findFolded(text, folded(needle), [&hits](int at) { hits.push_back(at); });
    return hits;
}

void ovJournalFind::begin(const QString &text, int rows, unsigned generation)
{
    const QString what = folded(text);
    // Every row that holds what holds the text searched before: the rows
    // that search found, and the rows it had not read yet when a key came
    // before its end, are all to read. Typing key by key, each key's search
    // goes on from where the last one stopped.
    const bool narrow = begun_ && rows == rows_ && generation == generation_ && !what_.isEmpty() &&
                        what.contains(what_);
    if (narrow) {
        std::vector<int> left = std::move(hitRows_);
        if (narrowed_)
            left.insert(left.end(), candidates_.begin() + static_cast<std::ptrdiff_t>(std::min(next_, candidates_.size())),
                        candidates_.end());
        else
            for (size_t r = next_; r < static_cast<size_t>(rows_); ++r)
                left.push_back(static_cast<int>(r));
        candidates_ = std::move(left);
    } else {
        candidates_.clear();
    }
    narrowed_ = narrow;
    hitRows_.clear();
    hits_.clear();
    what_ = what;
    rows_ = rows;
    generation_ = generation;
    next_ = 0;
    begun_ = true;
}

bool ovJournalFind::step(const ovJournalFindRows &rows, int budget)
{
    const size_t end = std::min(toSearch(), next_ + static_cast<size_t>(std::max(budget, 0)));
    for (; next_ < end; ++next_) {
        const int row = narrowed_ ? candidates_[next_] : static_cast<int>(next_);
        if (!rows.searched(row))
            continue;
        bool any = false;
        for (int c = 0; c <= lastColumn_; ++c)
            findFolded(rows.text(row, c), what_, [&](int at) {
                hits_.push_back({row, c, at});
                any = true;
            });
        if (any)
            hitRows_.push_back(row);
    }
    return done();
}

void ovJournalFind::reset()
{
    begun_ = false;
    narrowed_ = false;
    candidates_.clear();
    hits_.clear();
    hitRows_.clear();
    what_.clear();
    rows_ = 0;
    next_ = 0;
}
