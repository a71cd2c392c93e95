// Reading and writing an integer of a field's declared C width through an
// untyped pointer, for the row binding that moves values between records
// and widgets. Values travel as 32-bit integers.
// Not for texts, floating-point or time values: those codes are refused.
#pragma once

#include "base/kel_err.h"

#include <cstdint>

// Codes of the field types; 0-7 are convertible integers.
enum : int {
    KEL_CTYPE_SHORT = 0,  // 16-bit, sign-extended
    KEL_CTYPE_USHORT = 1, // 16-bit, sign-extended as well
    KEL_CTYPE_INT = 2,    // 32-bit
    KEL_CTYPE_UINT = 3,   // 32-bit
    KEL_CTYPE_LONG = 4,   // 32-bit
    KEL_CTYPE_ULONG = 5,  // 32-bit
    KEL_CTYPE_CHAR = 6,   // 8-bit, sign-extended
    KEL_CTYPE_UCHAR = 7,  // 8-bit, sign-extended as well
    KEL_CTYPE_STRING = 8,
    KEL_CTYPE_DOUBLE = 9,
    KEL_CTYPE_FLOAT = 10,
    KEL_CTYPE_TIME_T = 11,
    KEL_CTYPE_STRUCT = 12,
};

// "KEL_CTYPE_SHORT" ... "KEL_CTYPE_STRUCT"; "undefined" for any other code.
const char *kel_Ctype_name(int code);

// Reads the value behind ptr in the width of code into *out. 0 on success;
// 1 for a code that is not 0-7, after pushing "<location>: unsupported type
// (<code>)" with code -1 when st is given.
int kel_Ctype_ptr_int2long(int code, const void *ptr, int32_t *out, kel_el_estack *st);

// Stores value behind ptr in the width of code (higher bits are dropped).
// 0 on success; 1 and the same message as above for a code that is not 0-7.
int kel_Ctype_ptr_long2int(int code, void *ptr, int32_t value, kel_el_estack *st);
