// The record diff: compares an old and a new record of one descriptor table
// and fills a third record of that type, the delta, with what changed, list
// items matched by their primary keys and marked "ins", "upd" or "del".
// The delta is an ordinary record that the writer can write.
// Not a merge or a patch: nothing is ever applied back to a record.
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"

// Diff flags.
enum : unsigned {
    KEL_XML2_DIFF_FL_FIRST = 0x1,       // stop at the first difference
    KEL_XML2_DIFF_FL_NO_DML_HINT = 0x2, // set no change hints
    KEL_XML2_DIFF_FL_OFF = 0x4,         // a missing text equals "off"
    KEL_XML2_DIFF_FL_NOT_EMPTY = 0x8,   // two texts both missing or empty are equal
};

// Compares old_rec with new_rec (both described by table) and stores the
// changes in delta, a fresh record of the same type that the caller owns:
// changed and added texts as the new value, texts the new record lost as a
// copy of marker (NULL: left absent), sub-records and list items as delta
// records with their hints, and, when anything changed, the hint "upd" and
// the new record's keys and text attributes on the delta itself.
// *changed (may be NULL) is 1 when the delta holds anything, else 0.
// Returns 0; 1 after pushing a message, for instance when the records'
// primary keys differ ("%s: primary key '%s' failure ('%s'/'%s')") or the
// table holds a number or text-list field. The delta then holds what was
// built so far. The container KEL_XML2_MAIN and KEL_XML2_EL_FL_NO_DIFF
// entries are never compared.
int kel_xml2_diff2(void *delta, int *changed, const void *old_rec, const void *new_rec,
                   const kel_xml2_el_desc *table, const char *marker, unsigned flags, kel_el_estack *st);

template <class R>
int kel_xml2_diff2(R *delta, int *changed, const R *old_rec, const R *new_rec, const kel_xml2_el_desc *table,
                   const char *marker, unsigned flags, kel_el_estack *st)
{
    return kel_xml2_diff2(static_cast<void *>(delta), changed, static_cast<const void *>(old_rec),
                          static_cast<const void *>(new_rec), table, marker, flags, st);
}

// Compares the record list list_desc (a type-5 entry of the records' table)
// of old_rec and new_rec and appends to the same list of delta: the changed
// and removed items in old-list order, then the added items in new-list
// order. *changed is set to 1 when anything was appended (never cleared).
// The item table needs a primary key ("%s: at least on _FL_PRIMARY_KEY field
// must be defined"). 0, or 1 after pushing a message.
int kel_xml2_diff_list(void *delta, const kel_xml2_el_desc *list_desc, int *changed, const void *old_rec,
                       const void *new_rec, const char *marker, unsigned flags, kel_el_estack *st);

// Sets every KEL_XML2_EL_FL_DML_HINT field of rec to a copy of hint.
// 0; 1 with "%s: no _FL_DML_HINT element found for _DML_HINT_DEL" when hint
// is "del" and the table has no hint field (a removal could not be told).
int kel_xml2_diff_set_dml_hint(void *rec, const char *hint, const kel_xml2_el_desc *table, kel_el_estack *st);

// Copies from src into delta every primary-key text that delta does not
// hold yet, then every text attribute src holds that is not a hint.
void kel_xml2_diff_copy_keys(void *delta, const void *src, const kel_xml2_el_desc *table);
