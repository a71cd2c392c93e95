// RSA sealing against openssl pkeyutl with OAEP, both ways, and the messages
// for wrong key files. Keys are made by openssl genrsa for the suite.
#include "base/kel_crypt_rsa.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ov_test::shell_quote;

class CryptRsa : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ov_test::TempDir;
        for (const char *name : {"a", "b"}) {
            std::string priv = dir_->file(std::string(name) + ".pem");
            std::string pub = dir_->file(std::string(name) + ".pub");
            int rc = 0;
            ov_test::shell_out("openssl genrsa -out " + shell_quote(priv) + " 2048 2>/dev/null && openssl rsa -in " +
                                   shell_quote(priv) + " -pubout -out " + shell_quote(pub) + " 2>/dev/null",
                               &rc);
            ASSERT_EQ(rc, 0);
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string file(const std::string &name) { return dir_->file(name); }
    static std::string pkeyutl(const std::string &args, const std::string &in)
    {
        dir_->write("pk.in", in);
        int rc = 0;
        ov_test::shell_out("openssl pkeyutl " + args + " -pkeyopt rsa_padding_mode:oaep -in " +
                               shell_quote(file("pk.in")) + " -out " + shell_quote(file("pk.out")),
                           &rc);
        EXPECT_EQ(rc, 0) << args;
        return dir_->read("pk.out");
    }

    static ov_test::TempDir *dir_;
    const std::vector<unsigned char> key_{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
};

ov_test::TempDir *CryptRsa::dir_ = nullptr;

TEST_F(CryptRsa, SealedKeyDecryptsWithOpenssl)
{
    ov_test::Stack s;
    kel_crypt_rsa rsa;
    rsa.key_file = file("a.pub");
    rsa.key_type = KEL_CRYPT_RSA_PUBLIC;
    rsa.in = key_;
    ASSERT_EQ(kel_crypt_rsa_public_seal(&rsa, s.st), 0) << s.text();
    EXPECT_EQ(rsa.out.size(), 256u);
    std::string sealed(rsa.out.begin(), rsa.out.end());
    EXPECT_EQ(pkeyutl("-decrypt -inkey " + shell_quote(file("a.pem")), sealed),
              std::string(key_.begin(), key_.end()));

    // The Base64 form as a container stores it, and back.
    auto back = kel_crypt_rsa_base64_to_container(kel_crypt_rsa_container_to_base64(&rsa, s.st), s.st);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->in, rsa.out);
    EXPECT_EQ(kel_crypt_rsa_hex(key_.data(), 3), "001122");
}

TEST_F(CryptRsa, OpensslSealedBlobUnseals)
{
    ov_test::Stack s;
    std::string sealed = pkeyutl("-encrypt -pubin -inkey " + shell_quote(file("a.pub")),
                                 std::string(key_.begin(), key_.end()));
    kel_crypt_rsa rsa;
    rsa.key_file = file("a.pem");
    rsa.key_type = KEL_CRYPT_RSA_PRIVATE;
    rsa.in.assign(sealed.begin(), sealed.end());
    ASSERT_EQ(kel_crypt_rsa_private_unseal(&rsa, s.st), 0) << s.text();
    EXPECT_EQ(rsa.out, key_);
    kel_crypt_rsa_free(&rsa);
    EXPECT_TRUE(rsa.in.empty() && rsa.out.empty() && rsa.key_file.empty());
}

TEST_F(CryptRsa, WrongKeyFilesFailWithTheirMessages)
{
    std::string sealed = pkeyutl("-encrypt -pubin -inkey " + shell_quote(file("a.pub")),
                                 std::string(key_.begin(), key_.end()));
    dir_->write("junk.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    struct {
        const char *what;
        std::string key_file;
        int key_type;
        std::vector<unsigned char> in;
        std::vector<const char *> messages; // top first
    } cases[] = {
        {"public key as private", file("a.pub"), KEL_CRYPT_RSA_PRIVATE, key_,
         {": Loading RSA key failed", ": Failed to read private key: "}},
        {"missing file", file("none.pem"), KEL_CRYPT_RSA_PRIVATE, key_,
         {": Loading RSA key failed", ": Failed to open RSA key file: fopen() (2; "}},
        {"damaged key", file("junk.pem"), KEL_CRYPT_RSA_PRIVATE, key_,
         {": Loading RSA key failed", ": Failed to read private key: "}},
        {"other private key", file("b.pem"), KEL_CRYPT_RSA_PRIVATE,
         std::vector<unsigned char>(sealed.begin(), sealed.end()), {": Failed to decrypt byte stream: "}},
        {"empty input", file("a.pem"), KEL_CRYPT_RSA_PRIVATE, {}, {": container.in is empty"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::Stack s;
        kel_crypt_rsa rsa;
        rsa.key_file = c.key_file;
        rsa.key_type = c.key_type;
        rsa.in = c.in;
        EXPECT_EQ(kel_crypt_rsa_private_unseal(&rsa, s.st), 1);
        EXPECT_TRUE(rsa.out.empty());
        ASSERT_EQ(s.size(), int(c.messages.size())) << s.text();
        std::string text = s.text();
        size_t pos = 0;
        for (const char *m : c.messages) {
            size_t at = text.find(m, pos);
            EXPECT_NE(at, std::string::npos) << m << "\n" << text;
            pos = at == std::string::npos ? pos : at;
        }
    }

    ov_test::Stack s;
    kel_crypt_rsa rsa;
    rsa.key_file = file("a.pub");
    rsa.key_type = KEL_CRYPT_RSA_PUBLIC;
    rsa.in.assign(300, 1); // longer than OAEP allows for a 2048-bit key
    EXPECT_EQ(kel_crypt_rsa_public_seal(&rsa, s.st), 1);
    EXPECT_TRUE(s.has(": Failed to encrypt byte stream: ")) << s.text();
}

} // namespace
