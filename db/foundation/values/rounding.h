// Decimal rounding for the SQL function ROUND.
//
// Rounds on the 80-bit extended float under one of nine rules. Binary floats
// hold most decimals only approximately (2.675 is stored as 2.67499999...), so
// a relative tolerance widens every tie and every integer: a scaled value
// within it of a half counts as exactly half, one within it of an integer as
// that integer.
#pragma once

#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "rounding works on the x87 80-bit extended float");

// 0 none, 1 HALFEVEN, 2 HALFPOS, 3 HALFNEG, 4 HALFDOWN, 5 HALFUP,
// 6 RNDNEG, 7 RNDPOS, 8 RNDDOWN, 9 RNDUP; above 9: nearest, ties to even,
// without tolerance.
using RoundingMode = uint8_t;

inline constexpr double DefaultRoundingTolerance = 5.481726184209375e-16;

// Value rounded to Decimals places (negative: tens, hundreds, ...). NaN and
// infinities pass unchanged. A scaled value outside the 64-bit integer range
// raises EInvalidOp, the invalid floating-point operation error.
long double RoundToDecimalsEx(int32_t Decimals, RoundingMode Mode, long double Value,
                              double Tolerance);
long double RoundToDecimals(int32_t Decimals, RoundingMode Mode, double Value);

// True for NaN and infinity: all exponent bits set, mantissa not zero.
bool IsNotFiniteExtended(long double Value);
