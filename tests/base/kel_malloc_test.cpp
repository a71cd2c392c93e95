// Checked allocation: copies, NULL handling and the end of the process when
// memory runs out.
#include "base/kel_malloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Malloc, StrdupCopiesAndPassesNullThrough)
{
    char *p = kel_strdup("Konto");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "Konto");
    p = static_cast<char *>(kel_realloc(p, 64));
    EXPECT_STREQ(p, "Konto");
    kel_free(p);
    EXPECT_EQ(kel_strdup(nullptr), nullptr);
    kel_free(nullptr);
    void *z = kel_malloc(0); // still a block that can be freed
    EXPECT_NE(z, nullptr);
    kel_free(z);
    auto *c = static_cast<unsigned char *>(kel_calloc(4, 4));
    EXPECT_EQ(c[15], 0);
    kel_free(c);
}

TEST(MallocDeathTest, ImpossibleSizeEndsTheProcess)
{
    // Under AddressSanitizer the sanitizer reports the size before we can.
    EXPECT_DEATH(kel_free(kel_malloc(SIZE_MAX / 2)), "out of memory|requested allocation size");
}

} // namespace
