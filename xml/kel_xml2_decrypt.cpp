// Unwrapping containers and the plain rewrite of encrypted data files: the
// document is parsed with each cipher in turn until one fits, then either
// its Base64 items are decoded, or the input is copied line by line with
// the key check dropped and each encrypted section deciphered in place.
// Output goes to a temporary file that replaces the target only on
// success. Not the wrapping (kel_xml2_encrypt.cpp).
#include "xml/kel_xml2_decrypt.h"

#include "base/kel_atomic_file.h"
#include "base/kel_base64.h"
#include "base/kel_crypt_rsa.h"
#include "base/kel_crypt_stream.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_crypt_key.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_sect.h"

#include <cstring>
#include <openssl/crypto.h>

namespace {

// A null path and "-" both mean the standard stream.
bool is_std(const char *path)
{
    return !path || std::strcmp(path, "-") == 0;
}

// Rewinding also clears the end-of-file and error flags, so each later pass over the same input
// starts cleanly. Every repeated parse and the plain rewrite depend on this.
int rewind_input(FILE *in, kel_el_estack *st)
{
    if (std::fseek(in, 0, SEEK_SET) != 0) {
        kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("fseek()").c_str());
        return 1;
    }
    std::clearerr(in);
    return 0;
}

// Where the unwrapped bytes go: standard output as they come, or a
// temporary file that replaces the target on commit.
class out_sink {
public:
    // Only a real path gets a kel_atomic_file, created with mode 0600. For the standard stream,
    // af_ stays empty and writes go straight to stdout.
    explicit out_sink(const char *path)
    {
        if (!is_std(path))
            af_.emplace(path, 0600);
    }
    int open(kel_el_estack *st) { return af_ ? af_->open(st) : 0; }
    int write(std::string_view data, kel_el_estack *st)
    {
        if (af_)
            return af_->write(data, st);
        if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) {
            kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("ferror()").c_str());
            return 1;
        }
        return 0;
    }
    int commit(kel_el_estack *st)
    {
        if (af_)
            return af_->commit(st);
        // For stdout, commit flushes and then checks the stream's error flag, so errors from
        // buffered writes are reported here.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, "-", kel_errno_text("ferror()").c_str());
            return 1;
        }
        return 0;
    }

private:
    std::optional<kel_atomic_file> af_;
};

// Reads one line without its line feed; false at the end of the input.
bool read_line(FILE *in, std::string &line)
{
    // Lines longer than the buffer are joined chunk by chunk until a line feed appears. A last
    // line without a line feed is still returned, while an empty remainder ends the loop.
    line.clear();
    char buf[4096];
    while (std::fgets(buf, sizeof buf, in)) {
        size_t n = std::strlen(buf);
        if (n > 0 && buf[n - 1] == '\n') {
            line.append(buf, n - 1);
            return true;
        }
        line.append(buf, n);
    }
    return !line.empty();
}

int decode_data(const kel_xml2_strlist &items, out_sink &out, kel_el_estack *st)
{
    // The decoder is fed one character at a time and may hand back a decoded chunk at any point.
    // Each chunk is written at once.
    kel_base64_ptr coder(kel_base64_new(KEL_BASE64_DECODE));
    for (const std::string &item : items) {
        for (char c : item) {
            if (auto chunk = kel_base64_push(coder.get(), static_cast<unsigned char>(c)))
                if (out.write(*chunk, st))
                    return 1;
        }
        // The decoder is flushed after each item, so the bytes it still holds are written before
        // the next item starts.
        if (auto rest = kel_base64_flush(coder.get()))
            if (out.write(*rest, st))
                return 1;
    }
    return 0;
}

// The plain rewrite of a parsed document. A document that carries USERDATA
// and whose encrypted sections hold nothing is a container of an empty
// file: it gives no bytes at all. To tell, output is held back until the
// first deciphered byte appears.
class plain_rewriter {
public:
    plain_rewriter(out_sink &out, const kel_xml2_cel_main *m, int cipher, kel_el_estack *st)
        : out_(out), m_(m), cipher_(cipher), st_(st)
    {
        // has_info_ needs CRYPTINFO. holding_ also needs a non-empty USERDATA, which is the only
        // case where the output is held back.
        has_info_ = m && m->CRYPTINFO;
        holding_ = has_info_ && m->USERDATA && !m->USERDATA->empty();
    }

    // Verifies CRYPTINFO once more with a fresh stream of the cipher.
    int begin(const kel_xml2_crypt_key &key, int debug)
    {
        // Without CRYPTINFO no stream is set up, and open_section later rejects any encrypted
        // section.
        if (!has_info_)
            return 0;
        // Flags are 0 here, and the stream is handed to sect_ together with CRYPTINFO for the
        // section calls that follow.
        if (kel_xml2_crypt_key_stream(key, cipher_, 0, &cs_, st_))
            return 1;
        if (sect_.cryptinfo(cs_.get(), *m_->CRYPTINFO, debug, st_)) {
            kel_err_push(st_, -1, "%s: kel_xml_parse_cryptinfo() fails", KEL_LOC);
            return 1;
        }
        return 0;
    }

    int run(FILE *in)
    {
        std::string line;
        int lineno = 0;
        while (read_line(in, line)) {
            ++lineno;
            // Two states: lines inside an encrypted section are treated as ciphertext, and all
            // other lines are copied after editing. lineno is used only in messages.
            if (in_section_ ? section_line(line) : outside_line(line, lineno))
                return 1;
        }
        if (std::ferror(in)) {
            kel_err_push(st_, -1, "%s: %s", KEL_LOC, kel_errno_text("ferror()").c_str());
            return 1;
        }
        if (in_section_) {
            kel_err_push(st_, -1, "%s: input ends inside an encrypted section", KEL_LOC);
            return 1;
        }
        // While still holding with no section at all, the held text is written out. While still
        // holding after at least one section, no plain byte ever appeared, and nothing is written.
        if (holding_ && sections_ == 0)
            return release();
        return 0; // held back and never released: a container of an empty file
    }

private:
    int emit(std::string_view text)
    {
        if (holding_) {
            held_ += text;
            return 0;
        }
        return out_.write(text, st_);
    }
    int release()
    {
        holding_ = false;
        int rc = out_.write(held_, st_);
        held_.clear();
        return rc;
    }
    // Empty plaintext leaves the held text in place. The first non-empty plaintext writes the held
    // text first, so the output keeps the input's order.
    int emit_plain(std::string_view plain)
    {
        if (plain.empty())
            return 0;
        if (holding_ && release())
            return 1;
        return out_.write(plain, st_);
    }

    int outside_line(std::string &line, int lineno)
    {
        // A section opens only when the tag is followed by a space or '>' and the CDATA opener
        // comes later on the same line. A longer tag name starting with the same text does not
        // match.
        static const std::string crypt_tag = std::string("<") + KEL_XML2_CRYPT;
        static const std::string cdata = "><![CDATA[";
        size_t pos = line.find(crypt_tag);
        if (pos != std::string::npos) {
            size_t after = pos + crypt_tag.size();
            size_t cd = line.find(cdata, after);
            if (cd != std::string::npos && (line[after] == ' ' || line[after] == '>'))
                return open_section(line, pos, cd, cdata.size(), lineno);
        }
        // The clear form is what the writer gives without a key: no MAC.
        static const std::string mac_tag = std::string("\t<") + KEL_XML2_CRYPT_MAC + " ";
        // When CRYPTINFO is present, a line starting with a tab and the MAC tag is dropped, since
        // the rewrite is the clear form.
        if (has_info_ && line.compare(0, mac_tag.size(), mac_tag) == 0)
            return 0;
        // On the document element's line, the CRYPTINFO attribute is cut out from its leading
        // space through its closing quote. For example, '<KEL_XML2_MAIN TYPE="x" CRYPTINFO="abc">'
        // becomes '<KEL_XML2_MAIN TYPE="x">'. The 14 and 12 are the lengths of the two searched
        // texts.
        if (line.compare(0, 14, "<KEL_XML2_MAIN") == 0) {
            size_t at = line.find(" CRYPTINFO=\"");
            if (at != std::string::npos) {
                size_t end = line.find('"', at + 12);
                if (end == std::string::npos) {
                    kel_err_push(st_, -1, "%s: CRYPTINFO does not end on line #%d", KEL_LOC, lineno);
                    return 1;
                }
                line.erase(at, end + 1 - at);
            }
        }
        // read_line removed the line feed, so each copied line gets it back here.
        line += '\n';
        return emit(line);
    }

    int open_section(const std::string &line, size_t pos, size_t cd, size_t cdata_len, int lineno)
    {
        if (!has_info_) {
            kel_err_push(st_, -1, "%s: encypted data found but no crypt_stream handle passed (line #%d)", KEL_LOC,
                         lineno);
            return 1;
        }
        // Text before the section on its line (compact files) stays.
        std::string_view before(line.data(), pos);
        // Only a prefix with more than whitespace is written. No line feed is added, so the
        // plaintext continues on the same line.
        if (before.find_first_not_of(" \t\r") != std::string_view::npos && emit(before))
            return 1;
        std::optional<std::string> iv;
        // Only AES sections carry an IV, read from the tag text between the tag start and the
        // CDATA opener. After Base64 decoding it must be exactly KEL_CRYPT_STREAM_KEYGEN_SIZE
        // bytes. Other ciphers pass nullopt.
        if (cipher_ == KEL_CRYPT_STREAM_AES) {
            std::string_view tag(line.data() + pos, cd - pos);
            size_t at = tag.find(" IV=\"");
            if (at == std::string_view::npos) {
                kel_err_push(st_, -1, "%s: missing IV attributed", KEL_LOC);
                return 1;
            }
            size_t end = tag.find('"', at + 5);
            if (end == std::string_view::npos) {
                kel_err_push(st_, -1, "%s: IV format failure", KEL_LOC);
                return 1;
            }
            iv = std::string(tag.substr(at + 5, end - at - 5));
            auto bytes = kel_base64_decode(*iv);
            if (!bytes || bytes->size() != KEL_CRYPT_STREAM_KEYGEN_SIZE) {
                kel_err_push(st_, -1, "%s: wrong IV len %d (%d expected)", KEL_LOC,
                             bytes ? static_cast<int>(bytes->size()) : -1, KEL_CRYPT_STREAM_KEYGEN_SIZE);
                return 1;
            }
        }
        // Each section sets its IV before it begins, and sections_ then counts it toward run()'s
        // final decision.
        if (sect_.section_iv(cs_.get(), iv, st_)) {
            kel_err_push(st_, -1, "%s: kel_crypt_stream_init_iv() fails", KEL_LOC);
            return 1;
        }
        if (sect_.section_begin(st_)) {
            kel_err_push(st_, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
            return 1;
        }
        in_section_ = true;
        ++sections_;
        // Ciphertext on the opening line after the CDATA opener is fed as the first section line.
        std::string rest = line.substr(cd + cdata_len);
        return rest.empty() ? 0 : section_line(rest);
    }

    int section_line(const std::string &line)
    {
        static const std::string close = std::string("]]></") + KEL_XML2_CRYPT + ">";
        std::string_view plain;
        // The close tag must start the line. section_end gives the last plaintext, and any
        // non-whitespace text after the tag is kept as its own line.
        if (line.compare(0, close.size(), close) == 0) {
            in_section_ = false;
            if (sect_.section_end(&plain, st_)) {
                kel_err_push(st_, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
                return 1;
            }
            if (emit_plain(plain))
                return 1;
            std::string rest = line.substr(close.size());
            return rest.find_first_not_of(" \t\r") == std::string::npos ? 0 : emit(rest + "\n");
        }
        // Every other line is fed as ciphertext without its line feed, and whatever plaintext it
        // yields is emitted at once.
        if (sect_.section_put(line, &plain, st_)) {
            kel_err_push(st_, -1, "%s: kel_crypt_stream_process() fails", KEL_LOC);
            return 1;
        }
        return emit_plain(plain);
    }

    out_sink &out_;
    const kel_xml2_cel_main *m_;
    int cipher_;
    kel_el_estack *st_;
    kel_crypt_stream_ptr cs_;
    kel_xml2_sect_reader sect_;
    bool has_info_ = false;
    bool holding_ = false;
    bool in_section_ = false;
    int sections_ = 0;
    std::string held_;
};

// Parses the document with AES, RC4 and none in turn until one fits.
// *cipher receives it. 0, or 1 after pushing messages.
int parse_any_cipher(FILE *in, const kel_xml2_crypt_key &key, unsigned extra_flags, int debug,
                     kel_xml2_crypt_data *rec, int *cipher, kel_el_estack *st)
{
    // Ciphers are tried in a fixed order: AES, then RC4, then none.
    static const int order[] = {KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_RC4, KEL_CRYPT_STREAM_NONE};
    for (int c : order) {
        kel_crypt_stream_ptr cs;
        if (kel_xml2_crypt_key_stream(key, c, 0, &cs, st))
            return 1;
        unsigned flags = KEL_XML2_PARSE_FL_IGN_UNKNOWN | extra_flags;
        // MAC checking is kept only for AES. For the other ciphers, both MAC flags are cleared.
        if (c != KEL_CRYPT_STREAM_AES)
            flags &= ~(KEL_XML2_PARSE_FL_MAC | KEL_XML2_PARSE_FL_MAC_ALL);
        // A failed attempt may have filled the record, so it is emptied before each parse.
        rec->KEL_XML2_MAIN.reset();
        rec->D.clear();
        // mark is the error stack depth before this attempt. Only an error carrying KEL_ERR_CYPHER
        // pushed after it leads to the next cipher; any other failure ends the search.
        int mark = st->n;
        if (kel_xml2_parse_crypt_f(in, rec, kel_xml2_crypt_data_desc, flags, cs.get(), debug, st) == 0) {
            *cipher = c;
            return 0;
        }
        if (!kel_err_has_code_since(st, mark, KEL_ERR_CYPHER)) {
            kel_err_push(st, -1, "%s: kel_xml2_parse_crypt_f() fails", KEL_LOC);
            return 1;
        }
        // Another cipher: take back only what this attempt pushed.
        kel_err_pop_to(st, mark);
        if (rewind_input(in, st))
            return 1;
    }
    // Reached only when all three ciphers failed with cipher errors.
    kel_err_push(st, -1, "%s: kel_xml2_parse_crypt_f() fails; unknown cipher", KEL_LOC);
    return 1;
}

int unwrap(FILE *in, const char *out_path, const char *key, int key_is_hex, unsigned extra_flags,
           std::string *userdata, int debug, kel_el_estack *st)
{
    kel_xml2_crypt_key k;
    // The input doubles as rsa_in, so the rsakey form reads DATA from this same document and
    // rewinds it first.
    if (kel_xml2_crypt_key_parse(key, key_is_hex, in, debug, &k, st))
        return 1;
    kel_xml2_crypt_data rec;
    int cipher = -1;
    if (parse_any_cipher(in, k, extra_flags, debug, &rec, &cipher, st))
        return 1;
    const kel_xml2_cel_main *m = rec.KEL_XML2_MAIN.get();
    bool has_info = m && m->CRYPTINFO;
    // A container is recognised by its D items. A document without them gets the plain rewrite
    // instead.
    bool container = !rec.D.empty();
    // "none" and a container without key check prove no key: anyone could
    // have made them, so a caller that holds a key must not take them.
    if (k.given && (cipher == KEL_CRYPT_STREAM_NONE || (container && !has_info))) {
        kel_err_push(st, KEL_ERR_KEY, "%s: crypt key doesn't match", KEL_LOC);
        return 1;
    }
    // userdata is filled before the output is opened, so it is set even if writing fails later.
    if (userdata)
        *userdata = m && m->USERDATA ? *m->USERDATA : "";
    out_sink out(out_path);
    if (out.open(st))
        return 1;
    if (container) {
        if (decode_data(rec.D, out, st)) {
            kel_err_push(st, -1, "%s: decode_data() fails", KEL_LOC);
            return 1;
        }
    } else {
        plain_rewriter rw(out, m, cipher, st);
        // begin sets up the stream before the rewind, and the short-circuit stops at the first
        // failing step. run then reads the input from its start.
        if (rw.begin(k, debug) || rewind_input(in, st) || rw.run(in))
            return 1;
    }
    // Only a successful commit replaces the target file. Every early return before this line
    // leaves it as it was.
    return out.commit(st);
}

} // namespace

int kel_xml2_decrypt2(const char *in_path, const char *out_path, const char *key, int key_is_hex,
                      unsigned extra_flags, std::string *userdata, int debug, kel_el_estack *st)
{
    // Standard input is read when no path or "-" is given, and it is never closed here.
    FILE *in = is_std(in_path) ? stdin : std::fopen(in_path, "r");
    if (!in) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, in_path, kel_errno_text("fopen()").c_str());
        return 1;
    }
    int rc = unwrap(in, out_path, key, key_is_hex, extra_flags, userdata, debug, st);
    // A failing fclose turns even a successful unwrap into 1, although the output may already be
    // committed by then.
    if (!is_std(in_path) && std::fclose(in) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, in_path, kel_errno_text("fclose()").c_str());
        rc = 1;
    }
    return rc;
}

int kel_xml2_decrypt(const char *in_path, const char *out_path, const char *key, int key_is_hex,
                     std::string *userdata, int debug, kel_el_estack *st)
{
    // Same as kel_xml2_decrypt2 with no extra parse flags.
    return kel_xml2_decrypt2(in_path, out_path, key, key_is_hex, 0, userdata, debug, st);
}

std::optional<std::string> kel_xml2_decrypt_get_cryptkey_f(FILE *fp, const char *privkey_path,
                                                           unsigned char *key_out, int debug, kel_el_estack *st)
{
    kel_xml2_crypt_data rec;
    // The document is parsed without a cipher stream, only to reach the DATA attribute.
    if (kel_xml2_parse_crypt_f(fp, &rec, kel_xml2_crypt_data_desc,
                               KEL_XML2_PARSE_FL_NO_CRYPT | KEL_XML2_PARSE_FL_IGN_UNKNOWN, nullptr, debug, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt_f() fails", KEL_LOC);
        return std::nullopt;
    }
    // The input is rewound so the caller can parse the same stream again.
    if (rewind_input(fp, st))
        return std::nullopt;
    const kel_xml2_cel_main *m = rec.KEL_XML2_MAIN.get();
    if (!m || !m->DATA) {
        kel_err_push(st, KEL_ERR_RSAKEY_NODATA, "%s: rsakey; XML ohne 'DATA' element", KEL_LOC);
        return std::nullopt;
    }
    auto sealed = kel_base64_decode(*m->DATA, st);
    if (!sealed) {
        kel_err_push(st, -1, "%s: kel_base64_decode() fails", KEL_LOC);
        return std::nullopt;
    }
    kel_crypt_rsa rsa;
    // A null path becomes an empty key file name, and the unseal reports that failure.
    rsa.key_file = privkey_path ? privkey_path : "";
    rsa.key_type = KEL_CRYPT_RSA_PRIVATE;
    rsa.in.assign(sealed->begin(), sealed->end());
    if (kel_crypt_rsa_private_unseal(&rsa, st)) {
        kel_err_push(st, -1, "%s: kel_crypt_rsa_private_unseal() failed; '%s'", KEL_LOC, rsa.key_file.c_str());
        return std::nullopt;
    }
    // At least KEL_CRYPT_STREAM_KEYGEN_SIZE bytes are required, and only that many are used. Any
    // extra bytes are ignored.
    if (rsa.out.size() < KEL_CRYPT_STREAM_KEYGEN_SIZE) {
        kel_err_push(st, -1, "%s: rsakey; sealed key has %zu bytes (%d expected)", KEL_LOC, rsa.out.size(),
                     KEL_CRYPT_STREAM_KEYGEN_SIZE);
        return std::nullopt;
    }
    // key_out is optional. The key is also returned in its text form from key2ascii.
    if (key_out)
        std::memcpy(key_out, rsa.out.data(), KEL_CRYPT_STREAM_KEYGEN_SIZE);
    return kel_crypt_stream_key2ascii(rsa.out.data());
}

std::optional<std::string> kel_xml2_decrypt_get_cryptkey(const char *path, const char *privkey_path,
                                                         unsigned char *key_out, int debug, kel_el_estack *st)
{
    // As in kel_xml2_decrypt2, standard input is used and never closed when no path or "-" is
    // given.
    FILE *fp = is_std(path) ? stdin : std::fopen(path, "r");
    if (!fp) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path, kel_errno_text("fopen()").c_str());
        return std::nullopt;
    }
    auto key = kel_xml2_decrypt_get_cryptkey_f(fp, privkey_path, key_out, debug, st);
    if (!is_std(path) && std::fclose(fp) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path, kel_errno_text("fclose()").c_str());
        return std::nullopt;
    }
    return key;
}
