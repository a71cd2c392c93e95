// The checks every keyed data file must pass, for the data files' tests:
// written with a company key it reads back deep-equal, shows nothing in
// clear, carries a MAC when the program keeps it, decrypts with the XML
// layer's independent script (Python and the openssl command line, which
// also verifies the MAC) to exactly the plain file, refuses another key with
// code 78 and a read without key; written without key it is plain and reads
// with or without one.
#pragma once

#include "support/estack.h"
#include "support/py_decrypt.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "xml/kel_xml2_wr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace ov_test {

inline constexpr const char DATA_KEY[] = "00112233445566778899aabbccddeeff";
inline constexpr const char OTHER_KEY[] = "ffeeddccbbaa99887766554433221100";

// True when the encrypted file at enc, decrypted under key by
// tests/xml/decrypt_check.py, is byte for byte the plain file at plain.
inline bool independent_decrypt_matches(const char *key, const std::string &enc, const std::string &plain)
{
    int status = -1;
    std::string got = py_decrypt(enc, key, &status);
    std::ifstream in(plain, std::ios::binary);
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return status == 0 && got == want;
}

inline std::time_t keyed_file_fixed_clock()
{
    return 1700000000;
}

template <class R> struct keyed_file {
    std::function<std::unique_ptr<R>(const std::string &, const char *, kel_el_estack *)> read;
    std::function<int(const R *, const std::string &, const char *, kel_el_estack *)> write;
    const kel_xml2_el_desc *desc;
    std::string reader_message; // the reader's own top line
    bool mac = true;            // a file the program keeps carries a MAC
};

// Runs the checks on rec; clear_text is a text of rec that must not appear
// in the encrypted file. Returns the encrypted file's path below dir.
template <class R>
std::string check_keyed_file(const keyed_file<R> &f, const R &rec, const std::string &clear_text, const TempDir &dir)
{
    const std::string path = dir.file("keyed.xml");
    {
        Stack s;
        kel_xml2_wr_set_clock(keyed_file_fixed_clock); // the same CREATED in both files
        EXPECT_EQ(f.write(&rec, path, DATA_KEY, s.st), 0) << s.text();
        EXPECT_EQ(f.write(&rec, dir.file("reference.xml"), nullptr, s.st), 0) << s.text();
        kel_xml2_wr_set_clock(nullptr);
        std::string text = dir.read("keyed.xml");
        EXPECT_NE(text.find("CRYPTINFO=\"aes:"), std::string::npos);
        EXPECT_NE(text.find("<KEL_XML2_CRYPT IV=\""), std::string::npos);
        EXPECT_EQ(text.find("<KEL_XML2_CRYPT_MAC IV=\"") != std::string::npos, f.mac);
        EXPECT_EQ(text.find(clear_text), std::string::npos) << "content readable in the encrypted file";
        EXPECT_TRUE(independent_decrypt_matches(DATA_KEY, path, dir.file("reference.xml")));
    }
    {
        Stack s;
        auto back = f.read(path, DATA_KEY, s.st);
        EXPECT_TRUE(back) << s.text();
        if (back) {
            EXPECT_EQ(record_diff(&rec, back.get(), f.desc), "");
        }
    }
    {
        Stack s;
        EXPECT_FALSE(f.read(path, OTHER_KEY, s.st));
        EXPECT_TRUE(kel_err_has_code(s.st, KEL_ERR_KEY)) << s.text();
        EXPECT_EQ(s.top_message(), f.reader_message);
    }
    for (const char *none : {(const char *)nullptr, ""}) {
        Stack s;
        EXPECT_FALSE(f.read(path, none, s.st));
        EXPECT_NE(s.text().find("file contains CRYPTINFO attr but no crypt_stream handle passed"), std::string::npos)
            << s.text();
    }
    {
        Stack s;
        EXPECT_FALSE(f.read(path, "not-a-key", s.st));
        EXPECT_NE(s.text().find("kel_crypt_stream_keygen_ascii2key() fails"), std::string::npos) << s.text();
    }
    {
        // A company with an empty data key: plain file, read with or without key.
        Stack s;
        const std::string plain = dir.file("plain.xml");
        EXPECT_EQ(f.write(&rec, plain, "", s.st), 0) << s.text();
        EXPECT_EQ(dir.read("plain.xml").find("CRYPTINFO"), std::string::npos);
        EXPECT_NE(dir.read("plain.xml").find(clear_text), std::string::npos);
        for (const char *key : {(const char *)nullptr, DATA_KEY}) {
            auto back = f.read(plain, key, s.st);
            EXPECT_TRUE(back) << s.text();
            if (back) {
                EXPECT_EQ(record_diff(&rec, back.get(), f.desc), "");
            }
        }
    }
    return path;
}

} // namespace ov_test
