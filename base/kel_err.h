// The error stack: every fallible base function takes one as its last
// argument and pushes a located message when it fails; callers that give up
// push their own line on top. Also the process-wide stack, the fatal hook,
// system error texts and the cached EW_HOME lookup.
// Not a logging facility: nothing here writes anywhere unless asked to print.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Codes that callers test for; -1 means "no code".
enum : int {
    KEL_ERR_NOCODE = -1,
    KEL_ERR_CYPHER = 77,        // cipher of the file differs from the stream's
    KEL_ERR_KEY = 78,           // key does not fit the file
    KEL_ERR_MISSING_MAC = 79,
    KEL_ERR_MAC_MISMATCH = 80,
    KEL_ERR_RSAKEY_NODATA = 81,
    KEL_ERR_SPLIT = 104,
};

// One node type serves as head and as entry.
//   head : n = number of entries, text = title,   next = top entry
//   entry: n = code,              text = message, next = entry below
// The head owns the chain; destroying the head frees every entry.
struct kel_el_estack {
    int32_t n = 0;
    std::optional<std::string> text;
    kel_el_estack *next = nullptr;

    kel_el_estack() = default;
    kel_el_estack(const kel_el_estack &) = delete;
    kel_el_estack &operator=(const kel_el_estack &) = delete;
    ~kel_el_estack();
};

// New empty stack (count 0, no title). Free with kel_err_free.
kel_el_estack *kel_err_new();
// Removes all entries, then frees the title and the head. NULL is ignored.
void kel_err_free(kel_el_estack *st);

// Formats the message (printf rules, no length limit) and pushes it on top
// with the code. Returns the stack.
kel_el_estack *kel_err_push(kel_el_estack *st, int code, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Pushes a copy of an already formatted text (NULL allowed) with the code.
kel_el_estack *kel_err_push_text(kel_el_estack *st, int code, const char *text);

// Removes the top entry. Returns 1 when one was removed, 0 when empty.
// When buf and a non-zero size are given the entry's text is copied, at most
// size-1 characters, and terminated; *code receives the entry's code.
int kel_err_pop(kel_el_estack *st, char *buf, size_t size, int *code);
// The same with the text delivered whole (text may be NULL).
int kel_err_pop(kel_el_estack *st, std::string *text, int *code);

// Pops until empty; the title stays.
void kel_err_clear(kel_el_estack *st);

// Every entry, top first, as "<text>[ [code]]<sep>"; nullopt when empty.
std::optional<std::string> kel_err_format(const kel_el_estack *st, const char *sep);

// When the stack has entries: writes kel_err_format(st, "\n") and clears it.
void kel_err_print(kel_el_estack *st, FILE *out);

// Deep copy: count, title and every entry in the same order.
kel_el_estack *kel_err_copy(const kel_el_estack *st);

// Replaces the title with a copy of the text (NULL clears it).
void kel_err_set_text(kel_el_estack *st, const char *title);

// 1 when any entry carries the code, else 0.
int kel_err_has_code(const kel_el_estack *st, int code);

// For callers that try something and may take back what it pushed: mark is
// the entry count (st->n) taken before the attempt.
// 1 when one of the entries pushed since mark carries the code, else 0.
int kel_err_has_code_since(const kel_el_estack *st, int mark, int code);
// Pops the entries pushed since mark; older entries stay.
void kel_err_pop_to(kel_el_estack *st, int mark);

// "%s[%s#%d]": function with "()" behind it, file, line. Note the argument
// order (function, line, file) differs from the text's order.
std::string kel_err_location(const char *function, int line, const char *file);

// Location of the calling line, ready for the first "%s" of a message.
#if defined(__FILE_NAME__)
#define KEL_LOC (kel_err_location(__func__, __LINE__, __FILE_NAME__).c_str())
#else
#define KEL_LOC (kel_err_location(__func__, __LINE__, __FILE__).c_str())
#endif
// The same with the function named by the caller, for members and lambdas
// whose __func__ does not say enough: KEL_LOC_FN("kelqOV::init").
#if defined(__FILE_NAME__)
#define KEL_LOC_FN(fn) (kel_err_location(fn, __LINE__, __FILE_NAME__).c_str())
#else
#define KEL_LOC_FN(fn) (kel_err_location(fn, __LINE__, __FILE__).c_str())
#endif

// "%s (%d; %s)": label, errno and its message (empty for 0 or unknown).
std::string kel_errno_text(const char *label);

// The system error a failure began with: the number of the oldest entry
// whose text ends as kel_errno_text ends it ("... (<errno>; <message>)"),
// looked at from the bottom of the stack; nullopt when no entry carries one
// (or only 0). What later entries add (a failed undo) does not hide it.
std::optional<int> kel_err_first_errno(const kel_el_estack *st);

// "%s (%d; <message>)": label and a system error code. This system has no
// separate Windows error space; codes are errno values. Code 0 gives no
// message: "<label> (0; )".
std::string kel_win_error_text(const char *label, int code);
// kel_win_error_text(label, errno).
std::string kel_win_last_error_text(const char *label);

// The process-wide stack, created on first use.
kel_el_estack *ew_estack_anchor_get();
// Installs a stack as the process-wide one; none may be installed yet.
void ew_estack_anchor_set(kel_el_estack *st);
// Formats and pushes onto the process-wide stack.
void ew_err_push(int code, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// kel_err_print of the process-wide stack; the default fatal hook.
void ew_err_print(FILE *out);
// Replaces the fatal hook and the stream it gets (NULL stream: stderr).
void ew_fatal_hook_set(void (*hook)(FILE *), FILE *out);
// Calls the fatal hook, then aborts.
[[noreturn]] void ew_fatal();

// The value of EW_HOME, read once and kept for the process; NULL while unset
// (the next call reads it again).
const char *ew_home();
