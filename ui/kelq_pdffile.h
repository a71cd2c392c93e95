// Reads one PDF file of the classic form (header, objects, "xref" sections
// with their trailers, incremental updates) into an object list, flattens
// its page tree and hands out one page at a time as renumbered objects.
// Files with object streams or cross-reference streams are first rewritten in
// the classic form (kelq_pdf_classic.h). It does not use the cross-reference
// offsets: objects are found by reading the file in order.
#pragma once

#include "ui/kelq_pdf.h"

#include <optional>
#include <string>

class pdfFile {
public:
    // st receives every failure message; it is not owned.
    explicit pdfFile(kel_el_estack *st);

    // Loads the whole file. 0, or -1 after pushing a message; a failed load
    // keeps what was read so far, but the file is of no further use.
    // A file of the current kind (object streams, a cross-reference stream)
    // is read in the classic form libqpdf rewrites it into.
    int loadPDF(const std::string &path);
    // The same for a file's bytes.
    int loadPDFBytes(std::string bytes);

    // The /Count of the page tree's root, or -1 after pushing a message.
    int countPages();

    // The page tree's root object (owned by this file), or NULL after
    // pushing a message.
    PDFData_obj *getTOC_obj();

    // Flattens the page tree into the page list. 0, or 1 after pushing a
    // message (also for a tree that does not end after 32 passes).
    int gen_PAGE_TOC();

    // Objects for page idx (from 0), renumbered from *next on: the contents
    // and resources with everything they refer to, then a new page object
    // numbered *next (which is left at that number) whose parent is
    // parentRef. Besides contents, resources and media box, the page keeps
    // its crop box and rotation, its own or inherited. nullopt after pushing
    // a message.
    std::optional<PDFData_objList> getPageObj(int idx, const std::string &parentRef, unsigned long *next);

    // Writes the loaded objects back as one PDF file with a single
    // cross-reference section, through a temporary file that replaces path
    // only when everything was written. 0, or -1 after pushing a message.
    int writePDF(const std::string &path);
    // The same file as bytes. 0, or -1 after pushing a message.
    int writePDFBytes(std::string *bytes);

    unsigned majorVersion() const { return major_; }
    unsigned minorVersion() const { return minor_; }
    // /Root and /Info of the last trailer that has them.
    const std::optional<std::string> &rootRef() const { return root_; }
    const std::optional<std::string> &infoRef() const { return info_; }
    const PDFData_objList &objs() const { return objs_; }

private:
    // Scans the bytes in data_ (path names them in messages).
    int loadPDF(const std::string &path, bool);
    int writeTo(FILE *f, const std::string &path);
    int loadPDF_objs();
    int loadPDF_tail();
    int pageVal(const PDFData_obj &page, const char *name, bool inherit, std::optional<std::string> *val);
    std::optional<PDFData_objList> pageEntryObjs(const PDFData_obj &page, const char *name, std::string_view direct,
                                                 size_t drop, const char *loc);

    kel_el_estack *st_;
    unsigned major_ = 0;
    unsigned minor_ = 0;
    std::optional<std::string> root_;
    std::optional<std::string> info_;
    std::optional<std::string> pageToc_;
    PDFData_objList objs_;
    // The file's bytes and the read position, only while loading.
    std::string data_;
    size_t pos_ = 0;
};
