// DTD output for descriptor tables: kel_xml2_wr_dtd and the internal DTD
// that namespace mode can put into a document. No data file uses either;
// they describe a table for other programs.
// Not the document writer (kel_xml2_wr.cpp).
#include "base/kel_atomic_file.h"
#include "xml/kel_xml2_wr.h"
#include "xml/kel_xml2_wr_int.h"

#include <cstring>
#include <set>

namespace {

// Shared by every recursive element() call of one run: out only grows, elements stops a name from
// being declared twice, and tables makes a record type's children be declared only the first time
// that table is reached.
struct dtd_run {
    std::string &out;
    bool ns;
    kel_el_estack *st;
    std::set<const kel_xml2_el_desc *> tables; // record types declared in this run
    std::set<std::string> elements;            // element names declared in this run
};

// Empty when the table has no type-info entry, which prefixed() then treats as "no prefix".
std::string type_name(const kel_xml2_el_desc *table)
{
    const kel_xml2_el_desc *ti = kel_xml2_el_desc_typeinfo(table);
    return ti ? ti->name : "";
}

// With ns set and type name "ACC", the name "NAME" becomes "ACC:NAME". A table without a type name
// stays unprefixed even in namespace mode.
std::string prefixed(const dtd_run &r, const kel_xml2_el_desc *table, const std::string &name)
{
    std::string tn = type_name(table);
    return r.ns && !tn.empty() ? tn + ":" + name : name;
}

bool is_child(const kel_xml2_el_desc *d)
{
    // Entries whose type is at most KEL_XML2_EL_STRLIST become child elements. The KEL_XML2_MAIN
    // struct entry is left out because its sub-table only supplies the document element's
    // attributes (see kel_xml2_wr_dtd_text).
    return d->type <= KEL_XML2_EL_STRLIST && !(d->type == KEL_XML2_EL_STRUCT && std::strcmp(d->name, "KEL_XML2_MAIN") == 0);
}

bool is_attr(const kel_xml2_el_desc *d)
{
    return d->type == KEL_XML2_ATTR_STRING || d->type == KEL_XML2_ATTR_DOUBLE || d->type == KEL_XML2_ATTR_LONG;
}

// Splits "WRAPPER:ITEM"; false after pushing a message.
bool split_list(dtd_run &r, const kel_xml2_el_desc *d, std::string &wrapper, std::string &item)
{
    // "ITEMS:ITEM" gives wrapper "ITEMS" and item "ITEM".
    const char *colon = std::strchr(d->name, ':');
    if (!colon) {
        kel_err_push(r.st, -1, "%s: el-desc name missing ':' in '%s'", KEL_LOC, d->name);
        return false;
    }
    wrapper.assign(d->name, colon - d->name);
    item = colon + 1;
    return true;
}

std::string item_name(const dtd_run &r, const kel_xml2_el_desc *table, const std::string &wrapper,
                      const std::string &item)
{
    // In namespace mode, item "ITEM" under wrapper "ITEMS" of type "ACC" becomes "ACC_ITEMS:ITEM".
    // Its prefix is the one that the wrapper's ATTLIST declares.
    return r.ns ? type_name(table) + "_" + wrapper + ":" + item : item;
}

int attrlist(dtd_run &r, const std::string &element, const kel_xml2_el_desc *table, const std::string &extra_ns)
{
    // Attribute descriptions are gathered into one DTD comment placed just before the ATTLIST. No
    // comment is written when no attribute has a description.
    std::string comment;
    for (const kel_xml2_el_desc *d = table; d->name; ++d)
        if (is_attr(d) && d->desc)
            comment += "\t" + prefixed(r, table, d->name) + ": " + d->desc + "\n";
    if (!comment.empty())
        r.out += "<!-- \n" + comment + "-->\n";
    // The ATTLIST is emitted even when the table has no attributes, so outside namespace mode it
    // can be empty.
    r.out += "<!ATTLIST " + element + "\n";
    if (r.ns) {
        std::string tn = type_name(table);
        // Declares xmlns:TYPE, or a bare xmlns when the table has no type name.
        r.out += "\txmlns" + std::string(tn.empty() ? "" : ":") + tn + " CDATA #IMPLIED\n";
        if (!extra_ns.empty())
            r.out += "\txmlns:" + extra_ns + " CDATA #IMPLIED\n";
    }
    for (const kel_xml2_el_desc *d = table; d->name; ++d)
        if (is_attr(d))
            r.out += "\t" + prefixed(r, table, d->name) + " CDATA #" +
                     ((d->flags & KEL_XML2_EL_FL_MANDATORY) ? "REQUIRED" : "IMPLIED") + "\n";
    r.out += ">\n";
    return 0;
}

int element(dtd_run &r, const std::string &name, const kel_xml2_el_desc *table, const kel_xml2_el_desc *attr_table,
            const std::string &extra_ns)
{
    // The first declaration of a name wins. A later call with the same name but another table
    // writes nothing.
    if (!r.elements.insert(name).second)
        return 0; // an element of this name is declared already
    const kel_xml2_el_desc *ti = kel_xml2_el_desc_typeinfo(table);
    if (ti && ti->desc)
        r.out += std::string("<!-- ") + ti->desc + " -->\n";
    std::string children;
    // The content model is a sequence in table order, with "?" on optional children. List entries
    // appear by their wrapper name only.
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (!is_child(d))
            continue;
        std::string child = d->name, item;
        if ((d->type == KEL_XML2_EL_LIST || d->type == KEL_XML2_EL_STRLIST) && !split_list(r, d, child, item))
            return 1;
        if (!children.empty())
            children += ",";
        children += prefixed(r, table, child) + ((d->flags & KEL_XML2_EL_FL_MANDATORY) ? "" : "?");
    }
    r.out += "<!ELEMENT " + name + (children.empty() ? " EMPTY" : " (" + children + ")") + ">\n";
    if (attrlist(r, name, attr_table, extra_ns)) {
        kel_err_push(r.st, -1, "%s: kel_xml2_wr_dtd_attrlist() fails", KEL_LOC);
        return 1;
    }
    // Reached for each new element name, but a table's children are expanded only once. This also
    // ends recursion when tables refer to one another.
    if (!r.tables.insert(table).second)
        return 0;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (!is_child(d))
            continue;
        if (d->desc)
            r.out += std::string("<!-- ") + d->desc + " -->\n";
        if (d->type == KEL_XML2_EL_STRUCT) {
            if (element(r, prefixed(r, table, d->name), d->sub, d->sub, ""))
                return 1;
        } else if (d->type == KEL_XML2_EL_LIST || d->type == KEL_XML2_EL_STRLIST) {
            std::string wrapper, item;
            // The result is not checked here because the loop above already split every list entry
            // of this table successfully.
            split_list(r, d, wrapper, item);
            std::string wname = prefixed(r, table, wrapper);
            std::string iname = item_name(r, table, wrapper, item);
            if (r.elements.insert(wname).second) {
                // A wrapper holds zero or more items of one kind.
                r.out += "<!ELEMENT " + wname + " (" + iname + ")*>\n";
                if (r.ns)
                    r.out += "<!ATTLIST " + wname + "\n\txmlns:" + type_name(table) + "_" + wrapper +
                             " CDATA #IMPLIED\n>\n";
            }
            // LIST items are records, declared recursively with their own sub-table. STRLIST items
            // are plain text.
            if (d->type == KEL_XML2_EL_LIST) {
                if (element(r, iname, d->sub, d->sub, ""))
                    return 1;
            } else if (r.elements.insert(iname).second) {
                r.out += "<!ELEMENT " + iname + " (#PCDATA)>\n";
            }
        } else {
            std::string cname = prefixed(r, table, d->name);
            if (r.elements.insert(cname).second)
                r.out += "<!ELEMENT " + cname + " (#PCDATA)>\n";
        }
    }
    return 0;
}

} // namespace

int kel_xml2_wr_dtd_text(std::string &out, const char *el_name, const kel_xml2_el_desc *table, bool ns,
                         kel_el_estack *st)
{
    // Both sets start empty, so each call declares everything it reaches afresh.
    dtd_run r{out, ns, st, {}, {}};
    // A named element takes both its children and its attributes from table.
    if (el_name)
        return element(r, prefixed(r, table, el_name), table, table, "");
    // The document element: the container's attributes, and in namespace
    // mode the declaration of the document table's own prefix.
    const kel_xml2_el_desc *md = kel_xml2_el_desc_find("KEL_XML2_MAIN", table, 0);
    // Used when the table has no KEL_XML2_MAIN struct entry: it holds only the terminator, so the
    // document element gets no attributes beyond the xmlns lines.
    static const kel_xml2_el_desc no_attrs[] = {kel_xml2_d_end()};
    const kel_xml2_el_desc *attrs = md && md->type == KEL_XML2_EL_STRUCT ? md->sub : no_attrs;
    return element(r, prefixed(r, table, "KEL_XML2_MAIN"), table, attrs, ns ? type_name(table) : "");
}

int kel_xml2_wr_dtd(const char *path, const char *el_name, const kel_xml2_el_desc *table, int ns, kel_el_estack *st)
{
    // The header comment carries the first 16 characters of the creation text.
    std::string text = "<!-- kel_xml2 3.0 " + kel_xml2_wr_created_text().substr(0, 16) + " -->\n";
    if (kel_xml2_wr_dtd_text(text, el_name, table, ns != 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_dtd_f() fails", KEL_LOC);
        return 1;
    }
    if (!path || std::strcmp(path, "-") == 0) {
        // Standard output is flushed but not closed, so write errors surface here and the caller
        // keeps the stream.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("ferror()").c_str());
            return 1;
        }
        return 0;
    }
    // A file path is replaced through the atomic write helper rather than written in place.
    return kel_write_file_atomic(path, text, st);
}
