// In-memory PDF objects and the byte scanners the PDF reader and the joiner
// share: an object list with create, find, copy, resolve, renumber and write,
// plus line reading, substring search and dictionary/array value lookup.
// Not a PDF parser in its own right (see kelq_pdffile.h) and not a general
// PDF model: objects are kept as typed byte runs, never as a syntax tree.
#pragma once

#include "base/kel_err.h"

#include <cstdio>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Location text of a member function, "cls::fn()[file#line]", for the
// messages of the reader and the joiner.
#if defined(__FILE_NAME__)
#define KELQ_PDF_LOC(cls) (kel_err_location((std::string(cls "::") + __func__).c_str(), __LINE__, __FILE_NAME__).c_str())
#else
#define KELQ_PDF_LOC(cls) (kel_err_location((std::string(cls "::") + __func__).c_str(), __LINE__, __FILE__).c_str())
#endif

enum {
    PDFDATA_OBJ_DATA_TYPE_NONE = 0,   // a new, still empty part; never written
    PDFDATA_OBJ_DATA_TYPE_RAW = 1,    // numbers, arrays, strings between "obj" and "endobj"
    PDFDATA_OBJ_DATA_TYPE_STREAM = 2, // the bytes between the "stream" line and "endstream"
    PDFDATA_OBJ_DATA_TYPE_DICT = 3,   // the text between "<<" and its matching ">>"
};

// One part of an object's content. data holds the bytes (a std::string
// always keeps a NUL byte behind them).
struct PDFData_obj_data {
    std::string data;
    int type = PDFDATA_OBJ_DATA_TYPE_NONE;
};

// One indirect object: number, generation, its parts in reading order and
// the file offset at which it was last written.
struct PDFData_obj {
    unsigned long nr = 0;
    unsigned rev = 0;
    std::vector<PDFData_obj_data> parts;
    unsigned long offset = 0;
};

// A list of objects; it owns them, and pointers into it stay valid until the
// object is removed.
using PDFData_objList = std::list<PDFData_obj>;

// Appends a new empty object to the list and returns it. An object with the
// same number and revision already in the list is removed first, with
// "...so i kill the old one" on standard error: a later definition wins.
PDFData_obj &newPDFData_obj(PDFData_objList &list, unsigned long nr, unsigned rev);

// Appends a new empty part of type NONE to the object and returns it; the
// reference is valid until the object's next part is added.
PDFData_obj_data &newPDFData_obj_data(PDFData_obj &obj);

// Appends a deep copy of obj to the list through newPDFData_obj and returns it.
PDFData_obj &copyPDFData_obj(const PDFData_obj &obj, PDFData_objList &list);

// Removes obj from the list and frees it. An object that is not in the list
// is reported on standard error and left alone.
void freePDFData_obj(const PDFData_obj *obj, PDFData_objList &list);

// Removes the part from its object. A part that is not the object's is
// reported on standard error and left alone.
void freePDFData_obj_data(const PDFData_obj_data *part, PDFData_obj &obj);

// The first object of the list with this number and revision, or NULL.
PDFData_obj *findPDFData_obj(const PDFData_objList &list, unsigned long nr, unsigned rev);

// Looks up a reference text "N M R". Trailing white space is removed from
// ref in place. A text that is not exactly a reference pushes "invalid
// reference to obj" (when st is given) and gives NULL; an unknown object
// gives NULL silently.
PDFData_obj *getPDFData_obj(const PDFData_objList &list, std::string &ref, kel_el_estack *st);

// A new list: a copy of obj followed by copies of every object it refers to,
// directly or indirectly, looked up in list. Stream bytes are never searched
// for references. A missing object pushes "could not find referenced obj"
// and gives nullopt.
std::optional<PDFData_objList> resolvePDFData_obj(const PDFData_obj &obj, const PDFData_objList &list,
                                                  kel_el_estack *st);

// Gives the objects of the list the numbers *next, *next + 1, ... in list
// order (revision 0) and rewrites every reference to them in raw and
// dictionary parts; stream bytes stay untouched. *next ends behind the last
// number given. 0, or -1 when a part of type NONE is found (nothing changed).
int renumberPDFData_obj(PDFData_objList &list, unsigned long *next, kel_el_estack *st);

// Writes every object of the list as "N M obj ... endobj" and notes its file
// offset. 0, or -1 after pushing a message (a part of type NONE, a short
// write); errno then tells the system's reason of a failed write.
int writePDFData_obj(FILE *f, PDFData_objList &list, kel_el_estack *st);

// --- framing shared by the joiner and the reader's writer ---------------

// One row of a cross-reference table.
struct PDFXref_entry {
    unsigned long offset = 0;
    unsigned rev = 0;
    bool used = false;
};

// Writes the header "%PDF-M.m" and the comment line of four high bytes that
// marks the file as binary. 0, or -1 with errno set.
int writePDFData_head(FILE *f, unsigned major, unsigned minor);

// Writes the cross-reference table for entries (index = object number;
// entry 0 is always the free head), the trailer with /Size, /Root, /Info
// and a random /ID, "startxref" and the end marker without a line feed.
// 0, or -1 with errno set.
int writePDFData_tail(FILE *f, const std::vector<PDFXref_entry> &entries, const std::string &root,
                      const std::string &info);

// --- text scanning --------------------------------------------------------

// Reads the line at *pos into line: bytes up to and including a line feed,
// the end of the buffer or lineSize - 1 bytes; a CR is stored as a line feed
// and ends the line. Then, while there is room, every following CR, LF or
// NUL byte is consumed and stored as a line feed. Advances *pos; returns the
// number of bytes placed in line (0 at the end of the buffer).
size_t getNextLine(const char *buf, size_t length, std::string &line, size_t lineSize, size_t *pos);

// Offset of needle in data, or length when it is not found. Scans once: on
// a mismatch the match restarts at the current byte, so a needle right
// behind a partial match of itself is missed ("%%%EOF" hides "%%EOF").
size_t findStr(const char *data, size_t length, std::string_view needle);

// Offset of the ">>" that closes the "<<" at open, or npos. Nested pairs are
// counted; only text from open on is looked at.
size_t matchPDFDict(std::string_view text, size_t open);

// The value of /name in a dictionary text: from the byte after the name
// (one blank, tab or line feed skipped) up to the next "/" or the end, or a
// "<<...>>" value up to (excluding) its matching ">>". One trailing line
// feed is removed. nullopt when the name does not occur or a nested value
// does not close ("- dead loop" on standard error).
std::optional<std::string> getDictVal(std::string_view text, std::string_view name);

// Number of elements of an array text such as "[4 0 R 5 0 R]".
unsigned countArrayVals(std::string_view text);

// count elements after skipping skip, joined by single blanks. Fewer
// elements push "not enough elements in array" (when st is given) and give
// nullopt.
std::optional<std::string> getArrayVal(std::string_view text, unsigned skip, unsigned count, kel_el_estack *st);
