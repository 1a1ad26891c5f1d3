// fade_avx2.cpp - the fade and the blur of fade.cpp on 32 bytes at a time.
#include "raster/fade_avx2.h"

#include <cstdint>

#include "platform/avx2.h"

// Darkens bytes, or averages each one's four neighbours and darkens the mean, 32 at a time. The
// outer functions forward to block loops built on shared helpers. The count returned tells the
// caller where its tail starts.
AVX2_BEGIN

namespace {

// The steps of fade.cpp's fade16 and quarter16, on 32 bytes.
inline __m256i fade32(__m256i v)
{
    // The mask drops bits the 16-bit shift pulls in from the neighbouring byte.
    const __m256i sixteenth = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    // Saturation keeps 0 at 0; 16 gives 16 - 1 - 1 = 14.
    return _mm256_subs_epu8(_mm256_sub_epi8(v, sixteenth), _mm256_set1_epi8(1));
}

inline __m256i quarter32(__m256i a, __m256i b, __m256i c, __m256i e)
{
    const __m256i ab = _mm256_avg_epu8(a, b);
    const __m256i ce = _mm256_avg_epu8(c, e);
    // Averages round up, so a low bit set here means one too much: 1, 0, 0, 0 averages to 1,
    // corrected to 0.
    const __m256i odd = _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, e)),
                                        _mm256_xor_si256(ab, ce));
    return _mm256_sub_epi8(_mm256_avg_epu8(ab, ce), _mm256_and_si256(odd, _mm256_set1_epi8(1)));
}

inline __m256i load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

int64_t fadeblocks(const uint8_t* s, uint8_t* d, int64_t n)
{
    int64_t k = 0;
#pragma GCC unroll 4
    // With n = 100 this stops at 96.
    for (; k + 32 <= n; k += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), fade32(load32(s + k)));
    return k;
}

int64_t blurblocks(const uint8_t* c, uint8_t* d, int64_t w, int64_t n)
{
    int64_t k = 0;
#pragma GCC unroll 4
    for (; k + 32 <= n; k += 32) {
        // Reads one byte beyond the block on either side, and the rows above and below.
        const __m256i q = quarter32(load32(c + k - 1), load32(c + k + 1), load32(c + k - w), load32(c + k + w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), fade32(q));
    }
    return k;
}

// The steps of fade.cpp's rampfadeblocks_sse2 and rampblurblocks_sse2, on 32 bytes.
int64_t rampfadeblocks(const uint8_t* s, uint8_t* d, int64_t n, uint8_t mask)
{
    const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
    int64_t k = 0;
#pragma GCC unroll 4
    for (; k + 32 <= n; k += 32) {
        const __m256i v = load32(s + k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k),
                            _mm256_or_si256(_mm256_andnot_si256(m, v), fade32(_mm256_and_si256(v, m))));
    }
    return k;
}

// A ramp's levels are 127 at most (two ramps or more), so two of them add up within a byte:
// the quarter of the four is the halved mean of the two pair sums, and the brightest
// neighbour is found pair by pair (left over right, above over below, the left pair over the
// other on equal levels), which is the first of the four with the highest level.
int64_t rampblurblocks(const uint8_t* c, uint8_t* d, int64_t w, int64_t n, uint8_t mask)
{
    const __m256i m = _mm256_set1_epi8(static_cast<char>(mask));
    const __m256i one = _mm256_set1_epi8(1);
    int64_t k = 0;
#pragma GCC unroll 2
    for (; k + 32 <= n; k += 32) {
        const __m256i a = load32(c + k - 1), b = load32(c + k + 1), u = load32(c + k - w), e = load32(c + k + w);
        const __m256i la = _mm256_and_si256(a, m), lb = _mm256_and_si256(b, m), lu = _mm256_and_si256(u, m),
                      le = _mm256_and_si256(e, m);
        const __m256i ab = _mm256_add_epi8(la, lb), ue = _mm256_add_epi8(lu, le);
        const __m256i half = _mm256_sub_epi8(_mm256_avg_epu8(ab, ue), _mm256_and_si256(_mm256_xor_si256(ab, ue), one));
        const __m256i quarter = _mm256_and_si256(_mm256_srli_epi16(half, 1), _mm256_set1_epi8(0x7F));
        const __m256i mab = _mm256_max_epu8(la, lb), mue = _mm256_max_epu8(lu, le);
        const __m256i sab = _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi8(lb, la));
        const __m256i sue = _mm256_blendv_epi8(u, e, _mm256_cmpgt_epi8(le, lu));
        const __m256i from = _mm256_blendv_epi8(sab, sue, _mm256_cmpgt_epi8(mue, mab));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_or_si256(_mm256_andnot_si256(m, from), fade32(quarter)));
    }
    return k;
}

}  // namespace

AVX2_END

int64_t fadeblocks_avx2(const uint8_t* s, uint8_t* d, int64_t n)
{
    return fadeblocks(s, d, n);
}

int64_t blurblocks_avx2(const uint8_t* c, uint8_t* d, int64_t w, int64_t n)
{
    return blurblocks(c, d, w, n);
}

int64_t rampfadeblocks_avx2(const uint8_t* s, uint8_t* d, int64_t n, uint8_t mask)
{
    return rampfadeblocks(s, d, n, mask);
}

int64_t rampblurblocks_avx2(const uint8_t* c, uint8_t* d, int64_t w, int64_t n, uint8_t mask)
{
    return rampblurblocks(c, d, w, n, mask);
}
