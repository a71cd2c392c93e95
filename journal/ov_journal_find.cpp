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

void ovJournalFind::textsFor(int rows, unsigned generation)
{
    if (rows == textsRows_ && generation == textsGeneration_)
        return;
    texts_.clear();
    spans_.assign(static_cast<size_t>(std::max(rows, 0)), Span{});
    textsRows_ = rows;
    textsGeneration_ = generation;
    prepared_ = 0;
}

void ovJournalFind::makeText(const ovJournalFindRows &rows, int row)
{
    Span &span = spans_[static_cast<size_t>(row)];
    if (span.length != notMade)
        return;
    const size_t at = texts_.size();
    bool latin1 = true;
    for (int c = 0; c <= lastColumn_ && latin1; ++c) {
        const QString cell = rows.text(row, c);
        const auto *u = reinterpret_cast<const char16_t *>(cell.constData());
        for (qsizetype i = 0; i < cell.size(); ++i) {
            const char16_t f = fold(u[i]);
            if (f == 0 || f > 0xFF) {
                latin1 = false;
                break;
            }
            texts_.push_back(static_cast<char>(f));
        }
        texts_.push_back('\0');
    }
    // Offsets of 32 bits: some 40 million characters of texts.
    if (!latin1 || texts_.size() >= byCells) {
        texts_.resize(at);
        span.length = byCells;
        return;
    }
    span.at = static_cast<uint32_t>(at);
    span.length = static_cast<uint32_t>(texts_.size() - at);
}

bool ovJournalFind::prepare(const ovJournalFindRows &rows, int count, unsigned generation, int budget)
{
    textsFor(count, generation);
    for (int made = 0; prepared_ < count && made < budget; ++prepared_) {
        if (!rows.searched(prepared_))
            continue;
        makeText(rows, prepared_);
        ++made;
    }
    return prepared_ >= count;
}

void ovJournalFind::release()
{
    reset();
    texts_ = std::string();
    spans_ = std::vector<Span>();
    textsRows_ = -1;
    prepared_ = 0;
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
    whatLatin1_.emplace();
    for (const QChar ch : what) {
        const char16_t u = ch.unicode();
        if (u == 0 || u > 0xFF) {
            whatLatin1_.reset();
            break;
        }
        whatLatin1_->push_back(static_cast<char>(u));
    }
    rows_ = rows;
    generation_ = generation;
    next_ = 0;
    begun_ = true;
    textsFor(rows, generation);
}

void ovJournalFind::searchRow(const ovJournalFindRows &rows, int row)
{
    makeText(rows, row);
    const Span span = spans_[static_cast<size_t>(row)];
    bool any = false;
    if (span.length == byCells) {
        for (int c = 0; c <= lastColumn_; ++c)
            findFolded(rows.text(row, c), what_, [&](int at) {
                hits_.push_back({row, c, at});
                any = true;
            });
    } else if (whatLatin1_) {
        // The cells lie side by side with a zero byte after each, which the
        // text searched never holds: a hit lies within one cell, and the
        // next is sought after its end, as in the cell alone.
        const std::string_view text(texts_.data() + span.at, span.length);
        const std::string_view what(*whatLatin1_);
        int column = 0;
        size_t cellAt = 0;
        for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
            for (size_t z = text.find('\0', cellAt); z < at; z = text.find('\0', cellAt)) {
                ++column;
                cellAt = z + 1;
            }
            hits_.push_back({row, column, static_cast<int>(at - cellAt)});
            any = true;
        }
    }
    if (any)
        hitRows_.push_back(row);
}

bool ovJournalFind::step(const ovJournalFindRows &rows, int budget)
{
    const size_t end = std::min(toSearch(), next_ + static_cast<size_t>(std::max(budget, 0)));
    for (; next_ < end; ++next_) {
        const int row = narrowed_ ? candidates_[next_] : static_cast<int>(next_);
        if (rows.searched(row))
            searchRow(rows, row);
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
