// The nine rounding rules with their tolerance.
#include "db/foundation/values/rounding.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "db/foundation/streams/endian.h"
#include "db/foundation/errors/runtime_errors.h"

// The 80-bit format keeps its integer bit in the mantissa, so infinity has a nonzero mantissa too
// and is caught together with NaN.
bool IsNotFiniteExtended(long double Value) {
    unsigned char Bytes[ExtendedSize];
    StoreExtended(Bytes, Value);
    const uint64_t Mantissa = LoadUInt64(Bytes);
    const uint16_t Exponent = LoadUInt16(Bytes + 8) & 0x7FFF;
    return Exponent == 0x7FFF && Mantissa != 0;
}

namespace {

// Nearest integer, ties to even, as a 64-bit integer; outside that range it
// raises EInvalidOp rather than saturating.
long double R(long double Y) {
    const long double N = std::nearbyintl(Y);  // default rounding: ties to even
    // The upper limit is exclusive because 2^63 no longer fits int64_t; the negated test also
    // catches NaN.
    if (!(N >= -9223372036854775808.0L && N < 9223372036854775808.0L))
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<long double>(static_cast<int64_t>(N));
}

}  // namespace

long double RoundToDecimalsEx(int32_t Decimals, RoundingMode Mode, long double Value,
                              double Tolerance) {
    if (IsNotFiniteExtended(Value) || Mode == 0) return Value;
    long double P = 1.0L;
    // Widening before llabs keeps the lowest int32_t from overflowing, and stopping at infinity
    // cuts the loop short for huge Decimals.
    for (int64_t I = 0, N = std::llabs(static_cast<int64_t>(Decimals)); I < N; ++I) {
        P *= 10;
        if (std::isinf(P)) break;
    }
    long double X, E;
    if (Decimals >= 0) {
        X = Value * P;
        E = std::fabs(Value * Tolerance) * P;
    } else {
        X = Value / P;
        E = std::fabs(Value * Tolerance) / P;
    }
    long double N;
    switch (Mode) {
        case 1:
            // At a tie X - E and X + E round to different neighbours and the even one is kept:
            // 2.675 to two places tries 267, finds it odd and takes 268.
            N = R(X - E);
            if (std::fmod(N, 2.0L) != 0) N = R(X + E);
            break;
        case 2: N = R(X + E); break;
        case 3: N = R(X - E); break;
        case 4: N = R(std::fabs(X) - E); break;
        case 5: N = R(std::fabs(X) + E); break;
        // Taking off a half before rounding to nearest gives the floor: -2.1 becomes -2.6, then
        // -3. E keeps an exact 3 from becoming the tie 2.5, which would round to 2.
        case 6: N = R(X + E - 0.5L); break;
        case 7: N = R(X - E + 0.5L); break;
        case 8: N = R(std::fabs(X) + E - 0.5L); break;
        case 9: N = R(std::fabs(X) - E + 0.5L); break;
        default: N = R(X); break;
    }
    long double Result = Decimals >= 0 ? N / P : N * P;
    // These modes rounded the magnitude, so the sign is put back here.
    if ((Mode == 4 || Mode == 5 || Mode == 8 || Mode == 9) && Value < 0) Result = -Result;
    return Result;
}

long double RoundToDecimals(int32_t Decimals, RoundingMode Mode, double Value) {
    return RoundToDecimalsEx(Decimals, Mode, Value, DefaultRoundingTolerance);
}
