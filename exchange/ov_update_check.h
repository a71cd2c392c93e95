// The update dialog's check of the index against the installed files and
// the texts it builds from the result: which entries need work, the summary
// the user reads, the names files are shown by, and the URL of one file.
// Plain C++, no widgets, so the rules are tested without a window. Not the
// download or the installation (kelq_ov_update.h).
#pragma once

#include "base/kel_err.h"

#include <optional>
#include <string>
#include <string_view>

struct ov_xml_update;
struct ov_xml_update_file;

// Marks the entries of index that need work ("1" in mark) and stores each
// considered entry's local path (ov_updateTarget). Program entries are
// considered only when the index's VERSION is newer than this client's.
// An entry with FL_DEL is marked when its file exists; any other when the
// file is missing or its MD5 differs from MD5 (case counts). After
// pushing: 1 "%s: %s; invalid file name" (an FNAME refused, checked for
// every entry: the index's fault), 2 "%s: %s; getMd5() fails" (a file here
// cannot be read); else 0.
int ov_updateMark(ov_xml_update &index, const std::string &programHome, const std::string &dataHome,
                  kel_el_estack *st);

// Some marked entry is not a removal.
bool ov_updateHasUpdates(const ov_xml_update &index);

// FNAME begins with "data/" (case ignored).
bool ov_updateIsData(const ov_xml_update_file &entry);
// The dialog installs the entry itself: a data file or the updater
// ("bin/ov_update…", case ignored).
bool ov_updateInstallsHere(const ov_xml_update_file &entry);

// What the check found, as the user reads it.
struct ovUpdateSummary {
    std::string html;         // the text view's rich text
    bool installHere = false; // some marked file is installed by the dialog
    bool documents = false;   // some marked file lies below "data/doc/"
};
ovUpdateSummary ov_updateSummary(const ov_xml_update &index);

// The name a file is shown by, from the last part of its path (case
// ignored): the chart templates and the two programs; none for the rest.
std::optional<std::string> ov_updateDisplayName(std::string_view path);

// FNAME for a URL, as the data centre names its files: the bytes of the
// name's ISO-8859-1 form, the characters + < > # & % $ : , ; ? = { } | ^ ~ [ ]
// ' ` \ @ " blank, line feed, tab and carriage return and every byte above
// 127 as "%XX"; "/" and the rest stay ("data/doc/Übersicht 2015.pdf" gives
// "data/doc/%DCbersicht%202015.pdf").
std::string ov_updateUrlEncode(std::string_view fname);

// Whether the program entries are the installer's to leave to the updater:
// a marked program entry without FL_DEL that is not the updater itself.
bool ov_updateNeedsUpdater(const ov_xml_update &index);

// The sum of SIZE over the marked data entries, removals included.
long long ov_updateDataBytes(const ov_xml_update &index);
