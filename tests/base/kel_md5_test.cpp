// MD5 against md5sum, across the block boundaries where padding goes wrong.
#include "base/kel_md5.h"
#include "support/bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pipes the data through md5sum from a file; the first 32 characters of its output are the hex
// digest, before the file name.
std::string md5sum_of(const ov_test::TempDir &dir, const std::string &data)
{
    dir.write("md5.in", data);
    return ov_test::shell_out("md5sum < " + ov_test::shell_quote(dir.file("md5.in"))).substr(0, 32);
}

TEST(Md5, HexStrEqualsMd5sum)
{
    ov_test::TempDir dir;
    EXPECT_EQ(kel_md5_hex_str("xj"), "fcd99748cb6720b002105b4410279c93");
    std::vector<std::string> inputs{"", "xj", "message digest"};
    // MD5 pads with one byte and an 8-byte length, so 55 bytes still fit one 64-byte block (55 + 1
    // + 8 = 64), while 56 spills into a second block.
    for (size_t n : {55, 56, 63, 64, 65, 1000}) // around the padding's block boundary
        inputs.push_back(ov_test::binary(n));
    for (const std::string &data : inputs) {
        SCOPED_TRACE(data.size());
        EXPECT_EQ(kel_md5_hex_str(data), md5sum_of(dir, data));
    }
}

TEST(Md5, PiecewiseUpdatesEqualOneShotAndFinalWipesContext)
{
    std::string data = ov_test::binary(1000);
    // The piece sizes straddle the 64-byte block: 63 and 65 leave partial blocks between updates,
    // and 999 leaves a single byte for the last call.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 999u}) {
        SCOPED_TRACE(piece);
        kel_md5_ptr ctx(kel_md5_new());
        for (size_t pos = 0; pos < data.size(); pos += piece)
            kel_md5_update(ctx.get(), data.data() + pos, std::min(piece, data.size() - pos));
        unsigned char digest[KEL_MD5_DIGESTSIZE];
        kel_md5_final(digest, ctx.get());
        kel_md5_ctx zero;
        std::memset(&zero, 0, sizeof zero);
        // After kel_md5_final, the context, still owned by ctx, must be all zero bytes.
        EXPECT_EQ(std::memcmp(ctx.get(), &zero, sizeof zero), 0);
        kel_md5_ctx one;
        kel_md5_init(&one);
        kel_md5_update(&one, data.data(), data.size());
        unsigned char expect[KEL_MD5_DIGESTSIZE];
        kel_md5_final(expect, &one);
        EXPECT_EQ(std::memcmp(digest, expect, sizeof digest), 0);
    }
}

} // namespace
