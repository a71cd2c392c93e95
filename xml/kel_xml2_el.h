// Element descriptors: the tables that bind a plain record struct to its XML
// form, and the generic record and list operations driven by them (init,
// free, deep copy, primary-key lookup, sorting). The writer, the parser and
// the record diff walk the same tables.
// Not the XML reading or writing itself: see kel_xml2_parse.h and kel_xml2_wr.h.
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_str.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Field types of a bound record.
//
// A text is an owned UTF-8 string (kel_xml2_str.h); "absent" (nullopt) is
// distinct from empty.
// A sub-record is owned through std::unique_ptr, a record list is a vector of
// owned items in document order, a text list a vector of texts. An empty list
// is the "NULL" list: it has no content and writes nothing.
template <class T> using kel_xml2_ptr = std::unique_ptr<T>;
template <class T> using kel_xml2_list = std::vector<std::unique_ptr<T>>;
using kel_xml2_strlist = std::vector<std::string>;

// Element types (the descriptor's type field).
enum : int {
    KEL_XML2_EL_STRING = 0,   // kel_xml2_str, child element with the text
    KEL_XML2_EL_DOUBLE = 1,   // double, child element "%f"
    KEL_XML2_EL_LONG = 2,     // int32_t, child element "%d"
    KEL_XML2_EL_LLONG = 3,    // int64_t, child element "%lld"
    KEL_XML2_EL_STRUCT = 4,   // kel_xml2_ptr<T>, child element holding T's fields
    KEL_XML2_EL_LIST = 5,     // kel_xml2_list<T>, wrapper element with one item element per T
    KEL_XML2_EL_STRLIST = 6,  // kel_xml2_strlist, wrapper element with one item element per text
    KEL_XML2_ATTR_STRING = 7, // kel_xml2_str, attribute of the record's own element
    KEL_XML2_ATTR_DOUBLE = 8, // double, attribute "%f"
    KEL_XML2_ATTR_LONG = 9,   // int32_t, attribute "%ld"
    KEL_XML2_EL_TYPEINFO = 10 // no field: the record type's name (namespace prefix)
};

// Descriptor flags.
enum : unsigned {
    KEL_XML2_EL_FL_MANDATORY = 0x1,         // must be present when the enclosing element ends
    KEL_XML2_EL_FL_NO_WRITE = 0x2,          // never written
    KEL_XML2_EL_FL_PRIMARY_KEY = 0x4,       // list lookup and diff match items by these fields
    KEL_XML2_EL_FL_DML_HINT = 0x8,          // holds the change hint "ins", "upd" or "del"
    KEL_XML2_EL_FL_NUM_DE = 0x10,           // stored in German number notation under the parse flag
    KEL_XML2_EL_FL_SORT_ALNUM = 0x20,       // text sort key in alphanumeric mode
    KEL_XML2_EL_FL_SORT_NUM = 0x40,         // numeric sort key in numeric mode
    KEL_XML2_EL_FL_SORT_NUM_ALWAYS = 0x80,  // numeric sort key in both modes
    KEL_XML2_EL_FL_LIST_SORT = 0x100,       // on a list: the parser may sort it after reading
    KEL_XML2_EL_FL_ENCRYPT = 0x200,         // content written as an encrypted section
    KEL_XML2_EL_FL_SHARED = 0x800,          // texts only: never freed by kel_xml2_el_desc_el_free
    KEL_XML2_EL_FL_NO_DIFF = 0x1000,        // ignored by the record diff
    KEL_XML2_EL_FL_DIFF_OFF = 0x2000,       // in the diff a missing value equals "off"
};

// Constructor of a sub-record or list item: gets the attributes of the
// element being read (expat's name/value array, or NULL) and the error
// stack; returns a new initialised record (owned by the caller) or NULL.
using kel_xml2_fp_new = void *(*)(const char **attrs, kel_el_estack *st);
// Destructor of a sub-record or list item made by the matching fp_new.
using kel_xml2_fp_free = void (*)(void *rec);

// How generic code reaches one bound member. Generated per member by the
// descriptor builders below; never written by hand.
struct kel_xml2_field {
    void *(*member)(const void *rec); // address of the member inside rec
    const void *rec_tag;              // type of the record holding the member
    const void *item_tag;             // type of the sub-record / list item, else NULL
    // sub-record members
    void *(*ptr_get)(const void *member);
    void (*ptr_set)(void *member, void *rec); // adopts rec, frees the old one
    // record-list members
    size_t (*list_size)(const void *member);
    void *(*list_at)(const void *member, size_t i);
    void (*list_push)(void *member, void *item); // adopts item
    void (*list_clear)(void *member);
    void (*list_sort)(void *member, int (*cmp)(const void *, const void *, const void *), const void *ctx);
};

// One element descriptor. A table is an array of them ended by an entry
// whose name is NULL (kel_xml2_d_end()). Tables are constant data.
struct kel_xml2_el_desc {
    // XML name; for a list "WRAPPER:ITEM"; for a type-name entry the type's name
    const char *name;
    int type;
    // the bound member (the classic "offset"); NULL for type-name and end entries
    const kel_xml2_field *field;
    kel_xml2_fp_new fp_new;       // sub-records and record-list items
    kel_xml2_fp_free fp_free;
    const kel_xml2_el_desc *sub;  // table of the sub-record or list item
    unsigned flags;
    const char *label;            // display label; on a type-name entry the namespace URI
    const char *desc;             // description; on a type-name entry a version text
};

// ---------------------------------------------------------------------------
// Descriptor builders. A record is a plain struct; its table names each
// member by member pointer, so a mismatch between the member's C++ type and
// the descriptor type does not compile:
//
//   struct my_rec {
//       kel_xml2_str NAME;
//       kel_xml2_list<my_item> ITEMS;
//       kel_xml2_ptr<kel_xml2_cel_main> MAIN;
//   };
//   const kel_xml2_el_desc my_rec_desc[] = {
//       kel_xml2_d_el<&my_rec::NAME>("NAME", KEL_XML2_EL_FL_MANDATORY, "Name"),
//       kel_xml2_d_list<&my_rec::ITEMS>("ITEM_LIST:ITEM", my_item_desc),
//       kel_xml2_d_struct<&my_rec::MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
//       kel_xml2_d_end(),
//   };
namespace kel_xml2_detail {

template <class> struct member_traits;
template <class R, class M> struct member_traits<M R::*> {
    using rec = R;
    using type = M;
};

template <class T> struct is_ptr : std::false_type {};
template <class T> struct is_ptr<std::unique_ptr<T>> : std::true_type {
    using item = T;
};
template <class T> struct is_list : std::false_type {};
template <class T> struct is_list<std::vector<std::unique_ptr<T>>> : std::true_type {
    using item = T;
};

// One distinct address per record type.
template <class T> inline constexpr char tag = 0;

template <class M> constexpr bool is_int32 = std::is_same_v<M, int32_t>;
template <class M>
constexpr bool is_int64 = (std::is_same_v<M, long> && sizeof(long) == 8) || std::is_same_v<M, long long>;

template <auto MP> void *member_addr(const void *rec)
{
    using R = typename member_traits<decltype(MP)>::rec;
    return const_cast<void *>(static_cast<const void *>(&(static_cast<const R *>(rec)->*MP)));
}

template <class T> void *new_rec(const char **, kel_el_estack *)
{
    return new T();
}
template <class T> void free_rec(void *p)
{
    delete static_cast<T *>(p);
}

template <class T> struct ptr_ops {
    static void *get(const void *m) { return static_cast<const std::unique_ptr<T> *>(m)->get(); }
    static void set(void *m, void *rec) { static_cast<std::unique_ptr<T> *>(m)->reset(static_cast<T *>(rec)); }
};

template <class T> struct list_ops {
    using V = std::vector<std::unique_ptr<T>>;
    static size_t size(const void *m) { return static_cast<const V *>(m)->size(); }
    static void *at(const void *m, size_t i) { return (*static_cast<const V *>(m))[i].get(); }
    static void push(void *m, void *item) { static_cast<V *>(m)->emplace_back(static_cast<T *>(item)); }
    static void clear(void *m) { static_cast<V *>(m)->clear(); }
    static void sort(void *m, int (*cmp)(const void *, const void *, const void *), const void *ctx)
    {
        V &v = *static_cast<V *>(m);
        std::stable_sort(v.begin(), v.end(), [&](const std::unique_ptr<T> &a, const std::unique_ptr<T> &b) {
            return cmp(a.get(), b.get(), ctx) < 0;
        });
    }
};

template <auto MP> constexpr kel_xml2_field make_field()
{
    using R = typename member_traits<decltype(MP)>::rec;
    using M = typename member_traits<decltype(MP)>::type;
    kel_xml2_field f{};
    f.member = &member_addr<MP>;
    f.rec_tag = &tag<R>;
    if constexpr (is_ptr<M>::value) {
        using T = typename is_ptr<M>::item;
        f.item_tag = &tag<T>;
        f.ptr_get = &ptr_ops<T>::get;
        f.ptr_set = &ptr_ops<T>::set;
    } else if constexpr (is_list<M>::value) {
        using T = typename is_list<M>::item;
        f.item_tag = &tag<T>;
        f.list_size = &list_ops<T>::size;
        f.list_at = &list_ops<T>::at;
        f.list_push = &list_ops<T>::push;
        f.list_clear = &list_ops<T>::clear;
        f.list_sort = &list_ops<T>::sort;
    }
    return f;
}

template <auto MP> inline constexpr kel_xml2_field field = make_field<MP>();

template <class R> inline constexpr kel_xml2_field typeinfo_field = {nullptr, &tag<R>, nullptr, nullptr, nullptr,
                                                                      nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace kel_xml2_detail

namespace kel_xml2_detail {
// Type code of a scalar member: as a child element or as an attribute.
template <auto MP> constexpr int scalar_type(bool attr)
{
    using M = typename member_traits<decltype(MP)>::type;
    if constexpr (std::is_same_v<M, kel_xml2_str>)
        return attr ? KEL_XML2_ATTR_STRING : KEL_XML2_EL_STRING;
    else if constexpr (std::is_same_v<M, double>)
        return attr ? KEL_XML2_ATTR_DOUBLE : KEL_XML2_EL_DOUBLE;
    else if constexpr (is_int32<M>)
        return attr ? KEL_XML2_ATTR_LONG : KEL_XML2_EL_LONG;
    else if constexpr (is_int64<M>)
        return attr ? -1 : KEL_XML2_EL_LLONG;
    else
        static_assert(sizeof(M) == 0, "member must be kel_xml2_str, double, int32_t or (elements) int64_t");
}
} // namespace kel_xml2_detail

// Child element of a text (kel_xml2_str), double, int32_t or int64_t member.
template <auto MP>
constexpr kel_xml2_el_desc kel_xml2_d_el(const char *name, unsigned flags = 0, const char *label = nullptr,
                                         const char *desc = nullptr)
{
    return {name, kel_xml2_detail::scalar_type<MP>(false), &kel_xml2_detail::field<MP>, nullptr, nullptr, nullptr,
            flags, label, desc};
}

// Attribute of the record's own element: kel_xml2_str, double or int32_t.
template <auto MP>
constexpr kel_xml2_el_desc kel_xml2_d_attr(const char *name, unsigned flags = 0, const char *label = nullptr,
                                           const char *desc = nullptr)
{
    constexpr int type = kel_xml2_detail::scalar_type<MP>(true);
    static_assert(type >= 0, "attribute member must be kel_xml2_str, double or int32_t");
    return {name, type, &kel_xml2_detail::field<MP>, nullptr, nullptr, nullptr, flags, label, desc};
}

namespace kel_xml2_detail {
// A descriptor whose member owns records of type T.
template <auto MP, class T>
constexpr kel_xml2_el_desc owning(const char *name, int type, const kel_xml2_el_desc *sub, unsigned flags,
                                  const char *label, const char *desc)
{
    return {name, type, &field<MP>, &new_rec<T>, &free_rec<T>, sub, flags, label, desc};
}
} // namespace kel_xml2_detail

// Sub-record member kel_xml2_ptr<T>, described by the table sub.
template <auto MP>
constexpr kel_xml2_el_desc kel_xml2_d_struct(const char *name, const kel_xml2_el_desc *sub, unsigned flags = 0,
                                             const char *label = nullptr, const char *desc = nullptr)
{
    using M = typename kel_xml2_detail::member_traits<decltype(MP)>::type;
    static_assert(kel_xml2_detail::is_ptr<M>::value, "sub-record member must be kel_xml2_ptr<T>");
    return kel_xml2_detail::owning<MP, typename kel_xml2_detail::is_ptr<M>::item>(name, KEL_XML2_EL_STRUCT, sub, flags,
                                                                                  label, desc);
}

// List member: kel_xml2_list<T> with item table sub, or kel_xml2_strlist
// (sub NULL). name is "WRAPPER:ITEM".
template <auto MP>
constexpr kel_xml2_el_desc kel_xml2_d_list(const char *name, const kel_xml2_el_desc *sub = nullptr,
                                           unsigned flags = 0, const char *label = nullptr,
                                           const char *desc = nullptr)
{
    using M = typename kel_xml2_detail::member_traits<decltype(MP)>::type;
    if constexpr (std::is_same_v<M, kel_xml2_strlist>) {
        return {name, KEL_XML2_EL_STRLIST, &kel_xml2_detail::field<MP>, nullptr, nullptr, nullptr,
                flags, label, desc};
    } else {
        static_assert(kel_xml2_detail::is_list<M>::value, "list member must be kel_xml2_list<T> or kel_xml2_strlist");
        return kel_xml2_detail::owning<MP, typename kel_xml2_detail::is_list<M>::item>(name, KEL_XML2_EL_LIST, sub,
                                                                                       flags, label, desc);
    }
}

// Type-name entry of the record type R: its name (the namespace prefix), the
// namespace URI (may be empty) and a description/version text.
template <class R>
constexpr kel_xml2_el_desc kel_xml2_d_typeinfo(const char *type_name, const char *ns_uri = "",
                                               const char *desc = nullptr)
{
    return {type_name, KEL_XML2_EL_TYPEINFO, &kel_xml2_detail::typeinfo_field<R>, nullptr, nullptr, nullptr, 0,
            ns_uri, desc};
}

// The end of a table.
constexpr kel_xml2_el_desc kel_xml2_d_end()
{
    return {nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
}

// ---------------------------------------------------------------------------
// Field access for generic code (writer, parser, diff). d must bind a member
// of the right kind; rec is a record of d's table.
inline kel_xml2_str *kel_xml2_fld_str(const kel_xml2_el_desc *d, const void *rec)
{
    return static_cast<kel_xml2_str *>(d->field->member(rec));
}
inline double *kel_xml2_fld_double(const kel_xml2_el_desc *d, const void *rec)
{
    return static_cast<double *>(d->field->member(rec));
}
inline int32_t *kel_xml2_fld_long(const kel_xml2_el_desc *d, const void *rec)
{
    return static_cast<int32_t *>(d->field->member(rec));
}
inline int64_t *kel_xml2_fld_llong(const kel_xml2_el_desc *d, const void *rec)
{
    return static_cast<int64_t *>(d->field->member(rec));
}
inline kel_xml2_strlist *kel_xml2_fld_strlist(const kel_xml2_el_desc *d, const void *rec)
{
    return static_cast<kel_xml2_strlist *>(d->field->member(rec));
}
// The sub-record held by a type-4 member, or NULL.
inline void *kel_xml2_fld_sub(const kel_xml2_el_desc *d, const void *rec)
{
    return d->field->ptr_get(d->field->member(rec));
}
// Replaces the sub-record of a type-4 member (adopts sub; NULL clears).
inline void kel_xml2_fld_sub_set(const kel_xml2_el_desc *d, void *rec, void *sub)
{
    d->field->ptr_set(d->field->member(rec), sub);
}
// Number of items of a type-5 or type-6 member.
size_t kel_xml2_fld_list_size(const kel_xml2_el_desc *d, const void *rec);
// Item i of a type-5 member.
inline void *kel_xml2_fld_list_at(const kel_xml2_el_desc *d, const void *rec, size_t i)
{
    return d->field->list_at(d->field->member(rec), i);
}
// Appends an item made by d->fp_new to a type-5 member (adopts it).
inline void kel_xml2_fld_list_push(const kel_xml2_el_desc *d, void *rec, void *item)
{
    d->field->list_push(d->field->member(rec), item);
}
// True when the pointer-like member (text, sub-record, list) is "NULL".
bool kel_xml2_fld_is_null(const kel_xml2_el_desc *d, const void *rec);

// True when table describes records of type R (first entry's owner). Used by
// the typed entry points to catch a record handed with the wrong table.
template <class R> bool kel_xml2_table_is_for(const kel_xml2_el_desc *table)
{
    return !table[0].name || table[0].field->rec_tag == &kel_xml2_detail::tag<R>;
}

// ---------------------------------------------------------------------------
// Record operations. rec is a record described by table.

// Resets every bound field: texts absent, numbers 0, sub-records and lists
// empty. Type-name entries are skipped.
void kel_xml2_el_desc_el_init(void *rec, const kel_xml2_el_desc *table);

// Frees the fields, not the record: texts (except KEL_XML2_EL_FL_SHARED
// ones), sub-records and lists. Numbers stay as they are.
void kel_xml2_el_desc_el_free(void *rec, const kel_xml2_el_desc *table);

// Deep copy of source into target (a fresh record of the same type).
// Mode 0 copies every field; mode 1 sets every DML-hint field to "ins"; any
// other mode leaves DML-hint fields as they are in target. Absent source
// texts and sub-records are skipped; list items are appended after whatever
// the target's list already holds. Nothing happens when source is NULL.
void kel_xml2_el_desc_el_copy(void *target, const void *source, const kel_xml2_el_desc *table, int mode);
template <class R>
void kel_xml2_el_desc_el_copy(R *target, const R *source, const kel_xml2_el_desc *table, int mode)
{
    kel_xml2_el_desc_el_copy(static_cast<void *>(target), static_cast<const void *>(source), table, mode);
}

// Total length in bytes of every present text of the record, its sub-records
// and lists; DML-hint fields are not counted, nor with skip_ufz the list
// "UFZ_LIST:UFZ".
size_t kel_xml2_el_desc_el_strlen(const void *rec, const kel_xml2_el_desc *table, int skip_ufz);

// A digest (SHA-256) of everything the writer writes of the record: every
// field not flagged KEL_XML2_EL_FL_NO_WRITE, its sub-records and lists,
// with an absent text apart from an empty one. Two records with the same
// digest are written alike (but for what the writer adds itself: the time
// of the write, the cipher's vectors and the MAC). A list of at least
// `aside` items has its second half digested on a thread of its own (0:
// never), which gives the same digest. None when the hash could not be
// made (no memory).
using kel_xml2_digest = std::array<unsigned char, 32>;
std::optional<kel_xml2_digest> kel_xml2_el_digest(const void *rec, const kel_xml2_el_desc *table, size_t aside = 0);

// With attr non-zero: the first string attribute (type 7) named name,
// ignoring ASCII case. Otherwise the first entry that is not a string
// attribute with that name, else the first list whose wrapper part is name.
// NULL when none. Borrowed pointer into table.
const kel_xml2_el_desc *kel_xml2_el_desc_find(const char *name, const kel_xml2_el_desc *table, int attr);

// The first type-name entry of the table, or NULL.
const kel_xml2_el_desc *kel_xml2_el_desc_typeinfo(const kel_xml2_el_desc *table);

// ---------------------------------------------------------------------------
// Keys and order of list items.

// 1 when a and b agree in every KEL_XML2_EL_FL_PRIMARY_KEY field (texts by
// exact bytes, an absent text equal only to an absent one; int32_t by
// value), else 0. A table without key fields matches anything.
int kel_xml2_el_keys_equal(const void *a, const void *b, const kel_xml2_el_desc *table);

// Comparison by the table's sort keys, negative/0/positive. mode non-zero:
// numeric mode, 0: alphanumeric mode. Numeric keys compare the leading
// decimal number of their texts (absent/empty/none = 0) to eight decimals;
// text keys compare by kel_strcmp (German collation).
int kel_xml2_el_sort_cmp(const void *a, const void *b, int mode, const kel_xml2_el_desc *table);

// The leading decimal number of a text ("12abc" -> 12), 0 when none.
double kel_xml2_leading_number(const char *text);

// ---------------------------------------------------------------------------
// List operations. Lists are vectors in document order; items are owned.

template <class T> void kel_xml2_el_list_append(kel_xml2_list<T> *list, std::unique_ptr<T> item)
{
    list->push_back(std::move(item));
}
inline void kel_xml2_el_list_append(kel_xml2_strlist *list, std::string text)
{
    list->push_back(std::move(text));
}

// Puts the item first; returns it (borrowed).
template <class T> T *kel_xml2_el_list_prepend(kel_xml2_list<T> *list, std::unique_ptr<T> item)
{
    list->insert(list->begin(), std::move(item));
    return list->front().get();
}

template <class T> size_t kel_xml2_el_list_count(const std::vector<T> &list)
{
    return list.size();
}

// The first item equal to probe in every primary-key field of table, or
// NULL. Borrowed pointer.
template <class T> T *kel_xml2_el_list_find(const kel_xml2_list<T> &list, const T *probe, const kel_xml2_el_desc *table)
{
    for (const auto &item : list)
        if (kel_xml2_el_keys_equal(item.get(), probe, table))
            return item.get();
    return nullptr;
}

// Removes and frees every item that kel_xml2_el_list_find would match;
// returns how many.
template <class T> int kel_xml2_el_list_remove(kel_xml2_list<T> *list, const T *probe, const kel_xml2_el_desc *table)
{
    size_t before = list->size();
    std::erase_if(*list, [&](const std::unique_ptr<T> &item) { return kel_xml2_el_keys_equal(item.get(), probe, table); });
    return static_cast<int>(before - list->size());
}

// Replaces target's items by deep copies (mode 0) of source's items.
template <class T>
void kel_xml2_el_list_copy(kel_xml2_list<T> *target, const kel_xml2_list<T> &source, const kel_xml2_el_desc *table)
{
    target->clear();
    for (const auto &item : source) {
        auto copy = std::make_unique<T>();
        kel_xml2_el_desc_el_copy(copy.get(), item.get(), table, 0);
        target->push_back(std::move(copy));
    }
}

// Sorts by the item table's sort keys (mode non-zero numeric, 0
// alphanumeric); equal items keep their order. debug is not used.
template <class T> void kel_xml2_el_list_sort(kel_xml2_list<T> &list, int mode, const kel_xml2_el_desc *table, int debug = 0)
{
    std::stable_sort(list.begin(), list.end(), [&](const std::unique_ptr<T> &a, const std::unique_ptr<T> &b) {
        return kel_xml2_el_sort_cmp(a.get(), b.get(), mode, table) < 0;
    });
}
// A text list sorts by kel_strcmp of its texts.
void kel_xml2_el_list_sort(kel_xml2_strlist &list, int mode, const kel_xml2_el_desc *table = nullptr, int debug = 0);

// Sorts with the caller's comparison of two items (negative/0/positive);
// equal items keep their order.
template <class T, class Cmp> void kel_xml2_el_list_sort_cmp(kel_xml2_list<T> &list, Cmp cmp, int debug = 0)
{
    std::stable_sort(list.begin(), list.end(), [&](const std::unique_ptr<T> &a, const std::unique_ptr<T> &b) {
        return cmp(static_cast<const T *>(a.get()), static_cast<const T *>(b.get())) < 0;
    });
}

// Sorts the list member d of rec by d's item table (generic form used by the
// parser): record lists by kel_xml2_el_sort_cmp, text lists by kel_strcmp.
void kel_xml2_fld_list_sort(const kel_xml2_el_desc *d, void *rec, int mode);

// Element and attribute names compare ignoring ASCII case (never the locale).
bool kel_xml2_name_equal(const char *a, const char *b);
