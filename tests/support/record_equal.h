// Deep comparison of two records bound by the same descriptor table, for
// round-trip tests of the data files: every text, number, sub-record, list
// item and text-list item, the container KEL_XML2_MAIN excepted (the writer
// fills it itself). An absent sub-record equals one without content.
// Reports the path of the first difference.
#pragma once

#include "xml/kel_xml2_el.h"

#include <cstring>
#include <string>

namespace ov_test {

// "" when a and b agree, else a text naming the first differing field.
inline std::string record_diff(const void *a, const void *b, const kel_xml2_el_desc *table,
                               const std::string &path = "")
{
    auto show = [](const kel_xml2_str &s) { return s ? "'" + *s + "'" : std::string("absent"); };
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        std::string here = path + "/" + d->name;
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING: {
            const kel_xml2_str &x = *kel_xml2_fld_str(d, a), &y = *kel_xml2_fld_str(d, b);
            if (x != y)
                return here + ": " + show(x) + " vs " + show(y);
            break;
        }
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
            if (std::strcmp(d->name, "KEL_XML2_MAIN") == 0)
                break;
            // An absent sub-record equals an empty one: the writer drops a
            // sub-record without content, so it comes back absent.
            const void *x = kel_xml2_fld_sub(d, a), *y = kel_xml2_fld_sub(d, b);
            if (!x && !y)
                break;
            void *empty = (!x || !y) ? d->fp_new(nullptr, nullptr) : nullptr;
            std::string r = record_diff(x ? x : empty, y ? y : empty, d->sub, here);
            if (empty)
                d->fp_free(empty);
            if (!r.empty())
                return r;
            break;
        }
        case KEL_XML2_EL_LIST: {
            size_t n = kel_xml2_fld_list_size(d, a);
            if (n != kel_xml2_fld_list_size(d, b))
                return here + ": " + std::to_string(n) + " vs " + std::to_string(kel_xml2_fld_list_size(d, b)) +
                       " items";
            for (size_t i = 0; i < n; ++i) {
                std::string r = record_diff(kel_xml2_fld_list_at(d, a, i), kel_xml2_fld_list_at(d, b, i), d->sub,
                                            here + "[" + std::to_string(i) + "]");
                if (!r.empty())
                    return r;
            }
            break;
        }
        case KEL_XML2_EL_STRLIST:
            if (*kel_xml2_fld_strlist(d, a) != *kel_xml2_fld_strlist(d, b))
                return here + ": text lists differ";
            break;
        default:
            break;
        }
    }
    return "";
}

} // namespace ov_test
