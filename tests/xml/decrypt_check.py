#!/usr/bin/env python3
"""Independent check of the encrypted data-file format.

Runs the program's sample writer, then decrypts its AES files with nothing
but the Python standard library, the `openssl` command line and the format
as docs/xml-format.md describes it, and compares the result with the plain
file written from the same record. Exit code 0 when every file matches.
"""
import base64
import re
import subprocess
import sys
import tempfile
from pathlib import Path

KEY = "2b7e151628aed2a6abf7158809cf4f3c"
CHECK_BLOCK = b"KEL-XML2-CHECK-1"  # docs/xml-format.md, "Key check"


def aes(data: bytes, iv: bytes, decrypt: bool) -> bytes:
    cmd = ["openssl", "enc", "-aes-128-cbc", "-K", KEY, "-iv", iv.hex()]
    if decrypt:
        cmd.append("-d")
    return subprocess.run(cmd, input=data, capture_output=True, check=True).stdout


def decrypt_document(doc: bytes) -> bytes:
    text = doc.decode("iso-8859-1")
    root = re.search(r'<KEL_XML2_MAIN [^>]*?( CRYPTINFO="aes:([^:"]*):([^"]*)")', text)
    if not root:
        raise SystemExit("no AES CRYPTINFO on the document element")
    iv = base64.b64decode(root.group(2))
    check = base64.b64encode(aes(CHECK_BLOCK, iv, decrypt=False)).decode()
    if check != root.group(3):
        raise SystemExit("key check failed: %s != %s" % (check, root.group(3)))
    text = text.replace(root.group(1), "", 1)

    section = re.compile(
        r'\t*<KEL_XML2_CRYPT IV="([^"]*)"><!\[CDATA\[\n(.*?)\n\]\]></KEL_XML2_CRYPT>\n', re.S)

    def plain(m: re.Match) -> str:
        cipher = base64.b64decode("".join(m.group(2).split()))
        return aes(cipher, base64.b64decode(m.group(1)), decrypt=True).decode("iso-8859-1")

    text, count = section.subn(plain, text)
    if count == 0:
        raise SystemExit("no encrypted section found")
    return text.encode("iso-8859-1")


def main() -> int:
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([writer, tmp, KEY], check=True)
        expected = Path(tmp, "plain.xml").read_bytes()
        for name in ("aes-all.xml", "aes-sections.xml"):
            doc = Path(tmp, name).read_bytes()
            if b"M\xfcller" in doc:
                print("%s: plain text visible" % name)
                return 1
            got = decrypt_document(doc)
            if got != expected:
                print("%s: decrypted text differs from the plain file" % name)
                print(got.decode("iso-8859-1"))
                return 1
            print("%s: decrypted with openssl, equal to the plain file" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
