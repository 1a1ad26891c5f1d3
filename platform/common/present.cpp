// present.cpp - the presentation's palette look-up, plain or scaled: a table look-up a pixel, in parts on the workers.
#include "platform/common/present.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "platform/common/parts.h"
#include "platform/platform.h"
#include "platform/stream.h"

namespace {

// Fewer pixels than this a thread are not worth the hand-over: a grey ramp runs at the
// speed of memory, a table look-up takes longer a pixel (counted as 8/3 of a ramp's).
constexpr size_t GREYPART = PARTWORTH;
constexpr size_t LOOKUPPART = 3 * PARTWORTH / 8;
// Part edges fall on whole 64-byte lines of the output.
constexpr size_t LINEPIXELS = 16;
constexpr uint32_t GREYSTEP = 0x010101u;
// A picture this large is written past the caches: nobody here reads it again, and stores
// that do not first fetch each line halve the memory traffic.
constexpr size_t STREAMBYTES = 4 * 1024 * 1024;

// Four colours at d, which streaming stores need 16-byte aligned.
template <bool STREAM> inline void store4(uint32_t* d, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    if constexpr (STREAM) {
        streamfour(d, c0, c1, c2, c3);
    } else {
        d[0] = c0;
        d[1] = c1;
        d[2] = c2;
        d[3] = c3;
    }
}

// Pixels before d may be streamed to, at most n; none when not streaming.
template <bool STREAM> inline size_t tillaligned(const uint32_t* d, size_t n)
{
    return STREAM ? tillstreamable(d, n, sizeof(uint32_t)) : 0;
}

// Eight look-ups from one 8-byte load of indices.
template <bool STREAM> void lookupspan(const uint8_t* s, uint32_t* d, size_t n, const uint32_t* c)
{
    size_t i = tillaligned<STREAM>(d, n);
    for (size_t k = 0; k < i; k++)
        d[k] = c[s[k]];
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, s + i, 8);
            store4<STREAM>(d + i, c[v & 255], c[(v >> 8) & 255], c[(v >> 16) & 255], c[(v >> 24) & 255]);
            store4<STREAM>(d + i + 4, c[(v >> 32) & 255], c[(v >> 40) & 255], c[(v >> 48) & 255], c[v >> 56]);
        }
    }
    for (; i < n; i++)
        d[i] = c[s[i]];
}

// A grey ramp (colour i is i in each of the three channels under one common top byte, as
// with all three gammas at 1) needs no table: each index byte is spread over the pixel.
bool greyramp(const uint32_t* c, uint32_t& top)
{
    top = c[0] & 0xFF000000u;
    uint32_t diff = 0;
    for (uint32_t i = 0; i < 256; i++)
        diff |= c[i] ^ (top | i * GREYSTEP);
    return diff == 0;
}

// With sixteen pixels at a time where platform_vectors() allowed it (vector).
template <bool STREAM> void greyspan(const uint8_t* s, uint32_t* d, size_t n, uint32_t top, bool vector)
{
    size_t i = tillaligned<STREAM>(d, n);
    for (size_t k = 0; k < i; k++)
        d[k] = top | s[k] * GREYSTEP;
#ifdef __SSE2__
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(top));
    auto put = [](uint32_t* out, __m128i v) {
        if constexpr (STREAM)
            stream16(out, v);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    };
    auto spread = [&](__m128i pairs, uint32_t* out) {
        put(out, _mm_or_si128(_mm_and_si128(_mm_unpacklo_epi16(pairs, pairs), rgb), alpha));
        put(out + 4, _mm_or_si128(_mm_and_si128(_mm_unpackhi_epi16(pairs, pairs), rgb), alpha));
    };
    for (; vector && i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        spread(_mm_unpacklo_epi8(x, x), d + i);
        spread(_mm_unpackhi_epi8(x, x), d + i + 8);
    }
#else
    (void)vector;
#endif
    for (; i < n; i++)
        d[i] = top | s[i] * GREYSTEP;
}

struct Job {
    const uint8_t* src;
    size_t srcstride;
    uint32_t* dst;
    size_t dststride;
    size_t cols, rows;           // one row of all pixels when the picture is contiguous
    const uint32_t* colours;
    bool grey;
    uint32_t top;
    bool stream;
    bool vector;                 // platform_vectors() allows SSE2
};

void span(const Job& j, const uint8_t* s, uint32_t* d, size_t n)
{
    if constexpr (CANSTREAM) {
        if (j.stream) {
            if (j.grey)
                greyspan<true>(s, d, n, j.top, j.vector);
            else
                lookupspan<true>(s, d, n, j.colours);
            return;
        }
    }
    if (j.grey)
        greyspan<false>(s, d, n, j.top, j.vector);
    else
        lookupspan<false>(s, d, n, j.colours);
}

// One row: parts of whole output lines. Several rows: parts of whole rows.
void convertpart(int part, int parts, void* arg)
{
    const Job& j = *static_cast<const Job*>(arg);
    if (j.rows == 1) {
        const size_t b = partedge(j.cols, part, parts, LINEPIXELS), e = partedge(j.cols, part + 1, parts, LINEPIXELS);
        span(j, j.src + b, j.dst + b, e - b);
    } else {
        const size_t b = partedge(j.rows, part, parts, 1), e = partedge(j.rows, part + 1, parts, 1);
        for (size_t y = b; y < e; y++)
            span(j, j.src + y * j.srcstride, j.dst + y * j.dststride, j.cols);
    }
    if (j.stream)
        streamdone();            // before the part counts as done to the thread that waits
}

void run(Job j)
{
    if (!j.src || !j.dst || !j.colours || j.cols == 0 || j.rows == 0)
        return;
    j.grey = greyramp(j.colours, j.top);
    const size_t pixels = j.cols * j.rows;
    j.stream = CANSTREAM && pixels >= STREAMBYTES / sizeof(uint32_t);
    j.vector = platform_vectors() >= VECTORS_SSE2;
    const size_t least = j.grey ? GREYPART : LOOKUPPART;
    const size_t most = std::min<size_t>(j.rows == 1 ? pixels / least : std::min(j.rows, pixels / least), 1024);
    platform_parallel(partcount(most), convertpart, &j);
}

// ---------------------------------------------------------------- scaled

struct Scaled {
    const uint8_t* src;
    size_t srcstride, w, h;
    uint32_t* dst;
    size_t dststride, dw, dh;
    const uint32_t* colours;
    bool grey;
    uint32_t top;
    bool stream;
    bool vector;
    const uint32_t* columns;     // source column of each output column; null when dw == w
};

// The source row or column under the centre of output row or column i of dn: exactly
// floor((i + 1/2) n / dn).
size_t under(size_t i, size_t n, size_t dn)
{
    return (2 * i + 1) * n / (2 * dn);
}

template <bool STREAM, bool GREY> void columnspan(const Scaled& j, const uint8_t* row, uint32_t* out)
{
    const uint32_t* col = j.columns;
    const uint32_t* c = j.colours;
    auto colour = [&](size_t x) { return GREY ? j.top | row[col[x]] * GREYSTEP : c[row[col[x]]]; };
    size_t x = tillaligned<STREAM>(out, j.dw);
    for (size_t k = 0; k < x; k++)
        out[k] = colour(k);
    for (; x + 4 <= j.dw; x += 4)
        store4<STREAM>(out + x, colour(x), colour(x + 1), colour(x + 2), colour(x + 3));
    for (; x < j.dw; x++)
        out[x] = colour(x);
}

template <bool STREAM> void scaledrow(const Scaled& j, const uint8_t* row, uint32_t* out)
{
    if (!j.columns) {
        if (j.grey)
            greyspan<STREAM>(row, out, j.dw, j.top, j.vector);
        else
            lookupspan<STREAM>(row, out, j.dw, j.colours);
    } else if (j.grey) {
        columnspan<STREAM, true>(j, row, out);
    } else {
        columnspan<STREAM, false>(j, row, out);
    }
}

// Parts of whole output rows. An output row under the same source row as the one above it
// is a copy of that one, unless the rows are streamed past the cache, where reading the one
// above back would cost more than looking it up again.
template <bool STREAM> void scaledrows(const Scaled& j, size_t b, size_t e)
{
    size_t last = 0;
    for (size_t y = b; y < e; y++) {
        const size_t sy = under(y, j.h, j.dh);
        uint32_t* out = j.dst + y * j.dststride;
        if (!STREAM && y > b && sy == last)
            std::memcpy(out, out - j.dststride, j.dw * sizeof(uint32_t));
        else
            scaledrow<STREAM>(j, j.src + sy * j.srcstride, out);
        last = sy;
    }
}

void scaledpart(int part, int parts, void* arg)
{
    const Scaled& j = *static_cast<const Scaled*>(arg);
    const size_t b = partedge(j.dh, part, parts, 1), e = partedge(j.dh, part + 1, parts, 1);
    if (CANSTREAM && j.stream) {
        scaledrows<true>(j, b, e);
        streamdone();
    } else {
        scaledrows<false>(j, b, e);
    }
}

} // namespace

void convertscaled(const uint8_t* src, size_t srcstride, size_t w, size_t h, uint32_t* dst, size_t dststride,
                   size_t dw, size_t dh, const uint32_t colours[256])
{
    constexpr size_t LARGEST = size_t(1) << 30;
    if (!src || !dst || !colours || w == 0 || h == 0 || dw == 0 || dh == 0 || srcstride < w || dststride < dw ||
        w > LARGEST || h > LARGEST || dw > LARGEST || dh > LARGEST)
        return;
    Scaled j{src, srcstride, w, h, dst, dststride, dw, dh, colours, false, 0, false, false, nullptr};
    j.grey = greyramp(colours, j.top);
    j.stream = CANSTREAM && dw * dh >= STREAMBYTES / sizeof(uint32_t);
    j.vector = platform_vectors() >= VECTORS_SSE2;
    thread_local std::vector<uint32_t> columns;
    if (dw != w) {
        try {
            columns.resize(dw);
        } catch (const std::bad_alloc&) {
            return;
        }
        for (size_t x = 0; x < dw; x++)
            columns[x] = static_cast<uint32_t>(under(x, w, dw));
        j.columns = columns.data();
    }
    const size_t most = std::min<size_t>(dh, dw * dh / (j.grey ? GREYPART : LOOKUPPART));
    platform_parallel(partcount(most), scaledpart, &j);
}

void convertpicture(const uint8_t* src, uint32_t* dst, size_t count, const uint32_t colours[256])
{
    run(Job{src, count, dst, count, count, 1, colours, false, 0, false, false});
}

void convertrows(const uint8_t* src, size_t srcstride, uint32_t* dst, size_t dststride, size_t cols,
                 size_t rows, const uint32_t colours[256])
{
    if (srcstride < cols || dststride < cols)
        return;
    if (srcstride == cols && dststride == cols && rows > 0 && cols <= SIZE_MAX / rows)
        run(Job{src, cols * rows, dst, cols * rows, cols * rows, 1, colours, false, 0, false, false});
    else
        run(Job{src, srcstride, dst, dststride, cols, rows, colours, false, 0, false, false});
}
