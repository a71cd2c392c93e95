// The text field of a bound record: an optional UTF-8 text in 16 bytes.
// A period holds some hundred thousand bookings of 23 texts each, most of
// them a few characters long: as std::optional<std::string> (40 bytes a
// text) the records alone took three times the file's plain text. Here a
// text of up to 14 bytes lives in the field itself, a longer one in one
// allocation of its own size, and "absent" is a state of the field.
//
// It reads like std::optional<std::string>: has_value(), `*f`, `f->size()`,
// value_or(), assignment from a text or std::nullopt, the comparisons.
// What `*f` gives is a read-only view of the text that ends in a NUL
// (c_str()) and turns into a std::string where one is asked for; a text is
// changed only by assigning the whole of it, so code that would edit a
// field in place does not compile.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// A read-only view of a field's text (valid until the field changes).
class kel_xml2_text : public std::string_view {
public:
    constexpr kel_xml2_text(const char *p, size_t n) noexcept : std::string_view(p, n) {}
    // So that `f ? *f : ""` has a type.
    constexpr kel_xml2_text(const char *s) noexcept : std::string_view(s) {}
    kel_xml2_text(const kel_xml2_text &) = default;
    // A view is never assigned: `*field = text` must not compile as a
    // silent change of a temporary.
    kel_xml2_text &operator=(const kel_xml2_text &) = delete;

    // The text ends in a NUL.
    const char *c_str() const noexcept { return data(); }
    std::string str() const { return std::string(data(), size()); }
    operator std::string() const { return str(); }
    // As std::string's: a copy of the piece.
    std::string substr(size_t pos = 0, size_t n = npos) const { return std::string(std::string_view::substr(pos, n)); }

    friend std::string operator+(const kel_xml2_text &a, const kel_xml2_text &b) { return a.str().append(b); }
    friend std::string operator+(const kel_xml2_text &a, const std::string &b) { return a.str().append(b); }
    friend std::string operator+(const std::string &a, const kel_xml2_text &b) { return std::string(a).append(b); }
    friend std::string operator+(const kel_xml2_text &a, const char *b) { return a.str().append(b); }
    friend std::string operator+(const char *a, const kel_xml2_text &b) { return std::string(a).append(b); }
    friend std::string operator+(const kel_xml2_text &a, char b) { return a.str() += b; }
    friend std::string operator+(char a, const kel_xml2_text &b) { return std::string(1, a).append(b); }
};

class kel_xml2_str {
public:
    kel_xml2_str() noexcept { set_absent(); }
    kel_xml2_str(std::nullopt_t) noexcept { set_absent(); }
    kel_xml2_str(std::string_view s) { set_text(s); }
    kel_xml2_str(const std::string &s) { set_text(s); }
    kel_xml2_str(const char *s) { set_text(std::string_view(s)); }
    kel_xml2_str(const std::optional<std::string> &o)
    {
        if (o)
            set_text(*o);
        else
            set_absent();
    }
    kel_xml2_str(const kel_xml2_str &o)
    {
        if (o.tag() == HEAP)
            set_text(*o);
        else
            std::memcpy(b_, o.b_, sizeof b_);
    }
    kel_xml2_str(kel_xml2_str &&o) noexcept
    {
        std::memcpy(b_, o.b_, sizeof b_);
        o.set_absent();
    }
    ~kel_xml2_str() { drop(); }

    kel_xml2_str &operator=(const kel_xml2_str &o)
    {
        if (this != &o) {
            if (!o.has_value())
                reset();
            else
                assign(*o);
        }
        return *this;
    }
    kel_xml2_str &operator=(kel_xml2_str &&o) noexcept
    {
        if (this != &o) {
            drop();
            std::memcpy(b_, o.b_, sizeof b_);
            o.set_absent();
        }
        return *this;
    }
    kel_xml2_str &operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }
    kel_xml2_str &operator=(std::string_view s) { return assign(s); }
    kel_xml2_str &operator=(const std::string &s) { return assign(s); }
    kel_xml2_str &operator=(const char *s) { return assign(std::string_view(s)); }
    kel_xml2_str &operator=(const std::optional<std::string> &o)
    {
        if (o)
            assign(*o);
        else
            reset();
        return *this;
    }

    // For code that keeps optional texts of its own.
    operator std::optional<std::string>() const
    {
        return has_value() ? std::optional<std::string>(std::string(**this)) : std::nullopt;
    }

    bool has_value() const noexcept { return tag() != ABSENT; }
    explicit operator bool() const noexcept { return has_value(); }

    // The text; only when present (as std::optional's).
    kel_xml2_text operator*() const noexcept
    {
        if (tag() == HEAP)
            return kel_xml2_text(heap_ptr(), heap_size());
        return kel_xml2_text(b_, tag() == ABSENT ? 0 : tag());
    }
    struct arrow {
        kel_xml2_text text;
        const kel_xml2_text *operator->() const noexcept { return &text; }
    };
    arrow operator->() const noexcept { return arrow{**this}; }
    kel_xml2_text value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return **this;
    }
    std::string value_or(std::string_view otherwise) const
    {
        return has_value() ? std::string(**this) : std::string(otherwise);
    }

    void reset() noexcept
    {
        drop();
        set_absent();
    }
    // Present with the text s (empty by default).
    kel_xml2_text emplace(std::string_view s = {})
    {
        assign(s);
        return **this;
    }
    void swap(kel_xml2_str &o) noexcept
    {
        char t[sizeof b_];
        std::memcpy(t, b_, sizeof b_);
        std::memcpy(b_, o.b_, sizeof b_);
        std::memcpy(o.b_, t, sizeof b_);
    }
    friend void swap(kel_xml2_str &a, kel_xml2_str &b) noexcept { a.swap(b); }

    // As std::optional's: absent equals absent only, and is less than any text.
    friend bool operator==(const kel_xml2_str &a, const kel_xml2_str &b) noexcept
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const kel_xml2_str &a, std::string_view b) noexcept { return a.has_value() && *a == b; }
    friend bool operator==(const kel_xml2_str &a, const std::string &b) noexcept
    {
        return a == std::string_view(b);
    }
    friend bool operator==(const kel_xml2_str &a, const char *b) noexcept { return a == std::string_view(b); }
    friend bool operator==(const kel_xml2_str &a, std::nullopt_t) noexcept { return !a.has_value(); }
    // Not std::optional's own, which would take an absent field for unequal
    // to nullopt.
    friend bool operator==(const kel_xml2_str &a, const std::optional<std::string> &b) noexcept
    {
        return a.has_value() == b.has_value() && (!b || *a == *b);
    }
    friend std::strong_ordering operator<=>(const kel_xml2_str &a, const kel_xml2_str &b) noexcept
    {
        if (!a.has_value() || !b.has_value())
            return a.has_value() <=> b.has_value();
        return *a <=> *b;
    }
    friend std::strong_ordering operator<=>(const kel_xml2_str &a, std::string_view b) noexcept
    {
        return a.has_value() ? *a <=> b : std::strong_ordering::less;
    }
    friend std::strong_ordering operator<=>(const kel_xml2_str &a, const std::string &b) noexcept
    {
        return a <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const kel_xml2_str &a, const char *b) noexcept
    {
        return a <=> std::string_view(b);
    }

private:
    // The last byte tells the state: 0-14 a text of that length in the
    // bytes before it (with its NUL), HEAP a pointer and a 32-bit length,
    // ABSENT nothing.
    static constexpr unsigned char INLINE_MAX = 14, HEAP = 0x80, ABSENT = 0xff;

    unsigned char tag() const noexcept { return static_cast<unsigned char>(b_[15]); }
    void set_absent() noexcept
    {
        b_[0] = 0;
        b_[15] = static_cast<char>(ABSENT);
    }
    const char *heap_ptr() const noexcept
    {
        const char *p;
        std::memcpy(&p, b_, sizeof p);
        return p;
    }
    size_t heap_size() const noexcept
    {
        uint32_t n;
        std::memcpy(&n, b_ + 8, sizeof n);
        return n;
    }
    void drop() noexcept
    {
        if (tag() == HEAP)
            ::operator delete(const_cast<char *>(heap_ptr()));
    }
    // Into an absent or freed field.
    void set_text(std::string_view s)
    {
        if (s.size() <= INLINE_MAX) {
            if (!s.empty()) // an empty view may have no data at all
                std::memcpy(b_, s.data(), s.size());
            b_[s.size()] = 0;
            b_[15] = static_cast<char>(s.size());
            return;
        }
        if (s.size() > UINT32_MAX)
            throw std::length_error("kel_xml2_str");
        char *p = static_cast<char *>(::operator new(s.size() + 1));
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = 0;
        const uint32_t n = static_cast<uint32_t>(s.size());
        std::memcpy(b_, &p, sizeof p);
        std::memcpy(b_ + 8, &n, sizeof n);
        b_[15] = static_cast<char>(HEAP);
    }
    kel_xml2_str &assign(std::string_view s)
    {
        // s may be this field's own text (or a piece of it).
        if (tag() == HEAP) {
            const char *old = heap_ptr();
            set_text(s);
            ::operator delete(const_cast<char *>(old));
        } else if (s.size() <= INLINE_MAX) {
            if (!s.empty())
                std::memmove(b_, s.data(), s.size());
            b_[s.size()] = 0;
            b_[15] = static_cast<char>(s.size());
        } else {
            set_text(s);
        }
        return *this;
    }

    alignas(8) char b_[16];
};
static_assert(sizeof(kel_xml2_str) == 16);
