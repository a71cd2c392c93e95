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
#include <vector>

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
    OV_DOC_MALFORMED = 4,    // the first line is neither "no data" nor "ok", two
                             // characters and a digest: no answer at all
};

// The first line of a download answer that carries packs: "ok", two
// separator characters (not read) and from the fifth character the MD5 as
// 32 lower-case hexadecimal digits, blanks or tabs after it allowed. The
// digest when it is one; nullopt for anything else ("ok:<md5>" without its
// blank, a page of the server's, a digest of another length).
std::optional<std::string> ov_docAnswerDigest(std::string_view firstLine);

// One piece of a download answer, in the order the answer holds them: a
// part (a list pack as far as its bytes go: from a line that begins with
// "<?xml version=" to the end of its document element), or bytes between
// the parts that belong to none, such as a pack that is no container.
struct ovDocPiece {
    bool part = true;
    int number = -1;  // a part's number: its file is "<path>.%02d" when below 100
    size_t bytes = 0; // as read, line ends counted as LF
};

// Splits the download answer at path into its pieces: a part begins at each
// line that begins with "<?xml version=" and ends with the line that closes
// its document element (the rest of that line, and the lines up to the next
// part, are bytes of no part; lines of blanks alone are nothing); a part
// without that end runs to the next part. Each part is written, with LF line
// ends, to "<path>.%02d" numbered on from *partNo (which is advanced; parts
// numbered 100 and up are counted but not written). pieces (when given)
// receives every piece. The first line must carry a digest
// (ov_docAnswerDigest), else OV_DOC_MALFORMED with nothing written. The MD5
// covers every line after the first as read, a CR before an LF dropped,
// each line end one LF; it must equal the digest. location names the
// caller in messages: "%s: %s; %s" with the file and the errno text of
// "fopen()".
int ov_docSplitDownload(const std::string &path, int *partNo, const char *location, kel_el_estack *st,
                        std::vector<ovDocPiece> *pieces = nullptr);
