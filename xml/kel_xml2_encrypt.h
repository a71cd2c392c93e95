// Wraps any file (a PDF list, an archive) into an encrypted container: an
// XML document of the data files' kind whose whole content is one encrypted
// section holding the file as Base64 chunks of 2048 bytes each, with a free
// user-data text on the document element. Not the unwrapping: see
// kel_xml2_decrypt.h.
#pragma once

#include "base/kel_err.h"

// Wraps in_path into the container out_path ("-" or NULL: standard input
// and output, never closed). key is 32 hexadecimal digits when key_is_hex
// is non-zero, else a text (UTF-8, NULL as the empty text; turned into
// ISO-8859-1 and into its MD5 digest when shorter than 16 bytes). cipher:
// 0 RC4, 1 AES, 2 none. extra_flags are added to the writer's flags
// (everything encrypted, compact). userdata (may be NULL) becomes USERDATA.
// unused is ignored (callers pass 0). The output is replaced only when the
// whole container was written (mode 0600). 0, or 1 after pushing messages,
// such as "%s: encode_data() fails" and "%s: kel_xml2_wr_crypt_f() fails".
int kel_xml2_encrypt2(const char *in_path, const char *out_path, const char *key, int key_is_hex, int cipher,
                      unsigned extra_flags, const char *userdata, int unused, kel_el_estack *st);

// kel_xml2_encrypt2 without extra write flags.
int kel_xml2_encrypt(const char *in_path, const char *out_path, const char *key, int key_is_hex, int cipher,
                     const char *userdata, int unused, kel_el_estack *st);
