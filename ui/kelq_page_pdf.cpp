// Writing the PDF page by page: a page's content is kept until the page
// ends, then compressed and written with its page object; the fonts, the
// page tree and the cross-reference table follow at the end, when it is
// known which glyphs were drawn. Glyph numbers are the fonts' own (CIDs
// mapped to glyphs one to one), so a subset keeps the font's numbering and
// leaves the outlines of the glyphs not drawn empty.
#include "ui/kelq_page_pdf.h"

#include "base/kel_atomic_file.h"

#include <QRawFont>

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

using namespace std::literals;

namespace kelq_page_pdf_impl { // named: kelqPagePdf::Impl holds its types

constexpr char hexDigits[] = "0123456789ABCDEF";

// A number as PDF writes it into buf: no exponent, at most four decimals,
// no trailing zeros, never "-0". Its length.
size_t formatNum(char *buf, double v)
{
    long long k = std::llround(v * 10000.0);
    char *at = buf;
    if (k < 0) {
        *at++ = '-';
        k = -k;
    }
    at = std::to_chars(at, buf + 24, k / 10000).ptr;
    if (long long frac = k % 10000) {
        char f[4] = {static_cast<char>('0' + frac / 1000), static_cast<char>('0' + frac / 100 % 10),
                     static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10)};
        int n = 4;
        while (f[n - 1] == '0')
            --n;
        *at++ = '.';
        std::memcpy(at, f, static_cast<size_t>(n));
        at += n;
    }
    return static_cast<size_t>(at - buf);
}

// v as formatNum writes it. A page writes the same numbers again and again
// (the columns' edges, the rows' places, a font's size): each is formatted
// once while it comes again, then taken from a small table (the text holds
// until the thread's next number).
std::string_view numText(double v)
{
    struct Slot {
        double v;
        unsigned char len; // 0: empty
        char text[31];
    };
    thread_local Slot kept[1024] = {};
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Slot &s = kept[(bits * 0x9E3779B97F4A7C15ull) >> 54];
    if (s.len == 0 || std::memcmp(&s.v, &v, sizeof v) != 0) {
        s.v = v;
        s.len = static_cast<unsigned char>(formatNum(s.text, v));
    }
    return {s.text, s.len};
}

void putNum(std::string &out, double v)
{
    out.append(numText(v));
}

// The bytes of a few operators put together and appended to a page at
// once: a text writes four for each of its glyphs, and appending each piece
// on its own took as long as making it.
class Bytes {
public:
    explicit Bytes(std::string &out) : out_(out) {}
    ~Bytes() { flush(); }
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;

    Bytes &operator<<(std::string_view s)
    {
        if (n_ + s.size() > sizeof buf_) {
            flush();
            if (s.size() > sizeof buf_) {
                out_.append(s);
                return *this;
            }
        }
        std::memcpy(buf_ + n_, s.data(), s.size());
        n_ += s.size();
        return *this;
    }
    Bytes &operator<<(char c)
    {
        if (n_ == sizeof buf_)
            flush();
        buf_[n_++] = c;
        return *this;
    }
    Bytes &num(double v) { return *this << numText(v); }
    Bytes &hex4(unsigned v)
    {
        if (n_ + 4 > sizeof buf_)
            flush();
        buf_[n_] = hexDigits[(v >> 12) & 15];
        buf_[n_ + 1] = hexDigits[(v >> 8) & 15];
        buf_[n_ + 2] = hexDigits[(v >> 4) & 15];
        buf_[n_ + 3] = hexDigits[v & 15];
        n_ += 4;
        return *this;
    }

private:
    void flush()
    {
        out_.append(buf_, n_);
        n_ = 0;
    }

    std::string &out_;
    char buf_[512];
    size_t n_ = 0;
};

void putInt(std::string &out, long long v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

void putHex4(std::string &out, unsigned v)
{
    const char h[4] = {hexDigits[(v >> 12) & 15], hexDigits[(v >> 8) & 15], hexDigits[(v >> 4) & 15], hexDigits[v & 15]};
    out.append(h, 4);
}

void putColour(std::string &out, const QColor &c, const char *op)
{
    putNum(out, c.redF());
    out += ' ';
    putNum(out, c.greenF());
    out += ' ';
    putNum(out, c.blueF());
    out += ' ';
    out += op;
    out += '\n';
}

void putRect(std::string &out, const QRectF &r)
{
    Bytes b(out);
    b.num(r.x()) << ' ';
    b.num(r.y()) << ' ';
    b.num(r.width()) << ' ';
    b.num(r.height()) << " re\n"sv;
}

unsigned be16(const QByteArray &t, qsizetype at)
{
    return at + 2 <= t.size() ? (static_cast<unsigned char>(t[at]) << 8 | static_cast<unsigned char>(t[at + 1])) : 0;
}

qint16 be16s(const QByteArray &t, qsizetype at) { return static_cast<qint16>(be16(t, at)); }

quint32 be32(const QByteArray &t, qsizetype at)
{
    return at + 4 <= t.size() ? (static_cast<quint32>(be16(t, at)) << 16 | be16(t, at + 2)) : 0;
}

void putBe16(std::string &out, unsigned v)
{
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
}

void putBe32(std::string &out, quint32 v)
{
    putBe16(out, v >> 16);
    putBe16(out, v & 0xffff);
}

quint32 tableSum(const std::string &t)
{
    quint32 sum = 0;
    for (size_t i = 0; i < t.size(); i += 4) {
        quint32 word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// The font's tables needed to draw its glyphs, with the outlines of the
// glyphs not in keep left empty (the components of a kept compound glyph
// are kept too). An empty string when the font has no TrueType outlines or
// its tables do not hold together.
std::string subsetTrueType(const QRawFont &raw, std::vector<bool> keep)
{
    const QByteArray head = raw.fontTable("head"), maxp = raw.fontTable("maxp"), loca = raw.fontTable("loca"),
                     glyf = raw.fontTable("glyf"), hhea = raw.fontTable("hhea"), hmtx = raw.fontTable("hmtx");
    if (head.size() < 54 || maxp.size() < 6 || glyf.isEmpty() || hhea.size() < 36 || hmtx.isEmpty())
        return {};
    const bool longLoca = be16(head, 50) == 1;
    const unsigned glyphs = be16(maxp, 4);
    if (loca.size() < static_cast<qsizetype>((glyphs + 1) * (longLoca ? 4 : 2)))
        return {};
    auto offset = [&](unsigned g) -> quint32 { return longLoca ? be32(loca, g * 4) : be16(loca, g * 2) * 2u; };
    keep.resize(glyphs, false);
    keep[0] = true;
    // The components of compound glyphs, until none is added.
    std::vector<unsigned> todo;
    for (unsigned g = 0; g < glyphs; ++g)
        if (keep[g])
            todo.push_back(g);
    while (!todo.empty()) {
        const unsigned g = todo.back();
        todo.pop_back();
        const quint32 from = offset(g), to = offset(g + 1);
        if (to <= from || to > static_cast<quint32>(glyf.size()) || to - from < 10 || be16s(glyf, from) >= 0)
            continue;
        qsizetype at = from + 10;
        for (;;) {
            const unsigned flags = be16(glyf, at), part = be16(glyf, at + 2);
            if (at + 4 > static_cast<qsizetype>(to))
                break;
            if (part < glyphs && !keep[part]) {
                keep[part] = true;
                todo.push_back(part);
            }
            at += 4 + ((flags & 0x1) ? 4 : 2) + ((flags & 0x8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
            if (!(flags & 0x20))
                break;
        }
    }
    std::string newGlyf, newLoca;
    for (unsigned g = 0; g < glyphs; ++g) {
        putBe32(newLoca, static_cast<quint32>(newGlyf.size()));
        const quint32 from = offset(g), to = offset(g + 1);
        if (keep[g] && to > from && to <= static_cast<quint32>(glyf.size())) {
            newGlyf.append(glyf.constData() + from, to - from);
            newGlyf.resize((newGlyf.size() + 3) & ~size_t(3), '\0');
        }
    }
    putBe32(newLoca, static_cast<quint32>(newGlyf.size()));
    std::string newHead(head.constData(), static_cast<size_t>(head.size()));
    std::memset(newHead.data() + 8, 0, 4); // the whole file's checksum, not kept
    newHead[50] = 0;
    newHead[51] = 1; // long offsets

    std::map<std::string, std::string> tables;
    tables["head"] = newHead;
    tables["glyf"] = newGlyf;
    tables["loca"] = newLoca;
    for (const char *tag : {"hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep"}) {
        const QByteArray t = raw.fontTable(tag);
        if (!t.isEmpty())
            tables[tag] = std::string(t.constData(), static_cast<size_t>(t.size()));
    }
    const unsigned n = static_cast<unsigned>(tables.size());
    unsigned power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    std::string out;
    putBe32(out, 0x00010000);
    putBe16(out, n);
    putBe16(out, power * 16);
    putBe16(out, log2);
    putBe16(out, n * 16 - power * 16);
    quint32 at = 12 + 16 * n;
    for (const auto &[tag, data] : tables) {
        out += tag;
        putBe32(out, tableSum(data));
        putBe32(out, at);
        putBe32(out, static_cast<quint32>(data.size()));
        at += static_cast<quint32>((data.size() + 3) & ~size_t(3));
    }
    for (const auto &[tag, data] : tables) {
        out += data;
        out.resize((out.size() + 3) & ~size_t(3), '\0');
    }
    return out;
}

// The font's PostScript name from its naming table, else its family and
// style; only the characters a PDF name may hold without escapes.
std::string postScriptName(const QRawFont &raw)
{
    QString name;
    const QByteArray t = raw.fontTable("name");
    const unsigned count = be16(t, 2), strings = be16(t, 4);
    for (unsigned i = 0; i < count && name.isEmpty(); ++i) {
        const qsizetype rec = 6 + 12 * static_cast<qsizetype>(i);
        const unsigned platform = be16(t, rec), id = be16(t, rec + 6), length = be16(t, rec + 8),
                       at = strings + be16(t, rec + 10);
        if (id != 6 || at + length > static_cast<unsigned>(t.size()))
            continue;
        if (platform == 1)
            name = QString::fromLatin1(t.constData() + at, length);
        else if (platform == 0 || platform == 3)
            for (unsigned k = 0; k + 1 < length; k += 2)
                name += QChar(static_cast<char16_t>(be16(t, at + k)));
    }
    if (name.isEmpty()) {
        name = raw.familyName();
        const QString style = raw.styleName();
        if (!style.isEmpty() && style != QLatin1String("Regular") && style != QLatin1String("Book"))
            name += u'-' + style;
    }
    std::string out;
    for (QChar c : name)
        if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("()<>[]{}/%#").contains(c))
            out += static_cast<char>(c.unicode());
    return out.empty() ? std::string("Font") : out;
}

// The font's identity apart from its size.
QString faceKey(const QRawFont &raw)
{
    return raw.familyName() + u'\x1f' + raw.styleName() + u'\x1f' + QString::number(raw.weight()) + u'\x1f' +
           QString::number(static_cast<int>(raw.style()));
}

// A compressor kept from one stream to the next: its state is set up
// once, not mapped and cleared for every page. A page's content is 55 KB
// of numbers and glyph codes, compressed as one piece: libdeflate's
// fastest level packs it into a twentieth less room than zlib's fastest in
// half zlib's time (zlib's was the fifth part of a long print's work); its
// next levels take half as long again or more for a twentieth less.
class Deflater {
public:
    Deflater() : c_(libdeflate_alloc_compressor(1)) {}
    ~Deflater() { libdeflate_free_compressor(c_); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // in compressed as one zlib stream into out. False when it fails.
    bool operator()(const std::string &in, std::string &out)
    {
        if (!c_)
            return false;
        // Into room of its own that is never cleared: a string made as large
        // as the bound would have the part the page does not fill (some
        // 45 KB of a page's 55 KB) zeroed for every page.
        const size_t bound = libdeflate_zlib_compress_bound(c_, in.size());
        if (bound > roomSize_) {
            room_ = std::make_unique_for_overwrite<unsigned char[]>(bound);
            roomSize_ = bound;
        }
        const size_t n = libdeflate_zlib_compress(c_, in.data(), in.size(), room_.get(), bound);
        if (n == 0)
            return false;
        out.assign(reinterpret_cast<const char *>(room_.get()), n);
        return true;
    }

private:
    libdeflate_compressor *c_;
    std::unique_ptr<unsigned char[]> room_;
    size_t roomSize_ = 0;
};

// Compresses pages' contents on a thread of its own while the next pages
// are drawn, and hands each to sink there, in order, to be written: on one
// core the compression took a quarter of a long print, and the writing of
// the pages a tenth of the drawing's time. Up to depth pages wait or are
// compressed, so that the drawing goes on while the compression of one page
// takes longer than the drawing of the next (on two cores the three
// threads of a print take turns).
class Packer {
public:
    static constexpr size_t depth = 4;
    // The compressed bytes of a page (ok false: the compression failed),
    // with the numbers given to start.
    using Sink = std::function<void(const std::string &packed, bool ok, int content, int page)>;

    explicit Packer(Sink sink) : sink_(std::move(sink)), thread_([this] { run(); }) {}
    ~Packer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Packer(const Packer &) = delete;
    Packer &operator=(const Packer &) = delete;

    // Takes the bytes of in to compress and hand on after those before,
    // once fewer than depth pages wait; in gets back an emptied buffer.
    void start(std::string &in, int content, int page)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            room_.wait(lock, [this] { return jobs_.size() < depth; });
            Job &job = jobs_.emplace_back();
            job.input.swap(in);
            job.content = content;
            job.page = page;
            if (!spare_.empty()) {
                in.swap(spare_.back());
                spare_.pop_back();
            }
        }
        in.clear();
        wake_.notify_all();
    }
    // Waits until every page started is handed on.
    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return jobs_.empty(); });
    }

private:
    struct Job {
        std::string input;
        int content = 0, page = 0;
    };

    void run()
    {
        std::string output; // its room kept
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty() || stop_; });
            if (jobs_.empty())
                return;
            // The deque keeps its elements in place as jobs come at its
            // end; this one is not taken before it is handed on.
            Job &job = jobs_.front();
            lock.unlock();
            const bool ok = deflater_(job.input, output);
            sink_(output, ok, job.content, job.page);
            lock.lock();
            spare_.push_back(std::move(job.input));
            jobs_.pop_front();
            room_.notify_all();
        }
    }

    Sink sink_;
    std::mutex mutex_;
    std::condition_variable wake_, room_;
    std::deque<Job> jobs_;           // in order; the first is being compressed
    std::vector<std::string> spare_; // inputs compressed, their room kept
    Deflater deflater_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace kelq_page_pdf_impl

using namespace kelq_page_pdf_impl;

struct kelqPagePdf::Impl {
    std::string path;
    QSize paper;
    QPointF origin;
    double unit;
    double sx = 1, sy = 1;
    kel_atomic_file file;
    bool failed = false;
    kel_el_estack *st = nullptr;
    size_t written = 0;
    std::vector<size_t> offsets; // of object n at n - 1
    std::vector<int> pages;
    std::string page;
    std::string packed; // a stream's bytes compressed, the room kept
    Deflater deflater;
    // The object numbers given out and the places written: the drawing
    // numbers fonts while the packer's thread writes pages.
    std::mutex objects;
    Packer packer{[this](const std::string &bytes, bool ok, int content, int pageObj) {
        writePage(bytes, ok, content, pageObj);
    }};
    QRgb fill = 0, stroke = 0;
    bool fillSet = false, strokeSet = false;

    struct Face {
        QRawFont raw;
        std::string name;
        bool ok = false;
        double unitsPerEm = 1000;
        std::vector<bool> used;
        std::vector<char16_t> unicode; // by glyph; 0: not known
        int file = 0, descriptor = 0, toUnicode = 0;
    };
    struct Font {
        size_t face = 0;
        double size = 0;
        std::string resource;
        int object = 0;
        std::vector<double> advance; // by glyph, in units of the size; NaN: not yet asked
    };
    std::vector<Face> faces;
    std::vector<Font> fonts;
    QRawFont lastRaw;
    size_t lastFont = 0;
    std::vector<std::pair<QRawFont, size_t>> seen; // raw fonts met, with their font

    Impl(std::string p, QSize paperPt, QPointF originPt, double unitPt)
        : path(std::move(p)), paper(paperPt), origin(originPt), unit(unitPt), file(path)
    {
    }

    int reserve()
    {
        std::lock_guard<std::mutex> lock(objects);
        offsets.push_back(0);
        return static_cast<int>(offsets.size());
    }

    // Object n starts here.
    void placed(int n)
    {
        std::lock_guard<std::mutex> lock(objects);
        offsets[static_cast<size_t>(n - 1)] = written;
    }

    void put(std::string_view bytes)
    {
        if (failed)
            return;
        if (file.write(bytes, st) != 0)
            failed = true;
        written += bytes.size();
    }

    void object(int n, std::string_view body)
    {
        placed(n);
        std::string head;
        putInt(head, n);
        head += " 0 obj\n"sv;
        put(head);
        put(body);
        put("\nendobj\n");
    }

    // A stream object of bytes already compressed; extra: more entries of
    // its dictionary.
    void packedStream(int n, const std::string &packed, const std::string &extra = {})
    {
        std::string head;
        putInt(head, n);
        head += " 0 obj\n<< /Length "sv;
        putInt(head, static_cast<long long>(packed.size()));
        head += " /Filter /FlateDecode" + extra + " >>\nstream\n";
        placed(n);
        put(head);
        put(packed);
        put("\nendstream\nendobj\n");
    }

    void stream(int n, const std::string &bytes, const std::string &extra = {})
    {
        if (!deflater(bytes, packed)) {
            kel_err_push(st, -1, "%s: compressing fails", KEL_LOC_FN("kelqPagePdf::stream"));
            failed = true;
            return;
        }
        packedStream(n, packed, extra);
    }

    // Writes a page's content, compressed, and its page object; on the
    // packer's thread, the only one that writes while pages are drawn.
    void writePage(const std::string &packed, bool ok, int content, int pageObj)
    {
        if (!ok) {
            if (!failed)
                kel_err_push(st, -1, "%s: compressing fails", KEL_LOC_FN("kelqPagePdf::writePage"));
            failed = true;
            return;
        }
        packedStream(content, packed);
        std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
        putInt(dict, paper.width());
        dict += ' ';
        putInt(dict, paper.height());
        dict += "] /Resources 3 0 R /Contents "sv;
        putInt(dict, content);
        dict += " 0 R >>"sv;
        object(pageObj, dict);
    }

    void beginPage()
    {
        page.clear();
        fillSet = strokeSet = false;
        putNum(page, unit);
        page += " 0 0 "sv;
        putNum(page, -unit);
        page += ' ';
        putNum(page, origin.x());
        page += ' ';
        putNum(page, paper.height() - origin.y());
        page += " cm\n"sv;
        putNum(page, sx);
        page += " 0 0 "sv;
        putNum(page, sy);
        page += " 0 0 cm\n1 w 2 J 2 j\n"sv;
    }

    void endPage()
    {
        // The page's two objects are numbered now, in the order of the
        // pages; the packer writes them. The drawing waits for it only when
        // it holds as many pages as it takes.
        const int content = reserve();
        const int pageObj = reserve();
        pages.push_back(pageObj);
        packer.start(page, content, pageObj);
    }

    void setFill(const QColor &c) { setColour(c, "rg", fill, fillSet); }
    void setStroke(const QColor &c) { setColour(c, "RG", stroke, strokeSet); }
    // A colour operator only where the page's colour changes.
    void setColour(const QColor &c, const char *op, QRgb &kept, bool &set)
    {
        if (set && kept == c.rgba())
            return;
        putColour(page, c, op);
        kept = c.rgba();
        set = true;
    }

    // The font of a run, added at its first use.
    size_t fontOf(const QRawFont &raw)
    {
        if (!fonts.empty() && raw == lastRaw)
            return lastFont;
        // A font met before (a page's header and rows take turns): found
        // by the raw font itself, without its face's key made anew.
        for (const auto &[known, n] : seen)
            if (raw == known) {
                lastRaw = raw;
                lastFont = n;
                return n;
            }
        const QString key = faceKey(raw);
        size_t face = 0;
        while (face < faces.size() && faceKey(faces[face].raw) != key)
            ++face;
        if (face == faces.size()) {
            Face f;
            f.raw = raw;
            const QByteArray head = raw.fontTable("head"), maxp = raw.fontTable("maxp");
            const unsigned glyphs = be16(maxp, 4);
            f.ok = head.size() >= 54 && glyphs > 0 && !raw.fontTable("glyf").isEmpty() &&
                   !raw.fontTable("loca").isEmpty() && !raw.fontTable("hmtx").isEmpty() && be16(head, 18) > 0;
            f.unitsPerEm = f.ok ? be16(head, 18) : 1000;
            f.used.assign(glyphs, false);
            f.unicode.assign(glyphs, 0);
            char tag[8] = "AAAAAA+";
            for (size_t i = 0, k = faces.size(); i < 6; ++i, k /= 26)
                tag[5 - i] = static_cast<char>('A' + k % 26);
            f.name = tag + postScriptName(raw);
            faces.push_back(std::move(f));
        }
        size_t n = 0;
        while (n < fonts.size() && !(fonts[n].face == face && fonts[n].size == raw.pixelSize()))
            ++n;
        if (n == fonts.size()) {
            Font font;
            font.face = face;
            font.size = raw.pixelSize();
            font.resource = "F" + std::to_string(n + 1);
            font.object = reserve();
            font.advance.assign(faces[face].used.size(), std::nan(""));
            fonts.push_back(std::move(font));
        }
        lastRaw = raw;
        lastFont = n;
        if (seen.size() < 16)
            seen.emplace_back(raw, n);
        return n;
    }

    // The advance of glyph g of font f in units of its size; the glyph is
    // taken into the subset.
    double advance(Font &f, const QRawFont &raw, quint32 g)
    {
        if (g >= f.advance.size())
            return 0;
        if (std::isnan(f.advance[g])) {
            const QList<QPointF> a = raw.advancesForGlyphIndexes(QList<quint32>{g});
            f.advance[g] = a.isEmpty() || f.size <= 0 ? 0 : a.first().x() / f.size;
            faces[f.face].used[g] = true;
        }
        return f.advance[g];
    }

    // Which characters of text glyphs (one for each) stand for.
    static kelqPagePdf::Text learnGlyphs(Face &face, const quint32 *glyphs, const QString &text)
    {
        kelqPagePdf::Text result = kelqPagePdf::Mapped;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (QChar::isSurrogate(c) || glyphs[i] >= face.unicode.size())
                return kelqPagePdf::NeedsText;
            char16_t &known = face.unicode[glyphs[i]];
            if (known == 0)
                known = c;
            else if (known != c)
                result = kelqPagePdf::NeedsText; // a glyph that stands for two characters
        }
        return result;
    }

    // What comes before and after the runs of a text: the characters
    // beside them where they need it, the colour.
    void beginText(const QColor &c, const QString *text)
    {
        if (text) {
            page.append("/Span << /ActualText <FEFF"sv);
            for (QChar ch : *text)
                putHex4(page, ch.unicode());
            page.append("> >> BDC\n"sv);
        }
        setFill(c);
    }
    void endText(const QString *text)
    {
        if (text)
            page.append("EMC\n"sv);
    }

    void glyphRun(const QGlyphRun &run, QPointF at)
    {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const qsizetype n = positions.size() == glyphs.size() ? glyphs.size() : 0;
        glyphsAt(run.rawFont(), glyphs.constData(), n, at, [&](qsizetype i) { return positions[i]; });
    }

    // Glyph i of n at at + place(i).
    template <class Place>
    void glyphsAt(const QRawFont &raw, const quint32 *glyphs, qsizetype n, QPointF at, Place &&place)
    {
        Font &f = fonts[fontOf(raw)];
        if (!faces[f.face].ok || n == 0)
            return;
        Bytes b(page);
        b << "BT\n/"sv << f.resource << ' ';
        b.num(f.size) << " Tf\n"sv;
        // The pen where the viewer puts the next glyph, in the text's units
        // (the font's size is its pixels, so they are the device's).
        double penX = 0, baseline = 0;
        bool open = false;
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF p = place(i);
            const double x = at.x() + p.x(), y = at.y() + p.y();
            if (!open || std::abs(y - baseline) > 1e-4) {
                if (open)
                    b << ">] TJ\n"sv;
                b << "1 0 0 -1 "sv;
                b.num(x) << ' ';
                b.num(y) << " Tm [<"sv;
                penX = x;
                baseline = y;
                open = true;
            } else if (double off = x - penX; std::abs(off) > 1e-4) {
                b << '>';
                b.num(-off * 1000 / f.size) << '<';
                penX = x;
            }
            b.hex4(glyphs[i]);
            penX += advance(f, raw, glyphs[i]) * f.size;
        }
        b << ">] TJ\nET\n"sv;
    }
};

kelqPagePdf::kelqPagePdf(std::string path, QSize paperPt, QPointF originPt, double unitPt)
    : d_(std::make_unique<Impl>(std::move(path), paperPt, originPt, unitPt))
{
}

kelqPagePdf::~kelqPagePdf() = default;

int kelqPagePdf::open(kel_el_estack *st)
{
    d_->st = st;
    if (d_->file.open(st) != 0) {
        d_->failed = true;
        return 1;
    }
    d_->put("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    d_->reserve(); // 1: the catalogue
    d_->reserve(); // 2: the page tree
    d_->reserve(); // 3: the resources every page shares
    d_->beginPage();
    return d_->failed ? 1 : 0;
}

void kelqPagePdf::setScale(double sx, double sy)
{
    d_->sx = sx;
    d_->sy = sy;
    d_->beginPage();
}

void kelqPagePdf::newPage()
{
    d_->endPage();
    d_->beginPage();
}

void kelqPagePdf::fillRect(const QRectF &r, const QColor &c)
{
    d_->setFill(c);
    putRect(d_->page, r);
    d_->page += "f\n"sv;
}

void kelqPagePdf::strokeRect(const QRectF &r, const QColor &c)
{
    d_->setStroke(c);
    putRect(d_->page, r);
    d_->page += "S\n"sv;
}

void kelqPagePdf::drawLine(const QLineF &l, const QColor &c)
{
    d_->setStroke(c);
    Bytes b(d_->page);
    b.num(l.x1()) << ' ';
    b.num(l.y1()) << " m "sv;
    b.num(l.x2()) << ' ';
    b.num(l.y2()) << " l S\n"sv;
}

void kelqPagePdf::drawVerticalLines(const int *xs, qsizetype n, double y1, double y2, const QColor &c)
{
    d_->setStroke(c);
    // The two ends' numbers are the same on every line: made once (the
    // text numText gives holds only until its next number).
    char top[24], bottom[24];
    const size_t topN = formatNum(top, y1), bottomN = formatNum(bottom, y2);
    Bytes b(d_->page);
    for (qsizetype i = 0; i < n; ++i) {
        b.num(xs[i]) << ' ' << std::string_view(top, topN) << " m "sv;
        b.num(xs[i]) << ' ' << std::string_view(bottom, bottomN) << " l S\n"sv;
    }
}

void kelqPagePdf::clip(const QRectF &r)
{
    d_->page += "q\n"sv;
    putRect(d_->page, r);
    d_->page += "W n\n"sv;
}

void kelqPagePdf::unclip()
{
    // The colours set inside went with the clip.
    d_->page += "Q\n"sv;
    d_->fillSet = d_->strokeSet = false;
}

kelqPagePdf::Text kelqPagePdf::learn(const QList<QGlyphRun> &runs, const QString &text)
{
    for (const QGlyphRun &run : runs)
        if (!d_->faces[d_->fonts[d_->fontOf(run.rawFont())].face].ok)
            return Unsupported;
    if (runs.isEmpty())
        return Mapped;
    if (runs.size() != 1)
        return NeedsText;
    const QGlyphRun &run = runs.first();
    const QList<quint32> glyphs = run.glyphIndexes();
    if (glyphs != run.rawFont().glyphIndexesForString(text) || glyphs.size() != text.size())
        return NeedsText;
    return d_->learnGlyphs(d_->faces[d_->fonts[d_->fontOf(run.rawFont())].face], glyphs.constData(), text);
}

void kelqPagePdf::drawGlyphs(const QList<QGlyphRun> &runs, QPointF origin, const QColor &c, const QString *text)
{
    if (runs.isEmpty())
        return;
    d_->beginText(c, text);
    for (const QGlyphRun &run : runs)
        d_->glyphRun(run, origin);
    d_->endText(text);
}

kelqPagePdf::Text kelqPagePdf::learnChars(const QRawFont &font, const quint32 *glyphs, const QString &text)
{
    // As learn for the one run, whose glyphs are those of the character map.
    Impl::Face &face = d_->faces[d_->fonts[d_->fontOf(font)].face];
    if (!face.ok)
        return Unsupported;
    return d_->learnGlyphs(face, glyphs, text);
}

void kelqPagePdf::drawChars(const QRawFont &font, const quint32 *glyphs, const qreal *x, qsizetype n, qreal y,
                            QPointF origin, const QColor &c, const QString *text)
{
    d_->beginText(c, text);
    d_->glyphsAt(font, glyphs, n, origin, [&](qsizetype i) { return QPointF(x[i], y); });
    d_->endText(text);
}

int kelqPagePdf::finish(kel_el_estack *st)
{
    Impl &d = *d_;
    d.st = st;
    d.endPage();
    d.packer.drain();
    std::string resources = "<< /ProcSet [/PDF /Text] /Font <<";
    for (const Impl::Font &f : d.fonts) {
        resources += " /" + f.resource + ' ';
        putInt(resources, f.object);
        resources += " 0 R"sv;
    }
    resources += " >> >>"sv;
    d.object(3, resources);

    for (Impl::Face &face : d.faces) {
        if (!face.ok)
            continue;
        const std::string ttf = subsetTrueType(face.raw, face.used);
        if (ttf.empty()) {
            kel_err_push(st, -1, "%s: the font \"%s\" cannot be embedded", KEL_LOC_FN("kelqPagePdf::finish"),
                         face.name.c_str());
            d.failed = true;
            break;
        }
        face.file = d.reserve();
        std::string length1 = " /Length1 ";
        putInt(length1, static_cast<long long>(ttf.size()));
        d.stream(face.file, ttf, length1);

        const QByteArray head = face.raw.fontTable("head"), hhea = face.raw.fontTable("hhea");
        const double em = 1000.0 / face.unitsPerEm;
        face.descriptor = d.reserve();
        std::string desc = "<< /Type /FontDescriptor /FontName /" + face.name + " /Flags 4 /FontBBox [";
        for (qsizetype at : {36, 38, 40, 42}) {
            putInt(desc, std::lround(be16s(head, at) * em));
            desc += at == 42 ? "]" : " ";
        }
        desc += " /ItalicAngle 0 /Ascent "sv;
        putInt(desc, std::lround(be16s(hhea, 4) * em));
        desc += " /Descent "sv;
        putInt(desc, std::lround(be16s(hhea, 6) * em));
        desc += " /CapHeight "sv;
        putInt(desc, std::lround(be16s(hhea, 4) * em));
        desc += " /StemV 80 /FontFile2 "sv;
        putInt(desc, face.file);
        desc += " 0 R >>"sv;
        d.object(face.descriptor, desc);

        std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<unsigned> known;
        for (unsigned g = 0; g < face.unicode.size(); ++g)
            if (face.unicode[g] && face.used[g])
                known.push_back(g);
        for (size_t i = 0; i < known.size(); i += 100) {
            const size_t n = std::min<size_t>(100, known.size() - i);
            putInt(cmap, static_cast<long long>(n));
            cmap += " beginbfchar\n"sv;
            for (size_t k = i; k < i + n; ++k) {
                cmap += '<';
                putHex4(cmap, known[k]);
                cmap += "> <"sv;
                putHex4(cmap, face.unicode[known[k]]);
                cmap += ">\n"sv;
            }
            cmap += "endbfchar\n"sv;
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"sv;
        face.toUnicode = d.reserve();
        d.stream(face.toUnicode, cmap);
    }

    for (const Impl::Font &f : d.fonts) {
        const Impl::Face &face = d.faces[f.face];
        if (!face.ok || !face.file)
            continue;
        const int cid = d.reserve();
        std::string w = "[";
        for (unsigned g = 0; g < f.advance.size();) {
            if (std::isnan(f.advance[g])) {
                ++g;
                continue;
            }
            putInt(w, g);
            w += " ["sv;
            for (; g < f.advance.size() && !std::isnan(f.advance[g]); ++g) {
                putNum(w, f.advance[g] * 1000);
                w += ' ';
            }
            w += "] "sv;
        }
        w += ']';
        std::string dict = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + face.name +
                           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                           " /FontDescriptor ";
        putInt(dict, face.descriptor);
        dict += " 0 R /DW 0 /W " + w + " /CIDToGIDMap /Identity >>";
        d.object(cid, dict);
        std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /" + face.name +
                            " /Encoding /Identity-H /DescendantFonts [";
        putInt(type0, cid);
        type0 += " 0 R] /ToUnicode "sv;
        putInt(type0, face.toUnicode);
        type0 += " 0 R >>"sv;
        d.object(f.object, type0);
    }

    std::string kids = "<< /Type /Pages /Kids [";
    for (int p : d.pages) {
        putInt(kids, p);
        kids += " 0 R "sv;
    }
    kids += "] /Count "sv;
    putInt(kids, static_cast<long long>(d.pages.size()));
    kids += " >>"sv;
    d.object(2, kids);
    d.object(1, "<< /Type /Catalog /Pages 2 0 R >>");

    const size_t xref = d.written;
    std::string table = "xref\n0 ";
    putInt(table, static_cast<long long>(d.offsets.size() + 1));
    table += "\n0000000000 65535 f \n"sv;
    for (size_t at : d.offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        table.append(line, 20);
    }
    table += "trailer\n<< /Size "sv;
    putInt(table, static_cast<long long>(d.offsets.size() + 1));
    table += " /Root 1 0 R >>\nstartxref\n"sv;
    putInt(table, static_cast<long long>(xref));
    table += "\n%%EOF\n"sv;
    d.put(table);
    if (d.failed) {
        d.file.discard();
        return 1;
    }
    return d.file.commit(st) != 0 ? 1 : 0;
}
