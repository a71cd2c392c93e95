#!/usr/bin/env python3
"""Independent check of the encrypted data-file format.

Runs the program's sample writer, then decrypts its AES files with nothing
but the Python standard library, the `openssl` command line and the format
as docs/xml-format.md describes it, verifies the MAC of a file that has one,
and compares the result with the plain file written from the same record.
Exit code 0 when every file matches.
"""
import base64
import hashlib
import re
import xml.parsers.expat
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
    return strip_mac(text).encode("iso-8859-1")


def content_digest(text: str) -> bytes:
    """SHA-256 of what the writer hashes: below the document element, every
    attribute's name and value as its element starts, and every text or
    number element's name and text as it ends (ISO-8859-1, unescaped). A
    record element without children holds only the writer's line break and
    indentation (or nothing, compact), which a text never is."""
    sha = hashlib.sha256()
    stack = []  # per open element: [name, text parts, has children]
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True
    parser.buffer_text = True

    def start(name, attrs):
        if stack:
            stack[-1][2] = True
        if stack:  # below the document element
            for i in range(0, len(attrs), 2):
                sha.update(attrs[i].encode("iso-8859-1") + attrs[i + 1].encode("iso-8859-1"))
        stack.append([name, [], False])

    def chars(data):
        if stack:
            stack[-1][1].append(data)

    def end(name):
        _, parts, children = stack.pop()
        value = "".join(parts)
        is_record = value == "" or (value.startswith("\n") and value.strip() == "")
        if stack and not children and not is_record:
            sha.update(name.encode("iso-8859-1") + value.encode("iso-8859-1"))

    parser.StartElementHandler = start
    parser.CharacterDataHandler = chars
    parser.EndElementHandler = end
    parser.Parse(text.encode("iso-8859-1"), True)
    return sha.digest()


def strip_mac(text: str) -> str:
    """Verifies the KEL_XML2_CRYPT_MAC element of a plain text when there is
    one (the enciphered SHA-256 of the content) and removes its line."""
    mac = re.compile(r'\t<KEL_XML2_CRYPT_MAC IV="([^"]*)">([^<]*)</KEL_XML2_CRYPT_MAC>\n')
    found = mac.search(text)
    if not found:
        return text
    text = text[: found.start()] + text[found.end():]
    digest = aes(base64.b64decode(found.group(2)), base64.b64decode(found.group(1)), decrypt=True)
    if digest != content_digest(text):
        raise SystemExit("MAC mismatch")
    return text


def main() -> int:
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([writer, tmp, KEY], check=True)
        pairs = [("plain.xml", name) for name in ("aes-all.xml", "aes-sections.xml", "aes-mac.xml",
                                                  "aes-sections-mac.xml")]
        pairs.append(("bookings-plain.xml", "bookings-mac.xml"))
        for plain, name in pairs:
            expected = Path(tmp, plain).read_bytes()
            doc = Path(tmp, name).read_bytes()
            if b"M\xfcller" in doc:
                print("%s: plain text visible" % name)
                return 1
            if name.endswith("mac.xml") and b"<KEL_XML2_CRYPT_MAC " not in doc:
                print("%s: no MAC" % name)
                return 1
            got = decrypt_document(doc)
            if got != expected:
                print("%s: decrypted text differs from the plain file" % name)
                print(got.decode("iso-8859-1"))
                return 1
            print("%s: decrypted with openssl, MAC checked, equal to the plain file" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
