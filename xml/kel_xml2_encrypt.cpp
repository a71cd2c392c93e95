// Wrapping files into encrypted containers: the file is read in blocks,
// each block Base64-encoded into one item of the container record, and the
// record written fully encrypted by the XML writer. Not the unwrapping.
#include "xml/kel_xml2_encrypt.h"

#include "base/kel_base64.h"
#include "base/kel_crypt_stream.h"
#include "base/kel_latin1.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_crypt_key.h"
#include "xml/kel_xml2_wr.h"

#include <cstdio>
#include <cstring>
#include <openssl/crypto.h>

namespace {

// Bytes per fread call. Each full block becomes one Base64 item of D, so 5000 input bytes give
// items for 2048, 2048 and 904 bytes.
const size_t BLOCK = 2048;

// NULL or "-" means stdin. The same test later keeps stdin from being closed.
bool is_std_input(const char *path)
{
    return !path || std::strcmp(path, "-") == 0;
}

// Appends one Base64 item per block of the input to items.
int encode_data(FILE *in, kel_xml2_strlist &items, kel_el_estack *st)
{
    char buf[BLOCK];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, in);
        if (n > 0)
            items.push_back(kel_base64_encode(buf, n));
        // A short read ends the loop, both at end of file and on error, and ferror below tells the
        // two apart. Empty input, or a final read of 0 bytes after an exact multiple of BLOCK,
        // pushes no item.
        if (n < sizeof buf)
            break;
    }
    if (std::ferror(in)) {
        kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("ferror()").c_str());
        return 1;
    }
    return 0;
}

} // namespace

// Returns 0 on success or 1 on any failure, with messages on st. The input is closed even when
// encoding or writing failed.
int kel_xml2_encrypt2(const char *in_path, const char *out_path, const char *key, int key_is_hex, int cipher,
                      unsigned extra_flags, const char *userdata, int unused, kel_el_estack *st)
{
    FILE *in = is_std_input(in_path) ? stdin : std::fopen(in_path, "rb");
    if (!in) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, in_path, kel_errno_text("fopen()").c_str());
        return 1;
    }
    kel_xml2_crypt_data rec;
    rec.KEL_XML2_MAIN = kel_xml2_cel_main_new();
    if (userdata)
        rec.KEL_XML2_MAIN->USERDATA = userdata;
    int rc = 0;
    // The whole input is encoded into memory before the key is looked at, so a bad key is reported
    // only after all input has been read.
    if (encode_data(in, rec.D, st)) {
        kel_err_push(st, -1, "%s: encode_data() fails", KEL_LOC);
        rc = 1;
    }
    if (rc == 0) {
        kel_xml2_crypt_key k;
        kel_crypt_stream_ptr cs;
        // The key text is parsed first, then turned into a cipher stream.
        if (kel_xml2_crypt_key_parse(key, key_is_hex, nullptr, 0, &k, st) ||
            kel_xml2_crypt_key_stream(k, cipher, KEL_CRYPT_STREAM_FL_KEYGEN, &cs, st)) {
            rc = 1;
        } else if (kel_xml2_wr_crypt2(out_path, nullptr, &rec, kel_xml2_crypt_data_desc,
                                      KEL_XML2_WR_FL_ENCRYPT_ALL | KEL_XML2_WR_FL_COMPACT | extra_flags, cs.get(),
                                      st)) {
            kel_err_push(st, -1, "%s: kel_xml2_wr_crypt_f() fails", KEL_LOC);
            rc = 1;
        }
    }
    // Only files opened here are closed. A close error also fails the call.
    if (!is_std_input(in_path) && std::fclose(in) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, in_path, kel_errno_text("fclose()").c_str());
        rc = 1;
    }
    return rc;
}

// Same as kel_xml2_encrypt2 with no extra writer flags.
int kel_xml2_encrypt(const char *in_path, const char *out_path, const char *key, int key_is_hex, int cipher,
                     const char *userdata, int unused, kel_el_estack *st)
{
    return kel_xml2_encrypt2(in_path, out_path, key, key_is_hex, cipher, 0, userdata, unused, st);
}
