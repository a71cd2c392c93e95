// Joins several PDF files into one: the pages of every input, in the order
// the inputs were added, each with its contents and resources renumbered
// into one sequence under a new catalog, information and page tree.
// Not an editor: outlines, annotations, forms and every other page entry
// than contents, resources, media box, crop box and rotation are dropped.
#pragma once

#include "ui/kelq_pdffile.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class kelqPdfDoc {
public:
    // outPath: the file exec writes; st receives every failure message and
    // is not owned.
    kelqPdfDoc(const std::string &outPath, kel_el_estack *st);

    // Replaces the output path.
    void setOutFile(const std::string &path);

    // Appends an input and loads it; tag is kept and not used. 0, or -1
    // after pushing "error while adding pdf"; a failed input stays in the
    // list and makes exec refuse.
    int addPDF(const std::string &path, int tag);

    // Writes the joined file through a temporary file that replaces the
    // output only when every step succeeded. 0, or -1 after pushing a
    // message; on -1 an existing output is untouched and no temporary file
    // is left behind.
    int exec();

private:
    struct PDFDoc_part {
        std::string path;
        int tag = 0;
        std::unique_ptr<pdfFile> file;
        bool loaded = false;
        // Object number each page of this input received in the output.
        std::vector<unsigned long> pageNrs;
    };

    unsigned major_ = 1;
    unsigned minor_ = 0;
    std::list<PDFDoc_part> parts_;
    // Every page object written, kept without data for the xref table.
    PDFData_objList written_;
    kel_el_estack *st_;
    std::string outPath_;
};
