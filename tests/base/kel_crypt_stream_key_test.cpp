// The stored AES key is reachable for code that runs the same key beside
// the caller's stream; other ciphers have none.
#include "base/kel_crypt_stream.h"
#include "support/estack.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CryptStreamKey, AesExposesItsStoredKeyOnly)
{
    ov_test::Stack s;
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    kel_crypt_stream_ptr aes(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, 0, s.st));
    EXPECT_EQ(kel_crypt_stream_key(aes.get()), nullptr);
    ASSERT_EQ(kel_crypt_stream_init(aes.get(), key, sizeof key), 0) << s.text();
    ASSERT_NE(kel_crypt_stream_key(aes.get()), nullptr);
    EXPECT_EQ(std::memcmp(kel_crypt_stream_key(aes.get()), key, 16), 0);

    kel_crypt_stream_ptr rc4(kel_crypt_stream_new(KEL_CRYPT_STREAM_RC4, 0, s.st));
    ASSERT_EQ(kel_crypt_stream_init(rc4.get(), key, sizeof key), 0) << s.text();
    EXPECT_EQ(kel_crypt_stream_key(rc4.get()), nullptr);
}
