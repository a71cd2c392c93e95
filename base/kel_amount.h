// Money arithmetic on doubles, decided on the amounts' decimal texts so that
// every form, the journal, the runs and the importers agree to the cent on
// what "equal" and "rounded" mean. The canonical text of an amount is
// printf's "%18.8f" under the "C" locale: the results never depend on the
// process locale, and every finite double is handled.
// Not a decimal type: amounts stay doubles everywhere else.
#pragma once

#include <cstdint>

// 1 when the "%18.8f" texts of a and b are equal, else 0. A value v with
// -0.00000001 < v <= 0 counts as +0, so a tiny negative amount equals zero.
int kel_amount_equal(double a, double b);

// value rounded to decimals places (0 to 7), half away from zero, decided
// on its "%18.8f" text: 1.005 -> 1.01, -2.675 -> -2.68, 0.004999999 -> 0.01.
// Never returns a negative zero.
double kel_amount_round(int decimals, double value);

// value cut toward zero to decimals places, through the "%f" text of
// value * 10^decimals (which rounds to six places first, so 0.57 stays
// 0.57). Never returns a negative zero.
double kel_amount_trunc(int decimals, double value);

// value rounded to an integer, half away from zero, on its "%18.8f" text;
// results beyond the 32-bit range saturate.
int32_t kel_amount_round_int(double value);

// The integer part of value, toward zero; results beyond the 32-bit range
// saturate.
int32_t kel_amount_to_long(double value);

// 1 when |a - b| <= |tolerance|, else 0.
int kel_amount_near(double a, double b, double tolerance);
