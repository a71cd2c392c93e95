// Generic record and list operations over element-descriptor tables: init,
// free, deep copy, lookup by name and by primary key, sort keys.
// Not the XML side: the parser and writer only call into these.
#include "xml/kel_xml2_el.h"

#include "base/kel_amount.h"
#include "base/kel_collate.h"
#include "base/kel_sha256.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text starts with prefix, ignoring ASCII case; *rest points behind it.
bool starts_with_nocase(const char *text, const char *prefix, const char **rest)
{
    while (*prefix) {
        if (fold(*text) != fold(*prefix))
            return false;
        ++text;
        ++prefix;
    }
    *rest = text;
    return true;
}

bool is_text_type(int type)
{
    return type == KEL_XML2_EL_STRING || type == KEL_XML2_ATTR_STRING;
}

const char *text_of(const kel_xml2_el_desc *d, const void *rec)
{
    const kel_xml2_str *s = kel_xml2_fld_str(d, rec);
    return s->has_value() ? s->value().c_str() : nullptr;
}

} // namespace

bool kel_xml2_name_equal(const char *a, const char *b)
{
    while (*a && fold(*a) == fold(*b)) {
        ++a;
        ++b;
    }
    return fold(*a) == fold(*b);
}

size_t kel_xml2_fld_list_size(const kel_xml2_el_desc *d, const void *rec)
{
    if (d->type == KEL_XML2_EL_STRLIST)
        return kel_xml2_fld_strlist(d, rec)->size();
    return d->field->list_size(d->field->member(rec));
}

bool kel_xml2_fld_is_null(const kel_xml2_el_desc *d, const void *rec)
{
    switch (d->type) {
    case KEL_XML2_EL_STRING:
    case KEL_XML2_ATTR_STRING:
        return !kel_xml2_fld_str(d, rec)->has_value();
    case KEL_XML2_EL_STRUCT:
        return kel_xml2_fld_sub(d, rec) == nullptr;
    case KEL_XML2_EL_LIST:
    case KEL_XML2_EL_STRLIST:
        return kel_xml2_fld_list_size(d, rec) == 0;
    default:
        return false;
    }
}

namespace {

// Empties the pointer-like fields (texts, sub-records, lists); with init
// also the numbers and the shared texts, which freeing leaves alone.
void clear_fields(void *rec, const kel_xml2_el_desc *table, bool init)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        assert(d->type >= 0 && d->type <= KEL_XML2_EL_TYPEINFO);
        // Owning members cannot be shared; only texts may carry the flag.
        assert(is_text_type(d->type) || !(d->flags & KEL_XML2_EL_FL_SHARED));
        if (!init && (d->flags & KEL_XML2_EL_FL_SHARED))
            continue;
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING:
            kel_xml2_fld_str(d, rec)->reset();
            break;
        case KEL_XML2_EL_DOUBLE:
        case KEL_XML2_ATTR_DOUBLE:
            if (init)
                *kel_xml2_fld_double(d, rec) = 0;
            break;
        case KEL_XML2_EL_LONG:
        case KEL_XML2_ATTR_LONG:
            if (init)
                *kel_xml2_fld_long(d, rec) = 0;
            break;
        case KEL_XML2_EL_LLONG:
            if (init)
                *kel_xml2_fld_llong(d, rec) = 0;
            break;
        case KEL_XML2_EL_STRUCT:
            kel_xml2_fld_sub_set(d, rec, nullptr);
            break;
        case KEL_XML2_EL_LIST:
            d->field->list_clear(d->field->member(rec));
            break;
        case KEL_XML2_EL_STRLIST:
            kel_xml2_fld_strlist(d, rec)->clear();
            break;
        default:
            break;
        }
    }
}

} // namespace

void kel_xml2_el_desc_el_init(void *rec, const kel_xml2_el_desc *table)
{
    clear_fields(rec, table, true);
}

void kel_xml2_el_desc_el_free(void *rec, const kel_xml2_el_desc *table)
{
    clear_fields(rec, table, false);
}

void kel_xml2_el_desc_el_copy(void *target, const void *source, const kel_xml2_el_desc *table, int mode)
{
    if (!source)
        return;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        assert(d->type >= 0 && d->type <= KEL_XML2_EL_TYPEINFO);
        assert(is_text_type(d->type) || d->type == KEL_XML2_EL_TYPEINFO || !(d->flags & KEL_XML2_EL_FL_SHARED));
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING: {
            const kel_xml2_str &src = *kel_xml2_fld_str(d, source);
            kel_xml2_str &dst = *kel_xml2_fld_str(d, target);
            if (d->flags & KEL_XML2_EL_FL_DML_HINT) {
                if (mode == 0)
                    dst = src;
                else if (mode == 1)
                    dst = "ins";
            } else if (src) {
                dst = src;
            }
            break;
        }
        case KEL_XML2_EL_DOUBLE:
        case KEL_XML2_ATTR_DOUBLE:
            *kel_xml2_fld_double(d, target) = *kel_xml2_fld_double(d, source);
            break;
        case KEL_XML2_EL_LONG:
        case KEL_XML2_ATTR_LONG:
            *kel_xml2_fld_long(d, target) = *kel_xml2_fld_long(d, source);
            break;
        case KEL_XML2_EL_LLONG:
            *kel_xml2_fld_llong(d, target) = *kel_xml2_fld_llong(d, source);
            break;
        case KEL_XML2_EL_STRUCT: {
            const void *src = kel_xml2_fld_sub(d, source);
            if (!src)
                break;
            assert(d->fp_new);
            void *copy = d->fp_new(nullptr, nullptr);
            kel_xml2_el_desc_el_copy(copy, src, d->sub, mode);
            kel_xml2_fld_sub_set(d, target, copy);
            break;
        }
        case KEL_XML2_EL_LIST: {
            assert(d->fp_new);
            size_t n = kel_xml2_fld_list_size(d, source);
            for (size_t i = 0; i < n; ++i) {
                void *copy = d->fp_new(nullptr, nullptr);
                kel_xml2_el_desc_el_copy(copy, kel_xml2_fld_list_at(d, source, i), d->sub, mode);
                kel_xml2_fld_list_push(d, target, copy);
            }
            break;
        }
        case KEL_XML2_EL_STRLIST: {
            const kel_xml2_strlist &src = *kel_xml2_fld_strlist(d, source);
            kel_xml2_strlist &dst = *kel_xml2_fld_strlist(d, target);
            if (&src != &dst)
                dst.insert(dst.end(), src.begin(), src.end());
            break;
        }
        default:
            break;
        }
    }
}

size_t kel_xml2_el_desc_el_strlen(const void *rec, const kel_xml2_el_desc *table, int skip_ufz)
{
    size_t len = 0;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING:
            if (!(d->flags & KEL_XML2_EL_FL_DML_HINT) && kel_xml2_fld_str(d, rec)->has_value())
                len += kel_xml2_fld_str(d, rec)->value().size();
            break;
        case KEL_XML2_EL_STRUCT:
            if (const void *sub = kel_xml2_fld_sub(d, rec))
                len += kel_xml2_el_desc_el_strlen(sub, d->sub, skip_ufz);
            break;
        case KEL_XML2_EL_LIST:
            if (skip_ufz && std::strcmp(d->name, "UFZ_LIST:UFZ") == 0)
                break;
            for (size_t i = 0, n = kel_xml2_fld_list_size(d, rec); i < n; ++i)
                len += kel_xml2_el_desc_el_strlen(kel_xml2_fld_list_at(d, rec, i), d->sub, skip_ufz);
            break;
        case KEL_XML2_EL_STRLIST:
            if (skip_ufz && std::strcmp(d->name, "UFZ_LIST:UFZ") == 0)
                break;
            for (const std::string &s : *kel_xml2_fld_strlist(d, rec))
                len += s.size();
            break;
        default:
            break;
        }
    }
    return len;
}

const kel_xml2_el_desc *kel_xml2_el_desc_find(const char *name, const kel_xml2_el_desc *table, int attr)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if ((d->type == KEL_XML2_ATTR_STRING) == (attr != 0) && kel_xml2_name_equal(d->name, name))
            return d;
    }
    if (attr)
        return nullptr;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        const char *rest;
        if ((d->type == KEL_XML2_EL_LIST || d->type == KEL_XML2_EL_STRLIST) &&
            starts_with_nocase(d->name, name, &rest) && *rest == ':')
            return d;
    }
    return nullptr;
}

const kel_xml2_el_desc *kel_xml2_el_desc_typeinfo(const kel_xml2_el_desc *table)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d)
        if (d->type == KEL_XML2_EL_TYPEINFO)
            return d;
    return nullptr;
}

int kel_xml2_el_keys_equal(const void *a, const void *b, const kel_xml2_el_desc *table)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (!(d->flags & KEL_XML2_EL_FL_PRIMARY_KEY))
            continue;
        if (is_text_type(d->type)) {
            if (*kel_xml2_fld_str(d, a) != *kel_xml2_fld_str(d, b))
                return 0;
        } else {
            assert(d->type == KEL_XML2_EL_LONG || d->type == KEL_XML2_ATTR_LONG);
            if (*kel_xml2_fld_long(d, a) != *kel_xml2_fld_long(d, b))
                return 0;
        }
    }
    return 1;
}

double kel_xml2_leading_number(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool neg = false;
    if (*text == '-' || *text == '+')
        neg = *text++ == '-';
    if (*text == '-' || *text == '+')
        return 0;
    double v = 0;
    const char *end = text + std::strlen(text);
    auto r = std::from_chars(text, end, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return 0;
    return neg ? -v : v;
}

int kel_xml2_el_sort_cmp(const void *a, const void *b, int mode, const kel_xml2_el_desc *table)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        unsigned f = d->flags;
        bool num = (f & KEL_XML2_EL_FL_SORT_NUM_ALWAYS) || ((f & KEL_XML2_EL_FL_SORT_NUM) && mode != 0);
        bool alnum = !num && (f & KEL_XML2_EL_FL_SORT_ALNUM) && mode == 0;
        if (!num && !alnum)
            continue;
        assert(is_text_type(d->type)); // sort keys stand only on texts
        const char *ta = text_of(d, a);
        const char *tb = text_of(d, b);
        if (num) {
            double x = kel_xml2_leading_number(ta);
            double y = kel_xml2_leading_number(tb);
            if (!kel_amount_equal(x, y))
                return x < y ? -1 : 1;
        } else if (int c = kel_strcmp(ta, tb)) {
            return c;
        }
    }
    return 0;
}

void kel_xml2_el_list_sort(kel_xml2_strlist &list, int, const kel_xml2_el_desc *, int)
{
    std::stable_sort(list.begin(), list.end(), [](const std::string &a, const std::string &b) {
        return kel_strcmp(a.c_str(), b.c_str()) < 0;
    });
}

namespace {
struct sort_ctx {
    int mode;
    const kel_xml2_el_desc *table;
};
int sort_thunk(const void *a, const void *b, const void *ctx)
{
    auto *c = static_cast<const sort_ctx *>(ctx);
    return kel_xml2_el_sort_cmp(a, b, c->mode, c->table);
}
} // namespace

void kel_xml2_fld_list_sort(const kel_xml2_el_desc *d, void *rec, int mode)
{
    if (d->type == KEL_XML2_EL_STRLIST) {
        kel_xml2_el_list_sort(*kel_xml2_fld_strlist(d, rec), mode);
        return;
    }
    sort_ctx ctx{mode, d->sub};
    d->field->list_sort(d->field->member(rec), &sort_thunk, &ctx);
}

namespace {

// The bytes of a digest gathered a buffer at a time: a record gives many
// short fields, and a call into the hash for each costs more than its
// bytes.
class digest_sink {
public:
    digest_sink() : st_(kel_err_new()), sha_(kel_sha256_new(st_)) {}
    ~digest_sink() { kel_err_free(st_); }
    digest_sink(const digest_sink &) = delete;
    digest_sink &operator=(const digest_sink &) = delete;

    // Room for n more bytes at once, n at most the buffer's size.
    unsigned char *room(size_t n)
    {
        if (used_ + n > buf_.size())
            drain();
        return buf_.data() + used_;
    }
    void put(const void *data, size_t n)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        while (n > 0) {
            if (used_ == buf_.size())
                drain();
            const size_t take = std::min(n, buf_.size() - used_);
            std::memcpy(buf_.data() + used_, p, take);
            used_ += take;
            p += take;
            n -= take;
        }
    }
    template <class T> void put_value(T v)
    {
        std::memcpy(room(sizeof v), &v, sizeof v);
        used_ += sizeof v;
    }
    // A length or count, in seven bits a byte (most fit into one).
    void put_count(uint64_t v)
    {
        unsigned char *p = room(10);
        size_t n = 0;
        for (; v >= 0x80; v >>= 7)
            p[n++] = static_cast<unsigned char>(v | 0x80);
        p[n++] = static_cast<unsigned char>(v);
        used_ += n;
    }
    // A text: 0 for an absent one, else its length plus one and its bytes.
    void put_text(const kel_xml2_str &s)
    {
        if (!s) {
            put_count(0);
            return;
        }
        put_count(s->size() + 1);
        if (s->size() <= buf_.size() - used_) {
            std::memcpy(buf_.data() + used_, s->data(), s->size());
            used_ += s->size();
        } else {
            put(s->data(), s->size());
        }
    }
    // A part digested in a sink of its own.
    void put_part(const std::optional<kel_xml2_digest> &part)
    {
        if (!part)
            failed_ = true;
        else
            put(part->data(), part->size());
    }

    // None where the hash could not be made (no memory): no digest can
    // then stand for the record.
    std::optional<kel_xml2_digest> finish()
    {
        drain();
        kel_xml2_digest out{};
        if (failed_ || !sha_ || kel_sha256_final(sha_.get(), out.data(), nullptr) != 0)
            return std::nullopt;
        return out;
    }

private:
    void drain()
    {
        if (sha_ && used_ && kel_sha256_update(sha_.get(), buf_.data(), used_) != 0)
            failed_ = true;
        used_ = 0;
    }

    kel_el_estack *st_;
    kel_sha256_ptr sha_;
    std::array<unsigned char, 64 * 1024> buf_;
    size_t used_ = 0;
    bool failed_ = false;
};

// A list of at least this many items enters its digest as the digests of
// its two halves, whichever thread makes them.
constexpr size_t digest_split = 4096;

void digest_record(digest_sink &out, const void *rec, const kel_xml2_el_desc *table, size_t aside);

// What digest_record gives for a record of the table whose texts are all
// absent, numbers 0 and lists empty.
void digest_empty(digest_sink &out, const kel_xml2_el_desc *table)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (d->type == KEL_XML2_EL_TYPEINFO || (d->flags & KEL_XML2_EL_FL_NO_WRITE) || !d->field)
            continue;
        switch (d->type) {
        case KEL_XML2_EL_DOUBLE:
        case KEL_XML2_ATTR_DOUBLE:
            out.put_value(0.0);
            break;
        case KEL_XML2_EL_LONG:
        case KEL_XML2_ATTR_LONG:
            out.put_value(int32_t{0});
            break;
        case KEL_XML2_EL_LLONG:
            out.put_value(int64_t{0});
            break;
        case KEL_XML2_EL_STRUCT:
            digest_empty(out, d->sub);
            break;
        default: // an absent text, an empty list
            out.put_count(0);
            break;
        }
    }
}

void digest_items(digest_sink &out, const kel_xml2_el_desc *d, const void *rec, size_t from, size_t to, size_t aside)
{
    if (from >= to)
        return;
    // Items of texts alone (a booking: 23 of them) are read by the texts'
    // places in the item, the same in every item, not by a call per field.
    std::vector<size_t> texts;
    for (const kel_xml2_el_desc *f = d->sub; f->name; ++f) {
        if (f->type == KEL_XML2_EL_TYPEINFO || (f->flags & KEL_XML2_EL_FL_NO_WRITE) || !f->field)
            continue;
        if (f->type != KEL_XML2_EL_STRING && f->type != KEL_XML2_ATTR_STRING) {
            texts.clear();
            break;
        }
        const void *first = kel_xml2_fld_list_at(d, rec, from);
        texts.push_back(static_cast<size_t>(reinterpret_cast<const char *>(kel_xml2_fld_str(f, first)) -
                                            static_cast<const char *>(first)));
    }
    if (texts.empty()) {
        for (size_t i = from; i < to; ++i)
            digest_record(out, kel_xml2_fld_list_at(d, rec, i), d->sub, aside);
        return;
    }
    for (size_t i = from; i < to; ++i) {
        const auto *item = static_cast<const char *>(kel_xml2_fld_list_at(d, rec, i));
        for (const size_t at : texts)
            out.put_text(*reinterpret_cast<const kel_xml2_str *>(item + at));
    }
}

// Every field of the table in its order: the walk is the same for every
// record of the table, so a field's place needs no mark of its own.
void digest_record(digest_sink &out, const void *rec, const kel_xml2_el_desc *table, size_t aside)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (d->type == KEL_XML2_EL_TYPEINFO || (d->flags & KEL_XML2_EL_FL_NO_WRITE) || !d->field)
            continue;
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING:
            out.put_text(*kel_xml2_fld_str(d, rec));
            break;
        case KEL_XML2_EL_DOUBLE:
        case KEL_XML2_ATTR_DOUBLE:
            out.put_value(*kel_xml2_fld_double(d, rec));
            break;
        case KEL_XML2_EL_LONG:
        case KEL_XML2_ATTR_LONG:
            out.put_value(*kel_xml2_fld_long(d, rec));
            break;
        case KEL_XML2_EL_LLONG:
            out.put_value(*kel_xml2_fld_llong(d, rec));
            break;
        case KEL_XML2_EL_STRUCT:
            // A sub-record whose fields are all empty writes what none
            // writes: nothing.
            if (const void *sub = kel_xml2_fld_sub(d, rec))
                digest_record(out, sub, d->sub, aside);
            else
                digest_empty(out, d->sub);
            break;
        case KEL_XML2_EL_LIST: {
            const size_t n = kel_xml2_fld_list_size(d, rec);
            out.put_count(n);
            if (n < digest_split) {
                digest_items(out, d, rec, 0, n, aside);
                break;
            }
            const size_t half = n / 2;
            std::optional<kel_xml2_digest> second;
            std::thread other;
            const auto secondHalf = [&] {
                digest_sink sink;
                digest_items(sink, d, rec, half, n, 0);
                second = sink.finish();
            };
            if (aside && n >= aside) {
                try {
                    other = std::thread(secondHalf);
                } catch (const std::system_error &) {
                }
            }
            digest_sink first;
            digest_items(first, d, rec, 0, half, aside);
            const std::optional<kel_xml2_digest> firstDigest = first.finish();
            if (other.joinable())
                other.join();
            else
                secondHalf();
            out.put_part(firstDigest);
            out.put_part(second);
            break;
        }
        case KEL_XML2_EL_STRLIST: {
            const kel_xml2_strlist &list = *kel_xml2_fld_strlist(d, rec);
            out.put_count(list.size());
            for (const std::string &t : list) {
                out.put_count(t.size());
                out.put(t.data(), t.size());
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

std::optional<kel_xml2_digest> kel_xml2_el_digest(const void *rec, const kel_xml2_el_desc *table, size_t aside)
{
    digest_sink out;
    digest_record(out, rec, table, aside);
    return out.finish();
}
