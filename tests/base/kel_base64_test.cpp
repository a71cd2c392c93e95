// Base64 against the base64 tool: padding, the coder's chunk edges, wrapped
// text and inputs beyond one coder buffer.
#include "base/kel_base64.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>

namespace {

using ov_test::shell_quote;

// Everything through a coder of the mode, flush included.
std::string code(int mode, const std::string &in)
{
    kel_base64_ptr b64(kel_base64_new(mode));
    std::string out;
    for (char c : in)
        if (auto chunk = kel_base64_push(b64.get(), static_cast<unsigned char>(c)))
            out += *chunk;
    if (auto rest = kel_base64_flush(b64.get()))
        out += *rest;
    return out;
}

TEST(Base64, OneShotPaddingAndDecoding)
{
    struct {
        std::string plain, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kel_base64_encode(c.plain.data(), c.plain.size()), c.text);
        EXPECT_EQ(kel_base64_decode(c.text), c.plain);
        EXPECT_EQ(code(KEL_BASE64_ENCODE, c.plain), c.text);
        EXPECT_EQ(code(KEL_BASE64_DECODE, c.text), c.plain);
    }
    // Decoding stops at the first "="; an incomplete group gives its whole bytes.
    EXPECT_EQ(kel_base64_decode("Zg"), "f");
    EXPECT_EQ(kel_base64_decode("Zm8"), "fo");
    EXPECT_EQ(kel_base64_decode("Zm9vY"), "foo");
    EXPECT_EQ(kel_base64_decode("Zg==Zm9v"), "f");
}

TEST(Base64, InvalidTextFailsWithMessage)
{
    struct {
        std::string text;
        const char *message;
    } cases[] = {
        {"Zm9v!A==", "invalid base64 character 0x21 at offset 4"},
        {"Zm9v\nYg==", "invalid base64 character 0x0a at offset 4"},
        {"Zm9v Yg==", "invalid base64 character 0x20 at offset 4"},
        {"=Zg=", "invalid base64 character 0x3d at offset 0"},
        {"Z===", "invalid base64 character 0x3d at offset 1"},
        {std::string("Zg\0=", 4), "invalid base64 character 0x00 at offset 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        ov_test::Stack s;
        EXPECT_FALSE(kel_base64_decode(c.text, s.st));
        EXPECT_TRUE(s.has(c.message)) << s.text();
        EXPECT_FALSE(kel_base64_decode(c.text)); // without a stack: the result alone
    }
}

TEST(Base64, EncoderChunksAt2046BytesAndPadsOnlyOnFlush)
{
    for (size_t n : {2046u, 2047u}) {
        SCOPED_TRACE(n);
        std::string data = ov_test::binary(n);
        kel_base64_ptr b64(kel_base64_new(KEL_BASE64_ENCODE));
        for (size_t i = 0; i + 1 < KEL_BASE64_ENC_CHUNK; ++i)
            EXPECT_FALSE(kel_base64_push(b64.get(), static_cast<unsigned char>(data[i])));
        auto chunk = kel_base64_push(b64.get(), static_cast<unsigned char>(data[2045]));
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->size(), 2728u);
        EXPECT_EQ(chunk->find('='), std::string::npos);
        if (n == 2047) {
            EXPECT_FALSE(kel_base64_push(b64.get(), static_cast<unsigned char>(data[2046])));
        }
        auto rest = kel_base64_flush(b64.get());
        if (n == 2046) {
            EXPECT_FALSE(rest);
        } else {
            ASSERT_TRUE(rest);
            EXPECT_EQ(*rest, kel_base64_encode(data.data() + 2046, 1));
            EXPECT_EQ(rest->size(), 4u);
        }
        EXPECT_EQ(*chunk + rest.value_or(""), kel_base64_encode(data.data(), data.size()));
    }
}

TEST(Base64, DecoderChunksAt2048CharactersAndDropsLineBreaks)
{
    std::string data = ov_test::binary(1536);
    std::string text = kel_base64_encode(data.data(), data.size());
    ASSERT_EQ(text.size(), 2048u);
    kel_base64_ptr b64(kel_base64_new(KEL_BASE64_DECODE));
    std::optional<std::string> chunk;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i % 76 == 0) {
            EXPECT_FALSE(kel_base64_push(b64.get(), '\n'));
        }
        chunk = kel_base64_push(b64.get(), static_cast<unsigned char>(text[i]));
        if (i + 1 < text.size()) {
            ASSERT_FALSE(chunk) << i;
        }
    }
    ASSERT_TRUE(chunk);
    EXPECT_EQ(*chunk, data);
    EXPECT_FALSE(kel_base64_flush(b64.get()));
}

// The whole text through the stream decoder in pieces of size piece; nullopt
// when the end reports a lone character.
std::optional<std::string> stream_decode(const std::string &text, size_t piece)
{
    kel_base64_stream s;
    std::string out;
    for (size_t at = 0; at < text.size(); at += piece) {
        size_t n = std::min(piece, text.size() - at);
        std::string buf(kel_base64_stream_room(n), '\0');
        size_t len = kel_base64_stream_put(&s, text.data() + at, n, reinterpret_cast<unsigned char *>(buf.data()));
        EXPECT_LE(len, buf.size());
        out.append(buf, 0, len);
    }
    unsigned char last[2];
    int rest = kel_base64_stream_end(&s, last);
    if (rest < 0)
        return std::nullopt;
    out.append(reinterpret_cast<const char *>(last), rest);
    return out;
}

TEST(Base64, StreamDecoderEqualsTheCoderAtAnyPieceSize)
{
    // Lines of 76 as the encrypted sections have them, CR LF, blanks, a
    // stray character and padding inside; lengths with every remainder.
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 58u, 1000u, 4097u}) {
        std::string data = ov_test::binary(n);
        std::string flat = kel_base64_encode(data.data(), data.size());
        std::string wrapped;
        for (size_t i = 0; i < flat.size(); i += 76)
            wrapped += flat.substr(i, 76) + (i % 152 ? "\n" : "\r\n ");
        for (const std::string &text : {flat, wrapped, "*" + wrapped + "]]"}) {
            for (size_t piece : {1u, 3u, 4u, 7u, 77u, 100000u}) {
                SCOPED_TRACE(testing::Message() << n << " bytes, piece " << piece << ": " << text.substr(0, 20));
                EXPECT_EQ(stream_decode(text, piece), code(KEL_BASE64_DECODE, text));
            }
        }
    }
    // Every character outside the alphabet, at each place of a group, is
    // dropped as the coder drops it.
    for (int ch = 0; ch < 256; ++ch) {
        if (std::isalnum(ch) || ch == '+' || ch == '/')
            continue;
        const std::string c(1, static_cast<char>(ch));
        for (const std::string &text :
             {c + "QUJDREVG", "Q" + c + "UJDREVG", "QU" + c + "JDREVG", "QUJ" + c + "DREVG"}) {
            SCOPED_TRACE(ch);
            EXPECT_EQ(stream_decode(text, 100), code(KEL_BASE64_DECODE, text));
        }
    }
    // A lone character at the end cannot be a byte; two and three give one
    // and two, as the coder's flush.
    EXPECT_EQ(stream_decode("QUJD\nQ", 2), std::nullopt);
    EXPECT_EQ(stream_decode("QUJDQQ==", 3), "ABCA");
    EXPECT_EQ(stream_decode("QUJDQUI=", 5), "ABCAB");
    EXPECT_EQ(stream_decode("", 1), "");
}

TEST(Base64, LongInputsEqualTheBase64Tool)
{
    ov_test::TempDir dir;
    for (size_t n : {2048u, 2049u, 6000u, 100000u}) {
        SCOPED_TRACE(n);
        std::string data = ov_test::binary(n);
        dir.write("data", data);
        std::string wrapped = ov_test::shell_out("base64 " + shell_quote(dir.file("data")));
        std::string flat = ov_test::shell_out("base64 -w0 " + shell_quote(dir.file("data")));
        ASSERT_GT(flat.size(), 2048u);

        EXPECT_EQ(kel_base64_encode(data.data(), data.size()), flat);
        EXPECT_EQ(code(KEL_BASE64_ENCODE, data), flat);
        EXPECT_EQ(kel_base64_decode(flat), data);
        EXPECT_EQ(code(KEL_BASE64_DECODE, wrapped), data);

        dir.write("text", flat);
        EXPECT_EQ(ov_test::shell_out("base64 -d " + shell_quote(dir.file("text"))), data);
    }
}

// The enciphered sections' lines: a text encoded in pieces of whole groups
// (as the section writer hands them over) and a last piece of any length is
// the base64 tool's text wrapped at 76, without the line feed the tool puts
// after a last short line; a first line already begun goes on from its
// column.
TEST(Base64, LinesInPiecesEqualTheBase64Tool)
{
    ov_test::TempDir dir;
    std::mt19937 rng(7);
    for (size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 114u, 1000u, 65536u, 100001u}) {
        SCOPED_TRACE(n);
        const std::string data = ov_test::binary(n);
        dir.write("data", data);
        const std::string tool = ov_test::shell_out("base64 -w76 " + shell_quote(dir.file("data")));
        std::string out;
        size_t col = 0, at = 0;
        while (at < n) {
            size_t piece = std::min<size_t>(n - at, rng() % 5000 / 3 * 3);
            if (piece == 0)
                piece = n - at < 3 ? n - at : 3;
            kel_base64_encode_lines(data.data() + at, piece, 76, col, out);
            at += piece;
        }
        EXPECT_EQ(out + (col ? "\n" : ""), tool);
        EXPECT_EQ(col, kel_base64_encode(data.data(), n).size() % 76);
        // From column 40 of a line begun elsewhere.
        std::string rest;
        col = 40;
        kel_base64_encode_lines(data.data(), n, 76, col, rest);
        const std::string flat = std::string(40, '.') + kel_base64_encode(data.data(), n);
        std::string wrapped;
        for (size_t i = 0; i < flat.size(); i += 76)
            wrapped += flat.substr(i, 76) + (i + 76 <= flat.size() ? "\n" : "");
        EXPECT_EQ(rest, wrapped.substr(40));
    }
}

} // namespace
