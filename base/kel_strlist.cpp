// String lists, line splitting and word wrap.
#include "base/kel_strlist.h"

#include "base/kel_string.h"
#include "base/kel_utf8.h"

void kel_strlist_add(kel_strlist &list, std::string_view text)
{
    list.emplace_back(text);
}

int kel_strlist_cmp(const kel_strlist &a, const kel_strlist &b)
{
    // Vector equality compares the sizes first and then each pair of strings byte for byte, so the
    // result only says equal or not, never an order.
    return a == b ? 0 : 1;
}

std::string kel_strlist_join(const kel_strlist &list)
{
    std::string out;
    for (const std::string &s : list) {
        // The separator depends on the text built so far, not on the index, so an empty entry
        // after a non-empty one still gets its newline: {"a", "", "b"} gives "a\n\nb".
        if (!out.empty())
            out.push_back('\n');
        out += s;
    }
    return out;
}

kel_strlist kel_str_split_lines(std::string_view text)
{
    kel_strlist lines;
    size_t start = 0;
    // Each pass takes the bytes from start up to the next newline and moves start past it;
    // "a\n\nb\n" gives "a", "", "b" and leaves start at the end, so nothing more is added.
    for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
        lines.emplace_back(text.substr(start, nl - start));
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

namespace {

// Collects characters into the current line and emits finished lines.
class Wrapper {
public:
    Wrapper(size_t width, int tolerance, int flags) : width_(width), tolerance_(tolerance), flags_(flags) {}

    void put(std::string_view ch)
    {
        if (chars_ == width_) {
            // With width 8 and tolerance 3, the line "hello wo" followed by 'r' has its last blank
            // at 5; since 8 - 5 = 3, "hello" is emitted and "wo" is carried over. A blank at 0
            // would leave an empty line, so it is never used.
            if (blank_ != NONE && blank_ != 0 && static_cast<long long>(width_ - blank_) <= tolerance_) {
                // End the line before its last blank and carry the rest over.
                std::string rest = line_.substr(blank_byte_ + 1);
                line_.resize(blank_byte_);
                emit();
                line_ = std::move(rest);
                // The carried text may hold multi-byte characters, so it is counted in characters;
                // it holds no blank because blank_ was the last one.
                chars_ = kel_utf8_length(line_);
            } else {
                emit();
            }
        }
        if (ch == " ") {
            blank_ = chars_;
            blank_byte_ = line_.size();
        }
        line_ += ch;
        ++chars_;
    }

    void emit()
    {
        if (!(flags_ & KEL_WRAP_NO_TRIM))
            kel_trim(line_);
        lines_.push_back(std::move(line_));
        line_.clear();
        chars_ = 0;
        blank_ = NONE;
    }

    kel_strlist finish()
    {
        if (chars_ > 0 || lines_.empty())
            emit();
        return std::move(lines_);
    }

private:
    static constexpr size_t NONE = static_cast<size_t>(-1);
    size_t width_;
    long long tolerance_;
    int flags_;
    kel_strlist lines_;
    std::string line_;
    size_t chars_ = 0;
    size_t blank_ = NONE; // character position of the line's last blank
    size_t blank_byte_ = 0;
};

} // namespace

kel_strlist kel_str_wrap(std::string_view text, int width, int tolerance, int flags)
{
    Wrapper w(width < 1 ? 1 : static_cast<size_t>(width), tolerance, flags);
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        kel_utf8_next(text, i);
        std::string_view ch = text.substr(start, i - start);
        if (ch == "\n") {
            if (flags & KEL_WRAP_NEWLINE_IS_BLANK)
                ch = " ";
            else {
                // Without the flag, a newline ends the line at once and is not stored.
                w.emit();
                continue;
            }
        }
        w.put(ch);
    }
    return w.finish();
}
