// fixed.h - 16.16 fixed point and the saturating float-to-integer conversions.
#pragma once

#include <cstdint>
#include <limits>

constexpr int FRACBITS = 16;
constexpr int32_t FRACUNIT = 1 << FRACBITS;
constexpr int32_t FRACMASK = FRACUNIT - 1;

// Truncation toward zero that saturates at the 32-bit limits; NaN gives INT32_MIN.
inline int32_t ftoi_sat(double v)
{
    if (!(v > -2147483649.0))
        return std::numeric_limits<int32_t>::min();     // also NaN
    if (v >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}
inline int32_t ftoi_sat(float v)
{
    return ftoi_sat(static_cast<double>(v));
}

// A float in 16.16: times 65536 in single precision, then the saturating truncation.
inline int32_t tofixed(float v)
{
    return ftoi_sat(v * 65536.0f);
}

// Additions of 16.16 numbers wrap modulo 2^32, without undefined behaviour.
inline int32_t fixadd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t fixsub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
