// fade.cpp - whole buffers cleared, faded or blurred, in parts on the worker threads.
#include "raster/fade.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/settings.h"
#include "display/colormap.h"
#include "display/display.h"
#include "platform/partsize.h"
#include "platform/platform.h"
#include "raster/fade_avx2.h"

namespace {

// When a whole-buffer job is worth handing to other threads, and the least output a part
// then has. A zero fill runs at the cache's speed on one core, and moving the lines it
// writes between cores costs more than it saves until the buffer no longer fits the caches;
// a fade is the plain pass a part is measured in, and the blur's byte is counted as four of
// a fade's. A fade or blur of fewer than two parts' worth stays whole.
struct sharing {
    int64_t least;       // output bytes below which the job stays on the calling thread
    int64_t part;
};
constexpr int64_t WORTH = int64_t(PARTWORTH);
constexpr sharing CLEARPARTS{96 * WORTH, 8 * WORTH};
constexpr sharing FADEPARTS{2 * WORTH, WORTH};
constexpr sharing BLURPARTS{2 * WORTH, WORTH / 4};
// Part edges fall on whole cache lines of the written buffer, so no two threads share one.
constexpr int64_t LINE = 64;

// 0 for a negative w, w otherwise, without a branch: the sign spreads into a mask.
inline uint8_t clampzero(int32_t w)
{
    return static_cast<uint8_t>(w & ~(w >> 31));
}

inline uint8_t fadeof(int32_t v)
{
    return clampzero(v - (v >> 4) - 1);
}

inline uint8_t blurof(int32_t sum)
{
    return clampzero((sum >> 2) - (sum >> 6) - 1);
}

// The surfaces style's pixels are a ramp (the bits above mask) and a level within it (the
// bits of mask): the level fades as a grey pixel does, and the ramp stays.
inline uint8_t rampfadeof(uint8_t v, uint8_t mask)
{
    return static_cast<uint8_t>((v & ~mask) | fadeof(v & mask));
}

// The neighbours' levels blurred as grey pixels are, in the ramp of the brightest neighbour:
// of equal levels the first of left, right, above, below.
inline uint8_t rampblurof(uint8_t a, uint8_t b, uint8_t c, uint8_t e, uint8_t mask)
{
    const int32_t la = a & mask, lb = b & mask, lc = c & mask, le = e & mask;
    uint8_t from = a;
    int32_t most = la;
    if (lb > most)
        most = lb, from = b;
    if (lc > most)
        most = lc, from = c;
    if (le > most)
        from = e;
    return static_cast<uint8_t>((from & ~mask) | blurof(la + lb + lc + le));
}

// ---------------------------------------------------------------- one span of the output
//
// A span is n bytes of the output; the blur reads, for output byte k, the bytes k - 1, k + 1,
// k - w and k + w around the centre pointer c, which the caller keeps at least w + 1 bytes
// inside its buffer at both ends. The widest blocks platform_vectors() allows go first, then
// narrower ones, then the bytes left one by one: every width gives the same bytes.

#ifdef __SSE2__

// v - (v >> 4) never goes below 0, so the last "- 1" is a subtraction that stops at 0.
inline __m128i fade16(__m128i v)
{
    const __m128i sixteenth = _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
    return _mm_subs_epu8(_mm_sub_epi8(v, sixteenth), _mm_set1_epi8(1));
}

// The blur in bytes, without widening. With t = s >> 2 the result is t - (t >> 4) - 1, the
// fade of t, as s >> 6 is t >> 4. And t comes from rounded-up averages: with A = avg(a, b)
// and C = avg(c, e), a + b = 2A - ((a ^ b) & 1) and c + e likewise, and working the floor
// through gives t = avg(A, C) - 1 when either pair's sum is odd or A + C is odd, avg(A, C)
// otherwise: one low bit of (a ^ b) | (c ^ e) | (A ^ C). fade_avx2.cpp takes the same steps.
inline __m128i quarter16(__m128i a, __m128i b, __m128i c, __m128i e)
{
    const __m128i ab = _mm_avg_epu8(a, b);
    const __m128i ce = _mm_avg_epu8(c, e);
    const __m128i odd = _mm_or_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, e)), _mm_xor_si128(ab, ce));
    return _mm_sub_epi8(_mm_avg_epu8(ab, ce), _mm_and_si128(odd, _mm_set1_epi8(1)));
}

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

int64_t fadeblocks_sse2(const uint8_t* s, uint8_t* d, int64_t n)
{
    int64_t k = 0;
    for (; k + 16 <= n; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), fade16(load16(s + k)));
    return k;
}

int64_t blurblocks_sse2(const uint8_t* c, uint8_t* d, int64_t w, int64_t n)
{
    int64_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i q = quarter16(load16(c + k - 1), load16(c + k + 1), load16(c + k - w), load16(c + k + w));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), fade16(q));
    }
    return k;
}

// x where the mask is set, else y.
inline __m128i pick16(__m128i mask, __m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

int64_t rampfadeblocks_sse2(const uint8_t* s, uint8_t* d, int64_t n, uint8_t mask)
{
    const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
    int64_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i v = load16(s + k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_or_si128(_mm_andnot_si128(m, v), fade16(_mm_and_si128(v, m))));
    }
    return k;
}

// rampblurof on 16 bytes: the ramp picked from below up, so that the first neighbour of the
// brightest level is the one left standing.
int64_t rampblurblocks_sse2(const uint8_t* c, uint8_t* d, int64_t w, int64_t n, uint8_t mask)
{
    const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
    int64_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i a = load16(c + k - 1), b = load16(c + k + 1), u = load16(c + k - w), e = load16(c + k + w);
        const __m128i la = _mm_and_si128(a, m), lb = _mm_and_si128(b, m), lu = _mm_and_si128(u, m),
                      le = _mm_and_si128(e, m);
        const __m128i most = _mm_max_epu8(_mm_max_epu8(la, lb), _mm_max_epu8(lu, le));
        __m128i from = pick16(_mm_cmpeq_epi8(lu, most), u, e);
        from = pick16(_mm_cmpeq_epi8(lb, most), b, from);
        from = pick16(_mm_cmpeq_epi8(la, most), a, from);
        const __m128i level = fade16(quarter16(la, lb, lu, le));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_or_si128(_mm_andnot_si128(m, from), level));
    }
    return k;
}

#else

int64_t fadeblocks_sse2(const uint8_t*, uint8_t*, int64_t)
{
    return 0;
}
int64_t blurblocks_sse2(const uint8_t*, uint8_t*, int64_t, int64_t)
{
    return 0;
}
int64_t rampfadeblocks_sse2(const uint8_t*, uint8_t*, int64_t, uint8_t)
{
    return 0;
}
int64_t rampblurblocks_sse2(const uint8_t*, uint8_t*, int64_t, int64_t, uint8_t)
{
    return 0;
}

#endif

void fadespan(const uint8_t* s, uint8_t* d, int64_t n, int vectors)
{
    int64_t k = vectors >= VECTORS_AVX2 ? fadeblocks_avx2(s, d, n) : 0;
    if (vectors >= VECTORS_SSE2)
        k += fadeblocks_sse2(s + k, d + k, n - k);
    for (; k < n; k++)
        d[k] = fadeof(s[k]);
}

void blurspan(const uint8_t* c, uint8_t* d, int64_t w, int64_t n, int vectors)
{
    int64_t k = vectors >= VECTORS_AVX2 ? blurblocks_avx2(c, d, w, n) : 0;
    if (vectors >= VECTORS_SSE2)
        k += blurblocks_sse2(c + k, d + k, w, n - k);
    for (; k < n; k++)
        d[k] = blurof(c[k - 1] + c[k + 1] + c[k - w] + c[k + w]);
}

void rampfadespan(const uint8_t* s, uint8_t* d, int64_t n, uint8_t mask, int vectors)
{
    int64_t k = vectors >= VECTORS_AVX2 ? rampfadeblocks_avx2(s, d, n, mask) : 0;
    if (vectors >= VECTORS_SSE2)
        k += rampfadeblocks_sse2(s + k, d + k, n - k, mask);
    for (; k < n; k++)
        d[k] = rampfadeof(s[k], mask);
}

void rampblurspan(const uint8_t* c, uint8_t* d, int64_t w, int64_t n, uint8_t mask, int vectors)
{
    int64_t k = vectors >= VECTORS_AVX2 ? rampblurblocks_avx2(c, d, w, n, mask) : 0;
    if (vectors >= VECTORS_SSE2)
        k += rampblurblocks_sse2(c + k, d + k, w, n - k, mask);
    for (; k < n; k++)
        d[k] = rampblurof(c[k - 1], c[k + 1], c[k - w], c[k + w], mask);
}

// ---------------------------------------------------------------- parts

enum class op { clear, fade, blur };

// Output bytes [begin, end) of one job over whole buffers. The blur's centre for output byte
// q is source byte q + soff.
struct Job {
    op what;
    const uint8_t* src;
    uint8_t* dst;
    int64_t w;           // blur: the row stride
    int64_t soff;        // blur: from an output index to its centre's source index
    int64_t begin, end;  // output byte indices
    int vectors;         // the code platform_vectors() allowed when the job began
    int levelbits = 8;   // fade and blur: the bits of a pixel's level (8: the grey ramp)
};

uint8_t levelmask(const Job& j)
{
    return static_cast<uint8_t>((1 << std::clamp(j.levelbits, 0, 8)) - 1);
}

void runspan(const Job& j, int64_t b, int64_t e)
{
    if (b >= e)
        return;
    switch (j.what) {
    case op::clear:
        std::memset(j.dst + b, 0, static_cast<size_t>(e - b));
        break;
    case op::fade:
        if (j.levelbits >= 8)
            fadespan(j.src + b, j.dst + b, e - b, j.vectors);
        else
            rampfadespan(j.src + b, j.dst + b, e - b, levelmask(j), j.vectors);
        break;
    case op::blur:
        if (j.levelbits >= 8)
            blurspan(j.src + (j.soff + b), j.dst + b, j.w, e - b, j.vectors);
        else
            rampblurspan(j.src + (j.soff + b), j.dst + b, j.w, e - b, levelmask(j), j.vectors);
        break;
    }
}

// Edge i of parts: an equal share of the output, moved back to the start of its cache line;
// edge 0 is the first byte and edge parts the end.
int64_t partedge(const Job& j, int i, int parts)
{
    if (i <= 0)
        return j.begin;
    if (i >= parts)
        return j.end;
    const int64_t at = j.begin + (j.end - j.begin) * i / parts;
    const int64_t offline = static_cast<int64_t>((reinterpret_cast<uintptr_t>(j.dst) + at) & (LINE - 1));
    return std::max(j.begin, at - offline);
}

void runpart(int part, int parts, void* arg)
{
    const Job& j = *static_cast<const Job*>(arg);
    runspan(j, partedge(j, part, parts), partedge(j, part + 1, parts));
}

// Large jobs are cut into one part a thread; the parts write disjoint bytes of the output
// and only read the source, so they need no order.
void run(const Job& j)
{
    const int64_t n = j.end - j.begin;
    if (n <= 0)
        return;
    const sharing b = j.what == op::clear ? CLEARPARTS : j.what == op::fade ? FADEPARTS : BLURPARTS;
    const int64_t most = n < b.least ? 1 : std::max<int64_t>(1, n / b.part);
    const int parts = static_cast<int>(std::min<int64_t>(platform_threads(), most));
    if (parts <= 1) {
        runspan(j, j.begin, j.end);
        return;
    }
    Job copy = j;
    platform_parallel(parts, runpart, &copy);
}

int64_t pixelcount()
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<int64_t>(width) * height;
}

} // namespace

// Zero-fills all of the bytes, the tail past the last whole sixteen included, so no stale
// bytes survive at the end of a buffer whose size is not a multiple of 16.
void clearbuf(void* buffer, int64_t bytes)
{
    if (!buffer || bytes <= 0)
        return;
    run(Job{op::clear, nullptr, static_cast<uint8_t*>(buffer), 0, 0, 0, bytes, VECTORS_PLAIN});
}

// Every row but the last loses a sixteenth (rounded down) plus one.
void fadebuf(const uint8_t* src, uint8_t* dst)
{
    if (!src || !dst || width <= 0 || height - 1 <= 0)
        return;
    run(Job{op::fade, src, dst, 0, 0, 0, static_cast<int64_t>(height - 1) * width, platform_vectors(),
            picturelevels()});
}

// The mean of the four neighbours, darkened a little; rows are one run of bytes, so the left
// neighbour of column 0 is the last pixel of the row above. Output bytes 2w .. (h - 2)w - 1
// are written, around the same source bytes; with shift 1 the source is read one row lower
// and the destination written one row higher. Only indices move, never pointers outside a
// buffer: output byte p is dst[p - doff] with doff w or 0, and its centre src[p + soff].
void blurbuf(const uint8_t* src, uint8_t* dst, int shift)
{
    if (!src || !dst || width <= 0 || height - 2 <= 2)
        return;
    const int64_t w = width;
    const int64_t first = 2 * w;
    const int64_t end = static_cast<int64_t>(height - 2) * w;
    const int64_t move = shift ? w : 0;
    // Output indices run from first - move; the centre of output index q is source index
    // q + 2 * move, so its neighbours stay within rows 1 .. height - 1 of the source.
    run(Job{op::blur, src, dst, w, 2 * move, first - move, end - move, platform_vectors(), picturelevels()});
}

void clearzbuf()
{
    clearbuf(zbuf, pixelcount() * 2);
}
