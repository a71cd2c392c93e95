// The record diff over descriptor tables: texts compared byte for byte,
// sub-records recursively, record lists item by item through their primary
// keys. Deltas are built with the descriptors' own constructors, so they can
// be written like any record. Not the list lookup or copy themselves: those
// are kel_xml2_el's.
#include "xml/kel_xml2_diff.h"

#include <cassert>
#include <cstring>

namespace {

// A record made by a descriptor's constructor, freed by its destructor
// unless handed on.
class owned_rec {
public:
    explicit owned_rec(const kel_xml2_el_desc *d) : d_(d), p_(d->fp_new(nullptr, nullptr)) { assert(p_); }
    ~owned_rec()
    {
        if (p_)
            d_->fp_free(p_);
    }
    owned_rec(const owned_rec &) = delete;
    owned_rec &operator=(const owned_rec &) = delete;
    void *get() const { return p_; }
    void *release()
    {
        void *p = p_;
        p_ = nullptr;
        return p;
    }

private:
    const kel_xml2_el_desc *d_;
    void *p_;
};

bool is_text(int type)
{
    return type == KEL_XML2_EL_STRING || type == KEL_XML2_ATTR_STRING;
}

bool has_primary_key(const kel_xml2_el_desc *table)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d)
        if (d->flags & KEL_XML2_EL_FL_PRIMARY_KEY)
            return true;
    return false;
}

// Copy mode for items that only the new record has: "ins" on their hint
// fields unless hints are off.
int ins_mode(unsigned flags)
{
    return (flags & KEL_XML2_DIFF_FL_NO_DML_HINT) ? 2 : 1;
}

// Fills a fresh delta record for an item or sub-record that only the old
// record has: the hint "del" and the old one's keys and attributes.
int mark_removed(void *rec, const void *old_rec, const kel_xml2_el_desc *table, unsigned flags,
                 kel_el_estack *st)
{
    if (!(flags & KEL_XML2_DIFF_FL_NO_DML_HINT) && kel_xml2_diff_set_dml_hint(rec, "del", table, st))
        return 1;
    kel_xml2_diff_copy_keys(rec, old_rec, table);
    return 0;
}

// One text or text attribute. Sets *ch when the delta received a value.
int diff_text(const kel_xml2_el_desc *d, void *delta, const void *old_rec, const void *new_rec, const char *marker,
              unsigned flags, int *ch, kel_el_estack *st)
{
    const kel_xml2_str &a = *kel_xml2_fld_str(d, old_rec);
    const kel_xml2_str &b = *kel_xml2_fld_str(d, new_rec);
    if (d->flags & KEL_XML2_EL_FL_PRIMARY_KEY) {
        if (!(a && b && *a == *b)) {
            if ((d->flags & KEL_XML2_EL_FL_MANDATORY) || a || b) {
                kel_err_push(st, -1, "%s: primary key '%s' failure ('%s'/'%s')", KEL_LOC, d->name,
                             a ? a->c_str() : "", b ? b->c_str() : "");
                return 1;
            }
            return 0;
        }
    }
    if (!a && !b)
        return 0;
    if ((d->flags & KEL_XML2_EL_FL_DIFF_OFF) || (flags & KEL_XML2_DIFF_FL_OFF)) {
        if ((!a && *b == "off") || (!b && *a == "off"))
            return 0;
    }
    if ((flags & KEL_XML2_DIFF_FL_NOT_EMPTY) && (!a || a->empty()) && (!b || b->empty()))
        return 0;
    kel_xml2_str &dst = *kel_xml2_fld_str(d, delta);
    if (b) {
        if (a && *a == *b)
            return 0;
        dst = b;
    } else {
        dst = marker ? kel_xml2_str(marker) : std::nullopt;
    }
    *ch = 1;
    return 0;
}

int diff_struct(const kel_xml2_el_desc *d, void *delta, const void *old_rec, const void *new_rec, const char *marker,
                unsigned flags, int *ch, kel_el_estack *st)
{
    const void *a = kel_xml2_fld_sub(d, old_rec);
    const void *b = kel_xml2_fld_sub(d, new_rec);
    if (!a && !b)
        return 0;
    owned_rec sub(d);
    if (a && b) {
        int sub_ch = 0;
        if (kel_xml2_diff2(sub.get(), &sub_ch, a, b, d->sub, marker, flags, st)) {
            kel_err_push(st, -1, "%s: kel_xml2_diff2() fails", KEL_LOC);
            return 1;
        }
        if (!sub_ch)
            return 0;
    } else if (b) {
        kel_xml2_el_desc_el_copy(sub.get(), b, d->sub, ins_mode(flags));
    } else if (mark_removed(sub.get(), a, d->sub, flags, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_diff_set_dml_hint() fails; element '%s'", KEL_LOC, d->name);
        return 1;
    }
    kel_xml2_fld_sub_set(d, delta, sub.release());
    *ch = 1;
    return 0;
}

// The first item of rec's list d whose keys equal probe's, or NULL.
const void *find_item(const kel_xml2_el_desc *d, const void *rec, const void *probe)
{
    for (size_t i = 0, n = kel_xml2_fld_list_size(d, rec); i < n; ++i) {
        const void *item = kel_xml2_fld_list_at(d, rec, i);
        if (kel_xml2_el_keys_equal(item, probe, d->sub))
            return item;
    }
    return nullptr;
}

// Appends every item of rec's list d as added (only_new) or removed.
int append_all(const kel_xml2_el_desc *d, void *delta, const void *rec, bool only_new, unsigned flags,
               kel_el_estack *st)
{
    for (size_t i = 0, n = kel_xml2_fld_list_size(d, rec); i < n; ++i) {
        const void *src = kel_xml2_fld_list_at(d, rec, i);
        owned_rec item(d);
        if (only_new) {
            kel_xml2_el_desc_el_copy(item.get(), src, d->sub, ins_mode(flags));
        } else if (mark_removed(item.get(), src, d->sub, flags, st)) {
            kel_err_push(st, -1, "%s: kel_xml2_diff_set_dml_hint() fails; element '%s'", KEL_LOC, d->name);
            return 1;
        }
        kel_xml2_fld_list_push(d, delta, item.release());
        if (flags & KEL_XML2_DIFF_FL_FIRST)
            break;
    }
    return 0;
}

int diff_rec_list(const kel_xml2_el_desc *d, void *delta, const void *old_rec, const void *new_rec,
                  const char *marker, unsigned flags, int *ch, kel_el_estack *st)
{
    assert(d->fp_new && d->fp_free);
    bool has_old = kel_xml2_fld_list_size(d, old_rec) != 0;
    bool has_new = kel_xml2_fld_list_size(d, new_rec) != 0;
    if (has_old && has_new) {
        if (kel_xml2_diff_list(delta, d, ch, old_rec, new_rec, marker, flags, st)) {
            kel_err_push(st, -1, "%s: kel_xml2_diff_list() fails ('%s')", KEL_LOC, d->name);
            return 1;
        }
        return 0;
    }
    if (!has_old && !has_new)
        return 0;
    if (append_all(d, delta, has_new ? new_rec : old_rec, has_new, flags, st))
        return 1;
    *ch = 1;
    return 0;
}

} // namespace

int kel_xml2_diff2(void *delta, int *changed, const void *old_rec, const void *new_rec,
                   const kel_xml2_el_desc *table, const char *marker, unsigned flags, kel_el_estack *st)
{
    assert(delta && old_rec && new_rec && st);
    int ch = 0;
    int rc = 0;
    for (const kel_xml2_el_desc *d = table; d->name && rc == 0; ++d) {
        if ((flags & KEL_XML2_DIFF_FL_FIRST) && ch)
            break;
        if (d->flags & KEL_XML2_EL_FL_NO_DIFF)
            continue;
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING:
            rc = diff_text(d, delta, old_rec, new_rec, marker, flags, &ch, st);
            break;
        case KEL_XML2_EL_STRUCT:
            if (std::strcmp(d->name, "KEL_XML2_MAIN") != 0)
                rc = diff_struct(d, delta, old_rec, new_rec, marker, flags, &ch, st);
            break;
        case KEL_XML2_EL_LIST:
            rc = diff_rec_list(d, delta, old_rec, new_rec, marker, flags, &ch, st);
            break;
        case KEL_XML2_EL_STRLIST:
            kel_err_push(st, -1, "%s: _TYPE_LIST_STRING isn't supported ('%s')", KEL_LOC, d->name);
            rc = 1;
            break;
        case KEL_XML2_EL_TYPEINFO:
            break;
        default:
            kel_err_push(st, -1, "%s: not yet implemented for this type", KEL_LOC);
            rc = 1;
            break;
        }
    }
    if (rc == 0 && ch) {
        if (!(flags & KEL_XML2_DIFF_FL_NO_DML_HINT) && kel_xml2_diff_set_dml_hint(delta, "upd", table, st)) {
            kel_err_push(st, -1, "%s: kel_xml2_diff_set_dml_hint() fails", KEL_LOC);
            rc = 1;
        } else {
            kel_xml2_diff_copy_keys(delta, new_rec, table);
        }
    }
    if (changed)
        *changed = ch;
    return rc;
}

int kel_xml2_diff_list(void *delta, const kel_xml2_el_desc *list_desc, int *changed, const void *old_rec,
                       const void *new_rec, const char *marker, unsigned flags, kel_el_estack *st)
{
    const kel_xml2_el_desc *d = list_desc;
    assert(d->type == KEL_XML2_EL_LIST && d->sub && st);
    if (!has_primary_key(d->sub)) {
        kel_err_push(st, -1, "%s: at least on _FL_PRIMARY_KEY field must be defined", KEL_LOC);
        return 1;
    }
    bool appended = false;
    for (size_t i = 0, n = kel_xml2_fld_list_size(d, old_rec); i < n; ++i) {
        if ((flags & KEL_XML2_DIFF_FL_FIRST) && appended)
            break;
        const void *old_item = kel_xml2_fld_list_at(d, old_rec, i);
        const void *new_item = find_item(d, new_rec, old_item);
        owned_rec item(d);
        if (new_item) {
            int item_ch = 0;
            if (kel_xml2_diff2(item.get(), &item_ch, old_item, new_item, d->sub, marker, flags, st)) {
                kel_err_push(st, -1, "%s: kel_xml2_diff2() fails", KEL_LOC);
                return 1;
            }
            if (!item_ch)
                continue;
        } else if (mark_removed(item.get(), old_item, d->sub, flags, st)) {
            kel_err_push(st, -1, "%s: kel_xml2_diff_set_dml_hint() fails", KEL_LOC);
            return 1;
        }
        kel_xml2_fld_list_push(d, delta, item.release());
        appended = true;
    }
    for (size_t i = 0, n = kel_xml2_fld_list_size(d, new_rec); i < n; ++i) {
        if ((flags & KEL_XML2_DIFF_FL_FIRST) && appended)
            break;
        const void *new_item = kel_xml2_fld_list_at(d, new_rec, i);
        if (find_item(d, old_rec, new_item))
            continue;
        owned_rec item(d);
        kel_xml2_el_desc_el_copy(item.get(), new_item, d->sub, ins_mode(flags));
        kel_xml2_fld_list_push(d, delta, item.release());
        appended = true;
    }
    if (appended && changed)
        *changed = 1;
    return 0;
}

int kel_xml2_diff_set_dml_hint(void *rec, const char *hint, const kel_xml2_el_desc *table, kel_el_estack *st)
{
    int found = 0;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (!(d->flags & KEL_XML2_EL_FL_DML_HINT) || !is_text(d->type))
            continue;
        *kel_xml2_fld_str(d, rec) = hint ? kel_xml2_str(hint) : std::nullopt;
        ++found;
    }
    if (!found && hint && std::strcmp(hint, "del") == 0) {
        kel_err_push(st, -1, "%s: no _FL_DML_HINT element found for _DML_HINT_DEL", KEL_LOC);
        return 1;
    }
    return 0;
}

void kel_xml2_diff_copy_keys(void *delta, const void *src, const kel_xml2_el_desc *table)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (!(d->flags & KEL_XML2_EL_FL_PRIMARY_KEY) || !is_text(d->type))
            continue;
        kel_xml2_str &dst = *kel_xml2_fld_str(d, delta);
        if (!dst)
            dst = *kel_xml2_fld_str(d, src);
    }
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (d->type != KEL_XML2_ATTR_STRING || (d->flags & KEL_XML2_EL_FL_DML_HINT))
            continue;
        const kel_xml2_str &s = *kel_xml2_fld_str(d, src);
        if (s)
            *kel_xml2_fld_str(d, delta) = s;
    }
}
