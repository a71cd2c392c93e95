// Cipher streams against the openssl tool, their call-order rules and their
// messages; key generation and the hex form of keys.
#include "base/kel_crypt_stream.h"
#include "base/kel_hex.h"
#include "base/kel_md5.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ov_test::shell_quote;

// Builds n bytes from a fixed formula, so openssl and the stream get the same input on every run;
// for seed 1, byte 0 is 17, byte 1 is 148 (131 + 17), and byte 32 is (4192 + 17 + 1) & 0xff = 114,
// the i >> 5 term adding one more from every 32nd byte on.
std::string bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 5)) & 0xff);
    return s;
}

// Lower-case hex is the form that openssl's -K and -iv options take.
std::string hex(const std::string &s)
{
    return kel_hex_lower(s.data(), s.size());
}

// openssl enc with the given options over data.
std::string openssl_enc(const ov_test::TempDir &dir, const std::string &opts, const std::string &data)
{
    // Input and output use the same two file names on every call, so each call overwrites the
    // files of the call before it.
    dir.write("enc.in", data);
    int rc = 0;
    // The options are pasted in unquoted so they can carry several words such as " -d" or the
    // provider switches; only the two paths are quoted.
    ov_test::shell_out("openssl enc " + opts + " -in " + shell_quote(dir.file("enc.in")) + " -out " +
                           shell_quote(dir.file("enc.out")),
                       &rc);
    // A failing openssl run counts as a test failure, but whatever enc.out then holds is still
    // returned.
    EXPECT_EQ(rc, 0) << opts;
    return dir.read("enc.out");
}

// Pushes data through the stream in pieces; with finish also the final
// block (AES). Failures are left on the stack and end the run.
std::string run(kel_crypt_stream *cs, const std::string &data, size_t piece, bool finish)
{
    std::string out;
    std::string buf;
    // Callers pass piece sizes of 7, 33 or 333, which are not multiples of the 16-byte block, so
    // the piece boundaries fall inside blocks.
    for (size_t pos = 0; pos < data.size(); pos += piece) {
        size_t n = std::min(piece, data.size() - pos);
        // An AES stream may hand back bytes it held from earlier pieces, so the room is the piece
        // plus one block; for a 10-byte piece that gives 26, the least room the AES case near the
        // end accepts.
        buf.resize(n + KEL_CRYPT_STREAM_AES_BLOCK);
        // len goes in as the room and comes back as the number of bytes written.
        size_t len = buf.size();
        // On failure the bytes gathered so far are returned, so the caller's comparison fails and
        // the message stays on the stack.
        if (kel_crypt_stream_process(cs, data.data() + pos, n, buf.data(), &len) != 0)
            return out;
        out.append(buf, 0, len);
    }
    if (finish) {
        // The final call has no input; one block of room holds the padded last block.
        buf.resize(KEL_CRYPT_STREAM_AES_BLOCK);
        size_t len = buf.size();
        // A failing final call, such as one on damaged padding, adds no output.
        if (kel_crypt_stream_process(cs, nullptr, 0, buf.data(), &len) == 0)
            out.append(buf, 0, len);
    }
    return out;
}

// An AES stream ready for one section, in the XML layer's call order.
kel_crypt_stream_ptr aes(int flags, const std::string &key, const std::string &iv, kel_el_estack *st)
{
    // Flags pick the direction: KEL_CRYPT_STREAM_FL_ENCRYPT encrypts, 0 decrypts.
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, flags, st));
    EXPECT_TRUE(cs);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(kel_crypt_stream_init(cs.get(), key.data(), key.size()), 0);
    EXPECT_TRUE(kel_crypt_stream_init_iv(cs.get(), iv.data(), iv.size()));
    // The second init has no key and follows the vector; the out-of-sync test shows that a stream
    // which has passed its final block works again only after both of these calls.
    EXPECT_EQ(kel_crypt_stream_init(cs.get(), nullptr, 0), 0);
    return cs;
}

TEST(CryptStreamKeys, HexTextRoundTripAndRefusals)
{
    ov_test::Stack s;
    std::string lower = "00112233445566778899aabbccddeeff";
    std::string upper = "00112233445566778899AABBCCDDEEFF";
    // Upper and lower case parse to the same 16 bytes, and key2ascii always writes them back in
    // lower case.
    for (const std::string &text : {lower, upper}) {
        auto key = kel_crypt_stream_keygen_ascii2key(text, s.st);
        ASSERT_TRUE(key);
        ASSERT_EQ(key->size(), 16u);
        EXPECT_EQ(kel_crypt_stream_key2ascii(key->data()), lower);
    }
    struct {
        const char *what;
        std::string text;
    } bad[] = {
        {"31 digits", lower.substr(0, 31)},
        {"33 digits", lower + "0"},
        {"34 digits", lower + "00"},
        {"40 digits", lower + "01234567"},
        {"long text", std::string(5000, 'a')},
        {"empty", ""},
        {"non-hex digit", "0011223344556677889gaabbccddeeff"},
        {"blank", "00112233445566778899aabbccddeef "},
        {"sign", "-0112233445566778899aabbccddeeff"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        // Cleared before each attempt, so the size of 1 counts only the entry from this attempt.
        kel_err_clear(s.st);
        EXPECT_FALSE(kel_crypt_stream_keygen_ascii2key(b.text, s.st));
        EXPECT_EQ(s.size(), 1);
        EXPECT_TRUE(s.has(": not a valid ascii key")) << s.text();
    }
}

TEST(CryptStreamKeys, TenThousandKeysAndVectorsArePairwiseDistinct)
{
    ov_test::Stack s;
    // Created with the keygen flag, under which the stream here makes both keys and vectors.
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, s.st));
    ASSERT_TRUE(cs);
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE];
        ASSERT_EQ(kel_crypt_stream_keygen(cs.get(), key), 0);
        seen.insert(kel_crypt_stream_key2ascii(key));
        // A null vector of length 0 makes the stream draw a new vector and return it.
        const unsigned char *iv = kel_crypt_stream_init_iv(cs.get(), nullptr, 0);
        ASSERT_TRUE(iv);
        seen.insert(kel_crypt_stream_key2ascii(iv));
    }
    // 20000 is 10000 keys plus 10000 vectors, so no key or vector repeats among all of them.
    EXPECT_EQ(seen.size(), 20000u);
    EXPECT_EQ(s.size(), 0);
}

TEST(CryptStreamAes, EqualsOpensslInBothDirections)
{
    ov_test::TempDir dir;
    ov_test::Stack s;
    std::string key = bytes(16, 1), iv = bytes(16, 2);
    std::string opts = "-aes-128-cbc -K " + hex(key) + " -iv " + hex(iv);
    // The sizes cover empty input, one byte short of a block, exactly one block, one byte past a
    // block and many blocks.
    for (size_t n : {0u, 15u, 16u, 17u, 5000u}) {
        SCOPED_TRACE(n);
        std::string plain = bytes(n, 3);
        std::string expect = openssl_enc(dir, opts, plain);
        // Padding always adds 1 to 16 bytes: 0 gives 16, 15 gives 16, 16 gives 32, 17 gives 32,
        // and 5000 gives 313 * 16 = 5008.
        ASSERT_EQ(expect.size(), (n / 16 + 1) * 16);

        auto enc = aes(KEL_CRYPT_STREAM_FL_ENCRYPT, key, iv, s.st);
        EXPECT_EQ(run(enc.get(), plain, 7, true), expect);

        auto dec = aes(0, key, iv, s.st);
        EXPECT_EQ(run(dec.get(), expect, 33, true), plain);
        // Checks that openssl itself turns the same cipher text back into the plain text.
        EXPECT_EQ(openssl_enc(dir, opts + " -d", expect), plain);
    }
    EXPECT_EQ(s.size(), 0) << s.text();
}

TEST(CryptStreamAes, ShortKeyIsReplacedByItsMd5AndLongKeyIsRefused)
{
    ov_test::TempDir dir;
    ov_test::Stack s;
    std::string password = "0123456789", iv = bytes(16, 4), plain = bytes(100, 5);
    // The expected key is the hex MD5 of the 10-byte password, given to openssl as -K.
    std::string md5 = kel_md5_hex_str(password);
    auto cs = aes(KEL_CRYPT_STREAM_FL_ENCRYPT | KEL_CRYPT_STREAM_FL_KEYGEN, password, iv, s.st);
    EXPECT_EQ(run(cs.get(), plain, 100, true), openssl_enc(dir, "-aes-128-cbc -K " + md5 + " -iv " + hex(iv), plain));

    std::string long_key = bytes(20, 6);
    // A 20-byte key returns 1 with the message, even on a stream that took the short password
    // before.
    EXPECT_EQ(kel_crypt_stream_init(cs.get(), long_key.data(), long_key.size()), 1);
    EXPECT_TRUE(s.has(": support only 16 byte (128 bit) keys")) << s.text();
}

TEST(CryptStreamAes, ProcessingAfterFinalIsOutOfSyncUntilNewVectorAndKeySetup)
{
    ov_test::Stack s;
    std::string key = bytes(16, 7), iv = bytes(16, 8), plain = bytes(40, 9);
    auto cs = aes(KEL_CRYPT_STREAM_FL_ENCRYPT, key, iv, s.st);
    std::string first = run(cs.get(), plain, 40, true);
    // 40 plain bytes give 48 cipher bytes: two full blocks, and 8 bytes padded to a third.
    ASSERT_EQ(first.size(), 48u);

    std::string out(64, '\0');
    size_t len = out.size();
    // Passing input after the final block returns 1 with "out of sync".
    EXPECT_EQ(kel_crypt_stream_process(cs.get(), plain.data(), plain.size(), out.data(), &len), 1);
    EXPECT_TRUE(s.has(": out of sync (")) << s.text();

    // A new vector alone still leaves the stream refusing input.
    ASSERT_TRUE(kel_crypt_stream_init_iv(cs.get(), iv.data(), iv.size()));
    kel_err_clear(s.st);
    len = out.size();
    EXPECT_EQ(kel_crypt_stream_process(cs.get(), plain.data(), plain.size(), out.data(), &len), 1);
    EXPECT_TRUE(s.has(": out of sync (")) << s.text();

    kel_err_clear(s.st);
    // After the init without a key, the same key, vector and input give exactly the first output
    // again.
    ASSERT_EQ(kel_crypt_stream_init(cs.get(), nullptr, 0), 0);
    EXPECT_EQ(run(cs.get(), plain, 40, true), first);
    EXPECT_EQ(s.size(), 0) << s.text();
}

TEST(CryptStreamAes, DamagedPaddingFailsAtTheFinalBlock)
{
    ov_test::Stack s;
    std::string key = bytes(16, 10), iv = bytes(16, 11);
    auto enc = aes(KEL_CRYPT_STREAM_FL_ENCRYPT, key, iv, s.st);
    std::string cipher = run(enc.get(), "some bookings", 100, true);
    // Changing the last cipher byte garbles the last decrypted block, which holds the padding, so
    // the error comes from the final call and not from the pieces.
    cipher.back() ^= 0x55;
    auto dec = aes(0, key, iv, s.st);
    run(dec.get(), cipher, 100, true);
    EXPECT_TRUE(s.has(": EVP_CipherFinal_ex() fails")) << s.text();
}

TEST(CryptStreamRc4, EqualsOpensslLegacyRc4AndContinuesAcrossCalls)
{
    ov_test::TempDir dir;
    ov_test::Stack s;
    std::string key = bytes(16, 12), plain = bytes(5000, 13);
    // In the openssl tool RC4 lives in the legacy provider; the default provider is named as well,
    // so that the tool still has its usual algorithms.
    std::string expect =
        openssl_enc(dir, "-rc4 -provider legacy -provider default -K " + hex(key), plain);
    // One loop covers both directions; RC4 XORs with a key stream, so decrypting the expected
    // output gives back the plain text.
    for (int dir_flag : {int(KEL_CRYPT_STREAM_FL_ENCRYPT), 0}) {
        kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_RC4, dir_flag, s.st));
        ASSERT_TRUE(cs);
        ASSERT_EQ(kel_crypt_stream_init(cs.get(), key.data(), key.size()), 0);
        // No final call, since RC4 keeps no block back; pieces of 333 show that the key stream
        // goes on from one call to the next.
        EXPECT_EQ(run(cs.get(), dir_flag ? plain : expect, 333, false), dir_flag ? expect : plain);
    }
    EXPECT_EQ(s.size(), 0) << s.text();
}

TEST(CryptStream, NoneCopiesAndNamesAreReported)
{
    ov_test::Stack s;
    struct {
        int cipher;
        const char *name;
    } ciphers[] = {{0, "rc4"}, {1, "aes"}, {2, "none"}};
    for (const auto &c : ciphers) {
        kel_crypt_stream_ptr cs(kel_crypt_stream_new(c.cipher, 0, s.st));
        ASSERT_TRUE(cs);
        EXPECT_STREQ(kel_crypt_stream_name(cs.get()), c.name);
        EXPECT_EQ(kel_crypt_stream_cipher(cs.get()), c.cipher);
        // Only the AES stream returns a vector from init_iv.
        EXPECT_EQ(kel_crypt_stream_init_iv(cs.get(), nullptr, 0) != nullptr, c.cipher == KEL_CRYPT_STREAM_AES);
    }
    kel_crypt_stream_ptr none(kel_crypt_stream_new(KEL_CRYPT_STREAM_NONE, 0, s.st));
    // The none cipher accepts a key, and its output equals its input.
    ASSERT_EQ(kel_crypt_stream_init(none.get(), "ignored", 7), 0);
    std::string data = bytes(300, 14);
    EXPECT_EQ(run(none.get(), data, 300, false), data);

    // Code 3 is past the known ciphers: no stream, and a message naming the code.
    EXPECT_FALSE(kel_crypt_stream_new(3, 0, s.st));
    EXPECT_TRUE(s.has(": unknown cypher 3")) << s.text();
}

TEST(CryptStream, OutputRoomIsCheckedWithItsMessages)
{
    std::string in(10, 'x');
    char out[64];
    struct {
        int cipher;
        bool pass_len;
        size_t room;
        const char *message;
    } cases[] = {
        {KEL_CRYPT_STREAM_RC4, false, 0, ": dest buffer size must be passed"},
        {KEL_CRYPT_STREAM_RC4, true, 9, ": dest buffer size must be at least equal to source buffer (9/10)\n"},
        {KEL_CRYPT_STREAM_NONE, false, 0, ": dest buffer size must be passed"},
        {KEL_CRYPT_STREAM_NONE, true, 9, ": dest buffer size must be at least equal to source buffer (9/10)\n"},
        {KEL_CRYPT_STREAM_AES, false, 0, ": dest buffer size must be passed"},
        {KEL_CRYPT_STREAM_AES, true, 25, ": dest buffer size must be at least 26 bytes (25)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // A new stack for each case, so has() sees only this case's message.
        ov_test::Stack s;
        auto cs = c.cipher == KEL_CRYPT_STREAM_AES
                      ? aes(KEL_CRYPT_STREAM_FL_ENCRYPT, bytes(16, 1), bytes(16, 2), s.st)
                      : kel_crypt_stream_ptr(kel_crypt_stream_new(c.cipher, 0, s.st));
        ASSERT_EQ(kel_crypt_stream_init(cs.get(), "0123456789abcdef", 16), 0);
        size_t len = c.room;
        // With pass_len false the length pointer is null, which each cipher refuses; RC4 and none
        // need room of at least the input size, AES the input plus one block (10 + 16 = 26).
        EXPECT_EQ(kel_crypt_stream_process(cs.get(), in.data(), in.size(), out, c.pass_len ? &len : nullptr), 1);
        EXPECT_TRUE(s.has(c.message)) << s.text();
    }
}

} // namespace
