// The PDF joiner: page objects of every input from number 4 on, then the
// catalog (1), the information dictionary (2) and the page tree (3), the
// cross-reference table and the trailer, all into a temporary file that is
// renamed over the output at the end.
// Not a reader: inputs are parsed by pdfFile.
#include "ui/kelq_pdfdoc.h"

#include "base/kel_atomic_file.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <ctime>

#define LOC KELQ_PDF_LOC("kelqPdfDoc")

namespace {

// The build id of the library that writes the file, shown in /Producer.
// Stands for kel_buildId() until the framework provides it.
const char kBuildId[] = "190721.f67be67190 win7build";

const char kPagesRef[] = "3 0 R";

} // namespace

kelqPdfDoc::kelqPdfDoc(const std::string &outPath, kel_el_estack *st) : st_(st), outPath_(outPath) {}

void kelqPdfDoc::setOutFile(const std::string &path)
{
    outPath_ = path;
}

int kelqPdfDoc::addPDF(const std::string &path, int tag)
{
    PDFDoc_part &part = parts_.emplace_back();
    part.path = path;
    part.tag = tag;
    part.file = std::make_unique<pdfFile>(st_);
    if (part.file->loadPDF(path)) {
        kel_err_push(st_, -1, "%s: error while adding pdf '%s'", LOC, path.c_str());
        return -1;
    }
    part.loaded = true;
    unsigned major = part.file->majorVersion(), minor = part.file->minorVersion();
    if (major > major_ || (major == major_ && minor > minor_)) {
        major_ = major;
        minor_ = minor;
    }
    return 0;
}

int kelqPdfDoc::exec()
{
    // A part that failed to load would silently lose its pages.
    for (const PDFDoc_part &part : parts_) {
        if (!part.loaded) {
            kel_err_push(st_, -1, "%s: error while adding pdf '%s'", LOC, part.path.c_str());
            return -1;
        }
    }

    const std::time_t now = std::time(nullptr);
    kel_atomic_file out(outPath_);
    if (out.open(nullptr)) {
        kel_err_push(st_, -1, "%s: error could not open pdf '%s' for writing: %s", LOC, outPath_.c_str(),
                     std::strerror(errno));
        return -1;
    }
    FILE *f = out.stream();
    // Takes the location from the call, which names the member function.
    auto writeFailed = [&](const char *loc) {
        kel_err_push(st_, -1, "%s: error while writing pdf '%s': %s", loc, outPath_.c_str(), std::strerror(errno));
        return -1;
    };
    if (writePDFData_head(f, major_, minor_))
        return writeFailed(LOC);

    written_.clear();
    unsigned long n = 4;
    int pageCount = 0;
    for (PDFDoc_part &part : parts_) {
        part.pageNrs.clear();
        int count = part.file->countPages();
        if (count < 0) {
            kel_err_push(st_, -1, "%s: error while counting pages", LOC);
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            std::optional<PDFData_objList> objs = part.file->getPageObj(i, kPagesRef, &n);
            if (!objs) {
                kel_err_push(st_, -1, "%s: error while getting page ('%i' of '%s')'s objs", LOC, i + 1,
                             part.path.c_str());
                return -1;
            }
            part.pageNrs.push_back(n);
            ++n;
            if (writePDFData_obj(f, *objs, st_)) {
                kel_err_push(st_, -1, "%s: error while writing objs", LOC);
                return -1;
            }
            for (PDFData_obj &o : *objs)
                o.parts.clear();
            written_.splice(written_.end(), *objs);
        }
        pageCount += count;
    }

    std::vector<PDFXref_entry> entries(n);
    for (const PDFData_obj &o : written_) {
        assert(o.nr >= 4 && o.nr < n);
        entries[o.nr] = {o.offset, o.rev, true};
    }

    char stamp[32];
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::string kids;
    for (const PDFDoc_part &part : parts_)
        for (unsigned long nr : part.pageNrs)
            kids += " " + std::to_string(nr) + " 0 R";
    const std::string fixed[3] = {
        std::string("1 0 obj\n<</Type/Catalog\n/Pages ") + kPagesRef + "\n/PageMode/UseNone\n>>\nendobj\n",
        std::string("2 0 obj\n<</Producer (k.e.l. Rechenzentrum GmbH - libtafel (") + kBuildId + "))\n" +
            "/CreationDate (D:" + stamp + ")\n/ModDate (D:" + stamp + ")\n>>\nendobj\n",
        "3 0 obj\n<</Type/Pages\n/Count " + std::to_string(pageCount) + "\n/Kids [" + kids + "]\n>>\nendobj\n",
    };
    for (int i = 0; i < 3; ++i) {
        long at = std::ftell(f);
        if (at < 0 || std::fwrite(fixed[i].data(), 1, fixed[i].size(), f) != fixed[i].size())
            return writeFailed(LOC);
        entries[i + 1] = {(unsigned long)at, 0, true};
    }
    if (writePDFData_tail(f, entries, "1 0 R", "2 0 R"))
        return writeFailed(LOC);
    if (out.commit(nullptr))
        return writeFailed(LOC);
    return 0;
}

#undef LOC
