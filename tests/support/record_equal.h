// Deep comparison of two records bound by the same descriptor table, for
// round-trip tests of the data files: names the first field that differs.
// Fields the writer fills by itself (KEL_XML2_EL_FL_NO_WRITE: CREATED,
// CRYPTINFO, ...) are skipped, since a record read back carries them.
#pragma once

#include "xml/kel_xml2_el.h"

#include <string>

namespace ov_test {

namespace detail {

inline std::string show(const kel_xml2_str &s)
{
    return s ? "'" + *s + "'" : "NULL";
}

} // namespace detail

// "" when a and b agree in every written field, else "path: a-value / b-value".
inline std::string record_diff(const void *a, const void *b, const kel_xml2_el_desc *table,
                               const std::string &path = "")
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (d->type == KEL_XML2_EL_TYPEINFO || (d->flags & KEL_XML2_EL_FL_NO_WRITE))
            continue;
        std::string here = path.empty() ? d->name : path + ">" + d->name;
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING:
            if (*kel_xml2_fld_str(d, a) != *kel_xml2_fld_str(d, b))
                return here + ": " + detail::show(*kel_xml2_fld_str(d, a)) + " / " +
                       detail::show(*kel_xml2_fld_str(d, b));
            break;
        case KEL_XML2_EL_DOUBLE:
        case KEL_XML2_ATTR_DOUBLE:
            if (*kel_xml2_fld_double(d, a) != *kel_xml2_fld_double(d, b))
                return here + ": numbers differ";
            break;
        case KEL_XML2_EL_LONG:
        case KEL_XML2_ATTR_LONG:
            if (*kel_xml2_fld_long(d, a) != *kel_xml2_fld_long(d, b))
                return here + ": numbers differ";
            break;
        case KEL_XML2_EL_LLONG:
            if (*kel_xml2_fld_llong(d, a) != *kel_xml2_fld_llong(d, b))
                return here + ": numbers differ";
            break;
        case KEL_XML2_EL_STRUCT: {
            // An absent sub-record equals an empty one: the reader always
            // makes the container, a writer drops an empty address.
            const void *sa = kel_xml2_fld_sub(d, a), *sb = kel_xml2_fld_sub(d, b);
            if (!sa && !sb)
                break;
            void *empty = (!sa || !sb) ? d->fp_new(nullptr, nullptr) : nullptr;
            std::string diff = record_diff(sa ? sa : empty, sb ? sb : empty, d->sub, here);
            if (empty)
                d->fp_free(empty);
            if (!diff.empty())
                return diff;
            break;
        }
        case KEL_XML2_EL_LIST: {
            size_t na = kel_xml2_fld_list_size(d, a), nb = kel_xml2_fld_list_size(d, b);
            if (na != nb)
                return here + ": " + std::to_string(na) + " / " + std::to_string(nb) + " items";
            for (size_t i = 0; i < na; ++i) {
                std::string diff = record_diff(kel_xml2_fld_list_at(d, a, i), kel_xml2_fld_list_at(d, b, i), d->sub,
                                               here + "[" + std::to_string(i) + "]");
                if (!diff.empty())
                    return diff;
            }
            break;
        }
        case KEL_XML2_EL_STRLIST:
            if (*kel_xml2_fld_strlist(d, a) != *kel_xml2_fld_strlist(d, b))
                return here + ": texts differ";
            break;
        }
    }
    return "";
}

} // namespace ov_test
