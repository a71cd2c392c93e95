// The journal's find bar without widgets: where a text occurs in a cell,
// ignoring case as the base library folds it (A-Z and Ä Ö Ü), and the
// search of a whole list a slice of rows at a time, narrowed to the rows of
// the text typed before. Not the marking or the stepping from row to row
// (kelq_ov_buchungen_find.cpp).
#pragma once

#include <QString>

#include <functional>
#include <vector>

// Character positions of every occurrence of needle in text, left to right,
// each search going on after the end of the previous hit (no overlaps).
// An empty needle occurs nowhere.
std::vector<int> ov_journalFindAll(const QString &text, const QString &needle);

// One occurrence in a list: row, column and position in characters.
struct ovJournalFindHit {
    int row;
    int column;
    int position;
    bool operator==(const ovJournalFindHit &) const = default;
};

// The rows a search reads: the text of a cell, and whether a row is
// searched at all (heading rows are not).
struct ovJournalFindRows {
    std::function<bool(int row)> searched;
    std::function<QString(int row, int column)> text;
};

// The search of the find bar over the columns 0 to lastColumn of a list,
// run in steps, so that the typing goes on between them. A search that
// follows a finished one on the same list (the caller's generation, which
// it changes with every change of rows or texts) whose folded text lies
// within the new one reads only the rows the earlier one found: a row
// without the shorter text cannot hold the longer one. Its hits are those
// of a search of every row.
class ovJournalFind {
public:
    explicit ovJournalFind(int lastColumn) : lastColumn_(lastColumn) {}

    // Begins the search of text (not empty) over rows 0 to rows - 1 of the
    // list as it stands at generation.
    void begin(const QString &text, int rows, unsigned generation);
    // Searches up to budget more rows; true once the search is done.
    bool step(const ovJournalFindRows &rows, int budget);
    bool done() const { return next_ >= toSearch(); }
    // The hits found so far, by row, column and position.
    const std::vector<ovJournalFindHit> &hits() const { return hits_; }
    // Forgets every search: the next reads every row.
    void reset();

private:
    size_t toSearch() const { return narrowed_ ? candidates_.size() : static_cast<size_t>(rows_); }

    int lastColumn_;
    QString what_; // the text searched, folded
    int rows_ = 0;
    unsigned generation_ = 0;
    bool begun_ = false;
    // The rows to read: the earlier search's rows with hits and those it
    // had not read yet, ascending; or all.
    bool narrowed_ = false;
    std::vector<int> candidates_;
    size_t next_ = 0;
    std::vector<ovJournalFindHit> hits_;
    std::vector<int> hitRows_; // rows with a hit, ascending
};
