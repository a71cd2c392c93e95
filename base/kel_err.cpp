// Error stack operations, system error texts and the process-wide stack.
// Messages have no length limit: a long path or text never ends the program.
#include "base/kel_err.h"

#include "base/kel_format.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

kel_el_estack::~kel_el_estack()
{
    // Iterative, so that a very deep stack cannot exhaust the call stack.
    kel_el_estack *e = next;
    // The chain is detached from the head first, and each entry's next is cleared before it is
    // deleted, so that entry's own destructor finds an empty chain and returns at once instead of
    // recursing.
    next = nullptr;
    while (e) {
        kel_el_estack *below = e->next;
        e->next = nullptr;
        delete e;
        e = below;
    }
}

kel_el_estack *kel_err_new()
{
    return new kel_el_estack();
}

void kel_err_free(kel_el_estack *st)
{
    delete st;
}

kel_el_estack *kel_err_push_text(kel_el_estack *st, int code, const char *text)
{
    assert(st);
    // The new entry is linked directly behind the head, which makes it the top. The head's n
    // counts the entries, so every push and pop must keep it in step for the mark functions below
    // to work.
    auto *e = new kel_el_estack();
    e->n = code;
    if (text)
        e->text = std::string(text);
    e->next = st->next;
    st->next = e;
    st->n++;
    return st;
}

kel_el_estack *kel_err_push(kel_el_estack *st, int code, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The format is expanded here so that kel_err_push_text only copies finished text; a null fmt
    // yields an empty message.
    std::string msg = kel_vformat(fmt, ap);
    va_end(ap);
    return kel_err_push_text(st, code, msg.c_str());
}

int kel_err_pop(kel_el_estack *st, std::string *text, int *code)
{
    assert(st);
    kel_el_estack *top = st->next;
    if (!top)
        return 0;
    // An entry pushed without text hands back an empty string.
    if (text)
        *text = top->text.value_or(std::string());
    if (code)
        *code = top->n;
    // The top is unlinked and its next cleared before the delete; otherwise its destructor would
    // free every entry below it.
    st->next = top->next;
    top->next = nullptr;
    delete top;
    st->n--;
    return 1;
}

int kel_err_pop(kel_el_estack *st, char *buf, size_t size, int *code)
{
    std::string text;
    // Without a usable buffer the text is not fetched, but the entry is still popped and its code
    // still delivered.
    int r = kel_err_pop(st, (buf && size) ? &text : nullptr, code);
    if (r && buf && size) {
        // At most size-1 characters are kept: with size 4 and the text "abcdef" the buffer
        // receives "abc" and a terminator.
        size_t len = std::min(text.size(), size - 1);
        std::memcpy(buf, text.data(), len);
        buf[len] = '\0';
    }
    return r;
}

void kel_err_clear(kel_el_estack *st)
{
    // The cast selects the std::string overload, because a bare nullptr would be ambiguous between
    // the two pops.
    while (kel_err_pop(st, static_cast<std::string *>(nullptr), nullptr))
        ;
}

std::optional<std::string> kel_err_format(const kel_el_estack *st, const char *sep)
{
    assert(st);
    if (!st->next)
        return std::nullopt;
    if (!sep)
        sep = "";
    std::string out;
    // The separator follows every entry, the last one included: "a" with code 5 above "b" without
    // a code, with sep "\n", gives "a [5]\nb\n".
    for (const kel_el_estack *e = st->next; e; e = e->next) {
        if (e->text)
            out += *e->text;
        if (e->n != KEL_ERR_NOCODE)
            out += kel_format(" [%d]", e->n);
        out += sep;
    }
    return out;
}

void kel_err_print(kel_el_estack *st, FILE *out)
{
    auto text = kel_err_format(st, "\n");
    if (!text)
        return;
    // A null stream means stderr, for the write and the flush alike.
    std::fwrite(text->data(), 1, text->size(), out ? out : stderr);
    std::fflush(out ? out : stderr);
    // Printing consumes the entries; the title stays.
    kel_err_clear(st);
}

kel_el_estack *kel_err_copy(const kel_el_estack *st)
{
    assert(st);
    auto *copy = new kel_el_estack();
    copy->n = st->n;
    copy->text = st->text;
    // tail always points at the link to fill next, so the copies are appended in the original
    // top-first order.
    kel_el_estack **tail = &copy->next;
    for (const kel_el_estack *e = st->next; e; e = e->next) {
        auto *c = new kel_el_estack();
        c->n = e->n;
        c->text = e->text;
        *tail = c;
        tail = &c->next;
    }
    return copy;
}

void kel_err_set_text(kel_el_estack *st, const char *title)
{
    assert(st);
    if (title)
        st->text = std::string(title);
    else
        st->text.reset();
}

int kel_err_has_code(const kel_el_estack *st, int code)
{
    assert(st);
    for (const kel_el_estack *e = st->next; e; e = e->next)
        if (e->n == code)
            return 1;
    return 0;
}

int kel_err_has_code_since(const kel_el_estack *st, int mark, int code)
{
    assert(st);
    // Entries are top-first and n counts them, so the entries pushed since mark are the first
    // n-mark from the top. With n 5 and mark 3 only the top two are checked; a mark at or above n
    // checks nothing.
    int fresh = st->n - mark;
    for (const kel_el_estack *e = st->next; e && fresh > 0; e = e->next, --fresh)
        if (e->n == code)
            return 1;
    return 0;
}

void kel_err_pop_to(kel_el_estack *st, int mark)
{
    assert(st);
    // Stops at mark or when the stack runs empty, whichever comes first.
    while (st->n > mark && kel_err_pop(st, static_cast<std::string *>(nullptr), nullptr))
        ;
}

std::string kel_err_location(const char *function, int line, const char *file)
{
    return kel_format("%s()[%s#%d]", function ? function : "", file ? file : "", line);
}

namespace {

std::string errno_message(int err)
{
    // Zero and negative numbers have no message.
    if (err <= 0)
        return std::string();
    char buf[1024];
    // GNU strerror_r returns the message; unknown numbers give "Unknown error N",
    // which is the runtime's table saying it has no entry.
    const char *m = strerror_r(err, buf, sizeof buf);
    // A null result and the runtime's unknown-number text both give an empty message.
    if (!m || std::strncmp(m, "Unknown error", 13) == 0)
        return std::string();
    return m;
}

} // namespace

std::string kel_errno_text(const char *label)
{
    int err = errno;
    return kel_format("%s (%d; %s)", label ? label : "", err, errno_message(err).c_str());
}

namespace {

// The errno of one entry's text, as kel_errno_text and kel_win_error_text
// end it: " (<digits>; <message>)".
std::optional<int> errno_of_text(const std::string &text)
{
    // The number must sit in the last parenthesised group, so the text has to end in ')'.
    if (text.empty() || text.back() != ')')
        return std::nullopt;
    // Each " (" is tried from the right leftwards, so a parenthesis inside the message does not
    // end the search: "open x (2; gone (really))" fails at " (really" and then yields 2. At most
    // nine digits are read, which always fits an int.
    for (size_t open = text.rfind(" ("); open != std::string::npos && open > 0; open = text.rfind(" (", open - 1)) {
        size_t at = open + 2, end = at;
        while (end < text.size() && end - at < 9 && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > at && text.compare(end, 2, "; ") == 0)
            return std::atoi(text.substr(at, end - at).c_str());
    }
    return std::nullopt;
}

} // namespace

std::optional<int> kel_err_first_errno(const kel_el_estack *st)
{
    std::optional<int> first;
    // Entries are walked from the top down and each later match overwrites the earlier one, so the
    // result comes from the bottom-most, oldest entry with a positive number.
    for (const kel_el_estack *e = st ? st->next : nullptr; e; e = e->next)
        if (const std::optional<int> err = e->text ? errno_of_text(*e->text) : std::nullopt; err && *err > 0)
            first = err;
    return first;
}

std::string kel_win_error_text(const char *label, int code)
{
    std::string out = kel_format("%s (%d; ", label ? label : "", code);
    if (code != 0) {
        std::string m = errno_message(code);
        // An unknown code still fills the message slot, repeating the number.
        if (m.empty())
            out += kel_format("cannot determinat message; %d", code);
        else {
            // Line breaks are dropped so the text stays on one line.
            for (char c : m)
                if (c != '\r' && c != '\n')
                    out.push_back(c);
        }
    }
    out += ")";
    return out;
}

std::string kel_win_last_error_text(const char *label)
{
    return kel_win_error_text(label, errno);
}

namespace {

kel_el_estack *g_anchor = nullptr;
// The default hook prints and clears the process-wide stack.
void (*g_fatal_hook)(FILE *) = ew_err_print;
FILE *g_fatal_out = nullptr;

std::mutex g_home_mutex;
std::optional<std::string> g_home;

} // namespace

kel_el_estack *ew_estack_anchor_get()
{
    // A stack installed earlier with ew_estack_anchor_set is returned as is; otherwise one is
    // created on the first call.
    if (!g_anchor)
        g_anchor = kel_err_new();
    return g_anchor;
}

void ew_estack_anchor_set(kel_el_estack *st)
{
    assert(st);
    assert(!g_anchor);
    g_anchor = st;
}

void ew_err_push(int code, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string msg = kel_vformat(fmt, ap);
    va_end(ap);
    kel_err_push_text(ew_estack_anchor_get(), code, msg.c_str());
}

void ew_err_print(FILE *out)
{
    kel_err_print(ew_estack_anchor_get(), out ? out : stderr);
}

void ew_fatal_hook_set(void (*hook)(FILE *), FILE *out)
{
    g_fatal_hook = hook;
    g_fatal_out = out;
}

void ew_fatal()
{
    // A null hook skips printing; the abort follows either way.
    if (g_fatal_hook)
        g_fatal_hook(g_fatal_out ? g_fatal_out : stderr);
    std::abort();
}

const char *ew_home()
{
    std::lock_guard<std::mutex> lock(g_home_mutex);
    // Only a found value is cached, so while EW_HOME is unset each call reads the environment
    // again. Once set, g_home is never reassigned, so the returned pointer stays valid after the
    // lock is released.
    if (!g_home) {
        const char *v = std::getenv("EW_HOME");
        if (!v)
            return nullptr;
        g_home = std::string(v);
    }
    return g_home->c_str();
}
