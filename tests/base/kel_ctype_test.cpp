// Typed integer access: widths, sign extension and refused codes.
#include "base/kel_ctype.h"

#include "support/estack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The unsigned codes are read with sign extension too: a USHORT of 0xFFFF gives -1, a UCHAR of
// 0x80 gives -128, and a ULONG of 0xFFFFFFFE gives -2 in the int32_t result.
TEST(Ctype, ReadsEachWidthWithSignExtension)
{
    uint16_t u16 = 0xFFFF;
    uint8_t u8 = 0x80;
    uint32_t u32 = 0xFFFFFFFE;
    int16_t s16 = -2;
    struct Case {
        int code;
        const void *ptr;
        int32_t expected;
    } cases[] = {
        {KEL_CTYPE_SHORT, &s16, -2},
        {KEL_CTYPE_USHORT, &u16, -1},   // sign-extended as well
        {KEL_CTYPE_INT, &u32, -2},
        {KEL_CTYPE_ULONG, &u32, -2},
        {KEL_CTYPE_CHAR, &u8, -128},
        {KEL_CTYPE_UCHAR, &u8, -128},   // sign-extended as well
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kel_Ctype_name(c.code));
        int32_t out = 0;
        // A null stack is passed where no error is expected.
        EXPECT_EQ(kel_Ctype_ptr_int2long(c.code, c.ptr, &out, nullptr), 0);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Ctype, WritesOnlyTheFieldsWidth)
{
    unsigned char buf[8];
    std::memset(buf, 0xAA, sizeof buf);
    // Writing cuts the value down to the field's width: 0x12345678 as USHORT leaves 0x5678, and
    // the 0xAA bytes show that the neighbouring bytes are untouched.
    EXPECT_EQ(kel_Ctype_ptr_long2int(KEL_CTYPE_USHORT, buf, 0x12345678, nullptr), 0);
    uint16_t v;
    std::memcpy(&v, buf, 2);
    EXPECT_EQ(v, 0x5678);
    EXPECT_EQ(buf[2], 0xAA);
    EXPECT_EQ(kel_Ctype_ptr_long2int(KEL_CTYPE_CHAR, buf + 4, -1, nullptr), 0);
    EXPECT_EQ(buf[4], 0xFF);
    EXPECT_EQ(buf[5], 0xAA);
}

TEST(Ctype, RefusesCodesAbove7)
{
    ov_test::Stack s;
    int32_t out = 7;
    double d = 1.0;
    // Refused codes return 1 and leave the target alone; the message carries the code's number.
    EXPECT_EQ(kel_Ctype_ptr_int2long(KEL_CTYPE_DOUBLE, &d, &out, s.st), 1);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(s.top_message(), "unsupported type (9)");
    EXPECT_EQ(kel_Ctype_ptr_long2int(KEL_CTYPE_STRUCT, &d, 1, s.st), 1);
    // With a null stack the refusal still returns 1 but pushes nothing, so the stack holds 2
    // entries.
    EXPECT_EQ(kel_Ctype_ptr_long2int(KEL_CTYPE_STRING, &d, 1, nullptr), 1);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(s.size(), 2);
    // Each entry starts with the refusing function's location.
    EXPECT_EQ(s.top().rfind("kel_Ctype_ptr_long2int()[", 0), 0u) << s.top();
    EXPECT_EQ(s.top_message(), "unsupported type (12)");

    EXPECT_STREQ(kel_Ctype_name(KEL_CTYPE_SHORT), "KEL_CTYPE_SHORT");
    EXPECT_STREQ(kel_Ctype_name(KEL_CTYPE_STRUCT), "KEL_CTYPE_STRUCT");
    // Codes outside the table, above it or negative, are named "undefined".
    EXPECT_STREQ(kel_Ctype_name(13), "undefined");
    EXPECT_STREQ(kel_Ctype_name(-1), "undefined");
}

} // namespace
