// The PDF reader: loads a classic PDF file line by line into objects,
// follows the last trailer to the page tree and cuts out single pages.
// Not a validating parser: what it does not understand it refuses with a
// message, and the declared stream lengths are not used.
#include "ui/kelq_pdffile.h"

#include "base/kel_atomic_file.h"
#include "ui/kelq_pdf_classic.h"

#include <QRegularExpression>
#include <QString>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Expands to the location text "pdfFile::<function>()[file#line]", so every message below names
// the member function that pushes it.
#define LOC KELQ_PDF_LOC("pdfFile")

namespace {

// Lines are compared by their beginning only; longer lines come in pieces.
constexpr size_t kLineSize = 256;
// A page tree deeper than this, or with a cycle, is refused.
constexpr unsigned kMaxTreePasses = 32;
// How far up the tree a page looks for an inherited crop box or rotation.
constexpr int kMaxInheritLevels = 32;

// A line shorter than head compares unequal, so a bare "xref" without its line feed does not pass
// for "xref\n".
bool starts(const std::string &line, std::string_view head)
{
    return line.compare(0, head.size(), head) == 0;
}

// True when the line holds more than line feeds behind its first n bytes:
// the next token stands on the same line.
bool goesOn(const std::string &line, size_t n)
{
    // Blanks count as content: "1 0 obj\n" with n = 7 gives false, "1 0 obj <<\n" gives true.
    return line.find_first_not_of('\n', n) != std::string::npos;
}

// The line with its line feeds written as "\n", for the diagnostic.
std::string shown(const std::string &line)
{
    std::string out;
    for (char c : line)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// An object counts as a dictionary by its first part only, so a stream object whose dictionary
// part comes first also passes. The pointer is valid while that part lives.
const std::string *dictOf(const PDFData_obj &o)
{
    if (o.parts.empty() || o.parts.front().type != PDFDATA_OBJ_DATA_TYPE_DICT)
        return nullptr;
    return &o.parts.front().data;
}

// Takes its own copy; a text of white space only gives an empty string.
std::string trimmed(std::string s)
{
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    size_t e = s.size();
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Tokens of an array text, each three of them one reference.
std::vector<std::string> arrayTokens(std::string_view text)
{
    // getArrayVal joins the elements with single blanks, so splitting on blanks recovers them: "[4
    // 0 R 5 0 R]" gives six tokens. An empty array returns before getArrayVal is asked for zero
    // elements, and a failed lookup gives an empty list.
    std::vector<std::string> out;
    unsigned n = countArrayVals(text);
    if (n == 0)
        return out;
    std::string all = getArrayVal(text, 0, n, nullptr).value_or("");
    size_t from = 0;
    while (from < all.size()) {
        size_t sp = all.find(' ', from);
        if (sp == std::string::npos)
            sp = all.size();
        out.push_back(all.substr(from, sp - from));
        from = sp + 1;
    }
    return out;
}

} // namespace

// st_ is not owned and receives every message of this reader.
pdfFile::pdfFile(kel_el_estack *st) : st_(st) {}

// stat serves the existence check and the size reserved for the buffer; the whole file is read
// into data_ before anything is parsed.
int pdfFile::loadPDF(const std::string &path)
{
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0) {
        kel_err_push(st_, -1, "%s: error could not get information about pdf '%s'", LOC, path.c_str());
        return -1;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        kel_err_push(st_, -1, "%s: error could not open pdf '%s' for reading", LOC, path.c_str());
        return -1;
    }
    data_.clear();
    data_.reserve(size_t(sb.st_size));
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data_.append(buf, n);
    // errno is saved before fclose, which may change it, so the message gives the reason of the
    // failed read.
    bool readFailed = std::ferror(f);
    int err = errno;
    std::fclose(f);
    if (readFailed) {
        kel_err_push(st_, -1, "%s: error while reading pdf '%s': %s", LOC, path.c_str(), std::strerror(err));
        data_.clear();
        return -1;
    }
    // The bool only selects the overload, whose messages name loadPDF().
    return loadPDF(path, true);
}

// bytes is taken by value so a caller can move a large buffer in; messages show "<memory>" as the
// path.
int pdfFile::loadPDFBytes(std::string bytes)
{
    data_ = std::move(bytes);
    return loadPDF("<memory>", true);
}

// Named as the public entry, so that its messages name loadPDF().
int pdfFile::loadPDF(const std::string &path, bool)
{
    // Object streams and cross-reference streams are rewritten into the
    // classic form first; what libqpdf cannot read goes to the scanner as
    // it is, which then says what is wrong with it.
    if (kelq_pdfNeedsClassicForm(data_)) {
        // When libqpdf refuses the bytes, data_ stays as it was and the scanner below reports what
        // it cannot read.
        if (std::optional<std::string> classic = kelq_pdfClassicForm(data_))
            data_ = std::move(*classic);
    }

    int rc = 0;
    pos_ = 0;
    std::string line;
    // Anchored: the whole first line must be "%PDF-", digits, any one character, digits and a line
    // feed.
    static const QRegularExpression header(QRegularExpression::anchoredPattern(QStringLiteral("%PDF-(\\d+).(\\d+)\\n")));
    if (!getNextLine(data_.data(), data_.size(), line, kLineSize, &pos_)) {
        kel_err_push(st_, -1, "%s: error while receiving next line", LOC);
        rc = -1;
    } else if (auto m = header.match(QString::fromLatin1(line.data(), qsizetype(line.size()))); !m.hasMatch()) {
        kel_err_push(st_, -1, "%s: 1st line of pdf is not in the correct format '%.256s...'", LOC, line.c_str());
        rc = -1;
    } else {
        major_ = m.captured(1).toUInt();
        minor_ = m.captured(2).toUInt();
        // One objs-and-tail run per section of the file; the loop goes on while another "%%EOF"
        // lies ahead, as after an incremental update. A later definition of the same number and
        // revision replaces the earlier one, and a later trailer's /Root wins.
        unsigned run = 0;
        do {
            if (loadPDF_objs()) {
                kel_err_push(st_, -1, "%s: error while reading pdf '%s's objs (run:%u)", LOC, path.c_str(), run);
                rc = -1;
                break;
            }
            if (loadPDF_tail()) {
                kel_err_push(st_, -1, "%s: error while reading pdf '%s's tail (run:%u)", LOC, path.c_str(), run);
                rc = -1;
                break;
            }
            ++run;
        } while (pos_ < data_.size() &&
                 findStr(data_.data() + pos_, data_.size() - pos_, "%%EOF") < data_.size() - pos_);
    }
    // Some trailer must have supplied a /Root value.
    if (rc == 0 && !root_) {
        kel_err_push(st_, -1, "%s: error root_obj is NULL", LOC);
        rc = -1;
    }
    // The document information is optional: a file without it is whole.
    data_.clear();
    data_.shrink_to_fit();
    return rc;
}

// Reads declarations and contents from pos_ until a line starting "xref\n", leaving pos_ at the
// start of that line so loadPDF_tail finds it. Returns -1 on any line it cannot place.
int pdfFile::loadPDF_objs()
{
    const char *d = data_.data();
    const size_t len = data_.size();
    std::string line;
    static const QRegularExpression decl(QStringLiteral("^(\\d+) (\\d+) obj"));
    for (;;) {
        size_t lineStart = pos_;
        if (!getNextLine(d, len, line, kLineSize, &pos_)) {
            kel_err_push(st_, -1, "%s: error while receiving next line", LOC);
            return -1;
        }
        // An end marker before the table means the section has no cross-reference table.
        if (starts(line, "%%EOF")) {
            kel_err_push(st_, -1, "%s: error got EOF-flag while loading objs", LOC);
            return -1;
        }
        // Other comment lines, such as the binary marker under the header, are skipped.
        if (starts(line, "%"))
            continue;
        if (starts(line, "xref\n")) {
            pos_ = lineStart;
            return 0;
        }
        // Only the beginning is matched, so "12 0 obj<<" also counts; a number too large for its
        // type fails the conversion.
        auto m = decl.match(QString::fromLatin1(line.data(), qsizetype(line.size())));
        bool okNr = false, okRev = false;
        unsigned long nr = m.hasMatch() ? m.captured(1).toULong(&okNr) : 0;
        unsigned rev = m.hasMatch() ? m.captured(2).toUInt(&okRev) : 0;
        if (!okNr || !okRev) {
            // A bad declaration is reported and skipped; its following lines are then tried as
            // declarations one by one.
            std::fprintf(stderr, "invalid pdf_obj declaration: '%s' \n", shown(line).c_str());
            continue;
        }
        PDFData_obj &obj = newPDFData_obj(objs_, nr, rev);
        size_t declEnd = size_t(m.capturedEnd(0));
        // Content on the declaration line itself is read again from just behind "obj" by the
        // content loop.
        if (goesOn(line, declEnd))
            pos_ = lineStart + declEnd;

        // Content: one part per dictionary, stream or raw run, until "endobj".
        for (;;) {
            // A part is added before its type is known; at "endobj" it is removed again, so no
            // object keeps a part of type NONE.
            PDFData_obj_data &part = newPDFData_obj_data(obj);
            const size_t at = pos_;
            // peek looks at the next line without consuming it, so each part is cut from at, the
            // start of its line.
            size_t peek = pos_;
            if (!getNextLine(d, len, line, kLineSize, &peek)) {
                kel_err_push(st_, -1, "%s: error while receiving next line", LOC);
                return -1;
            }
            if (starts(line, "endobj\n")) {
                freePDFData_obj_data(&part, obj);
                pos_ = peek;
                break;
            }
            size_t begin, end;
            if (starts(line, "stream\n")) {
                part.type = PDFDATA_OBJ_DATA_TYPE_STREAM;
                // Exactly one end of line belongs to the keyword: the data
                // may itself start with CR, LF or NUL bytes.
                begin = at + 6;
                if (begin + 1 < len && d[begin] == '\r' && d[begin + 1] == '\n')
                    begin += 2;
                else if (begin < len && d[begin] == '\n')
                    begin += 1;
                end = begin + findStr(d + begin, len - begin, "endstream");
            } else if (starts(line, "<<")) {
                part.type = PDFDATA_OBJ_DATA_TYPE_DICT;
                // Nested "<<"/">>" pairs are counted over the whole buffer; the part keeps the
                // text between the outer pair, both excluded.
                size_t close = matchPDFDict(data_, at);
                if (close == std::string_view::npos) {
                    kel_err_push(st_, -1, "%s - dead loop", LOC);
                    return -1;
                }
                begin = at + 2;
                end = close;
            } else {
                part.type = PDFDATA_OBJ_DATA_TYPE_RAW;
                // Up to the first keyword; one found right here gives way.
                auto pick = [](size_t x, size_t y) { return x == 0 ? y : y == 0 ? x : std::min(x, y); };
                // Behind a found "endobj" the other two cannot win, so they
                // are not searched for through the rest of the file.
                size_t rest = len - at;
                size_t endobj = findStr(d + at, rest, "endobj");
                // Without "endobj" findStr gives rest, and bound stays rest.
                size_t bound = endobj == 0 ? rest : std::min(rest, endobj + 6);
                auto upTo = [&](std::string_view kw) {
                    size_t hit = findStr(d + at, bound, kw);
                    // A keyword not found within bound maps to rest, which then loses to endobj in
                    // pick.
                    return hit == bound ? rest : hit;
                };
                // Example: raw text "[1 2]\nendobj\n" gives endobj 6 and rest for the other two,
                // so e = 6 and the part is "[1 2]\n" with its line feed.
                size_t e = pick(pick(endobj, upTo("stream")), upTo("<<"));
                begin = at;
                end = at + e;
            }
            part.data.assign(d + begin, end - begin);
            const int type = part.type;
            // pos_ moves to the part's end; the next line tells what follows the part.
            pos_ = end;

            size_t next = pos_;
            if (!getNextLine(d, len, line, kLineSize, &pos_)) {
                kel_err_push(st_, -1, "%s: error while receiving next line", LOC);
                return -1;
            }
            if (type == PDFDATA_OBJ_DATA_TYPE_RAW) {
                // pos_ is already behind the "endobj" line.
                if (starts(line, "endobj\n"))
                    break;
                if (starts(line, "stream\n") || starts(line, "<<")) {
                    // A following stream or dictionary is read again from its start as a new part.
                    pos_ = next;
                    continue;
                }
                // Raw data must be followed by "endobj", "stream" or "<<".
                kel_err_push(st_, -1, "%s: error more data to read ('%s')", LOC, line.c_str());
                return -1;
            }
            if (type == PDFDATA_OBJ_DATA_TYPE_STREAM) {
                // pos_ is past the "endstream" line; text behind the keyword on the same line is
                // read again as the next part.
                if (!starts(line, "endstream")) {
                    kel_err_push(st_, -1, "%s: error stream did not end with 'endstream'", LOC);
                    return -1;
                }
                if (goesOn(line, 9))
                    pos_ = next + 9;
                continue;
            }
            // The dictionary part ended at ">>"; text behind it on the same line, such as
            // "stream", is read as the next part.
            if (!starts(line, ">>")) {
                kel_err_push(st_, -1, "%s: error dict did not end with '>>'", LOC);
                return -1;
            }
            if (goesOn(line, 2))
                pos_ = next + 2;
        }
    }
}

// pos_ must stand on the "xref" line that loadPDF_objs stopped at. The table rows are skipped
// unread: objects were found by scanning, not through the offsets.
int pdfFile::loadPDF_tail()
{
    const char *d = data_.data();
    const size_t len = data_.size();
    std::string line;
    size_t lineStart = pos_;
    getNextLine(d, len, line, kLineSize, &pos_);
    if (!starts(line, "xref\n")) {
        kel_err_push(st_, -1, "%s: offset-pos(%lu) was not on 'xref'", LOC, (unsigned long)lineStart);
        return -1;
    }
    do {
        lineStart = pos_;
        if (!getNextLine(d, len, line, kLineSize, &pos_)) {
            kel_err_push(st_, -1, "%s: error while receiving next line", LOC);
            return -1;
        }
    } while (!starts(line, "trailer\n"));

    // The trailer text runs from the "trailer" line up to "startxref".
    size_t startxref = lineStart + findStr(d + lineStart, len - lineStart, "startxref");
    std::string_view trailer(d + lineStart, startxref - lineStart);
    pos_ = startxref;
    getNextLine(d, len, line, kLineSize, &pos_);
    if (!starts(line, "startxref\n")) {
        kel_err_push(st_, -1, "%s: error did not reach 'startxref'", LOC);
        return -1;
    }

    // Values are looked up inside the trailer dictionary, so that the last
    // entry does not carry the closing ">>" along.
    size_t open = trailer.find("<<");
    // Without "<<", or with one that does not close, the whole trailer text is searched instead.
    // Example: "trailer\n<</Size 9/Root 1 0 R>>\n" gives "/Size 9/Root 1 0 R", whose /Root is "1 0
    // R".
    size_t close = open == std::string_view::npos ? open : matchPDFDict(trailer, open);
    std::string_view dict = close == std::string_view::npos ? trailer : trailer.substr(open + 2, close - open - 2);
    // A missing or empty value keeps the one from an earlier section.
    if (auto root = getDictVal(dict, "Root"); root && !root->empty())
        root_ = *root;
    if (auto info = getDictVal(dict, "Info"); info && !info->empty())
        info_ = *info;

    // Returns with pos_ behind the "%%EOF" line, where loadPDF looks for a further section.
    for (;;) {
        if (!getNextLine(d, len, line, kLineSize, &pos_)) {
            kel_err_push(st_, -1, "%s: error while receiving next line", LOC);
            return -1;
        }
        if (starts(line, "%%EOF"))
            return 0;
    }
}

// Follows /Root to the catalog and its /Pages reference to the root of the page tree; each step
// must be a dictionary object. rootRef is a copy because getPDFData_obj trims the text in place.
PDFData_obj *pdfFile::getTOC_obj()
{
    if (objs_.empty()) {
        kel_err_push(st_, -1, "%s: there are no objs - Please load a pdf first", LOC);
        return nullptr;
    }
    // Without a trailer root the empty text is refused as an invalid reference.
    std::string rootRef = root_.value_or("");
    PDFData_obj *root = getPDFData_obj(objs_, rootRef, st_);
    if (!root) {
        kel_err_push(st_, -1, "%s: could not find root obj '%s'", LOC, rootRef.c_str());
        return nullptr;
    }
    if (root->parts.empty()) {
        kel_err_push(st_, -1, "%s: root obj('%s') has no data", LOC, rootRef.c_str());
        return nullptr;
    }
    const std::string *rootDict = dictOf(*root);
    if (!rootDict) {
        kel_err_push(st_, -1, "%s: root obj('%s') is not a dict", LOC, rootRef.c_str());
        return nullptr;
    }
    std::optional<std::string> pages = getDictVal(*rootDict, "Pages");
    if (!pages) {
        kel_err_push(st_, -1, "%s: no element 'Pages' found in root obj('%s') dict", LOC, rootRef.c_str());
        return nullptr;
    }
    PDFData_obj *toc = getPDFData_obj(objs_, *pages, st_);
    if (!toc) {
        kel_err_push(st_, -1, "%s: could not find TOC obj '%s'", LOC, pages->c_str());
        return nullptr;
    }
    if (!dictOf(*toc)) {
        kel_err_push(st_, -1, "%s: TOC obj('%lu %u R') is not a dict", LOC, toc->nr, toc->rev);
        return nullptr;
    }
    return toc;
}

// /Count of the page tree root as a whole decimal number; surrounding white space is allowed, so "
// 12\n" gives 12, while "12 0 R" is refused at the blank.
int pdfFile::countPages()
{
    PDFData_obj *toc = getTOC_obj();
    if (!toc) {
        kel_err_push(st_, -1, "%s: there is no TOC obj - Is the PDF already loaded?", LOC);
        return -1;
    }
    std::optional<std::string> count = getDictVal(*dictOf(*toc), "Count");
    if (!count) {
        kel_err_push(st_, -1, "%s: no Count element in TOC obj dict", LOC);
        return -1;
    }
    // A count the joiner could not use (negative, no number, too large)
    // is refused here rather than sized into an array later.
    std::string text = trimmed(*count);
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || n < 0 || n > INT_MAX) {
        kel_err_push(st_, -1, "%s: invalid Count element '%s' in TOC obj dict", LOC, count->c_str());
        return -1;
    }
    return int(n);
}

// Flattens the page tree into pageToc_ and returns 0, or 1 after a message. An object without
// /Kids is a page.
int pdfFile::gen_PAGE_TOC()
{
    PDFData_obj *toc = getTOC_obj();
    if (!toc) {
        kel_err_push(st_, -1, "%s: there is no TOC obj - Is the PDF already loaded?", LOC);
        return 1;
    }
    std::optional<std::string> kids = getDictVal(*dictOf(*toc), "Kids");
    if (!kids) {
        kel_err_push(st_, -1, "%s: no Kids element in TOC obj dict", LOC);
        return 1;
    }
    static const QRegularExpression inner(QStringLiteral("\\[(.*)\\]"),
                                          QRegularExpression::DotMatchesEverythingOption);

    // Each pass replaces every intermediate node by its kids, until a pass
    // finds only pages.
    std::vector<std::string> list = arrayTokens(*kids);
    bool expanded = true;
    for (unsigned pass = 0; expanded; ++pass) {
        if (pass == kMaxTreePasses) {
            kel_err_push(st_, -1, "%s: page tree does not end after %u passes", LOC, kMaxTreePasses);
            return 1;
        }
        // Every three tokens must form one reference.
        if (list.size() % 3 != 0) {
            kel_err_push(st_, -1, "%s: count of Kids('%u') must be divisible by 3", LOC, unsigned(list.size()));
            return 1;
        }
        expanded = false;
        std::vector<std::string> next;
        for (size_t i = 0; i < list.size() / 3; ++i) {
            std::string ref = list[3 * i] + " " + list[3 * i + 1] + " " + list[3 * i + 2];
            PDFData_obj *kid = getPDFData_obj(objs_, ref, st_);
            if (!kid) {
                kel_err_push(st_, -1, "%s: could not find page obj '%s'", LOC, ref.c_str());
                return 1;
            }
            const std::string *kidDict = dictOf(*kid);
            if (!kidDict) {
                kel_err_push(st_, -1, "%s: Kid obj('%lu %u R') is not a dict", LOC, kid->nr, kid->rev);
                return 1;
            }
            std::optional<std::string> sub = getDictVal(*kidDict, "Kids");
            if (!sub) {
                // A page is kept as its three tokens.
                next.insert(next.end(), list.begin() + 3 * i, list.begin() + 3 * i + 3);
                continue;
            }
            // The greedy match takes the text between the value's first "[" and its last "]".
            auto m = inner.match(QString::fromLatin1(sub->data(), qsizetype(sub->size())));
            if (!m.hasMatch()) {
                kel_err_push(st_, -1, "%s: '%s' is not a valid dict", LOC, sub->c_str());
                return 1;
            }
            // The Latin-1 round trip gives back the original bytes.
            std::vector<std::string> subList = arrayTokens(m.captured(1).toLatin1().toStdString());
            next.insert(next.end(), subList.begin(), subList.end());
            expanded = true;
        }
        list = std::move(next);
        // Pages are distinct objects: a longer list means a node is listed
        // twice, and such a tree would double with every pass.
        if (list.size() / 3 > objs_.size()) {
            kel_err_push(st_, -1, "%s: page tree lists more pages (%lu) than the pdf has objs (%lu)", LOC,
                         (unsigned long)(list.size() / 3), (unsigned long)objs_.size());
            return 1;
        }
    }

    // The flattened list must match /Count of the tree root exactly.
    int pages = countPages();
    if (pages < 0) {
        kel_err_push(st_, -1, "%s: countPages() fails", LOC);
        return 1;
    }
    if (list.size() != 3 * size_t(pages)) {
        kel_err_push(st_, -1, "%s: count of elements('%u') in toc is different form calculated count('%u')", LOC,
                     unsigned(list.size()), unsigned(3 * size_t(pages)));
        return 1;
    }
    // pageToc_ holds the tokens joined by blanks; page i is elements 3i to 3i + 2.
    std::string text;
    for (const std::string &t : list) {
        if (!text.empty())
            text += ' ';
        text += t;
    }
    pageToc_ = text;
    return 0;
}

// The value of /name in the page's dictionary, or with inherit from the
// nearest ancestor through /Parent. A reference is replaced by the text of
// its object. 0 with *val set (or left empty when there is none), 1 after
// pushing a message.
int pdfFile::pageVal(const PDFData_obj &page, const char *name, bool inherit, std::optional<std::string> *val)
{
    // Only a value that is a whole "N M R" reference, white space around it allowed, is replaced.
    static const QRegularExpression ref(QRegularExpression::anchoredPattern(QStringLiteral("\\s*\\d+ \\d+ R\\s*")));
    val->reset();
    const PDFData_obj *node = &page;
    // The level bound ends a /Parent cycle after at most kMaxInheritLevels + 1 nodes.
    for (int level = 0; node && level <= kMaxInheritLevels; ++level) {
        const std::string *dict = dictOf(*node);
        // A node that is not a dictionary ends the search with nothing found.
        if (!dict)
            return 0;
        if (std::optional<std::string> v = getDictVal(*dict, name)) {
            if (ref.match(QString::fromLatin1(v->data(), qsizetype(v->size()))).hasMatch()) {
                std::string r = *v;
                // The pattern already proved a reference, so no message is pushed here; an unknown
                // object or one without a leading raw part, such as "[0 0 612 792]", is reported
                // below.
                PDFData_obj *target = getPDFData_obj(objs_, r, nullptr);
                if (!target || target->parts.empty() || target->parts.front().type != PDFDATA_OBJ_DATA_TYPE_RAW) {
                    kel_err_push(st_, -1, "%s: could not resolve %s value '%s' of page_obj (nr= %lu-%u)", LOC, name,
                                 r.c_str(), page.nr, page.rev);
                    return 1;
                }
                *v = trimmed(target->parts.front().data);
            }
            *val = std::move(v);
            return 0;
        }
        if (!inherit)
            return 0;
        std::optional<std::string> parent = getDictVal(*dict, "Parent");
        if (!parent)
            return 0;
        // A /Parent that names no known object leaves node NULL and ends the loop.
        node = getPDFData_obj(objs_, *parent, nullptr);
    }
    return 0;
}

// The objects of the page's /Contents or /Resources: a value that starts
// with direct (an array, an inline dictionary) becomes a temporary object
// holding the value without its first drop bytes; otherwise the value is a
// reference. Then everything that object refers to. Messages carry loc,
// the location of the calling getPageObj.
std::optional<PDFData_objList> pdfFile::pageEntryObjs(const PDFData_obj &page, const char *name,
                                                      std::string_view direct, size_t drop, const char *loc)
{
    // The caller has checked that page is a dictionary.
    std::optional<std::string> val = getDictVal(*dictOf(page), name);
    if (!val) {
        kel_err_push(st_, -1, "%s: no %s element in page_obj (nr= %lu-%u)", loc, name, page.nr, page.rev);
        return std::nullopt;
    }
    // tmp lives only for this call; resolvePDFData_obj copies it as the first object of the
    // result. Example: /Contents [4 0 R 5 0 R] gives a raw part "[4 0 R 5 0 R]", then copies of
    // objects 4 and 5.
    PDFData_obj tmp;
    const PDFData_obj *entry = &tmp;
    if (val->compare(0, direct.size(), direct) == 0) {
        PDFData_obj_data &p = newPDFData_obj_data(tmp);
        // drop also selects the type: nonzero means an inline dictionary, whose "<<" is cut off.
        p.type = drop ? PDFDATA_OBJ_DATA_TYPE_DICT : PDFDATA_OBJ_DATA_TYPE_RAW;
        p.data = val->substr(drop);
    } else if (!(entry = getPDFData_obj(objs_, *val, st_))) {
        kel_err_push(st_, -1, "%s: could not find page's %s obj", loc, name);
        return std::nullopt;
    }
    std::optional<PDFData_objList> out = resolvePDFData_obj(*entry, objs_, st_);
    if (!out)
        kel_err_push(st_, -1, "%s: error while unreferencing %s obj", loc, name);
    return out;
}

std::optional<PDFData_objList> pdfFile::getPageObj(int idx, const std::string &parentRef, unsigned long *next)
{
    // The page list is built on first use and kept for later pages.
    if (!pageToc_ && gen_PAGE_TOC()) {
        kel_err_push(st_, -1, "%s: error while gen page_toc", LOC);
        return std::nullopt;
    }
    // A negative index gives nullopt; otherwise page idx is tokens 3·idx to 3·idx + 2.
    std::optional<std::string> ref =
        idx < 0 ? std::nullopt : getArrayVal(*pageToc_, 3 * unsigned(idx), 3, st_);
    if (!ref) {
        kel_err_push(st_, -1, "%s: no ref for page %i in TOC('%s') obj dict", LOC, idx, pageToc_->c_str());
        return std::nullopt;
    }
    PDFData_obj *page = getPDFData_obj(objs_, *ref, st_);
    if (!page) {
        kel_err_push(st_, -1, "%s: could not find page obj '%s'", LOC, ref->c_str());
        return std::nullopt;
    }
    const std::string *dict = dictOf(*page);
    if (!dict) {
        kel_err_push(st_, -1, "%s: page obj('%lu %u R') is not a dict", LOC, page->nr, page->rev);
        return std::nullopt;
    }

    std::optional<PDFData_objList> out = pageEntryObjs(*page, "Contents", "[", 0, LOC);
    if (!out)
        return std::nullopt;
    std::optional<PDFData_objList> res = pageEntryObjs(*page, "Resources", "<<", 2, LOC);
    if (!res)
        return std::nullopt;
    // The first objects are the holders of the page's contents and resources. Their pointers stay
    // valid through splice and renumbering, which then give the new numbers.
    const PDFData_obj *firstContents = &out->front();
    const PDFData_obj *firstResources = &res->front();
    // Example with *next = 4: contents [tmp, 4, 5] and resources [tmp, 9] become 4 to 8,
    // firstContents 4, firstResources 7, and *next ends at 9.
    out->splice(out->end(), *res);

    std::optional<std::string> mediaBox, cropBox, rotate;
    // The media box must be on the page itself; no ancestor is asked.
    if (pageVal(*page, "MediaBox", false, &mediaBox))
        return std::nullopt;
    if (!mediaBox) {
        kel_err_push(st_, -1, "%s: no MediaBox element in page_obj (nr= %lu-%u)", LOC, page->nr, page->rev);
        return std::nullopt;
    }
    // Crop box and rotation may be inherited from the page tree.
    if (pageVal(*page, "CropBox", true, &cropBox) || pageVal(*page, "Rotate", true, &rotate))
        return std::nullopt;

    if (renumberPDFData_obj(*out, next, st_)) {
        kel_err_push(st_, -1, "%s: error while renumbering objs", LOC);
        return std::nullopt;
    }
    // /Parent is the caller's page tree reference, not the one of this file.
    std::string text = "/Type/Page\n/Parent " + parentRef + "\n";
    char line[96];
    std::snprintf(line, sizeof line, "/Contents %lu %u R\n", firstContents->nr, firstContents->rev);
    text += line;
    std::snprintf(line, sizeof line, "/Resources %lu %u R\n", firstResources->nr, firstResources->rev);
    text += line;
    text += "/MediaBox " + *mediaBox + "\n";
    if (cropBox)
        text += "/CropBox " + *cropBox + "\n";
    if (rotate)
        text += "/Rotate " + *rotate + "\n";
    // The page dictionary takes number *next, which renumbering left free; the caller advances
    // past it.
    PDFData_obj &pageObj = newPDFData_obj(*out, *next, 0);
    PDFData_obj_data &p = newPDFData_obj_data(pageObj);
    p.type = PDFDATA_OBJ_DATA_TYPE_DICT;
    p.data = text;
    return out;
}

int pdfFile::writePDF(const std::string &path)
{
    // Only commit replaces the target, so a failed write leaves an existing file untouched.
    kel_atomic_file out(path);
    if (out.open(nullptr)) {
        kel_err_push(st_, -1, "%s: error could not open pdf '%s' for writing", LOC, path.c_str());
        return -1;
    }
    if (writeTo(out.stream(), path))
        return -1;
    if (out.commit(nullptr)) {
        kel_err_push(st_, -1, "%s: error while writing pdf '%s': %s", LOC, path.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

int pdfFile::writePDFBytes(std::string *bytes)
{
    char *buf = nullptr;
    size_t size = 0;
    // open_memstream grows buf as writeTo writes; fclose sets its final pointer and size.
    FILE *f = ::open_memstream(&buf, &size);
    if (!f) {
        kel_err_push(st_, -1, "%s: error could not open pdf '%s' for writing", LOC, "<memory>");
        return -1;
    }
    const int rc = writeTo(f, "<memory>");
    const bool closed = std::fclose(f) == 0;
    // bytes is changed only after a complete write and close; buf is freed in every case.
    if (rc == 0 && closed)
        bytes->assign(buf, size);
    std::free(buf);
    if (rc == 0 && !closed) {
        kel_err_push(st_, -1, "%s: error while writing pdf '%s': %s", LOC, "<memory>", std::strerror(errno));
        return -1;
    }
    return rc;
}

int pdfFile::writeTo(FILE *f, const std::string &path)
{
    // The cross-reference table has a row for every number up to the highest.
    constexpr unsigned long kMaxObjNr = 8388607;
    unsigned long highest = 0;
    for (const PDFData_obj &o : objs_)
        highest = std::max(highest, o.nr);
    if (highest > kMaxObjNr) {
        kel_err_push(st_, -1, "%s: obj number %lu is too large for the xref table", LOC, highest);
        return -1;
    }
    // Takes the location from the call, which names the member function.
    auto writeFailed = [&](const char *loc) {
        kel_err_push(st_, -1, "%s: error while writing pdf '%s': %s", loc, path.c_str(), std::strerror(errno));
        return -1;
    };
    if (writePDFData_head(f, major_, minor_))
        return writeFailed(LOC);
    // writePDFData_obj pushes its own message.
    if (writePDFData_obj(f, objs_, st_))
        return -1;
    std::vector<PDFXref_entry> entries(highest + 1);
    for (const PDFData_obj &o : objs_) {
        // Number 0 is the free head of the table; of two objects with one number but different
        // revisions, the first in list order gets the row.
        if (o.nr == 0 || entries[o.nr].used)
            continue;
        entries[o.nr] = {o.offset, o.rev, true};
    }
    // A missing /Info is passed as an empty text.
    if (writePDFData_tail(f, entries, root_.value_or(""), info_.value_or("")))
        return writeFailed(LOC);
    // Flushing here lets a buffered write error show before the caller commits or closes.
    if (std::fflush(f) != 0)
        return writeFailed(LOC);
    return 0;
}

#undef LOC
