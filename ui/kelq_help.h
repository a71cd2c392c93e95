// The help index: an XML data file that maps help keys to texts for the
// what's-this help of widgets; an item may refer to another item's text.
// Not the help window and not a data file of a company: it is read without key.
#pragma once

#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>

// One ITEM of the index.
struct kelQHelpItem {
    kel_xml2_str ID;   // help key (mandatory, primary key)
    kel_xml2_str TEXT; // help text
    kel_xml2_str HREF; // key of another item whose text to use instead
};
extern const kel_xml2_el_desc kelQHelpItem_desc[];

// The document: KEL_XML2_MAIN holding ITEM_LIST with the items.
struct kelQHelpDoc {
    kel_xml2_list<kelQHelpItem> ITEM_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc kelQHelpDoc_desc[];

class kelQHelp {
public:
    // Most HREF steps a lookup follows before it gives up (a chain that
    // leads back to an earlier item would never end).
    static constexpr int maxHrefSteps = 16;

    // With a file (UTF-8 path): loads it; a failing load pushes
    // "%s: load() fails" on the application's error stack and leaves isOk()
    // false. Without a file the index is empty and ok.
    explicit kelQHelp(const char *file = nullptr);

    bool isOk() const { return ok_; }

    // Drops the current items and reads the file at path (no key). 0; or 1
    // with "%s: kel_xml2_parse() fails" pushed after the parser's own lines
    // on the application's error stack; the index is then empty.
    int load(const char *path);

    // The text for a key: the first item whose ID equals the key gives the
    // lookup of its HREF when it has one, else its TEXT. NULL when no item
    // matches, the item has no TEXT, or the chain takes more than
    // maxHrefSteps HREF steps. The text belongs to the index.
    const char *lookup(const char *key) const;

    const kel_xml2_list<kelQHelpItem> &items() const { return items_; }

private:
    kel_xml2_list<kelQHelpItem> items_;
    bool ok_ = false;
};
