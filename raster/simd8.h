// simd8.h - eight-lane helpers for the AVX2 files; included after AVX2_BEGIN (platform/avx2.h).
// Everything here has internal linkage.
#pragma once

#include <cstdint>

namespace {

// Truncation toward zero, saturating at the 32-bit limits, NaN to the lowest: ftoi_sat of a
// float in each lane. The conversion gives the lowest value for NaN and for anything out of
// range; only the values from 2^31 up must become the highest instead.
inline __m256i ftoi_sat8(__m256 v)
{
    const __m256i t = _mm256_cvttps_epi32(v);
    const __m256 big = _mm256_cmp_ps(v, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ);
    return _mm256_blendv_epi8(t, _mm256_set1_epi32(INT32_MAX), _mm256_castps_si256(big));
}

// tofixed in each lane: times 65536 in single precision, then the saturating truncation.
inline __m256i tofixed8(__m256 v)
{
    return ftoi_sat8(_mm256_mul_ps(v, _mm256_set1_ps(65536.0f)));
}

// m ? a : b, lane by lane, for a mask from a float comparison.
inline __m256 sel(__m256 m, __m256 a, __m256 b)
{
    return _mm256_blendv_ps(b, a, m);
}
inline __m256i sel(__m256 m, __m256i a, __m256i b)
{
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), m));
}
inline __m256i sel(__m256i m, __m256i a, __m256i b)
{
    return _mm256_blendv_epi8(b, a, m);
}

}  // namespace
