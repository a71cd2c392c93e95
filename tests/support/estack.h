// An error stack owned by a test, with its text at hand for assertions.
#pragma once

#include "base/kel_err.h"

#include <regex>
#include <string>

namespace ov_test {

// The message without its leading location "fn()[file#line]: "; a message
// without one comes back marked, so that the comparison fails visibly.
inline std::string unlocated(const std::string &msg)
{
    static const std::regex loc(R"(^[A-Za-z_][A-Za-z0-9_:]*\(\)\[[^\]#]+#[0-9]+\]: )");
    std::smatch m;
    if (!std::regex_search(msg, m, loc))
        return "<no location> " + msg;
    return m.suffix();
}

struct Stack {
    kel_el_estack *st = kel_err_new();
    Stack() = default;
    Stack(const Stack &) = delete;
    Stack &operator=(const Stack &) = delete;
    ~Stack() { kel_err_free(st); }

    int size() const { return st->n; }
    // Every entry, top first, one a line; empty for an empty stack.
    std::string text() const { return kel_err_format(st, "\n").value_or(""); }
    // True when any entry's text contains the needle.
    bool has(const std::string &needle) const { return text().find(needle) != std::string::npos; }
    // The top entry's text.
    std::string top() const { return st->next && st->next->text ? *st->next->text : std::string(); }
    // The top entry's text without its location.
    std::string top_message() const { return unlocated(top()); }
};

} // namespace ov_test
