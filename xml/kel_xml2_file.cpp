// The key set-up shared by every data-file reader and writer, and the read
// that verifies a MAC when there is one.
// Not the record handling (kel_xml2_file.h's templates).
#include "xml/kel_xml2_file.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <memory>

int kel_xml2_key_stream(const char *key_hex, kel_crypt_stream_ptr *out, kel_el_estack *st)
{
    out->reset();
    if (!key_hex || !*key_hex)
        return 0;
    auto key = kel_crypt_stream_keygen_ascii2key(key_hex, st);
    if (!key) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_keygen_ascii2key() fails", KEL_LOC);
        return 1;
    }
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, st));
    int rc = 0;
    if (!cs) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
        rc = 1;
    } else if (kel_crypt_stream_init(cs.get(), key->data(), KEL_CRYPT_STREAM_KEYGEN_SIZE)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        rc = 1;
    }
    OPENSSL_cleanse(key->data(), key->size());
    if (rc == 0)
        *out = std::move(cs);
    return rc;
}

namespace {

// The entry pushed n-th from the top (0: the top one).
const kel_el_estack *entry_below_top(const kel_el_estack *st, int n)
{
    const kel_el_estack *e = st->next;
    while (e && n-- > 0)
        e = e->next;
    return e;
}

} // namespace

namespace {

// The MAC rule of kel_xml2_parse_file around parse(flags), one parse that
// pushes its own line on top of the parser's on failure.
template <class Parse>
int parseVerified(Parse parse, unsigned flags, kel_crypt_stream *cs, kel_el_estack *st)
{
    if (!cs)
        return parse(flags);
    const int mark = st->n;
    if (parse(flags | KEL_XML2_PARSE_FL_MAC_ALL) == 0)
        return 0;
    // The MAC is checked last, once everything else was read and stored, so
    // "missing mac" as the first reason means a complete record. Its two
    // callers' lines lie on top; anything more (a read error) refuses it.
    const int pushed = st->n - mark;
    const kel_el_estack *first = pushed > 0 ? entry_below_top(st, pushed - 1) : nullptr;
    if (pushed == 3 && first && first->n == KEL_ERR_MISSING_MAC) {
        kel_err_pop_to(st, mark);
        return 0;
    }
    return 1;
}

struct memory_file_closer {
    void operator()(FILE *fp) const { std::fclose(fp); }
};

} // namespace

int kel_xml2_parse_file(const char *path, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                        kel_crypt_stream *cs, kel_el_estack *st)
{
    return parseVerified([&](unsigned f) { return kel_xml2_parse_crypt(path, rec, table, f, cs, 0, st); }, flags,
                         cs, st);
}

int kel_xml2_parse_memory(std::string_view bytes, const char *name, void *rec, const kel_xml2_el_desc *table,
                          unsigned flags, kel_crypt_stream *cs, kel_el_estack *st)
{
    if (!st)
        return 1;
    if (bytes.empty()) {
        kel_err_push(st, -1, "%s: %s; empty document", KEL_LOC, name);
        return 1;
    }
    // The parser reads a stream; the bytes stay the caller's and unchanged.
    std::unique_ptr<FILE, memory_file_closer> fp(fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r"));
    if (!fp) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, name, kel_errno_text("fmemopen()").c_str());
        return 1;
    }
    return parseVerified(
        [&](unsigned f) {
            if (kel_xml2_parse_crypt_f(fp.get(), rec, table, f, cs, 0, st) == 0)
                return 0;
            kel_err_push(st, -1, "%s: %s; kel_xml2_parse_f() fails", KEL_LOC, name);
            return 1;
        },
        flags, cs, st);
}
