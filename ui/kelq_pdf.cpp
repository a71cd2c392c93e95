// PDF object list and byte scanners shared by the reader and the joiner.
// Regular expressions run over QString::fromLatin1 of the bytes, which maps
// every byte to one character and back without loss.
// Not a tokenizer: values are found by the plain text rules below, and
// stream bytes are never interpreted.
#include "ui/kelq_pdf.h"

#include <QRegularExpression>
#include <QString>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <map>
#include <random>

namespace {

QString latin(std::string_view s)
{
    // Every byte becomes the character of the same code, so a match offset in the result is also a
    // byte offset in s.
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

std::string bytes(const QString &s)
{
    // The inverse of latin: a text made by latin comes back as the same bytes.
    QByteArray b = s.toLatin1();
    return std::string(b.constData(), size_t(b.size()));
}

// One reference "N M R" anywhere in a text.
const QRegularExpression &refPattern()
{
    // Without word boundaries the match can sit inside longer text, e.g. "12 0 R" inside "112 0
    // RG"; the one group is the whole reference.
    static const QRegularExpression re(QStringLiteral("(\\d+ \\d+ R)"));
    return re;
}

// An array element: its text is the second group.
const QRegularExpression &arrayElemPattern()
{
    // For "[1 0 R 5]" the matches give "1", "0", "R" and "5": the brackets are taken by the outer
    // groups, so a reference counts as three elements.
    static const QRegularExpression re(QStringLiteral("(\\b|\\[)+(\\S+)(\\b|\\])+"));
    return re;
}

// Up to max elements of an array text, after skipping skip.
std::vector<std::string> arrayElems(std::string_view text, size_t skip, size_t max)
{
    std::vector<std::string> out;
    QString s = latin(text);
    auto it = arrayElemPattern().globalMatch(s);
    // seen counts every match, used or not. For example, skip 1 and max 2 over "[1 0 R 5]" give
    // "0" and "R".
    size_t seen = 0;
    while (out.size() < max && it.hasNext()) {
        auto m = it.next();
        if (seen++ >= skip)
            out.push_back(bytes(m.captured(2)));
    }
    return out;
}

} // namespace

// An object already holding nr and rev is erased first, and the new one is appended at the end.
// Its parts start empty for the caller to add.
PDFData_obj &newPDFData_obj(PDFData_objList &list, unsigned long nr, unsigned rev)
{
    if (PDFData_obj *old = findPDFData_obj(list, nr, rev)) {
        std::fprintf(stderr, "%s: obj with the same nr and rev already exists! - so i kill the old one\n", KEL_LOC);
        freePDFData_obj(old, list);
    }
    PDFData_obj &o = list.emplace_back();
    o.nr = nr;
    o.rev = rev;
    return o;
}

PDFData_obj_data &newPDFData_obj_data(PDFData_obj &obj)
{
    // The part is returned empty; the caller sets its type and data.
    return obj.parts.emplace_back();
}

PDFData_obj &copyPDFData_obj(const PDFData_obj &obj, PDFData_objList &list)
{
    // Goes through newPDFData_obj, so an object of the same name already in list is dropped before
    // the copy is added.
    PDFData_obj &c = newPDFData_obj(list, obj.nr, obj.rev);
    c.parts = obj.parts;
    return c;
}

void freePDFData_obj(const PDFData_obj *obj, PDFData_objList &list)
{
    // Objects are matched by address, not by number. An object not in list leaves list unchanged
    // and only prints to stderr.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (&*it == obj) {
            list.erase(it);
            return;
        }
    }
    std::fprintf(stderr, "%s: Could not remove obj from list - Cause it was not in list\n", KEL_LOC);
}

void freePDFData_obj_data(const PDFData_obj_data *part, PDFData_obj &obj)
{
    // Matched by address like freePDFData_obj; a part not in obj leaves obj unchanged.
    for (auto it = obj.parts.begin(); it != obj.parts.end(); ++it) {
        if (&*it == part) {
            obj.parts.erase(it);
            return;
        }
    }
    std::fprintf(stderr, "%s: Could not remove obj from list - Cause it was not in list\n", KEL_LOC);
}

PDFData_obj *findPDFData_obj(const PDFData_objList &list, unsigned long nr, unsigned rev)
{
    // The first object in list order wins. const_cast hands back a pointer the caller may change,
    // though list is const.
    for (const PDFData_obj &o : list)
        if (o.nr == nr && o.rev == rev)
            return const_cast<PDFData_obj *>(&o);
    return nullptr;
}

PDFData_obj *getPDFData_obj(const PDFData_objList &list, std::string &ref, kel_el_estack *st)
{
    // Trailing white space is cut from the caller's own string, so ref is changed even when the
    // lookup fails.
    while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.back())))
        ref.pop_back();
    // The whole text must match with single spaces: "12 0 R" passes, while " 12 0 R" and "12  0 R"
    // fail. Only the bad-syntax case pushes a message; overflow and not found return null
    // silently.
    static const QRegularExpression exact(QRegularExpression::anchoredPattern(QStringLiteral("(\\d+) (\\d+) R")));
    auto m = exact.match(latin(ref));
    if (!m.hasMatch()) {
        if (st)
            kel_err_push(st, -1, "%s: invalid reference to obj: >>%s<<", KEL_LOC, ref.c_str());
        return nullptr;
    }
    // Numbers too large for the fields cannot name an object of the list.
    bool okNr = false, okRev = false;
    unsigned long nr = m.captured(1).toULong(&okNr);
    unsigned rev = m.captured(2).toUInt(&okRev);
    if (!okNr || !okRev)
        return nullptr;
    return findPDFData_obj(list, nr, rev);
}

std::optional<PDFData_objList> resolvePDFData_obj(const PDFData_obj &obj, const PDFData_objList &list,
                                                  kel_el_estack *st)
{
    // out starts with a copy of obj and gains a copy of every object reachable from it through
    // references in parts that are not streams.
    PDFData_objList out;
    copyPDFData_obj(obj, out);
    // Objects appended during the walk are walked too; list iterators stay valid.
    for (auto it = out.begin(); it != out.end(); ++it) {
        for (const PDFData_obj_data &part : it->parts) {
            if (part.type == PDFDATA_OBJ_DATA_TYPE_STREAM)
                continue;
            auto refs = refPattern().globalMatch(latin(part.data));
            while (refs.hasNext()) {
                std::string ref = bytes(refs.next().captured(1));
                std::string probe = ref;
                // Looking in out first means each object is copied once, and references that lead
                // back to an object already copied end the chase.
                if (PDFData_obj *seen = getPDFData_obj(out, probe, st); seen)
                    continue;
                PDFData_obj *target = getPDFData_obj(list, ref, st);
                if (!target) {
                    kel_err_push(st, -1, "%s: could not find referenced obj '%s'", KEL_LOC, ref.c_str());
                    return std::nullopt;
                }
                copyPDFData_obj(*target, out);
            }
        }
    }
    return out;
}

int renumberPDFData_obj(PDFData_objList &list, unsigned long *next, kel_el_estack *st)
{
    // This check runs before anything changes, so a failure leaves list as it was.
    for (const PDFData_obj &o : list)
        for (const PDFData_obj_data &p : o.parts)
            if (p.type == PDFDATA_OBJ_DATA_TYPE_NONE) {
                kel_err_push(st, -1, "%s: PDFDATA_OBJ_DATA_TYPE_NONE should not occur here", KEL_LOC);
                return -1;
            }

    // Old reference text "N M" -> new number. All references are rewritten
    // in one pass, so a new number can never be mistaken for an old one; for
    // two objects with the same old name the first one gets the references.
    std::map<std::string, unsigned long> renamed;
    // Objects get consecutive numbers from *next in list order, all with revision 0. For example,
    // with *next 1, objects "5 0" and "9 1" become 1 0 and 2 0, "9 1 R" is rewritten as "2 0 R",
    // and *next ends at 3.
    for (PDFData_obj &o : list) {
        char key[48];
        // 48 bytes hold any decimal unsigned long, a space and any unsigned.
        std::snprintf(key, sizeof key, "%lu %u", o.nr, o.rev);
        renamed.emplace(key, *next);
        o.nr = (*next)++;
        o.rev = 0;
    }

    // Unlike refPattern, this needs word boundaries around the reference. Group 1 is "N M" alone,
    // so only that part is replaced and " R" stays in place.
    static const QRegularExpression ref(QStringLiteral("\\b((\\d+) (\\d+)) R\\b"));
    for (PDFData_obj &o : list) {
        for (PDFData_obj_data &p : o.parts) {
            if (p.type == PDFDATA_OBJ_DATA_TYPE_STREAM)
                continue;
            QString text = latin(p.data);
            QString out;
            qsizetype done = 0;
            auto it = ref.globalMatch(text);
            while (it.hasNext()) {
                auto m = it.next();
                auto hit = renamed.find(bytes(m.captured(1)));
                // A reference to an object outside list keeps its old text, because done only
                // moves past rewritten references.
                if (hit == renamed.end())
                    continue;
                // The text from the last rewrite up to this "N M" is copied, then the new "K 0".
                out += QStringView(text).mid(done, m.capturedStart(1) - done);
                out += QString::number(qulonglong(hit->second)) + QStringLiteral(" 0");
                done = m.capturedEnd(1);
            }
            // No rewrite was made, so the part keeps its bytes untouched.
            if (done == 0)
                continue;
            out += QStringView(text).mid(done);
            p.data = bytes(out);
        }
    }
    return 0;
}

int writePDFData_obj(FILE *f, PDFData_objList &list, kel_el_estack *st)
{
    // errno is restored after kel_err_push, so the caller still sees the error left by fwrite.
    auto put = [&](std::string_view s) {
        size_t n = std::fwrite(s.data(), 1, s.size(), f);
        if (n == s.size())
            return true;
        int e = errno;
        kel_err_push(st, -1, "%s: should write %lu chars, but did write %lu", KEL_LOC, (unsigned long)s.size(),
                     (unsigned long)n);
        errno = e;
        return false;
    };
    for (PDFData_obj &o : list) {
        long at = std::ftell(f);
        // The offset is taken where the "N M obj" header starts, as the cross-reference rows need.
        // It becomes 0 if ftell fails.
        o.offset = at < 0 ? 0 : (unsigned long)at;
        char head[64];
        std::snprintf(head, sizeof head, "%lu %u obj\n", o.nr, o.rev);
        if (!put(head))
            return -1;
        for (const PDFData_obj_data &p : o.parts) {
            bool ok = true;
            switch (p.type) {
            case PDFDATA_OBJ_DATA_TYPE_RAW:
                ok = put(p.data);
                break;
            case PDFDATA_OBJ_DATA_TYPE_STREAM:
                // The dictionary part writes ">>\n", so a stream that follows it starts on a line
                // of its own. The stream bytes are written unchanged.
                ok = put("stream\n") && put(p.data) && put("endstream\n");
                break;
            case PDFDATA_OBJ_DATA_TYPE_DICT:
                // Dictionary parts hold only what lies between "<<" and ">>".
                ok = put("<<") && put(p.data) && put(">>\n");
                break;
            default:
                // Objects written before this one stay in the file; the caller gets -1.
                kel_err_push(st, -1, "%s: PDFDATA_OBJ_DATA_TYPE_NONE should not occur here", KEL_LOC);
                return -1;
            }
            if (!ok)
                return -1;
        }
        if (!put("endobj\n"))
            return -1;
    }
    return 0;
}

namespace {

int putText(FILE *f, std::string_view s)
{
    // 0 only when every byte was written.
    return std::fwrite(s.data(), 1, s.size(), f) == s.size() ? 0 : -1;
}

// 32 hexadecimal digits for the /ID. It only tells files apart and is no
// secret, so a time-seeded generator is enough.
std::string randomId()
{
    static const char digits[] = "0123456789ABCDEF";
    std::mt19937 gen(static_cast<std::mt19937::result_type>(std::time(nullptr)));
    std::uniform_int_distribution<int> pick(0, 15);
    std::string id;
    // Each digit is drawn uniformly from the 16 digits.
    for (int i = 0; i < 32; ++i)
        id += digits[pick(gen)];
    return id;
}

} // namespace

int writePDFData_head(FILE *f, unsigned major, unsigned minor)
{
    char head[64];
    std::snprintf(head, sizeof head, "%%PDF-%u.%u\n", major, minor);
    // "%äöüß" in ISO-8859-1: readers take a file with high bytes here as binary.
    return putText(f, head) || putText(f, "%\xE4\xF6\xFC\xDF\n") ? -1 : 0;
}

int writePDFData_tail(FILE *f, const std::vector<PDFXref_entry> &entries, const std::string &root,
                      const std::string &info)
{
    // at is where the "xref" keyword will start, which startxref must give. If ftell fails,
    // nothing is written.
    long at = std::ftell(f);
    if (at < 0)
        return -1;
    std::string out = "xref\n";
    char row[64];
    // One subsection from object 0 with one row per entry, so entries is indexed by object number.
    std::snprintf(row, sizeof row, "0 %lu\n", (unsigned long)entries.size());
    out += row;
    for (size_t nr = 0; nr < entries.size(); ++nr) {
        const PDFXref_entry &e = entries[nr];
        // Row 0 is always the head of the free list with generation 65535, whatever entries[0]
        // holds. Each row is 20 bytes: 10 digits, a space, 5 digits, a space, the letter, a space
        // and a newline.
        if (nr == 0)
            std::snprintf(row, sizeof row, "%010lu %05u %c \n", 0ul, 65535u, 'f');
        else if (e.used)
            std::snprintf(row, sizeof row, "%010lu %05u %c \n", e.offset, e.rev, 'n');
        else
            std::snprintf(row, sizeof row, "%010lu %05u %c \n", 0ul, 0u, 'f');
        out += row;
    }
    std::string id = randomId();
    std::snprintf(row, sizeof row, "<</Size %lu\n", (unsigned long)entries.size());
    out += "trailer\n";
    out += row;
    // root and info are written as given, so they must already be reference texts such as "1 0 R".
    // An empty info leaves /Info out.
    out += "/Root " + root + "\n";
    if (!info.empty())
        out += "/Info " + info + "\n";
    out += "/ID[<" + id + "><" + id + ">]\n";
    out += ">>\n";
    std::snprintf(row, sizeof row, "startxref\n%lu\n", (unsigned long)at);
    out += row;
    out += "%%EOF";
    return putText(f, out);
}

// Reads at most lineSize - 1 characters from *pos, with '\r' turned into '\n', through the first
// line end. Each CR, LF or NUL that follows also becomes '\n'. For "a\r\n\nb" the line is
// "a\n\n\n" and *pos ends on 'b'. The result is 0 at the end of buf, or when lineSize is below 2.
size_t getNextLine(const char *buf, size_t length, std::string &line, size_t lineSize, size_t *pos)
{
    line.clear();
    size_t p = *pos;
    while (p < length && line.size() + 1 < lineSize) {
        char c = buf[p++];
        if (c == '\r')
            c = '\n';
        line += c;
        if (c == '\n')
            break;
    }
    while (p < length && line.size() + 1 < lineSize && (buf[p] == '\r' || buf[p] == '\n' || buf[p] == '\0')) {
        line += '\n';
        ++p;
    }
    *pos = p;
    return line.size();
}

size_t findStr(const char *data, size_t length, std::string_view needle)
{
    // An empty needle is found at 0; a needle that is not found gives length, e.g. ">>" in "a>>"
    // gives 1.
    if (needle.empty())
        return 0;
    size_t matched = 0;
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == needle[matched])
            ++matched;
        else
            matched = data[i] == needle[0] ? 1 : 0;
        if (matched == needle.size())
            return i + 1 - matched;
    }
    return length;
}

size_t matchPDFDict(std::string_view text, size_t open)
{
    // One "<<" is taken per ">>" found: the pair is matched at the first
    // ">>" before which no further opening is left unclosed.
    size_t opens = 1, closes = 0;
    size_t closeFrom = open + 2, openFrom = open + 2, lastClose = 0;
    while (closes < opens) {
        // findStr returns the length it was given when nothing is found, so c reaches text.size()
        // when no ">>" is left.
        size_t c = closeFrom + findStr(text.data() + closeFrom, text.size() - closeFrom, ">>");
        if (c >= text.size())
            return std::string_view::npos;
        ++closes;
        lastClose = c;
        closeFrom = c + 2;
        if (openFrom < lastClose) {
            size_t o = openFrom + findStr(text.data() + openFrom, lastClose - openFrom, "<<");
            if (o < lastClose) {
                ++opens;
                openFrom = o + 2;
            }
        }
    }
    // For "<</A<</B 1>>>>" with open 0, the first ">>" at 10 counts the "<<" at 4, so the result
    // is 12, the closing pair of the outer dictionary.
    return lastClose;
}

std::optional<std::string> getDictVal(std::string_view text, std::string_view name)
{
    std::string key = "/" + std::string(name);
    size_t from = 0;
    size_t start;
    for (;;) {
        size_t hit = from + findStr(text.data() + from, text.size() - from, key);
        if (hit >= text.size())
            return std::nullopt;
        start = hit + key.size();
        if (start >= text.size())
            break;
        char c = text[start];
        // One white space character after the name is skipped; any others stay in the value.
        if (c == '\t' || c == '\n' || c == ' ') {
            ++start;
            break;
        }
        if (c == '/' || c == '<' || c == '[')
            break;
        from = start; // a longer name such as /Typeface
    }

    std::string val;
    // A nested dictionary is returned from its "<<" up to, but not including, its closing ">>".
    // For example, "/Font <</F1 5 0 R>>" gives "<</F1 5 0 R".
    if (text.substr(start, 2) == "<<") {
        size_t end = matchPDFDict(text, start);
        if (end == std::string_view::npos) {
            std::fprintf(stderr, "%s - dead loop\n", KEL_LOC);
            return std::nullopt;
        }
        val = std::string(text.substr(start, end - start));
    } else {
        // Any other value runs to the next '/' or the end. For example, "/Count 3/Kids" gives "3".
        // A key at the very end of text gives an empty value.
        size_t end = text.find('/', start);
        val = std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
    // Only one trailing newline is removed; trailing spaces stay.
    if (!val.empty() && val.back() == '\n')
        val.pop_back();
    return val;
}

unsigned countArrayVals(std::string_view text)
{
    // Counts the way arrayElems splits, so "[1 0 R 2 0 R]" gives 6.
    return unsigned(arrayElems(text, 0, SIZE_MAX).size());
}

std::optional<std::string> getArrayVal(std::string_view text, unsigned skip, unsigned count, kel_el_estack *st)
{
    // Exactly count elements are needed after skip, and they are joined by single spaces. For
    // example, "[1 0 R 2 0 R]" with skip 3 and count 3 gives "2 0 R". A count of 0 gives an empty
    // string.
    std::vector<std::string> elems = arrayElems(text, skip, count);
    if (elems.size() < count) {
        if (st)
            kel_err_push(st, -1, "%s: not enough elements in array('%.*s') -> %u needed to get (%u..%u)", KEL_LOC,
                         int(text.size()), text.data(), skip + count, skip, count);
        return std::nullopt;
    }
    std::string out;
    for (const std::string &e : elems) {
        if (!out.empty())
            out += ' ';
        out += e;
    }
    return out;
}
