// Decrypts a file the program wrote with the XML layer's independent
// Python check (tests/xml/decrypt_check.py: standard library and the
// openssl command line only), so that tests of keyed data files can show
// that their files follow the documented format.
#pragma once

#include "support/shell.h"

#include <string>

namespace ov_test {

// The plain XML text of the AES document at path under the 32-digit key;
// *status receives the script's exit code (0 on success). A document
// without encrypted sections (only the key check) comes back with
// CRYPTINFO removed once the key check passed. A MAC is verified and its
// element removed.
inline std::string py_decrypt(const std::string &path, const std::string &hex_key, int *status)
{
    static const char *const script = R"PY(
import sys
sys.path.insert(0, sys.argv[1])
import decrypt_check as d
d.KEY = sys.argv[2]
doc = open(sys.argv[3], "rb").read()
try:
    out = d.decrypt_document(doc)
except SystemExit as e:
    if str(e) != "no encrypted section found":
        raise
    import re
    text = doc.decode("iso-8859-1")
    out = d.strip_mac(re.sub(r' CRYPTINFO="[^"]*"', "", text, count=1)).encode("iso-8859-1")
sys.stdout.buffer.write(out)
)PY";
    return shell_out("python3 -c " + shell_quote(script) + " " + shell_quote(std::string(OV_SOURCE_DIR) + "/tests/xml") +
                         " " + shell_quote(hex_key) + " " + shell_quote(path) + " 2>&1",
                     status);
}

} // namespace ov_test
