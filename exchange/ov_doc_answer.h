// Reading the transfer script's answers to the document check and the
// download: the number of waiting documents and the download's MD5-guarded
// split into list-pack part files (whose USERDATA kelq_ov_readListpack
// reads). Answers come from the network: lines are read whole and every
// value is bounded here.
// Not the requests and not the filing of the parts.
#pragma once

#include "base/kel_err.h"

#include <optional>
#include <string>
#include <string_view>

// The first line of a file without its line end (a CR before the LF is
// dropped), "" for an empty file; nullopt when it cannot be opened (errno
// kept).
std::optional<std::string> ov_docFirstLine(const std::string &path);

// The number of documents a check answer's first line reports, when it is
// a valid answer: "ok", two separator characters (not read), and from the
// fifth character a decimal number of at most 63 characters, digits only,
// blanks or tabs after it allowed. Values beyond the int range read as
// INT_MAX. nullopt for anything else ("ok" alone, "ok: -2", "OK: 3", a
// leading blank, words): such a line says nothing about what waits.
std::optional<int> ov_docCheckValue(std::string_view firstLine);

// Outcomes of ov_docSplitDownload.
enum : int {
    OV_DOC_SPLIT_OK = 0,     // parts written, MD5 matches
    OV_DOC_NO_DATA = 1,      // first line "no data"
    OV_DOC_MD5_MISMATCH = 2, // the digest differs from the first line's
    OV_DOC_SPLIT_FAILED = 3, // a file could not be read or written; pushed
};

// Splits the download answer at path into its list packs: a part begins at
// each line that begins with "<?xml version=" and is written, with LF line
// ends, to "<path>.%02d" numbered on from *partNo (which is advanced; parts
// numbered 100 and up are counted but not written). The MD5 covers every
// line after the first as read, a CR before an LF dropped, each line end one
// LF; it must equal the first line from its fifth character (a value over
// 127 characters never does). location names the caller in messages:
// "%s: %s; %s" with the file and the errno text of "fopen()".
int ov_docSplitDownload(const std::string &path, int *partNo, const char *location, kel_el_estack *st);
