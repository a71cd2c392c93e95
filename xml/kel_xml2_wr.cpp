// The XML writer: descriptor tables in, ISO-8859-1 documents out. Texts are
// converted from UTF-8 and escaped here, control characters become blanks
// so that the parser never refuses what we wrote, and files are replaced
// through kel_atomic_file. Encrypted sections and the MAC are delegated to
// kel_xml2_sect_writer. Not the DTD writer (kel_xml2_wr_dtd.cpp).
#include "xml/kel_xml2_wr.h"

#include "base/kel_atomic_file.h"
#include "base/kel_format.h"
#include "xml/kel_xml2_sect.h"
#include "xml/kel_xml2_stage.h"
#include "xml/kel_xml2_wr_int.h"

#include <cstring>
#include <vector>

namespace {

// When set, kel_xml2_wr_created_text() takes the time from this function instead of std::time().
std::time_t (*g_clock)() = nullptr;

// 64 KiB: the size at which buf_, plain_, mac_buf_ and the stage's output are drained or hashed,
// and at which a section with a file target moves onto the stage.
const size_t FLUSH_AT = 64 * 1024;

// While on, lists whose items hold only texts go through flat_item();
// kel_xml2_wr_set_flat_items(false) sends every item through record_el().
bool g_flat_items = true;

// What a text's bytes need on their way into the file and into the MAC:
// 0 nothing, 1 the first byte of a UTF-8 pair that is one ISO-8859-1
// character (that byte in both), 2 more (an entity, a control character, a
// character outside ISO-8859-1), which the general path writes.
struct text_classes {
    unsigned char v[256];
    // Printable ASCII is 0; control characters, the five entity characters and every other byte
    // from 0x80 up are 2. Only the leads 0xC2 and 0xC3 are 1, because their pairs encode U+0080 to
    // U+00FF, one ISO-8859-1 byte each. For example, "é" is C3 A9, which gives ((0xC3 & 0x1F) <<
    // 6) | (0xA9 & 0x3F) = 0xE9.
    constexpr text_classes() : v()
    {
        for (int c = 0; c < 256; ++c)
            v[c] = c >= 0x20 && c < 0x80 ? 0 : 2;
        for (char c : {'&', '<', '>', '"', '\''})
            v[static_cast<unsigned char>(c)] = 2;
        v[0xC2] = v[0xC3] = 1;
    }
};
constexpr text_classes k_text_class;

// The length of the text in the file, where the text needs no more than
// copying and its pairs made single bytes; -1 where it needs more.
ptrdiff_t flat_length(std::string_view s)
{
    // Only class 0 bytes and C2/C3 leads with a continuation byte pass. TAB and LF are class 2 as
    // well, so a text holding them returns -1 and takes the general path. For example, "Café" is 5
    // bytes with one pair, so the result is 4.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    const unsigned char *end = p + s.size();
    ptrdiff_t pairs = 0;
    while (p < end) {
        const unsigned char c = k_text_class.v[*p];
        if (c == 0) {
            ++p;
        } else if (c == 1 && p + 1 < end && (p[1] & 0xC0) == 0x80) {
            p += 2;
            ++pairs;
        } else {
            return -1;
        }
    }
    return static_cast<ptrdiff_t>(s.size()) - pairs;
}

// Writes a text flat_length() took (length n in the file) at o.
char *flat_copy(char *o, std::string_view s, size_t n)
{
    // A length equal to the source length means there are no pairs, so one memcpy is enough.
    if (n == s.size()) {
        std::memcpy(o, s.data(), n);
        return o + n;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        *o++ = c < 0x80 ? static_cast<char>(c) : static_cast<char>(((c & 0x1F) << 6) | (s[++i] & 0x3F));
    }
    return o;
}

// Copies with no bounds check; callers have already sized the target to what they write.
char *put(char *o, std::string_view s)
{
    std::memcpy(o, s.data(), s.size());
    return o + s.size();
}

// A null path or "-" sends the document to stdout instead of an atomic file.
bool is_stdout(const char *path)
{
    return !path || std::strcmp(path, "-") == 0;
}

} // namespace

void kel_xml2_wr_set_flat_items(bool on)
{
    g_flat_items = on;
}

void kel_xml2_wr_set_clock(std::time_t (*now)())
{
    g_clock = now;
}

// Local time as day.month.year hours:minutes:seconds, for the root's CREATED attribute.
std::string kel_xml2_wr_created_text()
{
    std::time_t t = g_clock ? g_clock() : std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

// Appends utf8 to out as escaped ISO-8859-1. It returns 1 at the first character that needs more
// than one byte in ISO-8859-1, with that byte's offset in utf8. out then already holds the text
// before that byte.
int kel_xml2_escape(std::string &out, std::string_view utf8, const char *name, kel_el_estack *st)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const unsigned char *end = p + utf8.size();
    while (p < end) {
        // Copy the run of bytes that need nothing.
        const unsigned char *run = p;
        // This is the same set of bytes that k_text_class marks 0.
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != '&' && *p != '<' && *p != '>' && *p != '"' &&
               *p != '\'')
            ++p;
        out.append(reinterpret_cast<const char *>(run), p - run);
        if (p == end)
            break;
        unsigned char c = *p;
        switch (c) {
        case '&': out += "&amp;"; ++p; continue;
        case '<': out += "&lt;"; ++p; continue;
        case '>': out += "&gt;"; ++p; continue;
        case '"': out += "&quot;"; ++p; continue;
        case '\'': out += "&apos;"; ++p; continue;
        default: break;
        }
        if (c < 0x20) {
            // A control character makes the whole file unreadable for a
            // parser; TAB, LF and CR are the only ones XML allows.
            out += (c == '\t' || c == '\n' || c == '\r') ? static_cast<char>(c) : ' ';
            ++p;
            continue;
        }
        // Only C2/C3 pairs are converted. A lone lead, any other lead byte, or a stray
        // continuation byte falls through to the error.
        if ((c == 0xC2 || c == 0xC3) && p + 1 < end && (p[1] & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        kel_err_push(st, -1, "%s: text of '%s' holds a character outside ISO-8859-1 (byte %zu)", KEL_LOC,
                     name ? name : "", static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(utf8.data())));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------

kel_xml2_wr_doc::kel_xml2_wr_doc(kel_el_estack *st) : st_(st) {}
kel_xml2_wr_doc::~kel_xml2_wr_doc() = default;

void kel_xml2_wr_doc::to_file(FILE *fp)
{
    fp_ = fp;
}

void kel_xml2_wr_doc::to_atomic(kel_atomic_file *af)
{
    af_ = af;
}

// An atomic file gets every call, even an empty one; with a FILE, empty data writes nothing.
int kel_xml2_wr_doc::sink(std::string_view data, kel_el_estack *st)
{
    if (af_)
        return af_->write(data, st);
    if (data.empty())
        return 0;
    if (std::fwrite(data.data(), 1, data.size(), fp_) != data.size() || std::ferror(fp_)) {
        kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("ferror()").c_str());
        return 1;
    }
    return 0;
}

// data is cleared whether or not the write succeeded, so a failed buffer is never written a second
// time.
int kel_xml2_wr_doc::drain(std::string &data, kel_el_estack *st)
{
    int rc = sink(data, st);
    data.clear();
    if (rc) {
        kel_err_push(st, -1, "%s: wr_fprintf() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

// Hands plain_ to the stage's thread, starting that thread on the first block. The lambda runs on
// the stage's thread: it enciphers each block into its own out and drains that to the sink at
// FLUSH_AT and at the end. buf_ is drained first, so the section's opening reaches the sink before
// any of its Base64 lines.
int kel_xml2_wr_doc::stage_put()
{
    if (!stage_) {
        // What stands before the section reaches the sink first.
        if (drain(buf_, st_))
            return 1;
        stage_ = std::make_unique<kel_xml2_stage>(
            [this, out = std::string()](std::string_view block, bool last, kel_el_estack *st) mutable {
                if (!last && sect_->section_put(block, out, st)) {
                    kel_err_push(st, -1, "%s: wr_fprintf() fails", KEL_LOC);
                    return 1;
                }
                return last || out.size() >= FLUSH_AT ? drain(out, st) : 0;
            });
    }
    // When the work has failed, stage_end() moves its messages onto st_; the | 1 makes the result
    // 1 whatever stage_end() returns.
    return stage_->put(plain_) ? stage_end() | 1 : 0;
}

// Joins the thread and moves its messages onto st_. Resetting the stage sends the rest of the
// document back through the direct path.
int kel_xml2_wr_doc::stage_end()
{
    if (!stage_)
        return 0;
    int rc = stage_->finish(st_);
    stage_.reset();
    return rc;
}

// Called after each element with all false, and with all true at a section's end and by flush().
// Inside a section, text gathers in plain_ and is enciphered at FLUSH_AT. For example, 70000
// pending bytes with a file target start the stage. A section that ends below 64 KiB is enciphered
// here on the calling thread.
int kel_xml2_wr_doc::pump(bool all)
{
    // A section larger than a block goes on through the stage; only a file
    // is written that way (a small section never starts a thread).
    if (in_section_ && (stage_ || (!all && plain_.size() >= FLUSH_AT && (af_ || fp_)))) {
        // With all set, a non-empty remainder is handed over as one last block, and stage_end()
        // then waits for the thread to encipher and write it.
        if (plain_.size() >= FLUSH_AT || (all && !plain_.empty())) {
            if (stage_put())
                return 1;
        }
        return all ? stage_end() : 0;
    }
    // The direct path: plain text is enciphered into buf_, which is drained below like any other
    // output.
    if (in_section_ && (all || plain_.size() >= FLUSH_AT)) {
        if (sect_->section_put(plain_, buf_, st_)) {
            kel_err_push(st_, -1, "%s: wr_fprintf() fails", KEL_LOC);
            return 1;
        }
        plain_.clear();
    }
    // Outside a section, and after direct enciphering, buf_ goes to the sink once it is 64 KiB or
    // when all is set.
    if (all || buf_.size() >= FLUSH_AT)
        return drain(buf_, st_);
    return 0;
}

int kel_xml2_wr_doc::flush()
{
    return pump(true);
}

// Compact output has no indentation. Otherwise the string of depth tabs is built the first time
// that depth is asked for and then kept in tabs_.
const std::string &kel_xml2_wr_doc::indent(int depth)
{
    static const std::string none;
    if (compact_)
        return none;
    while (static_cast<int>(tabs_.size()) <= depth)
        tabs_.emplace_back(tabs_.size(), '\t');
    return tabs_[depth];
}

// With namespaces on and a type-info entry in the table, the name is prefixed, for example
// "T:NAME"; in every other case it stays as it is.
std::string kel_xml2_wr_doc::ns_name(const kel_xml2_el_desc *table, const char *name) const
{
    if (!ns_)
        return name;
    const kel_xml2_el_desc *ti = kel_xml2_el_desc_typeinfo(table);
    if (!ti)
        return name;
    return std::string(ti->name) + ":" + name;
}

// A value is hashed only while a MAC runs, and only if every text counts (MAC_ALL) or the text
// lies inside an encrypted section. The name goes in directly before the value, with nothing
// between them. For example, "a\r\nb" goes in as "a b" from an attribute and as "a\nb" from an
// element.
int kel_xml2_wr_doc::mac_hash(bool in_crypt, std::string_view name, std::string_view value_utf8, bool attribute)
{
    if (!sect_ || !sect_->mac_active() || !(mac_all_ || (mac_sect_ && in_crypt)))
        return 0;
    // The digest covers the value as a reader gets it from the file:
    // ISO-8859-1 bytes, unescaped, line ends as XML hands them on ("\r\n"
    // and a lone "\r" become "\n"), and in an attribute every line end and
    // TAB a space. Else a text holding a CR would never read again.
    // Names and values are collected and hashed a block at a time: the
    // digest of the whole is the same, and a digest call per field was a
    // tenth of writing a large file.
    std::string &m = mac_buf_;
    m += name;
    for (size_t i = 0; i < value_utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value_utf8[i]);
        if (c >= 0x20 && c < 0x80) {
            // The run of plain characters in one piece.
            size_t j = i + 1;
            while (j < value_utf8.size() && static_cast<unsigned char>(value_utf8[j]) >= 0x20 &&
                   static_cast<unsigned char>(value_utf8[j]) < 0x80)
                ++j;
            m.append(value_utf8.data() + i, j - i);
            i = j - 1;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < value_utf8.size() && value_utf8[i + 1] == '\n')
                ++i;
            m += attribute ? ' ' : '\n';
        } else if (c == '\t') {
            m += attribute ? ' ' : '\t';
        } else if (c < 0x20)
            m += ' ';
        else if (c >= 0x80 && i + 1 < value_utf8.size())
            m += static_cast<char>(((c & 0x1F) << 6) | (value_utf8[++i] & 0x3F));
        else
            m += static_cast<char>(c);
    }
    // Below 64 KiB the bytes wait in mac_buf_; the digest covers them the same whenever they are
    // fed in.
    return m.size() >= FLUSH_AT ? mac_flush() : 0;
}

int kel_xml2_wr_doc::mac_flush()
{
    if (mac_buf_.empty())
        return 0;
    // The collected bytes already hold the names, so the whole buffer is passed as the value with
    // an empty name.
    int rc = sect_->mac_update(std::string_view(mac_buf_.data(), 0), mac_buf_, st_);
    mac_buf_.clear();
    if (rc) {
        kel_err_push(st_, -1, "%s: kel_sha256_update() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int kel_xml2_wr_doc::attrs(const void *rec, const kel_xml2_el_desc *table, unsigned flags)
{
    std::string &o = out();
    if (ns_ && !ns_uri_.empty()) {
        const kel_xml2_el_desc *ti = kel_xml2_el_desc_typeinfo(table);
        o += ti ? " xmlns:" : " xmlns";
        if (ti)
            o += ti->name;
        o += "=\"";
        if (kel_xml2_escape(o, ns_uri_, "xmlns", st_))
            return 1;
        o += '"';
    }
    // A null record gets only the namespace declaration above.
    if (!rec)
        return 0;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (d->type != KEL_XML2_ATTR_STRING && d->type != KEL_XML2_ATTR_DOUBLE && d->type != KEL_XML2_ATTR_LONG)
            continue;
        if (d->flags & KEL_XML2_EL_FL_NO_WRITE)
            continue;
        // With NO_DML_HINT in flags, attributes flagged DML_HINT are left out.
        if ((flags & KEL_XML2_WR_FL_NO_DML_HINT) && (d->flags & KEL_XML2_EL_FL_DML_HINT))
            continue;
        std::string num;
        std::string_view value;
        if (d->type == KEL_XML2_ATTR_STRING) {
            const kel_xml2_str &s = *kel_xml2_fld_str(d, rec);
            if (!s || s->empty())
                continue;
            value = *s;
        } else if (d->type == KEL_XML2_ATTR_DOUBLE) {
            num = kel_format("%f", *kel_xml2_fld_double(d, rec));
            value = num;
        } else {
            num = std::to_string(*kel_xml2_fld_long(d, rec));
            value = num;
        }
        std::string name = ns_name(table, d->name);
        o += ' ';
        o += name;
        o += "=\"";
        if (kel_xml2_escape(o, value, d->name, st_))
            return 1;
        o += '"';
        // The UTF-8 value is hashed only after it was escaped without error; mac_hash() converts
        // it the way a reader sees it.
        if (mac_hash(flags & KEL_XML2_WR_FL_IN_CRYPT, name, value, true))
            return 1;
    }
    return 0;
}

// Decides whether an optional element is written at all. Any number field counts, as do a
// non-empty text (an empty one too under EMPTY), a present sub-record that is mandatory or has
// content, and a non-empty list. Of the attributes, only a non-empty DML_HINT string counts.
bool kel_xml2_wr_doc::has_content(const void *rec, const kel_xml2_el_desc *table, unsigned flags) const
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        switch (d->type) {
        case KEL_XML2_EL_DOUBLE:
        case KEL_XML2_EL_LONG:
        case KEL_XML2_EL_LLONG:
            return true;
        case KEL_XML2_EL_STRING: {
            const kel_xml2_str &s = *kel_xml2_fld_str(d, rec);
            if (s && (!s->empty() || (flags & KEL_XML2_WR_FL_EMPTY)))
                return true;
            break;
        }
        case KEL_XML2_EL_STRUCT: {
            const void *sub = kel_xml2_fld_sub(d, rec);
            if (sub && ((d->flags & KEL_XML2_EL_FL_MANDATORY) || has_content(sub, d->sub, flags)))
                return true;
            break;
        }
        case KEL_XML2_EL_LIST:
        case KEL_XML2_EL_STRLIST:
            if (kel_xml2_fld_list_size(d, rec))
                return true;
            break;
        case KEL_XML2_ATTR_STRING: {
            const kel_xml2_str &s = *kel_xml2_fld_str(d, rec);
            if ((d->flags & KEL_XML2_EL_FL_DML_HINT) && s && !s->empty())
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

// Writes one text element, hashes its value, and then lets pump() drain or encipher what has built
// up.
int kel_xml2_wr_doc::text_el(std::string_view name, std::string_view value, const std::string &ind,
                             const char *nl, unsigned flags, const char *what)
{
    std::string &o = out();
    o += ind;
    o += '<';
    o += name;
    o += '>';
    if (kel_xml2_escape(o, value, what, st_))
        return 1;
    o += "</";
    o += name;
    o += '>';
    o += nl;
    if (mac_hash(flags & KEL_XML2_WR_FL_IN_CRYPT, name, value))
        return 1;
    return pump(false);
}

// Writes the start tag with rec's attributes, then the fields one level deeper with child_flags,
// then the closing tag.
int kel_xml2_wr_doc::record_el(const std::string &name, const void *rec, const kel_xml2_el_desc *table, int depth,
                               unsigned flags, unsigned child_flags)
{
    out() += indent(depth) + "<" + name;
    if (attrs(rec, table, flags)) {
        kel_err_push(st_, -1, "%s: kel_xml2_wr_attr() fails", KEL_LOC);
        return 1;
    }
    out() += compact_ ? ">" : ">\n";
    if (level(rec, table, depth + 1, child_flags))
        return 1;
    out() += indent(depth) + "</" + name + ">\n"; // the line break stays in compact mode
    return pump(false);
}

// Built once per list by flat_tags_for() and reused for every item, so the tags are not put
// together again for each booking.
struct kel_xml2_wr_doc::flat_tags {
    struct field {
        void *(*member)(const void *rec);
        std::string_view name;
        std::string open, close;
    };
    const kel_xml2_el_desc *table = nullptr;
    std::string open, close; // the item's own
    std::vector<field> fields;
    bool empty_too = false; // KEL_XML2_WR_FL_EMPTY: an empty text is written too
    bool mac = false;       // the texts go into the MAC
    // Per field of the item being written: its text, and its length in the
    // file (a view without data: not written).
    std::vector<std::pair<std::string_view, size_t>> now;
};

// The flat path is taken only when every entry of the item table is a written STRING with a field
// accessor. Example at depth 2, not compact, for an item "B" with field "N": the item tags are
// "\t\t<B>\n" and "\t\t</B>\n", and the field tags are "\t\t\t<N>" and "</N>\n".
bool kel_xml2_wr_doc::flat_tags_for(const kel_xml2_el_desc *table, const std::string &item, int depth,
                                    unsigned child_flags, flat_tags &t)
{
    // Namespaces, attributes, sections of their own and texts left out
    // take the general path.
    if (!g_flat_items || ns_ || (child_flags & KEL_XML2_WR_FL_CRYPT))
        return false;
    for (const kel_xml2_el_desc *d = table; d->name; ++d)
        if (d->type != KEL_XML2_EL_STRING || (d->flags & KEL_XML2_EL_FL_NO_WRITE) || !d->field)
            return false;
    t.table = table;
    t.open = indent(depth) + "<" + item + (compact_ ? ">" : ">\n");
    t.close = indent(depth) + "</" + item + ">\n";
    const std::string ind = indent(depth + 1);
    const char *nl = compact_ ? "" : "\n";
    for (const kel_xml2_el_desc *d = table; d->name; ++d)
        t.fields.push_back({d->field->member, d->name, ind + "<" + d->name + ">", std::string("</") + d->name + ">" + nl});
    t.now.resize(t.fields.size());
    // This takes EMPTY from the child flags, as fields() would when writing the item through
    // record_el().
    t.empty_too = child_flags & KEL_XML2_WR_FL_EMPTY;
    // The same test as mac_hash(), made once for the whole list with the child flags.
    t.mac = sect_ && sect_->mac_active() && (mac_all_ || (mac_sect_ && (child_flags & KEL_XML2_WR_FL_IN_CRYPT)));
    return true;
}

int kel_xml2_wr_doc::flat_item(const void *rec, flat_tags &t, const std::string &item, int depth, unsigned flags,
                               unsigned child_flags)
{
    // A hundred thousand bookings of twenty texts each: the item is
    // measured first and then copied in one piece, instead of a dozen
    // appends, an escape and a digest call for every text.
    size_t len = t.open.size() + t.close.size(), mac_len = 0;
    bool any = false;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const kel_xml2_str &s = *static_cast<const kel_xml2_str *>(t.fields[i].member(rec));
        // A view with no data marks a field that is not written; the second pass checks data(),
        // not size(), so an empty text written under EMPTY is kept apart from it.
        if (!s || (s->empty() && !t.empty_too)) {
            t.now[i].first = std::string_view();
            continue;
        }
        const ptrdiff_t n = flat_length(*s);
        // A single text that needs escaping sends the whole item down the general path; nothing of
        // the item has been written yet.
        if (n < 0)
            return record_el(item, rec, t.table, depth, flags, child_flags);
        t.now[i] = {*s, static_cast<size_t>(n)};
        any = true;
        len += t.fields[i].open.size() + static_cast<size_t>(n) + t.fields[i].close.size();
        mac_len += t.fields[i].name.size() + static_cast<size_t>(n);
    }
    if (!any)
        return 0; // no content: not written, as has_content() says
    std::string &o = out();
    const size_t at = o.size();
    // len is exact, so the writes below end at o.size() and leave nothing unused.
    o.resize(at + len);
    char *p = put(o.data() + at, t.open);
    for (size_t i = 0; i < t.fields.size(); ++i) {
        if (!t.now[i].first.data())
            continue;
        p = put(p, t.fields[i].open);
        p = flat_copy(p, t.now[i].first, t.now[i].second);
        p = put(p, t.fields[i].close);
    }
    put(p, t.close);
    // Name followed by its flat text is what mac_hash() appends for such a text: flat texts hold
    // no line ends, TABs or entities, so the digest is the same as on the general path.
    if (t.mac) {
        const size_t m = mac_buf_.size();
        mac_buf_.resize(m + mac_len);
        char *q = mac_buf_.data() + m;
        for (size_t i = 0; i < t.fields.size(); ++i) {
            if (!t.now[i].first.data())
                continue;
            q = put(q, t.fields[i].name);
            q = flat_copy(q, t.now[i].first, t.now[i].second);
        }
        if (mac_buf_.size() >= FLUSH_AT && mac_flush())
            return 1;
    }
    return pump(false);
}

// A section opens only when CRYPT is asked for, the text is not already in one, and a stream
// exists. Its fields get IN_CRYPT in place of CRYPT, so nothing nested opens a second section. The
// order is fixed: section_begin, fields, pump(true), section_end. The final block must follow
// every enciphered byte.
int kel_xml2_wr_doc::level(const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags)
{
    if ((flags & KEL_XML2_WR_FL_CRYPT) && !(flags & KEL_XML2_WR_FL_IN_CRYPT) && cs_) {
        flags = (flags | KEL_XML2_WR_FL_IN_CRYPT) & ~KEL_XML2_WR_FL_CRYPT;
        std::string tabs(depth, '\t'); // sections keep their indentation, also compact
        if (sect_->section_begin(tabs, out(), st_))
            return 1;
        // The stage's thread never outlives the section, whichever way it ends.
        struct stage_guard {
            kel_xml2_wr_doc &doc;
            ~stage_guard() { doc.stage_end(); }
        } guard{*this};
        in_section_ = true;
        int rc = fields(rec, table, depth, flags);
        if (rc == 0)
            rc = pump(true) ? 1 : 0; // encipher what is pending before the final block
        else
            stage_end(); // a failed text: what the stage holds is dropped with the file
        in_section_ = false;
        if (rc == 0 && sect_->section_end(out(), st_))
            rc = 1;
        return rc;
    }
    // Outside a section CRYPT is dropped, so it reaches only the level it was set for.
    return fields(rec, table, depth, flags & ~KEL_XML2_WR_FL_CRYPT);
}

// Writes each field of rec in table order. Types past TYPEINFO stop the write, and null fields are
// skipped. A field flagged ENCRYPT passes CRYPT on to its children while no section is open.
int kel_xml2_wr_doc::fields(const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags)
{
    const std::string &ind = indent(depth);
    const char *nl = compact_ ? "" : "\n";
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (d->type > KEL_XML2_EL_TYPEINFO) {
            kel_err_push(st_, -1, "%s: unknown element type %d of '%s'", KEL_LOC, d->type, d->name);
            return 1;
        }
        if (kel_xml2_fld_is_null(d, rec))
            continue;
        unsigned child = flags & ~KEL_XML2_WR_FL_CRYPT;
        if ((d->flags & KEL_XML2_EL_FL_ENCRYPT) && !(flags & KEL_XML2_WR_FL_IN_CRYPT) && cs_)
            child |= KEL_XML2_WR_FL_CRYPT;
        switch (d->type) {
        case KEL_XML2_EL_STRING: {
            if (d->flags & KEL_XML2_EL_FL_NO_WRITE)
                break;
            // The view points into the record's own field and is read while the element is
            // written.
            const kel_xml2_text s = **kel_xml2_fld_str(d, rec);
            if (s.empty() && !(flags & KEL_XML2_WR_FL_EMPTY))
                break;
            if (ns_ ? text_el(ns_name(table, d->name), s, ind, nl, flags, d->name)
                    : text_el(d->name, s, ind, nl, flags, d->name))
                return 1;
            break;
        }
        case KEL_XML2_EL_DOUBLE:
        case KEL_XML2_EL_LONG:
        case KEL_XML2_EL_LLONG: {
            if (d->flags & KEL_XML2_EL_FL_NO_WRITE)
                break;
            std::string v = d->type == KEL_XML2_EL_DOUBLE ? kel_format("%f", *kel_xml2_fld_double(d, rec))
                            : d->type == KEL_XML2_EL_LONG ? std::to_string(*kel_xml2_fld_long(d, rec))
                                                          : std::to_string(*kel_xml2_fld_llong(d, rec));
            if (text_el(ns_name(table, d->name), v, ind, nl, flags, d->name))
                return 1;
            break;
        }
        case KEL_XML2_EL_STRUCT: {
            const void *sub = kel_xml2_fld_sub(d, rec);
            // The KEL_XML2_MAIN record is written as the root's attributes by document(), not as
            // an element.
            if (std::strcmp(d->name, "KEL_XML2_MAIN") == 0 || (d->flags & KEL_XML2_EL_FL_NO_WRITE))
                break;
            if (!(d->flags & KEL_XML2_EL_FL_MANDATORY) && !has_content(sub, d->sub, flags))
                break;
            if (record_el(ns_name(table, d->name), sub, d->sub, depth, flags, child))
                return 1;
            break;
        }
        case KEL_XML2_EL_LIST:
        case KEL_XML2_EL_STRLIST: {
            if (d->flags & KEL_XML2_EL_FL_NO_WRITE)
                break;
            // A list entry is named "WRAPPER:ITEM". For example, "ITEMS:ITEM" gives wrapper
            // "ITEMS" and item "ITEM". With namespaces and type name "T" these become "T:ITEMS"
            // and "T_ITEMS:ITEM", and the wrapper declares the namespace xmlns:T_ITEMS.
            const char *colon = std::strchr(d->name, ':');
            if (!colon) {
                kel_err_push(st_, -1, "%s: el-desc name missing ':' in '%s'", KEL_LOC, d->name);
                return 1;
            }
            std::string wrapper(d->name, colon - d->name);
            std::string item(colon + 1);
            std::string wname = wrapper, iname = item, decl;
            if (ns_) {
                const kel_xml2_el_desc *ti = kel_xml2_el_desc_typeinfo(table);
                std::string tn = ti ? ti->name : "";
                wname = ns_name(table, wrapper.c_str());
                iname = tn + "_" + wrapper + ":" + item;
                if (!ns_uri_.empty()) {
                    decl = " xmlns:" + tn + "_" + wrapper + "=\"";
                    if (kel_xml2_escape(decl, ns_uri_, "xmlns", st_))
                        return 1;
                    decl += '"';
                }
            }
            out() += ind + "<" + wname + decl + ">" + nl;
            const std::string &ind1 = indent(depth + 1);
            if (d->type == KEL_XML2_EL_STRLIST) {
                // Empty strings in a string list are never written, and each item ends in a line
                // break even when compact.
                for (const std::string &s : *kel_xml2_fld_strlist(d, rec)) {
                    if (s.empty())
                        continue;
                    if (text_el(iname, s, ind1, "\n", flags, d->name))
                        return 1;
                }
            } else {
                flat_tags tags;
                // Whether the items take the flat path is decided once for the whole list.
                const bool flat = flat_tags_for(d->sub, iname, depth + 1, child, tags);
                for (size_t i = 0, n = kel_xml2_fld_list_size(d, rec); i < n; ++i) {
                    const void *it = kel_xml2_fld_list_at(d, rec, i);
                    if (flat) {
                        if (flat_item(it, tags, iname, depth + 1, flags, child))
                            return 1;
                        continue;
                    }
                    if (!has_content(it, d->sub, flags))
                        continue;
                    if (record_el(iname, it, d->sub, depth + 1, flags, child))
                        return 1;
                }
            }
            // Like the closing tags of records, this one keeps its line break in compact mode.
            out() += indent(depth) + "</" + wname + ">\n";
            if (pump(false))
                return 1;
            break;
        }
        default:
            break; // attributes go into the start tag; type-name entries hold nothing
        }
    }
    return 0;
}

// Builds the whole document in this order: the XML declaration, an optional DOCTYPE, and the root
// start tag with release, creation time, namespace, KEL_XML2_MAIN attributes and CRYPTINFO. The
// body follows, then the MAC element, then the closing root tag and a final flush.
int kel_xml2_wr_doc::document(const char *rsa_pub_file, const void *rec, const kel_xml2_el_desc *table,
                              unsigned flags, kel_crypt_stream *cs)
{
    compact_ = flags & KEL_XML2_WR_FL_COMPACT;
    ns_ = flags & KEL_XML2_WR_FL_NS;
    const kel_xml2_el_desc *ti = kel_xml2_el_desc_typeinfo(table);
    if (ns_) {
        if ((flags & KEL_XML2_WR_FL_NS_DESC) && !ti) {
            kel_err_push(st_, -1, "%s: missing NS description", KEL_LOC);
            return 1;
        }
        // A type-info label that is missing or empty falls back to KEL_XML2_DEFAULT_NS_URI.
        ns_uri_ = ti && ti->label && *ti->label ? ti->label : KEL_XML2_DEFAULT_NS_URI;
    }
    const kel_xml2_el_desc *main_d = kel_xml2_el_desc_find("KEL_XML2_MAIN", table, 0);
    if (main_d && main_d->type != KEL_XML2_EL_STRUCT)
        main_d = nullptr;
    const void *main_rec = main_d ? kel_xml2_fld_sub(main_d, rec) : nullptr;
    // An inline DTD is written only with namespaces on; without them DTD is ignored.
    bool dtd = ns_ && (flags & KEL_XML2_WR_FL_DTD);

    std::string &o = out();
    o += dtd ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
             : "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    std::string root = ns_name(table, "KEL_XML2_MAIN");
    if (dtd) {
        o += "<!DOCTYPE " + root + " [\n";
        if (kel_xml2_wr_dtd_text(o, nullptr, table, true, st_))
            return 1;
        o += "]>\n";
    } else if (ns_ && (flags & KEL_XML2_WR_FL_EXTERNAL_DTD)) {
        const kel_xml2_str *uri = nullptr;
        if (main_rec) {
            const kel_xml2_el_desc *u = kel_xml2_el_desc_find("EXTERNAL_DTD_URI", main_d->sub, 1);
            if (u)
                uri = kel_xml2_fld_str(u, main_rec);
        }
        // The external DTD needs a present, non-empty EXTERNAL_DTD_URI in the KEL_XML2_MAIN
        // record; otherwise nothing more is written.
        if (!uri || !*uri || (*uri)->empty()) {
            kel_err_push(st_, -1, "%s: flag _EXTERNAL_DTD set but %s.external_dtd_uri not avail", KEL_LOC,
                         "KEL_XML2_MAIN");
            return 1;
        }
        o += "<!DOCTYPE " + root + " SYSTEM \"";
        if (kel_xml2_escape(o, **uri, "EXTERNAL_DTD_URI", st_))
            return 1;
        o += "\">\n";
    }
    // The release reads "3.0", or "3.0;NS" with namespaces.
    o += "<" + root + " KEL_XML_RELEASE=\"3.0" + (ns_ ? ";NS" : "") + "\" CREATED=\"" +
         kel_xml2_wr_created_text() + "\"";
    if (ns_ && !ns_uri_.empty() && ti) {
        // The root's own prefix is the document table's type name.
        o += " xmlns:" + std::string(ti->name) + "=\"";
        if (kel_xml2_escape(o, ns_uri_, "xmlns", st_))
            return 1;
        o += '"';
    }
    if (main_d || (ns_ && !ns_uri_.empty())) {
        if (attrs(main_rec, main_d ? main_d->sub : table, 0)) {
            kel_err_push(st_, -1, "%s: kel_xml2_wr_attr() fails", KEL_LOC);
            return 1;
        }
    }
    if (cs) {
        sect_ = std::make_unique<kel_xml2_sect_writer>();
        // CRYPTINFO is an attribute of the root, so begin() must run before the start tag is
        // closed below.
        if (sect_->begin(cs, rsa_pub_file, out(), st_)) {
            kel_err_push(st_, -1, "%s: kel_xml2_wr_attr_crypt_info2() fails", KEL_LOC);
            return 1;
        }
        cs_ = cs;
    }
    out() += ">\n";

    // EMPTY is cleared for the fields of the root level only.
    unsigned cflags = flags & ~KEL_XML2_WR_FL_EMPTY;
    if (flags & KEL_XML2_WR_FL_ENCRYPT_ALL) {
        if (!cs) {
            kel_err_push(st_, -1, "%s: _ENCRYPT_ALL set but no crypt-stream handle passed", KEL_LOC);
            return 1;
        }
        cflags |= KEL_XML2_WR_FL_CRYPT;
    }
    // A MAC needs the stream, and sect_ exists whenever it was given. mac_sect_ hashes the texts
    // inside sections; MAC_ALL hashes every text.
    if (flags & (KEL_XML2_WR_FL_MAC | KEL_XML2_WR_FL_MAC_ALL)) {
        if (!cs) {
            kel_err_push(st_, -1, "%s: _WR_FL_MAC/_WR_FL_MAC_ALL requires a crypt-stream handle", KEL_LOC);
            return 1;
        }
        if (sect_->mac_begin(cs, st_))
            return 1;
        mac_all_ = flags & KEL_XML2_WR_FL_MAC_ALL;
        mac_sect_ = true;
    }
    if (level(rec, table, 1, cflags)) {
        kel_err_push(st_, -1, "%s: kel_xml2_wr_crypt_f2() fails", KEL_LOC);
        return 1;
    }
    // Bytes still waiting in mac_buf_ are hashed before the digest is written into the MAC
    // element.
    if (sect_ && sect_->mac_active() && (mac_flush() || sect_->mac_element(out(), st_))) {
        kel_err_push(st_, -1, "%s: kel_xml2_wr_mac_hdl() fails", KEL_LOC);
        return 1;
    }
    out() += "</" + root + ">\n";
    return flush();
}

// Writes the fields of rec from depth on, with no declaration, root or MAC.
int kel_xml2_wr_doc::fragment(const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags,
                              kel_crypt_stream *cs)
{
    compact_ = flags & KEL_XML2_WR_FL_COMPACT;
    ns_ = flags & KEL_XML2_WR_FL_NS;
    if (ns_) {
        const kel_xml2_el_desc *ti = kel_xml2_el_desc_typeinfo(table);
        ns_uri_ = ti && ti->label && *ti->label ? ti->label : KEL_XML2_DEFAULT_NS_URI;
    }
    if (cs && (flags & (KEL_XML2_WR_FL_CRYPT | KEL_XML2_WR_FL_ENCRYPT_ALL))) {
        // A fragment has no document element to carry CRYPTINFO: its
        // sections could never be read back.
        kel_err_push(st_, -1, "%s: encrypted fragments are not supported", KEL_LOC);
        return 1;
    }
    // ENCRYPT_ALL applies only to whole documents, so it is dropped here.
    if (level(rec, table, depth, flags & ~KEL_XML2_WR_FL_ENCRYPT_ALL))
        return 1;
    return flush();
}

// ---------------------------------------------------------------------------

int kel_xml2_wr_crypt_f(FILE *fp, const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags,
                        kel_crypt_stream *cs, kel_el_estack *st)
{
    kel_xml2_wr_doc doc(st);
    doc.to_file(fp);
    // A depth of zero or less writes a whole document, with root and CRYPTINFO.
    if (depth <= 0)
        return doc.document(nullptr, rec, table, flags, cs);
    return doc.fragment(rec, table, depth, flags, cs);
}

int kel_xml2_wr_f(FILE *fp, const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags,
                  kel_el_estack *st)
{
    // The plain form: no stream, so no sections or MAC, and ENCRYPT_ALL dropped.
    if (kel_xml2_wr_crypt_f(fp, rec, table, depth, flags & ~KEL_XML2_WR_FL_ENCRYPT_ALL, nullptr, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt_f() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int kel_xml2_wr_crypt2(const char *path, const char *rsa_pub_file, const void *rec, const kel_xml2_el_desc *table,
                       unsigned flags, kel_crypt_stream *cs, kel_el_estack *st, const kel_atomic_before_rename &before)
{
    kel_xml2_wr_doc doc(st);
    // stdout is written directly rather than replaced, and its errors show only at the fflush()
    // check below.
    if (is_stdout(path)) {
        doc.to_file(stdout);
        if (doc.document(rsa_pub_file, rec, table, flags, cs)) {
            kel_err_push(st, -1, "%s: kel_xml2_wr_f3() fails", KEL_LOC);
            return 1;
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, "-", kel_errno_text("ferror()").c_str());
            return 1;
        }
        return 0;
    }
    // Plain files hold the company's notes, accounts and cost centres: the
    // user's alone, like the encrypted ones.
    kel_atomic_file af(path, 0600);
    af.before_rename(before);
    if (af.open(st))
        return 1;
    doc.to_atomic(&af);
    if (doc.document(rsa_pub_file, rec, table, flags, cs)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_f3() fails", KEL_LOC);
        return 1; // af's destructor drops the temporary; the old file stays
    }
    // Only a successful commit replaces the old file with the written one.
    return af.commit(st);
}

int kel_xml2_wr_crypt(const char *path, const void *rec, const kel_xml2_el_desc *table, unsigned flags,
                      kel_crypt_stream *cs, kel_el_estack *st, const kel_atomic_before_rename &before)
{
    return kel_xml2_wr_crypt2(path, nullptr, rec, table, flags, cs, st, before);
}

int kel_xml2_wr(const char *path, const void *rec, const kel_xml2_el_desc *table, unsigned flags,
                kel_el_estack *st, const kel_atomic_before_rename &before)
{
    // The plain form of kel_xml2_wr_crypt: no stream, and ENCRYPT_ALL dropped.
    if (kel_xml2_wr_crypt(path, rec, table, flags & ~KEL_XML2_WR_FL_ENCRYPT_ALL, nullptr, st, before)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}
