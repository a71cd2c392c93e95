// Help index: its descriptor tables, loading through the XML binding and the
// bounded lookup along HREF references.
#include "ui/kelq_help.h"

#include "base/kel_err.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"
#include "xml/kel_xml2_parse.h"

#include <cstring>

// Descriptor table for one ITEM: ID is required and is the item's key, and kel_xml2_d_end closes
// the table.
const kel_xml2_el_desc kelQHelpItem_desc[] = {
    kel_xml2_d_el<&kelQHelpItem::ID>("ID", KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY),
    kel_xml2_d_el<&kelQHelpItem::TEXT>("TEXT"),
    kel_xml2_d_el<&kelQHelpItem::HREF>("HREF"),
    kel_xml2_d_end(),
};

const kel_xml2_el_desc kelQHelpDoc_desc[] = {
    kel_xml2_d_list<&kelQHelpDoc::ITEM_LIST>("ITEM_LIST:ITEM", kelQHelpItem_desc),
    kel_xml2_d_struct<&kelQHelpDoc::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

kelQHelp::kelQHelp(const char *file)
{
    if (file && load(file) != 0) {
        kel_err_push(kelqApp->errorStack(), -1, "%s: load() fails", KEL_LOC);
        return;
    }
    ok_ = true;
}

int kelQHelp::load(const char *path)
{
    items_.clear();
    kelQHelpDoc doc;
    // The parser reads standard input for NULL; an index never comes from there.
    if (kel_xml2_parse(path ? path : "", &doc, kelQHelpDoc_desc, 0, 0, kelqApp->errorStack()) != 0) {
        kel_err_push(kelqApp->errorStack(), -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return 1;
    }
    items_ = std::move(doc.ITEM_LIST);
    return 0;
}

const char *kelQHelp::lookup(const char *key) const
{
    if (!key)
        return nullptr;
    // The loop runs maxHrefSteps + 1 rounds, each finding one item. With A pointing to B by HREF
    // and B holding a TEXT, round 0 finds A and takes B as the key, and round 1 returns B's TEXT.
    for (int steps = 0; steps <= maxHrefSteps; ++steps) {
        const kelQHelpItem *found = nullptr;
        for (const auto &it : items_) {
            if (!it)
                kelq_assert("it");
            // Items without an ID never match, and when several items share an ID the first in the
            // list wins.
            if (it->ID && *it->ID == key) {
                found = it.get();
                break;
            }
        }
        if (!found)
            return nullptr;
        if (!found->HREF)
            return found->TEXT ? found->TEXT->c_str() : nullptr;
        // The new key points into the found item's HREF string, which lives as long as the index
        // keeps its items.
        key = found->HREF->c_str();
    }
    return nullptr;
}
