// The journal's find bar without widgets: where a text occurs in a cell,
// ignoring case as the base library folds it (A-Z and Ä Ö Ü), and the
// search of a whole list a slice of rows at a time, over each row's text
// made once per list generation, narrowed to the rows of the text typed
// before. Not the marking or the stepping from row to row
// (kelq_ov_buchungen_find.cpp).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
// run in steps, so that the typing goes on between them. Each row's cells
// are read once per generation of the list (the caller's count of changes
// to its rows and texts) into one folded text of the row, which every
// search of that generation reads instead of the cells. A search that
// follows a finished one on the same list whose folded text lies within
// the new one reads only the rows the earlier one found: a row without the
// shorter text cannot hold the longer one. Its hits are those of a search
// of every cell of every row.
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
    // Forgets every search: the next reads every row (their texts made in
    // this generation stay).
    void reset();
    // Makes the texts of up to budget more rows of the list as it stands at
    // generation, ahead of a search (the find bar opened, no key yet); true
    // once every searched row's text is made.
    bool prepare(const ovJournalFindRows &rows, int count, unsigned generation, int budget);
    // Lets go of the rows' texts too.
    void release();
    // The rows the search begun last has read so far.
    size_t rowsRead() const { return next_; }

private:
    size_t toSearch() const { return narrowed_ ? candidates_.size() : static_cast<size_t>(rows_); }
    // The rows' texts belong to the list at rows and generation: those of
    // another go.
    void textsFor(int rows, unsigned generation);
    // Makes row's folded text when it has none yet.
    void makeText(const ovJournalFindRows &rows, int row);
    void searchRow(const ovJournalFindRows &rows, int row);

    int lastColumn_;
    QString what_; // the text searched, folded
    // what_ in ISO-8859-1 bytes, the form of the rows' texts; none when it
    // holds a character no such text holds.
    std::optional<std::string> whatLatin1_;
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

    // Every row's cells folded, in ISO-8859-1, one after the other with a
    // zero byte after each cell, the rows in the order they were made.
    struct Span {
        uint32_t at = 0;
        uint32_t length = notMade;
    };
    static constexpr uint32_t notMade = UINT32_MAX;
    // A row with a character outside ISO-8859-1 (or a zero): its cells are
    // searched as they are, one by one.
    static constexpr uint32_t byCells = UINT32_MAX - 1;
    std::string texts_;
    std::vector<Span> spans_;
    int textsRows_ = -1;
    unsigned textsGeneration_ = 0;
    int prepared_ = 0; // rows before this one have their texts made
};
