// SHA-256 against sha256sum, whole and in pieces.
#include "base/kel_hex.h"
#include "base/kel_sha256.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha256, EqualsSha256sumIncludingEmptyInput)
{
    ov_test::TempDir dir;
    // 300000 bytes is not a multiple of the 64-byte SHA-256 block, so the last block is partial,
    // and the mixed index pattern keeps the bytes from repeating.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 13 + (i >> 9));
    for (const std::string &data : {std::string(), std::string("abc"), std::string(64, 'x'), big}) {
        SCOPED_TRACE(data.size());
        dir.write("in", data);
        // sha256sum prints the hex digest followed by a file marker, so only the first 64
        // characters are compared.
        std::string expect = ov_test::shell_out("sha256sum < " + ov_test::shell_quote(dir.file("in"))).substr(0, 64);
        // A 1000000-byte piece feeds each input in one update, or none when empty; a 7-byte piece
        // splits updates across block boundaries.
        for (size_t piece : {size_t(1000000), size_t(7)}) {
            ov_test::Stack s;
            kel_sha256_ptr sha(kel_sha256_new(s.st));
            ASSERT_TRUE(sha);
            for (size_t pos = 0; pos < data.size(); pos += piece)
                ASSERT_EQ(kel_sha256_update(sha.get(), data.data() + pos, std::min(piece, data.size() - pos)), 0);
            unsigned char digest[KEL_SHA256_DIGESTSIZE];
            unsigned int len = 0;
            ASSERT_EQ(kel_sha256_final(sha.get(), digest, &len), 0);
            EXPECT_EQ(len, 32u);
            EXPECT_EQ(kel_hex_lower(digest, sizeof digest), expect);
        }
    }
}

TEST(Sha256, FinishedContextRefusesMoreWork)
{
    ov_test::Stack s;
    kel_sha256_ptr sha(kel_sha256_new(s.st));
    unsigned char digest[KEL_SHA256_DIGESTSIZE];
    // A null length pointer is accepted.
    ASSERT_EQ(kel_sha256_final(sha.get(), digest, nullptr), 0);
    EXPECT_EQ(kel_sha256_update(sha.get(), "x", 1), 1);
    EXPECT_EQ(kel_sha256_final(sha.get(), digest, nullptr), 1);
    // Once finalised, the context makes both calls return 1 and records which digest call failed.
    EXPECT_TRUE(s.has(": EVP_DigestUpdate() fails"));
    EXPECT_TRUE(s.has(": EVP_DigestFinal_ex() fails"));
}

} // namespace
