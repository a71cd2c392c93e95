// Encrypted sections, both directions: CRYPTINFO (the key check), the
// section cipher with its Base64 text in 76-column lines, and the MAC over
// the content. IVs and file keys come from RAND_bytes. Nothing here prints
// keys, IVs or deciphered text. Not the XML layout around the sections:
// the writer and the parser own that.
#include "xml/kel_xml2_sect.h"

#include "base/kel_base64.h"
#include "base/kel_crypt_rsa.h"
#include "base/kel_crypt_stream.h"
#include "base/kel_sha256.h"
#include "base/kel_split.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The AES block size: every IV must have this length, and one stream call may add up to this many
// bytes to its output.
const size_t AES_BLOCK = KEL_CRYPT_STREAM_AES_BLOCK;
// The key length given to every AES init, and the size of the file key drawn for RC4 and no
// cipher.
const size_t KEY_SIZE = KEL_CRYPT_STREAM_KEYGEN_SIZE;

// Runs the stream over in (NULL: the final block) and appends to out.
int run(kel_crypt_stream *cs, const void *in, size_t len, std::string &out)
{
    // Grows out by len plus one block and lets the stream write there. room goes in as the space
    // given and comes back as the count written, so out is then trimmed to that count. On failure
    // out shrinks back to its old size, so a failed call appends nothing.
    size_t old = out.size();
    size_t room = len + AES_BLOCK;
    out.resize(old + room);
    if (kel_crypt_stream_process(cs, in, len, out.data() + old, &room)) {
        out.resize(old);
        return 1;
    }
    out.resize(old + room);
    return 0;
}

// A new AES stream keyed with key, with a vector set (iv NULL: random) and
// ready; the vector goes to *iv_out when given.
kel_crypt_stream_ptr aes_ready(const unsigned char *key, int flags, const unsigned char *iv, std::string *iv_out,
                               kel_el_estack *st)
{
    // The stream is set up in this order: key, then vector, then a second init with no key that
    // readies it. The writer's section_begin repeats the last two steps for each section.
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, flags, st));
    if (!cs) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
        return nullptr;
    }
    if (kel_crypt_stream_init(cs.get(), key, KEY_SIZE)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        return nullptr;
    }
    // With iv NULL the stream picks the vector. The returned pointer is the vector in use, which
    // is copied to iv_out before the final init.
    const unsigned char *v = kel_crypt_stream_init_iv(cs.get(), iv, AES_BLOCK);
    if (!v) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init_iv() fails", KEL_LOC);
        return nullptr;
    }
    if (iv_out)
        iv_out->assign(reinterpret_cast<const char *>(v), AES_BLOCK);
    if (kel_crypt_stream_init(cs.get(), nullptr, 0)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        return nullptr;
    }
    return cs;
}

// The key held by the caller's stream. The AES check and the MAC both derive from it, so NULL ends
// those callers with a message.
const unsigned char *aes_key_of(kel_crypt_stream *cs, kel_el_estack *st)
{
    const unsigned char *key = kel_crypt_stream_key(cs);
    if (!key)
        kel_err_push(st, -1, "%s: NULL key / NULL ctx", KEL_LOC);
    return key;
}

// Plain Base64 of raw bytes, without the line breaking used for section text.
std::string b64(const std::string &bytes)
{
    return kel_base64_encode(bytes.data(), bytes.size());
}

// The 16 bytes of a Base64 IV attribute; nullopt after pushing
// "IV blocklen".
std::optional<std::string> decode_iv(const std::string &iv_b64, kel_el_estack *st)
{
    // A decode failure reports size -1, so "IV blocklen -1" means the text was not Base64. Any
    // other size means it decoded to the wrong length.
    auto iv = kel_base64_decode(iv_b64);
    if (!iv || iv->size() != AES_BLOCK) {
        kel_err_push(st, -1, "%s: IV blocklen %d (%d expected)", KEL_LOC, iv ? static_cast<int>(iv->size()) : -1,
                     static_cast<int>(AES_BLOCK));
        return std::nullopt;
    }
    return iv;
}

// The SHA-256 over what writer and parser hash alike, and the AES stream
// whose key enciphers the digest.
struct mac_hash {
    // Not owned: the caller's stream, kept only to read its key when the digest is enciphered, so
    // it must outlive the MAC.
    kel_crypt_stream *keyed = nullptr;
    // Set by begin and dropped by final; mac_active on both sides tests it.
    kel_sha256_ptr sha;

    int begin(kel_crypt_stream *cs, kel_el_estack *st)
    {
        // A stream that is not AES is refused before a hash exists, so sha stays empty and
        // mac_active stays false.
        if (kel_crypt_stream_cipher(cs) != KEL_CRYPT_STREAM_AES) {
            kel_err_push(st, -1, "%s: MAC is only supported with AES cs", KEL_LOC);
            return 1;
        }
        keyed = cs;
        sha.reset(kel_sha256_new(st));
        if (!sha) {
            kel_err_push(st, -1, "%s: kel_sha256_new() fails", KEL_LOC);
            return 1;
        }
        return 0;
    }
    // Name and value are hashed back to back with nothing between them. Writer and parser must
    // therefore feed the same pairs, split the same way and in the same order. The value is
    // skipped when the name fails.
    int update(std::string_view name, std::string_view value)
    {
        return kel_sha256_update(sha.get(), name.data(), name.size()) ||
               kel_sha256_update(sha.get(), value.data(), value.size());
    }
    int final(unsigned char digest[KEL_SHA256_DIGESTSIZE], kel_el_estack *st)
    {
        // The hash object is dropped whatever the result, so each begin allows one final and
        // mac_active turns false afterwards.
        int rc = kel_sha256_final(sha.get(), digest, nullptr);
        sha.reset();
        if (rc)
            kel_err_push(st, -1, "%s: kel_sha256_final() fails", KEL_LOC);
        return rc;
    }
};

} // namespace

// Enciphers KEL_XML2_CHECK_BLOCK, final block included, under key and iv, and returns it in
// Base64. The writer stores it in CRYPTINFO; the parser recomputes it with its own key and
// compares the strings, so both sides must use the same IV.
std::optional<std::string> kel_xml2_wr_encrypt_validation(const unsigned char *iv, const unsigned char *key,
                                                          kel_el_estack *st)
{
    kel_crypt_stream_ptr cs = aes_ready(key, KEL_CRYPT_STREAM_FL_ENCRYPT, iv, nullptr, st);
    if (!cs)
        return std::nullopt;
    std::string out;
    if (run(cs.get(), KEL_XML2_CHECK_BLOCK, sizeof KEL_XML2_CHECK_BLOCK, out) || run(cs.get(), nullptr, 0, out)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        return std::nullopt;
    }
    return b64(out);
}

// ---------------------------------------------------------------------------
// Writer side

struct kel_xml2_sect_writer::impl {
    // The owned stream that enciphers section text. For AES it gets a new vector per section; for
    // RC4 and none it runs on unbroken from the check text through every section.
    kel_crypt_stream_ptr content;
    // -1 until begin copies the caller's cipher.
    int cipher = -1;
    std::string cipher_text; // enciphered bytes not yet in Base64 (a partial group)
    // The column reached in the current Base64 line, carried between calls to
    // kel_base64_encode_lines and set to 0 when a section opens or closes.
    size_t col = 0;
    mac_hash mac;
};

kel_xml2_sect_writer::kel_xml2_sect_writer() : p_(std::make_unique<impl>()) {}
kel_xml2_sect_writer::~kel_xml2_sect_writer() = default;

int kel_xml2_sect_writer::begin(kel_crypt_stream *cs, const char *rsa_pub_file, std::string &attrs, kel_el_estack *st)
{
    impl &p = *p_;
    p.cipher = kel_crypt_stream_cipher(cs);
    std::string info;
    // AES: the caller's key enciphers sections directly. CRYPTINFO carries the check's IV and the
    // check itself; a 16-byte IV gives 24 Base64 characters.
    if (p.cipher == KEL_CRYPT_STREAM_AES) {
        const unsigned char *key = aes_key_of(cs, st);
        if (!key) {
            kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
            return 1;
        }
        std::string iv;
        // The random vector drawn here serves only the check; section_begin draws a fresh one for
        // each section.
        p.content = aes_ready(key, KEL_CRYPT_STREAM_FL_ENCRYPT, nullptr, &iv, st);
        if (!p.content)
            return 1;
        auto check = kel_xml2_wr_encrypt_validation(reinterpret_cast<const unsigned char *>(iv.data()), key, st);
        if (!check) {
            kel_err_push(st, -1, "%s: I_kel_xml2_wr_encrypt_validation() fails", KEL_LOC);
            return 1;
        }
        info = "aes:" + b64(iv) + ":" + *check;
        attrs += " CRYPTINFO=\"" + info + "\"";
        // Given a public key file, the AES key itself is sealed for its holder and carried in DATA
        // beside CRYPTINFO.
        if (rsa_pub_file) {
            kel_crypt_rsa rsa;
            rsa.key_file = rsa_pub_file;
            rsa.key_type = KEL_CRYPT_RSA_PUBLIC;
            rsa.in.assign(key, key + KEY_SIZE);
            if (kel_crypt_rsa_public_seal(&rsa, st)) {
                kel_err_push(st, -1, "%s: kel_crypt_rsa_public_seal() fails", KEL_LOC);
                return 1;
            }
            attrs += " DATA=\"" + kel_crypt_rsa_container_to_base64(&rsa, st) + "\"";
        }
        return 0;
    }
    // RC4 and none: a file key of our own, carried enciphered with the
    // caller's key; the content stream runs on over every section.
    unsigned char file_key[KEY_SIZE];
    // A new random file key for each document; every exit after the stream is created wipes it
    // with OPENSSL_cleanse.
    if (RAND_bytes(file_key, sizeof file_key) != 1) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_keygen() fails", KEL_LOC);
        return 1;
    }
    p.content.reset(kel_crypt_stream_new(p.cipher, KEL_CRYPT_STREAM_FL_ENCRYPT, st));
    if (!p.content) {
        OPENSSL_cleanse(file_key, sizeof file_key);
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
        return 1;
    }
    std::string enc_key, check;
    // The caller's stream enciphers the file key, which advances that stream. The content stream
    // first enciphers the check text without its terminating NUL, and the parser deciphers the
    // same check before any section, so both streams stay in step.
    int rc = kel_crypt_stream_init(p.content.get(), file_key, sizeof file_key);
    if (rc)
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
    else if (run(cs, file_key, sizeof file_key, enc_key) ||
             run(p.content.get(), KEL_XML2_CHECK_TEXT, sizeof KEL_XML2_CHECK_TEXT - 1, check)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        rc = 1;
    }
    OPENSSL_cleanse(file_key, sizeof file_key);
    if (rc)
        return 1;
    // Format name:Base64(enciphered file key):Base64(enciphered check); the parser splits it at
    // ':' into these three fields.
    attrs += std::string(" CRYPTINFO=\"") + kel_crypt_stream_name(cs) + ":" + b64(enc_key) + ":" + b64(check) + "\"";
    return 0;
}

int kel_xml2_sect_writer::section_begin(std::string_view indent, std::string &out, kel_el_estack *st)
{
    impl &p = *p_;
    out += indent;
    out += "<";
    out += KEL_XML2_CRYPT;
    if (p.cipher == KEL_CRYPT_STREAM_AES) {
        // A NULL vector lets the stream draw a new one for this section. It is copied into ivs
        // before the init that readies the stream.
        const unsigned char *iv = kel_crypt_stream_init_iv(p.content.get(), nullptr, AES_BLOCK);
        if (!iv) {
            kel_err_push(st, -1, "%s: kel_crypt_stream_init_iv() fails", KEL_LOC);
            return 1;
        }
        std::string ivs(reinterpret_cast<const char *>(iv), AES_BLOCK);
        if (kel_crypt_stream_init(p.content.get(), nullptr, 0)) {
            kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
            return 1;
        }
        out += " IV=\"" + b64(ivs) + "\"";
    }
    out += "><![CDATA[\n";
    // Leftovers are cleared so that each section's Base64 starts on a group boundary.
    p.cipher_text.clear();
    p.col = 0;
    return 0;
}

int kel_xml2_sect_writer::section_put(std::string_view plain, std::string &out, kel_el_estack *st)
{
    impl &p = *p_;
    if (run(p.content.get(), plain.data(), plain.size(), p.cipher_text)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        return 1;
    }
    // Whole groups of three bytes now; the rest waits, so that padding can
    // only stand at the end of the section.
    size_t n = p.cipher_text.size() - p.cipher_text.size() % 3;
    kel_base64_encode_lines(p.cipher_text.data(), n, KEL_XML2_B64_LINE, p.col, out);
    p.cipher_text.erase(0, n);
    return 0;
}

int kel_xml2_sect_writer::section_end(std::string &out, kel_el_estack *st)
{
    impl &p = *p_;
    // Only AES has a final block to flush; RC4 and none add nothing here, and their streams carry
    // on into the next section.
    if (p.cipher == KEL_CRYPT_STREAM_AES && run(p.content.get(), nullptr, 0, p.cipher_text)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        return 1;
    }
    // Kept bytes, plus the AES final block, are written here with padding, so '=' can only appear
    // at a section's end.
    kel_base64_encode_lines(p.cipher_text.data(), p.cipher_text.size(), KEL_XML2_B64_LINE, p.col, out);
    p.cipher_text.clear();
    p.col = 0;
    out += "\n]]></";
    out += KEL_XML2_CRYPT;
    out += ">\n";
    return 0;
}

int kel_xml2_sect_writer::mac_begin(kel_crypt_stream *cs, kel_el_estack *st)
{
    return p_->mac.begin(cs, st);
}

// True from a successful mac_begin until mac_element finishes the digest.
bool kel_xml2_sect_writer::mac_active() const
{
    return p_->mac.sha != nullptr;
}

int kel_xml2_sect_writer::mac_update(std::string_view name, std::string_view value, kel_el_estack *)
{
    return p_->mac.update(name, value);
}

// Finishes the digest and enciphers it with a fresh AES stream, under the key of the stream given
// to mac_begin and a new random vector. It is written as one tab-indented element whose IV
// attribute and text are both Base64.
int kel_xml2_sect_writer::mac_element(std::string &out, kel_el_estack *st)
{
    impl &p = *p_;
    unsigned char digest[KEL_SHA256_DIGESTSIZE];
    kel_crypt_stream *keyed = p.mac.keyed;
    if (p.mac.final(digest, st))
        return 1;
    const unsigned char *key = aes_key_of(keyed, st);
    std::string iv, enc;
    kel_crypt_stream_ptr cs = key ? aes_ready(key, KEL_CRYPT_STREAM_FL_ENCRYPT, nullptr, &iv, st) : nullptr;
    if (!cs)
        return 1;
    if (run(cs.get(), digest, sizeof digest, enc) || run(cs.get(), nullptr, 0, enc)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        return 1;
    }
    out += std::string("\t<") + KEL_XML2_CRYPT_MAC + " IV=\"" + b64(iv) + "\">" + b64(enc) + "</" +
           KEL_XML2_CRYPT_MAC + ">\n";
    return 0;
}

// ---------------------------------------------------------------------------
// Parser side

struct kel_xml2_sect_reader::impl {
    // Not owned: set by cryptinfo and read again in section_begin for the AES key.
    kel_crypt_stream *caller = nullptr;
    // The owned deciphering stream. It is null until cryptinfo succeeds, and reset when the
    // non-AES check fails.
    kel_crypt_stream_ptr content;
    // Set by section_iv, then used and cleared by section_begin, so each AES section needs its own
    // IV attribute.
    std::optional<std::string> iv; // the current section's vector
    kel_base64_stream b64;         // the section's Base64 text, decoded as it comes
    // Grows and never shrinks; only the first nbytes bytes hold data.
    std::vector<unsigned char> bytes; // decoded cipher text not yet deciphered
    size_t nbytes = 0;
    // A reused buffer: a view handed out by section_put or section_end is usable only until the
    // next call that deciphers.
    std::vector<char> plain;          // deciphered bytes handed out last
    mac_hash mac;
    // The MAC element's decoded IV and its Base64 text, checked by mac_verify.
    std::optional<std::string> mac_iv, mac_text;

    // Deciphers the decoded bytes into plain (with the final block when
    // last); *out views the result.
    int decipher(bool last, std::string_view *out)
    {
        // Two blocks of headroom beyond the input, e.g. 49152 bytes ask for 49184. The final
        // block, when last, goes into whatever room the first call left.
        size_t need = nbytes + 2 * AES_BLOCK;
        if (plain.size() < need)
            plain.resize(need);
        size_t room = plain.size();
        if (kel_crypt_stream_process(content.get(), bytes.data(), nbytes, plain.data(), &room))
            return 1;
        nbytes = 0;
        size_t len = room;
        // Only AES has a final block; other ciphers carry their stream on into the next section.
        if (last && kel_crypt_stream_cipher(content.get()) == KEL_CRYPT_STREAM_AES) {
            room = plain.size() - len;
            if (kel_crypt_stream_process(content.get(), nullptr, 0, plain.data() + len, &room))
                return 1;
            len += room;
        }
        *out = std::string_view(plain.data(), len);
        return 0;
    }
};

kel_xml2_sect_reader::kel_xml2_sect_reader() : p_(std::make_unique<impl>()) {}
kel_xml2_sect_reader::~kel_xml2_sect_reader() = default;

int kel_xml2_sect_reader::cryptinfo(kel_crypt_stream *cs, const std::string &info, int debug, kel_el_estack *st)
{
    impl &p = *p_;
    if (!cs) {
        kel_err_push(st, -1, "%s: file contains CRYPTINFO attr but no crypt_stream handle passed", KEL_LOC);
        return 1;
    }
    if (debug > 4)
        std::fprintf(stderr, "%s: '%s'\n", KEL_LOC, info.c_str());
    std::vector<std::string> parts;
    // The text is split at ':'. The cipher name is tested before the field count, so a file from
    // another cipher reports that first.
    if (kel_split(info, parts, ":", 3, 0, st) < 0) {
        kel_err_push(st, -1, "%s: kel_split() fails", KEL_LOC);
        return 1;
    }
    const char *name = kel_crypt_stream_name(cs);
    if (parts[0] != name) {
        kel_err_push(st, KEL_ERR_CYPHER, "%s: not same cypher (file: '%s'; passed: '%s')", KEL_LOC, parts[0].c_str(),
                     name);
        return 1;
    }
    if (parts.size() != 3) {
        kel_err_push(st, -1, "%s: CRYPTINFO format error %d elements (3 expected)", KEL_LOC,
                     static_cast<int>(parts.size()));
        return 1;
    }
    p.caller = cs;
    int cipher = kel_crypt_stream_cipher(cs);
    // AES: the second field is the check's IV. The check is recomputed with the caller's key and
    // compared as Base64 with the third field, so a wrong key shows as KEL_ERR_KEY.
    if (cipher == KEL_CRYPT_STREAM_AES) {
        auto iv = kel_base64_decode(parts[1]);
        if (!iv || iv->size() != AES_BLOCK) {
            kel_err_push(st, -1, "%s: IV len %d (%d expected)", KEL_LOC, iv ? static_cast<int>(iv->size()) : -1,
                         static_cast<int>(AES_BLOCK));
            return 1;
        }
        const unsigned char *key = aes_key_of(cs, st);
        auto check = key ? kel_xml2_wr_encrypt_validation(reinterpret_cast<const unsigned char *>(iv->data()), key, st)
                         : std::nullopt;
        if (!check) {
            kel_err_push(st, -1, "%s: kel_xml2_wr_encrypt_validation() fails", KEL_LOC);
            return 1;
        }
        if (*check != parts[2]) {
            kel_err_push(st, KEL_ERR_KEY, "%s: crypt key doesn't match", KEL_LOC);
            return 1;
        }
        // Created for deciphering but not keyed; section_begin keys it for each section with the
        // caller's key and that section's IV.
        p.content.reset(kel_crypt_stream_new(cipher, 0, st));
        if (!p.content) {
            kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
            return 1;
        }
        return 0;
    }
    // RC4 and none: field two is the file key enciphered with the caller's stream, which this call
    // deciphers and so advances. Field three is the check text enciphered with the file key.
    std::string file_key, check;
    auto enc_key = kel_base64_decode(parts[1]);
    auto enc_check = kel_base64_decode(parts[2]);
    if (!enc_key || !enc_check || run(cs, enc_key->data(), enc_key->size(), file_key)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        return 1;
    }
    p.content.reset(kel_crypt_stream_new(cipher, 0, st));
    if (!p.content) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
        return 1;
    }
    int rc = kel_crypt_stream_init(p.content.get(), file_key.data(), file_key.size());
    // The file key is wiped as soon as the content stream holds it.
    OPENSSL_cleanse(file_key.data(), file_key.size());
    if (rc) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        return 1;
    }
    // Deciphering the check moves the content stream past it as the writer's stream moved, so the
    // first section deciphers from the matching position.
    if (run(p.content.get(), enc_check->data(), enc_check->size(), check)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        return 1;
    }
    // Compares with the check text without its NUL, the same bytes the writer enciphered. On
    // mismatch the stream is dropped and has_content_stream turns false.
    if (check != KEL_XML2_CHECK_TEXT) {
        p.content.reset();
        kel_err_push(st, KEL_ERR_KEY, "%s: crypt key doesn't match", KEL_LOC);
        return 1;
    }
    return 0;
}

bool kel_xml2_sect_reader::has_content_stream() const
{
    return p_->content != nullptr;
}

int kel_xml2_sect_reader::section_iv(kel_crypt_stream *cs, const std::optional<std::string> &iv_b64, kel_el_estack *st)
{
    impl &p = *p_;
    // Any earlier vector is dropped first, so a missing attribute cannot reuse the last section's
    // IV. Ciphers other than AES need none.
    p.iv.reset();
    if (kel_crypt_stream_cipher(cs) != KEL_CRYPT_STREAM_AES)
        return 0;
    if (!iv_b64) {
        kel_err_push(st, -1, "%s: '%s' attribute for '%s' element missing", KEL_LOC, "IV", KEL_XML2_CRYPT);
        return 1;
    }
    p.iv = decode_iv(*iv_b64, st);
    return p.iv ? 0 : 1;
}

int kel_xml2_sect_reader::section_begin(kel_el_estack *st)
{
    impl &p = *p_;
    // Each section starts a new Base64 decode with no carried bytes, matching the writer, which
    // pads only at a section's end.
    p.b64 = {};
    p.nbytes = 0;
    if (kel_crypt_stream_cipher(p.content.get()) != KEL_CRYPT_STREAM_AES)
        return 0;
    if (!p.iv) {
        kel_err_push(st, -1, "%s: missing iv", KEL_LOC);
        return 1;
    }
    // The vector is set first, and the stream is then keyed with the caller's key, which readies
    // it for this section.
    if (!kel_crypt_stream_init_iv(p.content.get(), p.iv->data(), p.iv->size())) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init_iv() fails", KEL_LOC);
        return 1;
    }
    p.iv.reset(); // one vector, one section
    if (kel_crypt_stream_init(p.content.get(), kel_crypt_stream_key(p.caller), KEY_SIZE)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int kel_xml2_sect_reader::section_put(std::string_view text, std::string_view *plain, kel_el_estack *)
{
    impl &p = *p_;
    *plain = {};
    // Line breaks, blanks and padding are dropped, the alphabet decoded.
    size_t need = p.nbytes + kel_base64_stream_room(text.size());
    // Grows to at least twice its size, so text arriving line by line causes few reallocations.
    if (p.bytes.size() < need)
        p.bytes.resize(std::max(need, p.bytes.size() * 2));
    p.nbytes += kel_base64_stream_put(&p.b64, text.data(), text.size(), p.bytes.data() + p.nbytes);
    // Deciphered in pieces of some 48 KiB: the parser then gets few large
    // pieces also when the text arrives line by line.
    if (p.nbytes < 48 * 1024)
        return 0;
    return p.decipher(false, plain);
}

int kel_xml2_sect_reader::section_end(std::string_view *plain, kel_el_estack *st)
{
    impl &p = *p_;
    *plain = {};
    // kel_base64_stream_end gets two bytes beyond the data for the last partial group.
    if (p.bytes.size() < p.nbytes + 2)
        p.bytes.resize(p.nbytes + 2);
    int rest = kel_base64_stream_end(&p.b64, p.bytes.data() + p.nbytes);
    if (rest < 0) {
        kel_err_push(st, -1, "%s: Base64 text ends in a single character", KEL_LOC);
        return 1;
    }
    p.nbytes += static_cast<size_t>(rest);
    // The last call deciphers everything left and, for AES, the final block.
    return p.decipher(true, plain);
}

int kel_xml2_sect_reader::mac_begin(kel_crypt_stream *cs, kel_el_estack *st)
{
    return p_->mac.begin(cs, st);
}

bool kel_xml2_sect_reader::mac_active() const
{
    return p_->mac.sha != nullptr;
}

int kel_xml2_sect_reader::mac_update(std::string_view name, std::string_view value, kel_el_estack *)
{
    return p_->mac.update(name, value);
}

// A bad IV leaves mac_iv empty, and mac_verify then reports "missing mac iv".
int kel_xml2_sect_reader::mac_set_iv(const std::string &iv_b64, kel_el_estack *st)
{
    p_->mac_iv = decode_iv(iv_b64, st);
    return p_->mac_iv ? 0 : 1;
}

void kel_xml2_sect_reader::mac_set_text(std::string text)
{
    p_->mac_text = std::move(text);
}

int kel_xml2_sect_reader::mac_verify(bool ign_missing, kel_el_estack *st)
{
    impl &p = *p_;
    // An absent or empty MAC text is the missing-MAC case. With ign_missing it is only printed,
    // and the digest is left unfinished.
    if (!p.mac_text || p.mac_text->empty()) {
        if (ign_missing) {
            std::fprintf(stderr, "%s: missing MAC but _FL_IGN_MISSING_MAC set\n", KEL_LOC);
            return 0;
        }
        kel_err_push(st, KEL_ERR_MISSING_MAC, "%s: missing mac", KEL_LOC);
        return 1;
    }
    if (!p.mac_iv) {
        kel_err_push(st, -1, "%s: missing mac iv", KEL_LOC);
        return 1;
    }
    unsigned char digest[KEL_SHA256_DIGESTSIZE];
    kel_crypt_stream *keyed = p.mac.keyed;
    if (p.mac.final(digest, st))
        return 1;
    const unsigned char *key = aes_key_of(keyed, st);
    // Deciphers with the key of the stream given to mac_begin and the IV from the MAC element.
    kel_crypt_stream_ptr cs =
        key ? aes_ready(key, 0, reinterpret_cast<const unsigned char *>(p.mac_iv->data()), nullptr, st) : nullptr;
    if (!cs)
        return 1;
    auto enc = kel_base64_decode(*p.mac_text, st);
    std::string plain;
    if (!enc || run(cs.get(), enc->data(), enc->size(), plain) || run(cs.get(), nullptr, 0, plain)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
        return 1;
    }
    // Anything other than exactly one SHA-256 digest after the final block is a format error, not
    // a mismatch.
    if (plain.size() != KEL_SHA256_DIGESTSIZE) {
        kel_err_push(st, -1, "%s: digestsize %d (%d expected)", KEL_LOC, static_cast<int>(plain.size()),
                     static_cast<int>(KEL_SHA256_DIGESTSIZE));
        return 1;
    }
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    if (CRYPTO_memcmp(plain.data(), digest, sizeof digest) != 0) {
        kel_err_push(st, KEL_ERR_MAC_MISMATCH, "%s: MAC mismatch", KEL_LOC);
        return 1;
    }
    return 0;
}
