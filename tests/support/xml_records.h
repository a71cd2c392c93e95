// Small record types and descriptor tables for tests, benchmarks and the
// fuzz target of the XML binding: a settings-like document, a bookings-like
// document of 23 text fields, and a document that uses every element type.
// Not the program's data-file schemas.
#pragma once

#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

namespace ov_test {

// Settings-like: one text and a list of module items.
struct t_modul {
    // Two texts; ID is the one marked as primary key in t_modul_desc.
    kel_xml2_str ID, FKNS;
};
// Each entry binds an element name to a member pointer with optional flags, and the table ends
// with kel_xml2_d_end(). Entries follow the member order of the struct.
inline const kel_xml2_el_desc t_modul_desc[] = {
    kel_xml2_d_el<&t_modul::ID>("ID", KEL_XML2_EL_FL_PRIMARY_KEY),
    kel_xml2_d_el<&t_modul::FKNS>("FKNS"),
    kel_xml2_d_end(),
};
struct t_config {
    // Two plain texts, a list of t_modul items and the common main block, each bound by
    // t_config_desc.
    kel_xml2_str BROWSER, PDFVIEWER;
    kel_xml2_list<t_modul> MODULE;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
// The list entry's name has two parts joined by a colon, the same pattern used by
// BUCHUNGEN_LIST:BUCHUNG and ITEM_LIST:ITEM below.
inline const kel_xml2_el_desc t_config_desc[] = {
    kel_xml2_d_el<&t_config::BROWSER>("BROWSER"),
    kel_xml2_d_el<&t_config::PDFVIEWER>("PDFVIEWER"),
    kel_xml2_d_list<&t_config::MODULE>("MODULE:MODUL", t_modul_desc),
    kel_xml2_d_struct<&t_config::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// Bookings-like: 23 texts per item.
struct t_buchung {
    // 23 texts; any member added or removed here needs its T_B entry in t_buchung_desc too.
    kel_xml2_str JID, SEQ, BID, GID, SID, DATUM, GKONTO, GKONTO_NZ, STAT1, SH, BETRAG, KONTO, KONTO_NZ, STKZ, STKZ2,
        STAT2, BELEG, TEXT, SK_BETRAG, SK_STKZ, IMP, PRF, DEL;
};
// #f turns the member name into the element name, so each element is spelled exactly like its
// member. The macro is undefined right after the table.
#define T_B(f, fl) kel_xml2_d_el<&t_buchung::f>(#f, fl)
// Only JID and SEQ carry sort flags, one numeric and one alphanumeric; the other 21 fields have
// none.
inline const kel_xml2_el_desc t_buchung_desc[] = {
    T_B(JID, KEL_XML2_EL_FL_SORT_NUM_ALWAYS), T_B(SEQ, KEL_XML2_EL_FL_SORT_ALNUM), T_B(BID, 0), T_B(GID, 0),
    T_B(SID, 0), T_B(DATUM, 0), T_B(GKONTO, 0), T_B(GKONTO_NZ, 0), T_B(STAT1, 0), T_B(SH, 0), T_B(BETRAG, 0),
    T_B(KONTO, 0), T_B(KONTO_NZ, 0), T_B(STKZ, 0), T_B(STKZ2, 0), T_B(STAT2, 0), T_B(BELEG, 0), T_B(TEXT, 0),
    T_B(SK_BETRAG, 0), T_B(SK_STKZ, 0), T_B(IMP, 0), T_B(PRF, 0), T_B(DEL, 0), kel_xml2_d_end(),
};
#undef T_B
struct t_buchungen {
    kel_xml2_list<t_buchung> BUCHUNGEN;
    kel_xml2_str JID;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
// The booking list is the one member flagged KEL_XML2_EL_FL_LIST_SORT; JID and the main block
// follow it.
inline const kel_xml2_el_desc t_buchungen_desc[] = {
    kel_xml2_d_list<&t_buchungen::BUCHUNGEN>("BUCHUNGEN_LIST:BUCHUNG", t_buchung_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_el<&t_buchungen::JID>("JID"),
    kel_xml2_d_struct<&t_buchungen::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// Every element type at least once.
struct t_item {
    // i_dml_hint is bound as an attribute with the DML hint flag, not as an element.
    kel_xml2_str KEY, NAME, i_dml_hint;
    // NR and RATE start at zero so that a default item has defined numbers before anything is read
    // into it.
    int32_t NR = 0;
    double RATE = 0;
    kel_xml2_ptr<kel_xml2_cel_adr> ADR;
};
// A type-info entry comes first. KEY combines four flags, ADR nests the address descriptor, and NR
// and RATE are attributes of different numeric types.
inline const kel_xml2_el_desc t_item_desc[] = {
    kel_xml2_d_typeinfo<t_item>("t_item", "", "test item 1.0"),
    kel_xml2_d_el<&t_item::KEY>("KEY", KEL_XML2_EL_FL_PRIMARY_KEY | KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_SORT_NUM |
                                           KEL_XML2_EL_FL_SORT_ALNUM),
    kel_xml2_d_el<&t_item::NAME>("NAME", KEL_XML2_EL_FL_SORT_ALNUM),
    kel_xml2_d_struct<&t_item::ADR>("ADR", kel_xml2_cel_adr_desc),
    kel_xml2_d_attr<&t_item::i_dml_hint>("i_dml_hint", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_attr<&t_item::NR>("NR"),
    kel_xml2_d_attr<&t_item::RATE>("RATE"),
    kel_xml2_d_end(),
};
struct t_all {
    // Texts, three numeric widths, a nested address, a list of t_item, a plain text list and the
    // main block, so that every kind of descriptor entry occurs.
    kel_xml2_str TITLE, NOTE;
    double AMOUNT = 0;
    int32_t COUNT = 0;
    int64_t BIG = 0;
    kel_xml2_ptr<kel_xml2_cel_adr> ADR;
    kel_xml2_list<t_item> ITEMS;
    kel_xml2_strlist TAGS;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
// TITLE is mandatory; ADR and ITEM_LIST are flagged for encryption. TAG_LIST has no item
// descriptor (nullptr), matching its kel_xml2_strlist member.
inline const kel_xml2_el_desc t_all_desc[] = {
    kel_xml2_d_typeinfo<t_all>("t_all", "", "test document 1.0"),
    kel_xml2_d_el<&t_all::TITLE>("TITLE", KEL_XML2_EL_FL_MANDATORY),
    kel_xml2_d_el<&t_all::NOTE>("NOTE"),
    kel_xml2_d_el<&t_all::AMOUNT>("AMOUNT"),
    kel_xml2_d_el<&t_all::COUNT>("COUNT"),
    kel_xml2_d_el<&t_all::BIG>("BIG"),
    kel_xml2_d_struct<&t_all::ADR>("ADR", kel_xml2_cel_adr_desc, KEL_XML2_EL_FL_ENCRYPT),
    kel_xml2_d_list<&t_all::ITEMS>("ITEM_LIST:ITEM", t_item_desc, KEL_XML2_EL_FL_LIST_SORT | KEL_XML2_EL_FL_ENCRYPT),
    kel_xml2_d_list<&t_all::TAGS>("TAG_LIST:TAG", nullptr, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&t_all::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

} // namespace ov_test
