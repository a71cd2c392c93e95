// Typed integer access through untyped pointers.
#include "base/kel_ctype.h"

#include <cstring>

namespace {

// Indexed by code, so the order must follow the enum's values 0-12; kel_Ctype_name bounds the
// index by this array's size.
const char *const names[] = {
    "KEL_CTYPE_SHORT", "KEL_CTYPE_USHORT", "KEL_CTYPE_INT",    "KEL_CTYPE_UINT",   "KEL_CTYPE_LONG",
    "KEL_CTYPE_ULONG", "KEL_CTYPE_CHAR",   "KEL_CTYPE_UCHAR",  "KEL_CTYPE_STRING", "KEL_CTYPE_DOUBLE",
    "KEL_CTYPE_FLOAT", "KEL_CTYPE_TIME_T", "KEL_CTYPE_STRUCT",
};

// Width in bytes of a convertible code, 0 for any other.
size_t width_of(int code)
{
    // LONG and ULONG take 4 bytes like INT, so every convertible code fits the 32-bit value; codes
    // 8-12 and unknown ones give 0 and are refused by both callers.
    switch (code) {
    case KEL_CTYPE_SHORT:
    case KEL_CTYPE_USHORT: return 2;
    case KEL_CTYPE_INT:
    case KEL_CTYPE_UINT:
    case KEL_CTYPE_LONG:
    case KEL_CTYPE_ULONG: return 4;
    case KEL_CTYPE_CHAR:
    case KEL_CTYPE_UCHAR: return 1;
    default: return 0;
    }
}

// Always returns 1; the message is pushed only when a stack is given, so callers passing none see
// just the return code.
int unsupported(int code, kel_el_estack *st, const std::string &where)
{
    if (st)
        kel_err_push(st, -1, "%s: unsupported type (%d)", where.c_str(), code);
    return 1;
}

} // namespace

const char *kel_Ctype_name(int code)
{
    if (code < 0 || code >= static_cast<int>(sizeof names / sizeof names[0]))
        return "undefined";
    return names[code];
}

int kel_Ctype_ptr_int2long(int code, const void *ptr, int32_t *out, kel_el_estack *st)
{
    // The 1- and 2-byte cases read into a signed local, so a UCHAR byte 0xFF arrives as -1; memcpy
    // reads without requiring ptr to be aligned.
    switch (width_of(code)) {
    case 1: {
        int8_t v;
        std::memcpy(&v, ptr, 1);
        *out = v;
        return 0;
    }
    case 2: {
        int16_t v;
        std::memcpy(&v, ptr, 2);
        *out = v;
        return 0;
    }
    case 4:
        std::memcpy(out, ptr, 4);
        return 0;
    default:
        return unsupported(code, st, KEL_LOC);
    }
}

int kel_Ctype_ptr_long2int(int code, void *ptr, int32_t value, kel_el_estack *st)
{
    switch (width_of(code)) {
    case 1: {
        // Narrowing keeps the low bits: 300 stored as CHAR becomes 44 (300 - 256).
        auto v = static_cast<int8_t>(value);
        std::memcpy(ptr, &v, 1);
        return 0;
    }
    case 2: {
        auto v = static_cast<int16_t>(value);
        std::memcpy(ptr, &v, 2);
        return 0;
    }
    case 4:
        std::memcpy(ptr, &value, 4);
        return 0;
    default:
        return unsupported(code, st, KEL_LOC);
    }
}
