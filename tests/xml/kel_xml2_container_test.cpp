// Tests of the encrypted file containers: wrapping and unwrapping with each
// key form, the cipher search, refusals that leave the output untouched,
// empty files, and the plain rewrite of an encrypted data file.
#include "xml/kel_xml2_decrypt.h"
#include "xml/kel_xml2_encrypt.h"

#include "base/kel_base64.h"
#include "base/kel_crypt_stream.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/py_decrypt.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#include <gtest/gtest.h>

namespace {

using ov_test::shell_out;
using ov_test::shell_quote;
using ov_test::Stack;
using ov_test::TempDir;

// Both keys are 32 hex digits, read as 16 key bytes when hex is 1; the RSA test expects
// OTHER_KEY's first byte to come back as 0xff, from its leading "ff".
const char *const KEY = "00112233445566778899aabbccddeeff";
const char *const OTHER_KEY = "ffeeddccbbaa99887766554433221100";

// The stream a container written with KEY is read with.
kel_crypt_stream_ptr key_stream(int cipher, const char *hex, kel_el_estack *st)
{
    // Any failure (no stream, no key bytes, or a nonzero init) yields an empty pointer, so a
    // caller never gets a stream left without a key.
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(cipher, 0, st));
    auto bytes = kel_crypt_stream_keygen_ascii2key(hex, st);
    if (!cs || !bytes || kel_crypt_stream_init(cs.get(), bytes->data(), bytes->size()))
        return nullptr;
    return cs;
}

class XmlContainer : public testing::Test {
protected:
    // EXPECT rather than ASSERT: a failed encryption is reported, but the path is still returned
    // and the test goes on to show what follows from it.
    std::string wrap(const std::string &content, int cipher = KEL_CRYPT_STREAM_AES, const char *key = KEY,
                     int hex = 1, const char *userdata = "PDF Dokument")
    {
        dir.write("in.bin", content);
        EXPECT_EQ(kel_xml2_encrypt(dir.file("in.bin").c_str(), dir.file("c.ov2").c_str(), key, hex, cipher,
                                   userdata, 0, st.st),
                  0)
            << st.text();
        return dir.file("c.ov2");
    }
    // Returns the decrypt result as is: the tests treat 0 as success and 1 as a refusal; userdata
    // is filled only when a pointer is given.
    int unwrap(const char *key, int hex = 1, std::string *userdata = nullptr)
    {
        return kel_xml2_decrypt(dir.file("c.ov2").c_str(), dir.file("out.bin").c_str(), key, hex, userdata, 0,
                                st.st);
    }

    TempDir dir;
    Stack st;
};

TEST_F(XmlContainer, FileOfThreeBlocksRoundTripsWithItsUserData)
{
    std::string content = ov_test::binary(5000);
    std::string path = wrap(content);

    kel_xml2_crypt_data rec;
    kel_crypt_stream_ptr cs = key_stream(KEL_CRYPT_STREAM_AES, KEY, st.st);
    ASSERT_EQ(kel_xml2_parse_crypt(path.c_str(), &rec, kel_xml2_crypt_data_desc, 0, cs.get(), 0, st.st), 0)
        << st.text();
    ASSERT_EQ(rec.D.size(), 3u);
    // 5000 bytes split as 2048 + 2048 + 904; a 2048-byte block needs ceil(2048/3) = 683 groups of
    // four base64 characters, 2732 in all, and the last block's 904 bytes give 302 groups, 1208
    // characters.
    EXPECT_EQ(rec.D[0].size(), 2732u);
    EXPECT_EQ(rec.D[2].size(), 1208u); // 904 bytes

    // The documented format, read without our code.
    int rc = -1;
    std::string plain = ov_test::py_decrypt(path, KEY, &rc);
    ASSERT_EQ(rc, 0) << plain;
    EXPECT_NE(plain.find("USERDATA=\"PDF Dokument\""), std::string::npos) << plain;
    // The third block appears verbatim in the independently decrypted text, so the parsed blocks
    // are exactly what the file stores.
    EXPECT_NE(plain.find("<D>" + rec.D[2] + "</D>"), std::string::npos) << plain;

    std::string userdata;
    ASSERT_EQ(unwrap(KEY, 1, &userdata), 0) << st.text();
    EXPECT_EQ(dir.read("out.bin"), content);
    EXPECT_EQ(userdata, "PDF Dokument");
}

TEST_F(XmlContainer, EmptyFileComesBackEmpty)
{
    wrap("");
    std::string userdata;
    ASSERT_EQ(unwrap(KEY, 1, &userdata), 0) << st.text();
    EXPECT_EQ(dir.read("out.bin"), "");
    // Checked apart from the empty content: an empty input must still create out.bin, not leave it
    // missing.
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.bin")));
    EXPECT_EQ(userdata, "PDF Dokument");
}

TEST_F(XmlContainer, WrongKeyLeavesTheOutputByteIdentical)
{
    wrap(ov_test::binary(3000));
    // A prior file and a prior error entry show that a refusal writes nothing to out.bin and adds
    // its KEL_ERR_KEY on top of what the caller already had.
    dir.write("out.bin", "the user's earlier file");
    kel_err_push(st.st, -1, "earlier entry");
    EXPECT_EQ(unwrap(OTHER_KEY), 1);
    EXPECT_TRUE(kel_err_has_code(st.st, KEL_ERR_KEY)) << st.text();
    EXPECT_EQ(dir.read("out.bin"), "the user's earlier file");
    // Only the three expected files remain, so a refused decryption leaves no temporary output
    // behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"c.ov2", "in.bin", "out.bin"}));
}

TEST_F(XmlContainer, Rc4ContainerIsReadAfterTheAesRefusal)
{
    std::string content = ov_test::binary(4096);
    wrap(content, KEL_CRYPT_STREAM_RC4);
    kel_err_push(st.st, KEL_ERR_CYPHER, "earlier refusal");
    std::string userdata;
    // The container is RC4 while decryption tries AES first; the AES refusal it records on the way
    // is removed again, leaving only the entry pushed just before.
    ASSERT_EQ(unwrap(KEY, 1, &userdata), 0) << st.text();
    EXPECT_EQ(dir.read("out.bin"), content);
    EXPECT_EQ(st.size(), 1); // only the caller's own entry is left
    // With the wrong key both ciphers fail, and the result is a key error rather than a cipher
    // error.
    EXPECT_EQ(unwrap(OTHER_KEY), 1);
    EXPECT_TRUE(kel_err_has_code(st.st, KEL_ERR_KEY));
}

TEST_F(XmlContainer, TextKeysAndTheNoneCipher)
{
    std::string content = "plain text\n";
    // With hex 0 the key is taken as text, here including non-ASCII characters, and the same text
    // opens it again.
    wrap(content, KEL_CRYPT_STREAM_AES, "Größe", 0);
    ASSERT_EQ(unwrap("Größe", 0), 0) << st.text();
    EXPECT_EQ(dir.read("out.bin"), content);

    // "none" proves no key: refused when the caller holds one.
    wrap(content, KEL_CRYPT_STREAM_NONE, KEY);
    dir.write("out.bin", "kept");
    EXPECT_EQ(unwrap(KEY), 1);
    EXPECT_EQ(st.top_message(), "crypt key doesn't match");
    EXPECT_EQ(dir.read("out.bin"), "kept");
    // A "none" container written without a key opens only when the caller also passes none.
    wrap(content, KEL_CRYPT_STREAM_NONE, nullptr, 0);
    ASSERT_EQ(unwrap(nullptr, 0), 0) << st.text();
    EXPECT_EQ(dir.read("out.bin"), content);
}

TEST_F(XmlContainer, ContainerWithoutKeyCheckIsRefusedWithAKey)
{
    // Written by hand through the plain writer, so the container has user data and a block but no
    // key check; a caller with a key must be refused before out.bin is even created.
    kel_xml2_crypt_data rec;
    rec.KEL_XML2_MAIN = kel_xml2_cel_main_new();
    rec.KEL_XML2_MAIN->USERDATA = "PDF Dokument";
    rec.D.push_back("Zm9yZ2Vk"); // "forged"
    ASSERT_EQ(kel_xml2_wr(dir.file("c.ov2").c_str(), &rec, kel_xml2_crypt_data_desc, 0, st.st), 0);
    EXPECT_EQ(unwrap(KEY), 1);
    EXPECT_EQ(st.top_message(), "crypt key doesn't match");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bin")));
}

TEST_F(XmlContainer, RsaSealedKeyInAnyCase)
{
    int rc = -1;
    std::string priv = dir.file("priv.pem"), pub = dir.file("pub.pem");
    // Generates a 2048-bit key pair with the openssl command-line tool; without it the test stops
    // here.
    shell_out("openssl genrsa -out " + shell_quote(priv) + " 2048 2>/dev/null && openssl rsa -in " +
                  shell_quote(priv) + " -pubout -out " + shell_quote(pub) + " 2>/dev/null",
              &rc);
    ASSERT_EQ(rc, 0);

    // A container whose key travels sealed in DATA, as the data centre sends it.
    std::string content = ov_test::binary(2500);
    kel_xml2_crypt_data rec;
    rec.KEL_XML2_MAIN = kel_xml2_cel_main_new();
    rec.KEL_XML2_MAIN->USERDATA = "Lieferschein Dizo";
    // Two blocks, 2048 bytes and the remaining 452, each base64-encoded like those the encryptor
    // writes.
    rec.D.push_back(kel_base64_encode(content.data(), 2048));
    rec.D.push_back(kel_base64_encode(content.data() + 2048, content.size() - 2048));
    // A stream created with the keygen flag and OTHER_KEY; wr_crypt2 seals that key with the
    // public key into the DATA part.
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, st.st));
    auto key = kel_crypt_stream_keygen_ascii2key(OTHER_KEY, st.st);
    ASSERT_EQ(kel_crypt_stream_init(cs.get(), key->data(), key->size()), 0);
    ASSERT_EQ(kel_xml2_wr_crypt2(dir.file("c.ov2").c_str(), pub.c_str(), &rec, kel_xml2_crypt_data_desc,
                                 KEL_XML2_WR_FL_ENCRYPT_ALL | KEL_XML2_WR_FL_COMPACT, cs.get(), st.st),
              0)
        << st.text();

    // The "rsakey:" prefix is matched without regard to case; out.bin is removed first each round
    // so an earlier round's output cannot pass for this one.
    for (std::string form : {"rsakey:", "RSAKEY:", "RsaKey:"}) {
        SCOPED_TRACE(form);
        std::remove(dir.file("out.bin").c_str());
        std::string userdata;
        ASSERT_EQ(unwrap((form + priv).c_str(), 0, &userdata), 0) << st.text();
        EXPECT_EQ(dir.read("out.bin"), content);
        EXPECT_EQ(userdata, "Lieferschein Dizo");
    }
    unsigned char bytes[16];
    // Recovers the sealed key with the private key, both as hex text and as raw bytes.
    auto hex = kel_xml2_decrypt_get_cryptkey(dir.file("c.ov2").c_str(), priv.c_str(), bytes, 0, st.st);
    ASSERT_TRUE(hex) << st.text();
    EXPECT_EQ(*hex, OTHER_KEY);
    EXPECT_EQ(bytes[0], 0xff);

    // A container without DATA cannot be opened with a private key.
    wrap(content);
    // A container made by wrap carries no sealed key, so a private key has nothing to open and the
    // error code says so.
    EXPECT_EQ(unwrap(("rsakey:" + priv).c_str(), 0), 1);
    EXPECT_TRUE(kel_err_has_code(st.st, KEL_ERR_RSAKEY_NODATA)) << st.text();
}

TEST_F(XmlContainer, PlainRewriteOfAnEncryptedDataFile)
{
    // Two encrypted elements and plain ones between them.
    ov_test::t_all rec;
    rec.TITLE = "Übersicht <1>";
    rec.ADR = kel_xml2_cel_adr_new();
    rec.ADR->ORT = "Köln";
    // Items are written in the order "2", "1"; reading back "Name 1" at index 1 shows the order
    // survives the rewrite.
    for (const char *k : {"2", "1"}) {
        auto it = std::make_unique<ov_test::t_item>();
        it->KEY = k;
        it->NAME = std::string("Name ") + k;
        rec.ITEMS.push_back(std::move(it));
    }
    rec.TAGS = {"a", "b"};
    kel_crypt_stream_ptr cs = key_stream(KEL_CRYPT_STREAM_AES, KEY, st.st);
    ASSERT_EQ(kel_xml2_wr_crypt(dir.file("c.ov2").c_str(), &rec, ov_test::t_all_desc, 0, cs.get(), st.st), 0)
        << st.text();
    std::string encrypted = dir.read("c.ov2");
    ASSERT_NE(encrypted.find("CRYPTINFO"), std::string::npos);
    // The address is encrypted, so its city must not appear as plain text in the container.
    ASSERT_EQ(encrypted.find("Köln"), std::string::npos);

    ASSERT_EQ(unwrap(KEY), 0) << st.text();
    std::string plain = dir.read("out.bin");
    EXPECT_EQ(plain.find("CRYPTINFO"), std::string::npos);
    EXPECT_EQ(plain.find("KEL_XML2_CRYPT"), std::string::npos);
    int rc = -1;
    // xmllint checks that the rewritten file is well-formed XML.
    shell_out("xmllint --noout " + shell_quote(dir.file("out.bin")) + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << plain;

    // The plain text reads back into the same record without a key.
    ov_test::t_all back;
    ASSERT_EQ(kel_xml2_parse(dir.file("out.bin").c_str(), &back, ov_test::t_all_desc, 0, 0, st.st), 0)
        << st.text() << plain;
    EXPECT_EQ(back.TITLE, rec.TITLE);
    ASSERT_TRUE(back.ADR);
    EXPECT_EQ(back.ADR->ORT, "Köln");
    ASSERT_EQ(back.ITEMS.size(), 2u);
    EXPECT_EQ(back.ITEMS[1]->NAME, "Name 1");
}

TEST_F(XmlContainer, MacMismatchIsAFailure)
{
    // Two containers under the same key; the first gets the second's MAC.
    auto mac_line = [](const std::string &doc) {
        // The whole tab-indented MAC line including its newline, or empty when there is none, so
        // it can be cut out and replaced as one piece.
        size_t at = doc.find("\t<KEL_XML2_CRYPT_MAC");
        return at == std::string::npos ? std::string() : doc.substr(at, doc.find('\n', at) + 1 - at);
    };
    std::string doc[2];
    for (int i = 0; i < 2; ++i) {
        // Sizes 100 and 101 make the two containers differ; c.ov2 is overwritten, so the second
        // one is what decrypt first reads.
        dir.write("in.bin", ov_test::binary(100 + i));
        ASSERT_EQ(kel_xml2_encrypt2(dir.file("in.bin").c_str(), dir.file("c.ov2").c_str(), KEY, 1,
                                    KEL_CRYPT_STREAM_AES, KEL_XML2_WR_FL_MAC, "u", 0, st.st),
                  0)
            << st.text();
        doc[i] = dir.read("c.ov2");
        ASSERT_FALSE(mac_line(doc[i]).empty()) << doc[i];
    }
    auto decrypt = [&] {
        return kel_xml2_decrypt2(dir.file("c.ov2").c_str(), dir.file("out.bin").c_str(), KEY, 1,
                                 KEL_XML2_PARSE_FL_MAC, nullptr, 0, st.st);
    };
    ASSERT_EQ(decrypt(), 0) << st.text();
    EXPECT_EQ(dir.read("out.bin"), ov_test::binary(101));

    std::string forged = doc[0];
    // The first container with the second's MAC line in place of its own.
    forged.replace(forged.find(mac_line(doc[0])), mac_line(doc[0]).size(), mac_line(doc[1]));
    dir.write("c.ov2", forged);
    EXPECT_EQ(decrypt(), 1);
    EXPECT_TRUE(kel_err_has_code(st.st, KEL_ERR_MAC_MISMATCH)) << st.text();
    // out.bin still holds the 101 bytes of the successful run: a MAC mismatch does not overwrite
    // the output.
    EXPECT_EQ(dir.read("out.bin"), ov_test::binary(101));
}

TEST_F(XmlContainer, OpenFailuresNameThePath)
{
    // Both directions report a missing input by its path followed by "; fopen()", and neither
    // creates any file.
    EXPECT_EQ(kel_xml2_encrypt(dir.file("missing").c_str(), dir.file("c.ov2").c_str(), KEY, 1, 1, nullptr, 0,
                               st.st),
              1);
    EXPECT_NE(st.top_message().find(dir.file("missing") + "; fopen()"), std::string::npos) << st.text();
    EXPECT_EQ(kel_xml2_decrypt(dir.file("missing").c_str(), dir.file("out.bin").c_str(), KEY, 1, nullptr, 0,
                               st.st),
              1);
    EXPECT_NE(st.top_message().find(dir.file("missing") + "; fopen()"), std::string::npos) << st.text();
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
