// The parser turns a document into records through the descriptor tables:
// expat reports elements, the record stack says where each one goes. With a
// cipher stream it verifies CRYPTINFO at the document element (before any
// content is stored) and feeds each deciphered section to a second expat
// parser that stores into the same records; a large section's plain markup
// is read by fast_read instead, up to the first thing it leaves to expat.
// It never loads external entities (no external-entity handler is
// installed) and keeps no fixed-size buffers. Not the cipher and Base64
// work itself (kel_xml2_sect.cpp).
#include "xml/kel_xml2_parse.h"

#include "base/kel_slab.h"
#include "base/kel_string.h"
#include "xml/kel_xml2_sect.h"
#include "xml/kel_xml2_stage.h"

#include <expat.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

const int READ_BLOCK = 64 * 1024;
constexpr uintptr_t HUGE = uintptr_t(2) << 20; // a huge page
constexpr size_t SECTION_LARGE = size_t(1) << 20; // a section's plain text that takes its room at once

// Documents of at least this many bytes have their sections read whole and
// parsed in two halves at once.
std::atomic<size_t> split_from{size_t(4) << 20};
std::atomic<size_t> halves_taken{0};
// Whether a section read whole has its plain markup read without expat
// (fast_read), and how many bytes were (for tests).
std::atomic<bool> fast_on{true};
std::atomic<size_t> fast_bytes{0};

struct xml_parser_deleter {
    void operator()(XML_ParserStruct *p) const { XML_ParserFree(p); }
};
using xml_parser_ptr = std::unique_ptr<XML_ParserStruct, xml_parser_deleter>;

const char *strip_prefix(const char *name)
{
    // Inline: every start and end tag passes here.
    for (const char *p = name; *p; ++p)
        if (*p == ':')
            return p + 1;
    return name;
}

// kel_xml2_name_equal with a quick exit for the usual exact spelling.
bool name_equal(const char *a, const char *b)
{
    while (*a == *b) {
        if (!*a)
            return true;
        ++a;
        ++b;
    }
    return kel_xml2_name_equal(a, b);
}

std::string fold(const char *s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// fold into a buffer that is reused from element to element.
void fold_into(const char *s, std::string &out)
{
    out.assign(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// Expat hands out valid UTF-8; a character above U+00FF starts with a lead
// byte of 0xC4 or more.
bool utf8_fits_latin1(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0xC4)
            return false;
    return true;
}

void append_latin1(std::string &out, std::string_view utf8)
{
    // Every field of a large file passes here for the MAC, nearly all of it
    // ASCII: runs of it go in whole, not byte by byte.
    size_t i = 0;
    while (i < utf8.size()) {
        size_t run = i;
        for (std::uint64_t word; run + 8 <= utf8.size(); run += 8) {
            std::memcpy(&word, utf8.data() + run, 8);
            if (word & 0x8080808080808080u)
                break;
        }
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80)
            ++run;
        out.append(utf8.data() + i, run - i);
        if (run == utf8.size())
            break;
        const unsigned char c = static_cast<unsigned char>(utf8[run]);
        if (run + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (utf8[run + 1] & 0x3F));
            i = run + 2;
        } else {
            out += static_cast<char>(c);
            i = run + 1;
        }
    }
}

// How much hashed content is collected before it goes to the digest.
constexpr size_t MAC_BLOCK = 64 * 1024;

int32_t to_int32(const std::string &s)
{
    long long v = kel_atoll(s);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool is_attr_type(int t)
{
    return t == KEL_XML2_ATTR_STRING || t == KEL_XML2_ATTR_DOUBLE || t == KEL_XML2_ATTR_LONG;
}

// Element lookup of one table: kel_xml2_el_desc_find without the attribute
// flag, precomputed. canonical[i] tells whether table[i] is what a lookup
// of its own name finds, so that the descriptor expected next (documents
// follow table order) can be taken without hashing.
struct table_index {
    std::unordered_map<std::string, const kel_xml2_el_desc *> by_name;
    std::vector<bool> canonical;
    bool has_mandatory = false;
};

// Where elements go: one entry per open record (or list being filled).
struct rec_entry {
    const kel_xml2_el_desc *desc; // NULL: the document record; for a list the list's descriptor
    void *rec;                    // the record; for a list the record that holds the list
    const kel_xml2_el_desc *table;
    bool is_list;
    const char *name;             // for the path text (a descriptor's name: static)
    const table_index *index = nullptr;  // set on first lookup
    const kel_xml2_el_desc *hint = nullptr; // the descriptor after the last one found
};

enum el_kind { EL_KNOWN, EL_SKIP, EL_ITEM_TEXT, EL_ITEM_REC, EL_MAC };

// One entry per open element below the document element.
struct el_entry {
    el_kind kind;
    const kel_xml2_el_desc *desc; // known: the field; items: the list
    void *rec;                    // record holding the field
    const char *name;             // element name of items and the MAC (static); skipped: see skipped
};

// What a document's parser and its section parsers share.
struct doc_state {
    kel_el_estack *st;
    unsigned flags;
    int debug;
    kel_crypt_stream *cs;
    int sort_mode = 2;
    kel_xml2_sect_reader sect;
    // The MAC's names and values, handed to the digest a block at a time:
    // the digest is the same, and two digest calls and a copy per field
    // were a tenth of reading a large file. From the second block on they
    // are hashed on a thread of their own while the file is read (the
    // digest was another twelfth of the read).
    std::string mac_pending;
    std::unique_ptr<kel_xml2_stage> mac_stage;
    std::unordered_map<const kel_xml2_el_desc *, table_index> indexes;
    // A section is read whole and its plain text parsed in two halves at
    // once (see parse_section): for documents this large.
    bool split = false;
    size_t input_size = 0;
    // The state of a section's second half: its MAC text is kept until the
    // first half's has gone to the digest; mac_on stands for the section
    // reader's mac_active(), which only the first half may ask.
    bool second_half = false;
    bool mac_on = false;

    // A full block to the digest. 0, or 1 after pushing.
    int mac_block()
    {
        if (second_half)
            return 0; // kept whole until the first half's text is hashed

        if (!mac_stage)
            mac_stage = std::make_unique<kel_xml2_stage>([this](std::string_view block, bool last, kel_el_estack *s) {
                if (last || !sect.mac_update(std::string_view(), block, s))
                    return 0;
                kel_err_push(s, -1, "%s: kel_sha256_update() fails", KEL_LOC);
                return 1;
            });
        return mac_stage->put(mac_pending) ? mac_end() | 1 : 0;
    }

    // The rest to the digest, and the digest done. 0, or 1 after pushing.
    int mac_flush()
    {
        if (!mac_stage) {
            if (mac_pending.empty())
                return 0;
            const int rc = sect.mac_update(std::string_view(), mac_pending, st);
            mac_pending.clear();
            if (rc)
                kel_err_push(st, -1, "%s: kel_sha256_update() fails", KEL_LOC);
            return rc;
        }
        const int rc = !mac_pending.empty() && mac_stage->put(mac_pending);
        return mac_end() | rc;
    }

    int mac_end()
    {
        const int rc = mac_stage->finish(st);
        mac_stage.reset();
        return rc;
    }

    const table_index *index_of(const kel_xml2_el_desc *table)
    {
        auto it = indexes.find(table);
        if (it != indexes.end())
            return &it->second;
        table_index &ix = indexes[table];
        for (const kel_xml2_el_desc *d = table; d->name; ++d)
            if (d->type != KEL_XML2_ATTR_STRING)
                ix.by_name.emplace(fold(d->name), d);
        for (const kel_xml2_el_desc *d = table; d->name; ++d) {
            const char *colon = std::strchr(d->name, ':');
            if ((d->type == KEL_XML2_EL_LIST || d->type == KEL_XML2_EL_STRLIST) && colon)
                ix.by_name.emplace(fold(std::string(d->name, colon - d->name).c_str()), d);
        }
        for (const kel_xml2_el_desc *d = table; d->name; ++d) {
            auto hit = ix.by_name.find(fold(d->name));
            ix.canonical.push_back(hit != ix.by_name.end() && hit->second == d);
            ix.has_mandatory |= (d->flags & KEL_XML2_EL_FL_MANDATORY) != 0;
        }
        return &ix;
    }

    // The descriptor of element local in the record of entry r.
    const kel_xml2_el_desc *lookup(rec_entry &r, const char *local, std::string &scratch)
    {
        if (!r.index)
            r.index = index_of(r.table);
        const kel_xml2_el_desc *d = nullptr;
        // Documents follow table order, skipping absent fields: try the
        // next few descriptors before hashing.
        const kel_xml2_el_desc *h = r.hint ? r.hint : r.table;
        for (int probe = 0; probe < 4 && h->name; ++probe, ++h) {
            if (r.index->canonical[h - r.table] && name_equal(h->name, local)) {
                d = h;
                break;
            }
        }
        if (!d) {
            fold_into(local, scratch);
            auto hit = r.index->by_name.find(scratch);
            if (hit != r.index->by_name.end())
                d = hit->second;
        }
        if (d)
            r.hint = d + 1;
        return d;
    }
};

void XMLCALL on_chars(void *ud, const XML_Char *s, int len);

// The open section's plain text, read whole before it is parsed: as a
// string while small (a document may hold many small sections), in whole
// blocks once large (kel_block_text), whose memory the records and rows
// made next may take over (kel_spare_blocks).
class section_plain {
public:
    std::string_view view() const { return large_ ? large_->view() : std::string_view(small_); }
    size_t size() const { return large_ ? large_->size() : small_.size(); }
    // Appends text; `whole`: the room a large section takes at once.
    void append(std::string_view text, size_t whole)
    {
        if (!large_ && small_.size() >= SECTION_LARGE) {
            large_ = std::make_unique<kel_block_text>();
            large_->reserve(std::max(small_.size() + text.size(), whole));
            large_->append(small_);
            small_ = std::string();
        }
        if (large_) {
            if (large_->size() + text.size() > large_->capacity())
                large_->reserve(std::max(large_->size() + text.size(), whole));
            large_->append(text);
        } else {
            small_.append(text);
        }
    }
    // The front up to byte n is read for good (see kel_block_text).
    void let_go_before(size_t n)
    {
        if (large_)
            large_->let_go_before(n);
    }
    void reset()
    {
        small_ = std::string();
        large_.reset();
    }

private:
    std::string small_;
    std::unique_ptr<kel_block_text> large_;
};

struct ctx {
    doc_state *doc;
    ctx *parent = nullptr; // set on the parser of a section
    xml_parser_ptr parser;
    unsigned flags;
    bool error = false;
    int depth = 0;
    bool root_done = false;
    bool wrapper_open = false;  // section parser: inside its KEL_XML2_CRYPT wrapper
    bool in_crypt = false;      // inside a KEL_XML2_CRYPT element
    bool skip_crypt = false;    // its content is skipped unread
    std::unique_ptr<ctx> sub;   // the parser of the CDATA section being read
    bool text_open = false;
    std::string text;
    std::vector<rec_entry> recs;
    std::vector<el_entry> els;
    std::vector<std::string> skipped; // names of the open EL_SKIP entries, innermost last
    std::string scratch;
    section_plain plain;               // the open section's plain text, while doc->split
    std::vector<void *> *items = nullptr; // second half: its list items, in order, kept here
    bool watch = false;                // first half: item_end kept
    long long item_end = -1;           // bytes fed up to the end of the last list item

    // An element skipped with all it holds.
    void skip(const char *local)
    {
        els.push_back({EL_SKIP, nullptr, nullptr, nullptr});
        skipped.emplace_back(local);
    }

    kel_el_estack *st() const { return doc->st; }

    // Expat converts and reports every run of character data while a
    // handler is installed, also the line breaks and tabs between elements
    // that nobody stores. It is installed only while text is wanted: inside
    // a text element or while a section's CDATA is being read.
    void want_text(bool on)
    {
        text_open = on;
        chars_follow();
    }
    void chars_follow()
    {
        XML_SetCharacterDataHandler(parser.get(), text_open || sub ? on_chars : nullptr);
    }

    int line_offset = 0;        // lines of section text that bypassed expat
    long long byte_offset = 0;  // bytes of it that bypassed expat, less those expat was told in their place
    long long fed = 0;          // bytes of the input taken so far, by expat or the fast reader
    // A section read whole: its plain markup is read by fast_read until
    // something else comes; fast_names holds the elements it opened and
    // expat has not seen (each name and a NUL), fast_at where each starts.
    bool fast = false;
    bool muted = false; // expat is told of those elements: no handler runs
    std::string fast_names;
    std::vector<size_t> fast_at;
    int fast_line = 0;          // while the fast reader reports an element: its line
    long long fast_item_end = -1;
    int line() const
    {
        return fast_line > 0 ? fast_line : static_cast<int>(XML_GetCurrentLineNumber(parser.get())) + line_offset;
    }
    bool is_sub() const { return flags & KEL_XML2_PARSE_FL_SUB; }

    std::string path() const
    {
        std::string p;
        size_t from = 0;
        if (parent) {
            p = parent->path();
            from = 1; // the first entry is the parent's top
        }
        for (size_t i = from; i < recs.size(); ++i) {
            if (!p.empty())
                p += '>';
            p += recs[i].name;
        }
        return p;
    }

    void fail()
    {
        error = true;
        for (ctx *c = this; c; c = c->parent)
            c->error = true;
        XML_StopParser(parser.get(), XML_FALSE);
    }

    bool mac_here() const
    {
        // The flags first: a MAC is only ever begun under one of them.
        return (doc->flags & (KEL_XML2_PARSE_FL_MAC | KEL_XML2_PARSE_FL_MAC_ALL)) &&
               (doc->second_half ? doc->mac_on : doc->sect.mac_active()) &&
               ((doc->flags & KEL_XML2_PARSE_FL_MAC_ALL) || is_sub());
    }

    int mac(const char *name, std::string_view value_utf8)
    {
        if (!mac_here())
            return 0;
        std::string &m = doc->mac_pending;
        m += name;
        append_latin1(m, value_utf8);
        return m.size() >= MAC_BLOCK ? doc->mac_block() : 0;
    }
};

void XMLCALL on_start(void *ud, const XML_Char *name, const XML_Char **attrs);
void XMLCALL on_end(void *ud, const XML_Char *name);
void XMLCALL on_cdata_start(void *ud);
void XMLCALL on_cdata_end(void *ud);

int make_parser(ctx &c)
{
    c.parser.reset(XML_ParserCreate(nullptr));
    if (!c.parser) {
        kel_err_push(c.st(), -1, "%s: XML_ParserCreate() fails", KEL_LOC);
        return 1;
    }
    XML_SetUserData(c.parser.get(), &c);
    XML_SetElementHandler(c.parser.get(), on_start, on_end);
    c.chars_follow();
    XML_SetCdataSectionHandler(c.parser.get(), on_cdata_start, on_cdata_end);
    XML_SetParamEntityParsing(c.parser.get(), XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
    return 0;
}

int parse_failed(ctx &c);

// Feeds bytes to the parser of c. A handler that failed has pushed its
// message already; an expat error is pushed here.
int xml_parse(ctx &c, const char *data, size_t len, bool final)
{
    if (c.error)
        return 1;
    c.fed += static_cast<long long>(len);
    if (XML_Parse(c.parser.get(), data, static_cast<int>(len), final) != XML_STATUS_OK)
        return parse_failed(c);
    return 0;
}

// The messages of a parse that failed: a handler's (pushed already), or
// expat's. Always 1.
int parse_failed(ctx &c)
{
    if (c.error) {
        kel_err_push(c.st(), -1, "%s: internal error in parser", KEL_LOC);
    } else {
        kel_err_push(c.st(), -1, "%s: sub XML_Parse() fails; %s at line %d", KEL_LOC,
                     XML_ErrorString(XML_GetErrorCode(c.parser.get())), c.line());
        c.fail();
    }
    return 1;
}

// r: the record's entry, for its table and (once looked up) its index.
int check_mandatory(ctx &c, const rec_entry &r, const char *enclosing)
{
    const void *rec = r.rec;
    const kel_xml2_el_desc *table = r.table;
    if ((c.doc->flags & KEL_XML2_PARSE_FL_NO_MANDATORY) || (r.index && !r.index->has_mandatory))
        return 0;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (!(d->flags & KEL_XML2_EL_FL_MANDATORY))
            continue;
        switch (d->type) {
        case KEL_XML2_EL_STRING:
        case KEL_XML2_ATTR_STRING:
        case KEL_XML2_EL_STRUCT:
        case KEL_XML2_EL_LIST:
        case KEL_XML2_EL_STRLIST:
            if (kel_xml2_fld_is_null(d, rec)) {
                kel_err_push(c.st(), -1, "%s: missing mandatory element '%s' in '%s'; near line #%d; path: '%s'",
                             KEL_LOC, d->name, enclosing, c.line(), c.path().c_str());
                return 1;
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

// Sets the attribute fields of rec from the element's attributes.
int set_attrs(ctx &c, void *rec, const kel_xml2_el_desc *table, const char **attrs, bool hash)
{
    if (!attrs[0])
        return 0;
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        if (!is_attr_type(d->type))
            continue;
        bool bad = false;
        std::optional<std::string> v = kel_xml2_attr_get(d->name, attrs, c.st(), &bad);
        if (bad) {
            kel_err_push(c.st(), -1, "%s: kel_xml2_attr_get() fails", KEL_LOC);
            return 1;
        }
        if (!v)
            continue;
        if (d->type == KEL_XML2_ATTR_STRING)
            *kel_xml2_fld_str(d, rec) = *v;
        else if (d->type == KEL_XML2_ATTR_DOUBLE)
            *kel_xml2_fld_double(d, rec) = kel_xml2_leading_number(v->c_str());
        else
            *kel_xml2_fld_long(d, rec) = to_int32(*v);
        if (hash && c.mac(d->name, *v))
            return 1;
    }
    return 0;
}

void push_attr_fail(ctx &c, const char *name)
{
    kel_err_push(c.st(), -1, "%s: kel_xml2_parse_type_el_set_attr() element '%s' fails; line #%d; path: '%s'",
                 KEL_LOC, name, c.line(), c.path().c_str());
}

int start_root(ctx &c, const char *local, const char **attrs)
{
    doc_state &doc = *c.doc;
    if (!kel_xml2_name_equal(local, "KEL_XML2_MAIN")) {
        kel_err_push(c.st(), -1, "%s: enclosing element must be %s (found '%s' at line #%d)", KEL_LOC,
                     "KEL_XML2_MAIN", local, c.line());
        return 1;
    }
    const rec_entry &top = c.recs.back();
    const kel_xml2_el_desc *md = kel_xml2_el_desc_find("KEL_XML2_MAIN", top.table, 0);
    if (md && md->type == KEL_XML2_EL_STRUCT) {
        void *main = md->fp_new(attrs, c.st());
        if (!main) {
            kel_err_push(c.st(), -1, "%s: new function for element '%s' fails; line #%d; path: '%s'", KEL_LOC,
                         md->name, c.line(), c.path().c_str());
            return 1;
        }
        kel_xml2_fld_sub_set(md, top.rec, main);
        if (set_attrs(c, main, md->sub, attrs, false)) {
            push_attr_fail(c, local);
            return 1;
        }
    }
    if (doc.flags & KEL_XML2_PARSE_FL_LIST_SORT) {
        bool bad = false;
        auto ls = kel_xml2_attr_get("LIST_SORT", attrs, c.st(), &bad);
        if (bad) {
            push_attr_fail(c, local);
            return 1;
        }
        if (ls) {
            if (*ls == "alnum") {
                doc.sort_mode = 0;
            } else if (*ls == "num") {
                doc.sort_mode = 1;
            } else {
                kel_err_push(c.st(), -1, "%s: unsupported value for 'list_sort'attribute '%s'", KEL_LOC, ls->c_str());
                return 1;
            }
            if (doc.debug > 0)
                std::fprintf(stderr, "%s: enable list_sort '%s'\n", KEL_LOC, ls->c_str());
        }
    }
    if (!(doc.flags & KEL_XML2_PARSE_FL_NO_CRYPT)) {
        // Read from the element itself, so that a table without a
        // KEL_XML2_MAIN entry cannot skip the key check.
        bool bad = false;
        auto info = kel_xml2_attr_get("CRYPTINFO", attrs, c.st(), &bad);
        if (bad) {
            push_attr_fail(c, local);
            return 1;
        }
        if (info && doc.sect.cryptinfo(doc.cs, *info, doc.debug, c.st())) {
            kel_err_push(c.st(), -1, "%s: kel_xml_parse_cryptinfo() fails", KEL_LOC);
            return 1;
        }
    }
    return 0;
}

// The IV attribute of a section or MAC element (nullopt when absent).
int iv_attr(ctx &c, const char **attrs, std::optional<std::string> *iv)
{
    bool bad = false;
    *iv = kel_xml2_attr_get("IV", attrs, c.st(), &bad);
    if (bad)
        kel_err_push(c.st(), -1, "%s: kel_xml2_attr_get() fails", KEL_LOC);
    return bad ? 1 : 0;
}

int start_crypt(ctx &c, const char **attrs)
{
    doc_state &doc = *c.doc;
    c.in_crypt = true;
    if (doc.flags & KEL_XML2_PARSE_FL_NO_CRYPT) {
        c.skip_crypt = true;
        return 0;
    }
    if (!doc.cs) {
        kel_err_push(c.st(), -1, "%s: '%s' element found without crypt stream handler", KEL_LOC, KEL_XML2_CRYPT);
        return 1;
    }
    std::optional<std::string> iv;
    if (iv_attr(c, attrs, &iv) || doc.sect.section_iv(doc.cs, iv, c.st()))
        return 1;
    if (doc.debug > 1)
        std::fprintf(stderr, "%s: %d\n", KEL_LOC, c.line());
    return 0;
}

int start_mac(ctx &c, const char **attrs)
{
    if (c.doc->second_half) {
        // Only the first half may tell the section reader; read in order.
        kel_err_push(c.st(), -1, "%s: '%s' in a section's second half", KEL_LOC, KEL_XML2_CRYPT_MAC);
        return 1;
    }
    if (!c.doc->sect.mac_active()) {
        c.skip(KEL_XML2_CRYPT_MAC);
        return 0;
    }
    std::optional<std::string> iv;
    if (iv_attr(c, attrs, &iv))
        return 1;
    if (!iv) {
        kel_err_push(c.st(), -1, "%s: '%s' attribute for '%s' element missing", KEL_LOC, "IV", KEL_XML2_CRYPT_MAC);
        return 1;
    }
    if (c.doc->sect.mac_set_iv(*iv, c.st()))
        return 1;
    c.els.push_back({EL_MAC, nullptr, nullptr, KEL_XML2_CRYPT_MAC});
    c.want_text(true);
    c.text.clear();
    return 0;
}

int start_in_list(ctx &c, rec_entry &top, const char *local, const char **attrs)
{
    const char *item = std::strchr(top.desc->name, ':');
    assert(item); // a list is only entered when its name has a ':'
    ++item;
    if (!kel_xml2_name_equal(local, item)) {
        kel_err_push(c.st(), -1, "%s: invalid list member '%s' for list '%s'; line #%d; path: '%s'", KEL_LOC, local,
                     top.desc->name, c.line(), c.path().c_str());
        return 1;
    }
    if (top.desc->type == KEL_XML2_EL_STRLIST) {
        c.els.push_back({EL_ITEM_TEXT, top.desc, top.rec, item});
        c.want_text(true);
        c.text.clear();
        return 0;
    }
    const kel_xml2_el_desc *list = top.desc;
    void *holder = top.rec;
    void *it = list->fp_new(attrs, c.st());
    if (!it) {
        kel_err_push(c.st(), -1, "%s: new function for element '%s' fails; line #%d; path: '%s'", KEL_LOC, item,
                     c.line(), c.path().c_str());
        return 1;
    }
    if (c.items)
        c.items->push_back(it);
    else
        kel_xml2_fld_list_push(list, holder, it);
    c.els.push_back({EL_ITEM_REC, list, holder, item});
    c.recs.push_back({list, it, list->sub, false, item}); // invalidates top
    if (set_attrs(c, it, list->sub, attrs, true)) {
        push_attr_fail(c, local);
        return 1;
    }
    return 0;
}

int start_field(ctx &c, rec_entry &top, const char *local, const char **attrs)
{
    doc_state &doc = *c.doc;
    const kel_xml2_el_desc *d = doc.lookup(top, local, c.scratch);
    if (d && d->type > KEL_XML2_EL_STRLIST)
        d = nullptr;
    if (!d) {
        if (doc.flags & KEL_XML2_PARSE_FL_IGN_UNKNOWN) {
            c.skip(local);
            return 0;
        }
        kel_err_push(c.st(), -1, "%s: undefined element tag '%s'; line #%d; path: '%s'", KEL_LOC, local, c.line(),
                     c.path().c_str());
        return 1;
    }
    void *rec = top.rec;
    bool set = d->type == KEL_XML2_EL_STRING   ? kel_xml2_fld_str(d, rec)->has_value()
               : d->type == KEL_XML2_EL_STRUCT ? kel_xml2_fld_sub(d, rec) != nullptr
                                               : false;
    if (set) {
        kel_err_push(c.st(), -1, "%s: element '%s' already set; line #%d; path: '%s'", KEL_LOC, local, c.line(),
                     c.path().c_str());
        return 1;
    }
    c.els.push_back({EL_KNOWN, d, rec, nullptr});
    switch (d->type) {
    case KEL_XML2_EL_STRUCT: {
        void *sub = d->fp_new(attrs, c.st());
        if (!sub) {
            kel_err_push(c.st(), -1, "%s: new function for element '%s' fails; line #%d; path: '%s'", KEL_LOC,
                         d->name, c.line(), c.path().c_str());
            return 1;
        }
        kel_xml2_fld_sub_set(d, rec, sub);
        c.recs.push_back({d, sub, d->sub, false, d->name}); // invalidates top
        if (set_attrs(c, sub, d->sub, attrs, true)) {
            push_attr_fail(c, local);
            return 1;
        }
        break;
    }
    case KEL_XML2_EL_LIST:
    case KEL_XML2_EL_STRLIST:
        if (!std::strchr(d->name, ':')) {
            kel_err_push(c.st(), -1, "%s: internal error missing ':' in list desc '%s'", KEL_LOC, d->name);
            return 1;
        }
        // A second wrapper of the same list replaces (and frees) the first.
        if (d->type == KEL_XML2_EL_LIST)
            d->field->list_clear(d->field->member(rec));
        else
            kel_xml2_fld_strlist(d, rec)->clear();
        c.recs.push_back({d, rec, d->sub, true, d->name});
        break;
    default:
        c.want_text(true);
        c.text.clear();
        break;
    }
    return 0;
}

int handle_start(ctx &c, const char *name, const char **attrs)
{
    const char *local = strip_prefix(name);
    ++c.depth;
    if (c.doc->debug > 8 && !c.is_sub()) // nothing of a section's content is shown
        std::fprintf(stderr, "%s<%s>\n", std::string(c.depth, ' ').c_str(), local);
    if (c.is_sub() && !c.wrapper_open) {
        c.wrapper_open = true; // the section parser's own wrapper, fed by us
        return 0;
    }
    if (!c.is_sub() && c.depth == 1)
        return start_root(c, local, attrs);
    if (!c.els.empty() && c.els.back().kind == EL_SKIP) {
        c.skip(local);
        return 0;
    }
    if (c.in_crypt) {
        kel_err_push(c.st(), -1, "%s: element '%s' inside '%s'; line #%d", KEL_LOC, local, KEL_XML2_CRYPT, c.line());
        return 1;
    }
    if ((local[0] | 0x20) == 'k') { // the reserved names all start with K
        if (kel_xml2_name_equal(local, "KEL_XML2_MAIN")) {
            kel_err_push(c.st(), -1, "%s: '%s' only allowed as a wrapper (found at line #%d)", KEL_LOC,
                         "KEL_XML2_MAIN", c.line());
            return 1;
        }
        if (kel_xml2_name_equal(local, KEL_XML2_CRYPT)) {
            if (c.is_sub()) {
                kel_err_push(c.st(), -1, "%s: nested '%s' element at line #%d", KEL_LOC, KEL_XML2_CRYPT, c.line());
                return 1;
            }
            return start_crypt(c, attrs);
        }
        if (kel_xml2_name_equal(local, KEL_XML2_CRYPT_MAC))
            return start_mac(c, attrs);
    }
    if (c.text_open) {
        // Text and number elements hold text only.
        if (c.doc->flags & KEL_XML2_PARSE_FL_IGN_UNKNOWN) {
            c.skip(local);
            return 0;
        }
        kel_err_push(c.st(), -1, "%s: undefined element tag '%s'; line #%d; path: '%s'", KEL_LOC, local, c.line(),
                     c.path().c_str());
        return 1;
    }
    rec_entry &top = c.recs.back();
    if (top.is_list)
        return start_in_list(c, top, local, attrs);
    return start_field(c, top, local, attrs);
}

void XMLCALL on_start(void *ud, const XML_Char *name, const XML_Char **attrs)
{
    ctx &c = *static_cast<ctx *>(ud);
    if (c.error || c.muted)
        return;
    if (handle_start(c, name, attrs))
        c.fail();
}

int take_text(ctx &c, const char *element, std::string &out)
{
    c.want_text(false);
    // A section's parser reads text we declared ISO-8859-1: it always fits.
    if (!c.is_sub() && !utf8_fits_latin1(c.text)) {
        kel_err_push(c.st(), -1, "%s: kel_xml_utf8_2_iso8859() fails; element '%s'; line #%d; path: %s", KEL_LOC,
                     element, c.line(), c.path().c_str());
        return 1;
    }
    out.swap(c.text);
    c.text.clear();
    return 0;
}

int end_known(ctx &c, const el_entry &e, const char *name)
{
    const kel_xml2_el_desc *d = e.desc;
    std::string value;
    switch (d->type) {
    case KEL_XML2_EL_STRING:
        if (take_text(c, d->name, value) || c.mac(name, value))
            return 1;
        if (value.empty())
            return 0; // an element without text stores nothing
        if ((c.doc->flags & KEL_XML2_PARSE_FL_NUM_DE) && (d->flags & KEL_XML2_EL_FL_NUM_DE))
            value = kel_str_num_de(value.c_str());
        if (c.doc->flags & KEL_XML2_PARSE_FL_RTRIM)
            kel_rtrim(value);
        *kel_xml2_fld_str(d, e.rec) = std::move(value);
        return 0;
    case KEL_XML2_EL_DOUBLE:
    case KEL_XML2_EL_LONG:
    case KEL_XML2_EL_LLONG:
        if (take_text(c, d->name, value) || c.mac(name, value))
            return 1;
        if (d->type == KEL_XML2_EL_DOUBLE)
            *kel_xml2_fld_double(d, e.rec) = kel_xml2_leading_number(value.c_str());
        else if (d->type == KEL_XML2_EL_LONG)
            *kel_xml2_fld_long(d, e.rec) = to_int32(value);
        else
            *kel_xml2_fld_llong(d, e.rec) = kel_atoll(value);
        return 0;
    case KEL_XML2_EL_STRUCT: {
        rec_entry r = std::move(c.recs.back());
        c.recs.pop_back();
        if (check_mandatory(c, r, d->name)) {
            kel_err_push(c.st(), -1, "%s: kel_xml2_parse_check_mandatory() fails", KEL_LOC);
            return 1;
        }
        return 0;
    }
    default: { // lists
        c.recs.pop_back();
        int mode = c.doc->sort_mode;
        if ((d->flags & KEL_XML2_EL_FL_LIST_SORT) && mode != 2 && kel_xml2_fld_list_size(d, e.rec)) {
            if (c.doc->debug > 0)
                std::fprintf(stderr, "%s: sort '%s'\n", KEL_LOC, d->name);
            kel_xml2_fld_list_sort(d, e.rec, mode);
        }
        return 0;
    }
    }
}

// The end of the element of entry e (already taken off the stack).
int end_entry(ctx &c, const el_entry &e, const char *name)
{
    switch (e.kind) {
    case EL_MAC: {
        std::string t;
        c.want_text(false);
        t.swap(c.text);
        c.doc->sect.mac_set_text(std::move(t));
        return 0;
    }
    case EL_ITEM_TEXT: {
        std::string value;
        if (take_text(c, e.name, value) || c.mac(name, value))
            return 1;
        if (c.doc->flags & KEL_XML2_PARSE_FL_RTRIM)
            kel_rtrim(value);
        kel_xml2_fld_strlist(e.desc, e.rec)->push_back(std::move(value));
        return 0;
    }
    case EL_ITEM_REC: {
        if (c.watch)
            c.item_end = c.fast_line > 0 ? c.fast_item_end
                                         : XML_GetCurrentByteIndex(c.parser.get()) +
                                               XML_GetCurrentByteCount(c.parser.get()) + c.byte_offset;
        rec_entry r = std::move(c.recs.back());
        c.recs.pop_back();
        if (check_mandatory(c, r, e.name)) {
            kel_err_push(c.st(), -1, "%s: kel_xml2_parse_check_mandatory() fails", KEL_LOC);
            return 1;
        }
        return 0;
    }
    default:
        break;
    }
    return end_known(c, e, name);
}

int handle_end(ctx &c, const char *name)
{
    if (c.doc->debug > 8 && !c.is_sub())
        std::fprintf(stderr, "%s</%s>\n", std::string(c.depth, ' ').c_str(), strip_prefix(name));
    --c.depth;
    if (!c.els.empty() && !c.in_crypt && c.els.back().kind != EL_SKIP) {
        // The usual case: the end of a field or list item.
        el_entry e = c.els.back();
        c.els.pop_back();
        return end_entry(c, e, name);
    }
    const char *local = strip_prefix(name);
    if (!c.els.empty() && c.els.back().kind == EL_SKIP) {
        if (!kel_xml2_name_equal(c.skipped.back().c_str(), local)) {
            kel_err_push(c.st(), -1, "%s: internal error; '%s' passed; '%s' expected", KEL_LOC, local,
                         c.skipped.back().c_str());
            return 1;
        }
        c.els.pop_back();
        c.skipped.pop_back();
        return 0;
    }
    if (c.in_crypt && kel_xml2_name_equal(local, KEL_XML2_CRYPT)) {
        c.in_crypt = c.skip_crypt = false;
        if (c.doc->debug > 1)
            std::fprintf(stderr, "%s: %d\n", KEL_LOC, c.line());
        return 0;
    }
    if (c.els.empty()) {
        if (c.is_sub()) {
            c.wrapper_open = false; // the end of our own wrapper
            return 0;
        }
        if (!kel_xml2_name_equal(local, "KEL_XML2_MAIN")) {
            kel_err_push(c.st(), -1, "%s: internal error; '%s' passed; '%s' expected", KEL_LOC, local,
                         "KEL_XML2_MAIN");
            return 1;
        }
        rec_entry r = std::move(c.recs.back());
        c.recs.pop_back();
        if (check_mandatory(c, r, "KEL_XML2_MAIN")) {
            kel_err_push(c.st(), -1, "%s: kel_xml2_parse_check_mandatory() fails", KEL_LOC);
            return 1;
        }
        return 0;
    }
    el_entry e = c.els.back();
    c.els.pop_back();
    return end_entry(c, e, name);
}

void XMLCALL on_end(void *ud, const XML_Char *name)
{
    ctx &c = *static_cast<ctx *>(ud);
    if (c.error || c.muted)
        return;
    if (handle_end(c, name))
        c.fail();
}

bool fast_name_start(unsigned char ch)
{
    return ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') || ch == '_';
}

bool fast_name_char(unsigned char ch)
{
    return fast_name_start(ch) || (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
}

// The character an entity of the five predefined ones at p stands for, and
// its length; 0 for anything else.
size_t fast_entity(const char *p, const char *end, char *ch)
{
    static constexpr struct {
        std::string_view text;
        char ch;
    } known[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    const std::string_view at(p, static_cast<size_t>(end - p));
    for (const auto &k : known)
        if (at.substr(0, k.text.size()) == k.text) {
            *ch = k.ch;
            return k.text.size();
        }
    return 0;
}

// Reads the plain markup at the start of a section's text for the parser of
// c, without expat: what the writer writes, elements without attributes
// and their text, runs of tens of megabytes that took expat most of a large
// read. It calls the handlers as expat would, with the same lines, and
// stops where anything else begins (a comment, an attribute, a character
// reference, a line break of CR, a character outside Latin-1's printable
// ones, an end tag it did not see open, a token cut at the end of the text:
// valid or not), which expat then reads on from (fast_leave). Returns the
// bytes read; a handler that failed leaves c.error set.
size_t fast_read(ctx &c, std::string_view text)
{
    static const char *no_attrs[] = {nullptr};
    const char *const begin = text.data(), *const end = begin + text.size();
    const char *p = begin;
    const int line0 = c.line();
    const long long fed0 = c.fed;
    int lines = 0;
    std::string converted;
    while (p < end && !c.error) {
        if (*p != '<') {
            // Character data, up to the next markup or whatever expat has to
            // read; expat reports it only where text is wanted, in UTF-8.
            converted.clear();
            const char *q = p, *run = p;
            bool other = false;
            for (; q < end && *q != '<'; ++q) {
                const unsigned char ch = static_cast<unsigned char>(*q);
                if (ch >= 0x20 && ch < 0x7F && ch != '&' && ch != ']')
                    continue;
                if (ch == '\n') {
                    ++lines;
                    continue;
                }
                if (ch == '\t')
                    continue;
                if (ch == ']') {
                    if (end - q >= 3 && (q[1] != ']' || q[2] != '>'))
                        continue;
                    other = true; // "]]>", or perhaps one cut off
                    break;
                }
                if (ch == '&') {
                    char e = 0;
                    const size_t n = fast_entity(q, end, &e);
                    if (!n) {
                        other = true;
                        break;
                    }
                    converted.append(run, q);
                    converted += e;
                    q += n - 1;
                    run = q + 1;
                    continue;
                }
                if (ch >= 0xA0) {
                    converted.append(run, q);
                    converted += static_cast<char>(0xC0 | (ch >> 6));
                    converted += static_cast<char>(0x80 | (ch & 0x3F));
                    run = q + 1;
                    continue;
                }
                other = true;
                break;
            }
            if (c.text_open && q > p) {
                if (run == p) {
                    on_chars(&c, p, static_cast<int>(q - p));
                } else {
                    converted.append(run, q);
                    on_chars(&c, converted.data(), static_cast<int>(converted.size()));
                }
            }
            p = q;
            if (other)
                break;
            continue;
        }
        if (end - p < 2)
            break;
        if (p[1] == '/') {
            const char *q = p + 2;
            while (q < end && fast_name_char(static_cast<unsigned char>(*q)))
                ++q;
            if (q == end || *q != '>' || c.fast_at.empty())
                break;
            const size_t at = c.fast_at.back();
            const std::string_view open(c.fast_names.data() + at, c.fast_names.size() - at - 1);
            if (open != std::string_view(p + 2, static_cast<size_t>(q - p - 2)))
                break;
            c.fast_line = line0 + lines;
            c.fast_item_end = fed0 + (q + 1 - begin);
            on_end(&c, c.fast_names.data() + at);
            c.fast_line = 0;
            c.fast_names.resize(at);
            c.fast_at.pop_back();
            p = q + 1;
            continue;
        }
        if (!fast_name_start(static_cast<unsigned char>(p[1])))
            break;
        const char *q = p + 2;
        while (q < end && fast_name_char(static_cast<unsigned char>(*q)))
            ++q;
        const bool empty = q + 1 < end && q[0] == '/' && q[1] == '>';
        if (q == end || (*q != '>' && !empty))
            break;
        const size_t at = c.fast_names.size();
        c.fast_names.append(p + 1, q);
        c.fast_names += '\0';
        c.fast_at.push_back(at);
        c.fast_line = line0 + lines;
        on_start(&c, c.fast_names.data() + at, no_attrs);
        p = q + (empty ? 2 : 1);
        if (empty && !c.error) {
            c.fast_item_end = fed0 + (p - begin);
            on_end(&c, c.fast_names.data() + at);
            c.fast_names.resize(at);
            c.fast_at.pop_back();
        }
        c.fast_line = 0;
    }
    c.fast_line = 0;
    const size_t n = static_cast<size_t>(p - begin);
    c.fed += static_cast<long long>(n);
    c.byte_offset += static_cast<long long>(n);
    c.line_offset += lines;
    fast_bytes += n;
    return n;
}

// Expat reads on where the fast reader stopped: it is told of the elements
// the fast reader opened, so that it stands where a parse of its own would.
// 0, or 1 after pushing.
int fast_leave(ctx &c)
{
    c.fast = false;
    if (c.fast_at.empty())
        return 0;
    std::string tags;
    for (const size_t at : c.fast_at)
        tags.append("<").append(c.fast_names.data() + at).append(">");
    c.fast_names.clear();
    c.fast_at.clear();
    c.muted = true;
    const bool ok = XML_Parse(c.parser.get(), tags.data(), static_cast<int>(tags.size()), false) == XML_STATUS_OK;
    c.muted = false;
    c.byte_offset -= static_cast<long long>(tags.size());
    return ok ? 0 : parse_failed(c);
}

// Feeds section text to the section's parser s: what the fast reader
// takes, the rest to expat in pieces (expat copies what it is given into a
// buffer of its own). 0, or 1 after pushing.
int feed_text(ctx &s, std::string_view text, bool final)
{
    if (s.fast && !s.error) {
        text.remove_prefix(fast_read(s, text));
        if (s.error)
            return parse_failed(s);
        if (!text.empty() && fast_leave(s))
            return 1;
    }
    do {
        const std::string_view piece = text.substr(0, READ_BLOCK);
        text.remove_prefix(piece.size());
        if (xml_parse(s, piece.data(), piece.size(), final && text.empty()))
            return 1;
    } while (!text.empty());
    return 0;
}

int feed_sub(ctx &c, std::string_view plain, bool final)
{
    if (feed_text(*c.sub, plain, final)) {
        kel_err_push(c.st(), -1, "%s: kel_xml2_xml_parse() fails", KEL_LOC);
        c.fail();
        return 1;
    }
    return 0;
}

// Room for n bytes in s. Tens of megabytes written once: in huge pages
// where the kernel has them, a few faults instead of thousands (only
// advice).
void reserve_huge(std::string &s, size_t n)
{
    s.reserve(n);
    const auto from = (reinterpret_cast<uintptr_t>(s.data()) + HUGE - 1) & ~(HUGE - 1);
    const auto to = (reinterpret_cast<uintptr_t>(s.data()) + s.capacity()) & ~(HUGE - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// Base64 text of the open section: deciphered and fed to its parser.
void section_text(ctx &c, std::string_view text)
{
    std::string_view plain;
    if (c.doc->sect.section_put(text, &plain, c.st())) {
        kel_err_push(c.st(), -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        c.fail();
        return;
    }
    if (plain.empty())
        return;
    if (!c.doc->split) {
        feed_sub(c, plain, false);
        return;
    }
    // A section that grows large takes room for the rest of the document
    // at once (Base64 takes four bytes for three).
    c.plain.append(plain, c.doc->input_size / 4 * 3 + READ_BLOCK);
}

// What the parser of a section is fed before the section's plain text.
const std::string &section_head()
{
    static const std::string head =
        std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<") + KEL_XML2_CRYPT + ">\n";
    return head;
}

// Where a section's plain text is cut in two: the items [from, to) of the
// record list `list` of the section's record, from the first item that
// starts in the second half of the text to the end of the list.
struct section_cut {
    const kel_xml2_el_desc *list = nullptr;
    size_t from = 0, to = 0;
};

bool xml_space(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Found by the names as the writer writes them; a cut that is not where
// the parse of the first half ends up is found out (between_items) and the
// text parsed in one piece.
section_cut find_cut(const kel_xml2_el_desc *table, std::string_view plain)
{
    for (const kel_xml2_el_desc *d = table; d->name; ++d) {
        const char *colon = d->type == KEL_XML2_EL_LIST ? std::strchr(d->name, ':') : nullptr;
        if (!colon)
            continue;
        const std::string end = "</" + std::string(d->name, colon - d->name) + '>';
        const std::string open = '<' + std::string(colon + 1);
        const size_t to = plain.rfind(end);
        if (to == std::string_view::npos || to < plain.size() / 2)
            continue;
        for (size_t at = plain.find(open, plain.size() / 2); at != std::string_view::npos && at < to;
             at = plain.find(open, at + 1)) {
            const size_t after = at + open.size();
            if (at > 0 && xml_space(plain[at - 1]) && after < plain.size() &&
                (plain[after] == '>' || plain[after] == '/' || xml_space(plain[after])))
                return {d, at, to};
        }
    }
    return {};
}

// Whether the parser of the first half, fed the text up to cut.from, stands
// between two items of the cut's list, right where a sequential parse of
// the second half would go on: the list open in the section's record and
// nothing else, and only white space since the end of its last item (not
// inside a comment, say).
bool between_items(const ctx &a, const section_cut &cut, std::string_view plain)
{
    if (a.error || a.els.size() != 1 || a.recs.size() != 2 || a.text_open || !a.skipped.empty() || a.in_crypt ||
        !a.wrapper_open)
        return false;
    const el_entry &e = a.els.back();
    const rec_entry &r = a.recs.back();
    if (e.kind != EL_KNOWN || e.desc != cut.list || !r.is_list || r.desc != cut.list || a.item_end < 0)
        return false;
    const long long head = static_cast<long long>(section_head().size());
    if (a.item_end < head || static_cast<size_t>(a.item_end - head) > cut.from)
        return false;
    for (size_t i = static_cast<size_t>(a.item_end - head); i < cut.from; ++i)
        if (!xml_space(plain[i]))
            return false;
    return true;
}

// Lines as expat counts them: LF, CR LF and a lone CR. One memchr per
// line (tens of megabytes of them in a large section), a lone CR looked
// for only where there is a CR at all.
int count_lines(std::string_view text)
{
    int n = 0;
    const char *end = text.data() + text.size();
    for (const char *p = text.data(); (p = static_cast<const char *>(std::memchr(p, '\n', end - p))); ++p)
        ++n;
    if (text.find('\r') != std::string_view::npos)
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
                ++n;
    return n;
}

// The items of a section's second half, parsed on a thread of their own by
// a parser of their own into records kept aside, with their MAC text and
// their messages. What the first half shares with it (the descriptor
// tables, the flags) is only read by both.
class second_half {
public:
    second_half(const ctx &a, const section_cut &cut, std::string_view text) : list_(cut.list)
    {
        doc_.st = st_.get();
        doc_.flags = a.doc->flags;
        doc_.sort_mode = a.doc->sort_mode;
        doc_.second_half = true;
        doc_.mac_on = a.doc->sect.mac_active();
        b_.doc = &doc_;
        b_.flags = a.flags;
        b_.items = &items_;
        // Its MAC text is never longer than the XML it comes from: room
        // taken once, in huge pages where the kernel has them.
        if (doc_.mac_on)
            reserve_huge(doc_.mac_pending, text.size());
        const rec_entry &holder = a.recs.front();
        b_.recs.push_back({list_, holder.rec, list_->sub, true, list_->name});
        if (make_parser(b_))
            return;
        thread_ = std::thread([this, text] {
            static const std::string foot = std::string("</") + KEL_XML2_CRYPT + ">\n";
            const std::string &head = section_head();
            bool ok = !xml_parse(b_, head.data(), head.size(), false);
            b_.fast = fast_on.load();
            ok = ok && !feed_text(b_, text, false);
            ok_ = ok && !feed_text(b_, foot, true) && !b_.error;
        });
    }
    ~second_half()
    {
        wait();
        for (void *it : items_)
            list_->fp_free(it);
    }
    second_half(const second_half &) = delete;
    second_half &operator=(const second_half &) = delete;

    bool started() const { return thread_.joinable(); }
    // Whether it read its part whole; waits for it.
    bool ok()
    {
        wait();
        return ok_;
    }
    // Hands the items and their MAC text over to the first half, in order.
    // 0, or 1 after pushing.
    int hand_over(ctx &a)
    {
        void *holder = a.recs.front().rec;
        for (void *it : items_)
            kel_xml2_fld_list_push(list_, holder, it);
        items_.clear();
        // The digest hashes the bytes of its blocks in order, wherever a
        // block ends: the first half's rest, then the second half's text.
        doc_state &d = *a.doc;
        if (doc_.mac_pending.empty())
            return 0;
        if (!d.mac_pending.empty() && d.mac_block())
            return 1;
        d.mac_pending.swap(doc_.mac_pending);
        return d.mac_block();
    }

private:
    void wait()
    {
        if (thread_.joinable())
            thread_.join();
    }

    const kel_xml2_el_desc *list_;
    std::unique_ptr<kel_el_estack, void (*)(kel_el_estack *)> st_{kel_err_new(), kel_err_free};
    doc_state doc_;
    ctx b_;
    std::vector<void *> items_;
    bool ok_ = false;
    std::thread thread_;
};

// Feeds the first half, plain[0, to), to the section's parser in pieces
// that end after a line break (so that the reader of plain markup goes on
// from one to the next), and lets go of the text behind it as it goes: the
// text need not be held whole while the records are made from it. Nothing
// reads it again before the end of the last whole item (between_items
// looks back to there) nor before `to` (the second half, and the first
// half's parser should the halves not join).
int feed_first_half(ctx &c, std::string_view plain, size_t to)
{
    const ctx &a = *c.sub;
    const long long head = static_cast<long long>(section_head().size());
    size_t at = 0;
    while (at < to) {
        size_t end = to;
        if (to - at > kel_slab::BLOCK) {
            const size_t nl = plain.rfind('\n', at + kel_slab::BLOCK - 1);
            end = nl != std::string_view::npos && nl >= at ? nl + 1 : at + kel_slab::BLOCK;
        }
        if (feed_sub(c, plain.substr(at, end - at), false))
            return 1;
        at = end;
        if (a.item_end >= head)
            c.plain.let_go_before(std::min(at, static_cast<size_t>(a.item_end - head)));
    }
    return 0;
}

// Parses the open section's plain text (c.plain, read whole). A large list
// in it is cut in two: the second half's items are parsed on a thread of
// their own while this one parses the first half, and handed over once the
// first half has been read up to them; a cut that turns out to be no place
// between two items, or a second half that does not read, is parsed here
// after all, so that the records, the MAC and every message are those of a
// parse in one piece.
void parse_section(ctx &c)
{
    std::string_view plain = c.plain.view();
    ctx &a = *c.sub;
    // Only a large section pays for a thread, and only one that holds a
    // record's fields: a section inside a list's wrapper holds the list's
    // items, and the second half would take its record for their holder.
    const rec_entry &holder = a.recs.front();
    const section_cut cut = plain.size() >= split_from.load() / 4 && !holder.is_list && holder.table
                                ? find_cut(holder.table, plain)
                                : section_cut();
    std::unique_ptr<second_half> b;
    if (cut.list) {
        try {
            b = std::make_unique<second_half>(a, cut, plain.substr(cut.from, cut.to - cut.from));
        } catch (const std::system_error &) {
            b.reset(); // no thread: read in one piece
        }
        if (b && !b->started())
            b.reset();
    }
    if (!b) {
        feed_sub(c, plain, false);
        return;
    }
    a.watch = true;
    const int rc = feed_first_half(c, plain, cut.from);
    a.watch = false;
    if (rc) {
        b.reset();
        return;
    }
    if (b->ok() && between_items(a, cut, plain)) {
        if (b->hand_over(a)) {
            c.fail();
            return;
        }
        a.line_offset += count_lines(plain.substr(cut.from, cut.to - cut.from));
        ++halves_taken;
    } else if (feed_sub(c, plain.substr(cut.from, cut.to - cut.from), false)) {
        return;
    }
    b.reset();
    feed_sub(c, plain.substr(cut.to), false);
}

void XMLCALL on_chars(void *ud, const XML_Char *s, int len)
{
    ctx &c = *static_cast<ctx *>(ud);
    if (c.error)
        return;
    if (c.sub) {
        section_text(c, std::string_view(s, len));
        return;
    }
    if (c.text_open && !c.skip_crypt && (c.els.empty() || c.els.back().kind != EL_SKIP))
        c.text.append(s, len);
}

void XMLCALL on_cdata_start(void *ud)
{
    ctx &c = *static_cast<ctx *>(ud);
    if (c.error || !c.in_crypt || c.skip_crypt)
        return;
    if (c.sub) {
        kel_err_push(c.st(), -1, "%s: second CDATA section in '%s' at line #%d", KEL_LOC, KEL_XML2_CRYPT, c.line());
        c.fail();
        return;
    }
    if (!c.doc->sect.has_content_stream()) {
        kel_err_push(c.st(), -1, "%s: encypted data found but no crypt_stream handle passed", KEL_LOC);
        c.fail();
        return;
    }
    if (c.doc->sect.section_begin(c.st())) {
        c.fail();
        return;
    }
    auto sub = std::make_unique<ctx>();
    sub->doc = c.doc;
    sub->parent = &c;
    sub->flags = c.flags | KEL_XML2_PARSE_FL_SUB;
    sub->recs.push_back(c.recs.back());
    if (make_parser(*sub)) {
        c.fail();
        return;
    }
    c.sub = std::move(sub);
    c.chars_follow();
    const std::string &head = section_head();
    if (xml_parse(*c.sub, head.data(), head.size(), false)) {
        kel_err_push(c.st(), -1, "%s: kel_xml2_xml_parse() fails", KEL_LOC);
        c.fail();
    }
    // Read whole, a section is read by the fast reader as far as it can.
    c.sub->fast = c.doc->split && fast_on.load();
}

void XMLCALL on_cdata_end(void *ud)
{
    ctx &c = *static_cast<ctx *>(ud);
    if (!c.sub)
        return;
    if (!c.error) {
        std::string_view tail;
        if (c.doc->sect.section_end(&tail, c.st())) {
            kel_err_push(c.st(), -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
            c.fail();
        } else if (c.doc->split) {
            c.plain.append(tail, 0);
            parse_section(c);
        } else if (!tail.empty()) {
            c.sub->flags |= KEL_XML2_PARSE_FL_CRYPT_TAIL;
            feed_sub(c, tail, false);
            c.sub->flags &= ~KEL_XML2_PARSE_FL_CRYPT_TAIL;
        }
        static const std::string foot = std::string("</") + KEL_XML2_CRYPT + ">\n";
        if (!c.error)
            feed_sub(c, foot, true);
    }
    c.plain.reset();
    c.sub.reset();
    c.chars_follow();
}

// Feeds the raw document to the top parser. Once expat has opened the CDATA
// section of an encrypted section, the Base64 text up to its "]]>" goes
// straight to the section reader, and expat sees an empty CDATA section:
// it would hand over the same characters, only after tokenizing megabytes of
// them. Base64 is ASCII, so bytes are characters here; anything the section
// reader does not take as Base64 ("]", line breaks) it drops either way. A
// "<![CDATA[" split between two pieces is left to expat (slower, same result).
class feeder {
public:
    explicit feeder(ctx &c) : c_(c) {}

    // 0, or 1 once the parse failed (messages pushed).
    int feed(const char *data, size_t len, bool final)
    {
        static constexpr std::string_view OPEN = "<![CDATA[", CLOSE = "]]>";
        std::string_view in(data, len);
        size_t pos = 0;
        if (bypass_ && !tail_.empty()) {
            // A "]]>" split between pieces; its "]" went to the section
            // reader, which dropped them.
            size_t skip = 0;
            if (tail_ == "]]" && in.substr(0, 1) == ">")
                skip = 1;
            else if (tail_.back() == ']' && in.substr(0, 2) == "]>")
                skip = 2;
            if (skip) {
                bypass_ = false;
                if (xml_parse(c_, CLOSE.data(), CLOSE.size(), false))
                    return 1;
                pos = skip;
            }
        }
        tail_.clear();
        while (pos < in.size()) {
            if (bypass_) {
                size_t k = in.find(CLOSE, pos);
                if (k == std::string_view::npos) {
                    pass(in.substr(pos));
                    tail_.assign(in.substr(in.size() - std::min<size_t>(2, in.size() - pos)));
                    break;
                }
                pass(in.substr(pos, k - pos));
                pos = k;
                bypass_ = false;
            } else {
                size_t k = in.find(OPEN, pos);
                size_t end = k == std::string_view::npos ? in.size() : k + OPEN.size();
                if (xml_parse(c_, in.data() + pos, end - pos, false))
                    return 1;
                pos = end;
                bypass_ = k != std::string_view::npos && c_.sub != nullptr; // a section's CDATA is open
            }
            if (c_.error)
                return 1;
        }
        return final ? xml_parse(c_, "", 0, true) : 0;
    }

private:
    void pass(std::string_view text)
    {
        // Lines as expat counts them: LF, CR LF and a lone CR. One memchr
        // per line: the lines of a section are 77 bytes.
        const char *end = text.data() + text.size();
        for (const char *p = text.data(); (p = static_cast<const char *>(std::memchr(p, '\n', end - p))); ++p)
            ++c_.line_offset;
        if (text.find('\r') != std::string_view::npos)
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
                    ++c_.line_offset;
        section_text(c_, text);
    }

    ctx &c_;
    std::string tail_; // the last bytes of a bypassed piece: a "]]>" may continue
    bool bypass_ = false;
};

} // namespace

std::optional<std::string> kel_xml2_attr_get(const char *name, const char **attrs, kel_el_estack *st, bool *fail)
{
    if (fail)
        *fail = false;
    if (!attrs)
        return std::nullopt;
    for (const char **a = attrs; a[0]; a += 2) {
        if (!kel_xml2_name_equal(strip_prefix(a[0]), name))
            continue;
        std::string_view v(a[1]);
        if (!utf8_fits_latin1(a[0]) || !utf8_fits_latin1(v)) {
            if (st)
                kel_err_push(st, -1, "%s: I_kel_xml2_utf8_2_iso8859() fails", KEL_LOC);
            if (fail)
                *fail = true;
            return std::nullopt;
        }
        return std::string(v);
    }
    return std::nullopt;
}

int kel_xml2_parse_f2(FILE *fp, const char *buf, size_t len, void *rec, const kel_xml2_el_desc *table,
                      unsigned flags, kel_crypt_stream *cs, int debug, kel_el_estack *st)
{
    assert(rec);
    doc_state doc;
    doc.st = st;
    doc.flags = flags;
    doc.debug = debug;
    doc.cs = cs;
    size_t size = len;
    if (fp) {
        struct stat sb;
        size = fstat(fileno(fp), &sb) == 0 && S_ISREG(sb.st_mode) ? static_cast<size_t>(sb.st_size) : 0;
    }
    // Debug output follows the document's order.
    doc.input_size = size;
    doc.split = debug == 0 && size >= split_from.load() && std::thread::hardware_concurrency() > 1;
    ctx c;
    c.doc = &doc;
    c.flags = flags;
    if (make_parser(c))
        return 1;
    if ((flags & (KEL_XML2_PARSE_FL_MAC | KEL_XML2_PARSE_FL_MAC_ALL)) && !(flags & KEL_XML2_PARSE_FL_NO_CRYPT)) {
        if (!cs) {
            kel_err_push(st, -1, "%s: _PARSE_FL_MAC/_PARSE_FL_MAC_ALL requires a crypt-stream handle", KEL_LOC);
            return 1;
        }
        if (doc.sect.mac_begin(cs, st))
            return 1;
    }
    c.recs.push_back({nullptr, rec, table, false, "KEL_XML2_MAIN"});
    feeder in(c);
    if (fp) {
        std::vector<char> block(READ_BLOCK);
        for (;;) {
            size_t n = std::fread(block.data(), 1, block.size(), fp);
            bool final = n < block.size();
            if (in.feed(block.data(), n, final)) {
                kel_err_push(st, -1, "%s: kel_xml2_xml_parse() fails", KEL_LOC);
                return 1;
            }
            if (final)
                break;
        }
    } else if (in.feed(buf, len, true)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return 1;
    }
    if (doc.sect.mac_active() &&
        (doc.mac_flush() || doc.sect.mac_verify(flags & KEL_XML2_PARSE_FL_IGN_MISSING_MAC, st))) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_verify_mac() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

size_t kel_xml2_parse_split_from(size_t bytes)
{
    return split_from.exchange(bytes);
}

size_t kel_xml2_parse_halves_taken()
{
    return halves_taken.load();
}

bool kel_xml2_parse_fast(bool on)
{
    return fast_on.exchange(on);
}

size_t kel_xml2_parse_fast_bytes()
{
    return fast_bytes.load();
}

int kel_xml2_parse_crypt_f(FILE *fp, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                           kel_crypt_stream *cs, int debug, kel_el_estack *st)
{
    return kel_xml2_parse_f2(fp, nullptr, 0, rec, table, flags, cs, debug, st);
}

int kel_xml2_parse_f(FILE *fp, void *rec, const kel_xml2_el_desc *table, unsigned flags, int debug,
                     kel_el_estack *st)
{
    if (kel_xml2_parse_crypt_f(fp, rec, table, flags, nullptr, debug, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt_f() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int kel_xml2_parse_buf(const char *text, size_t len, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                       int debug, kel_el_estack *st)
{
    return kel_xml2_parse_f2(nullptr, text, len, rec, table, flags, nullptr, debug, st);
}

int kel_xml2_parse_crypt(const char *path, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                         kel_crypt_stream *cs, int debug, kel_el_estack *st)
{
    if (!st)
        return 1;
    bool std_in = !path || std::strcmp(path, "-") == 0;
    const char *shown = std_in ? "-" : path;
    FILE *fp = std_in ? stdin : std::fopen(path, "r");
    if (!fp) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path, kel_errno_text("fopen()").c_str());
        return 1;
    }
    int rc = kel_xml2_parse_crypt_f(fp, rec, table, flags, cs, debug, st);
    if (rc)
        kel_err_push(st, -1, "%s: %s; kel_xml2_parse_f() fails", KEL_LOC, shown);
    if (std::ferror(fp)) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, shown, kel_errno_text("ferror()").c_str());
        rc = 1;
    }
    if (!std_in && std::fclose(fp) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, shown, kel_errno_text("fclose()").c_str());
        rc = 1;
    }
    return rc;
}

int kel_xml2_parse(const char *path, void *rec, const kel_xml2_el_desc *table, unsigned flags, int debug,
                   kel_el_estack *st)
{
    if (kel_xml2_parse_crypt(path, rec, table, flags, nullptr, debug, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}
