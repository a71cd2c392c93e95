// An error stack owned by a test, with the formatted text at hand for
// checking which messages a failing call pushed.
#pragma once

#include "base/kel_err.h"

#include <string>

namespace ov_test {

struct Stack {
    kel_el_estack *st = kel_err_new();
    Stack() = default;
    Stack(const Stack &) = delete;
    Stack &operator=(const Stack &) = delete;
    ~Stack() { kel_err_free(st); }

    operator kel_el_estack *() const { return st; }
    // Every entry, top first, one a line; "" when empty.
    std::string text() const { return kel_err_format(st, "\n").value_or(""); }
    bool has(const std::string &needle) const { return text().find(needle) != std::string::npos; }
    int count() const { return st->n; }
    // The top entry's text.
    std::string top() const { return st->next && st->next->text ? *st->next->text : std::string(); }
};

} // namespace ov_test
