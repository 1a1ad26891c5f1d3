// stream.h - stores that go past the caches, for pictures written once and read elsewhere.
//
// Where the processor has them (SSE2, part of every x86-64) a streamed store skips the
// caches: the picture's old bytes are never read in for nothing, and the finished lines go
// straight to memory. Elsewhere the same calls store plainly. A streamed store needs a 16-byte
// aligned address; and a part of a platform_parallel job that streamed calls streamdone
// before it returns, so that its bytes are in memory before the caller reads on. The stores
// only move bytes: they are the same whatever platform_vectors() says.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
constexpr bool CANSTREAM = true;
#else
constexpr bool CANSTREAM = false;
#endif

// The elements of `size` bytes from p on before p reaches a 16-byte boundary, at most n.
inline size_t tillstreamable(const void* p, size_t n, size_t size)
{
    const size_t off = static_cast<size_t>(reinterpret_cast<uintptr_t>(p) & 15);
    return std::min(n, off ? (16 - off) / size : 0);
}

#ifdef __SSE2__
// Sixteen bytes to a 16-byte aligned p.
inline void stream16(void* p, __m128i v)
{
    _mm_stream_si128(static_cast<__m128i*>(p), v);
}
#endif

// Four colours to a 16-byte aligned d.
inline void streamfour(uint32_t* d, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
#ifdef __SSE2__
    stream16(d, _mm_set_epi32(static_cast<int>(c3), static_cast<int>(c2), static_cast<int>(c1), static_cast<int>(c0)));
#else
    d[0] = c0;
    d[1] = c1;
    d[2] = c2;
    d[3] = c3;
#endif
}

// n bytes of src to dst, streamed from dst's first 16-byte boundary on.
inline void streamcopy(uint8_t* dst, const uint8_t* src, size_t n)
{
#ifdef __SSE2__
    size_t k = tillstreamable(dst, n, 1);
    std::memcpy(dst, src, k);
    for (; k + 16 <= n; k += 16)
        stream16(dst + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
    std::memcpy(dst + k, src + k, n - k);
#else
    std::memcpy(dst, src, n);
#endif
}

// n zero bytes to dst, streamed from its first 16-byte boundary on.
inline void streamzero(uint8_t* dst, size_t n)
{
#ifdef __SSE2__
    size_t k = tillstreamable(dst, n, 1);
    std::memset(dst, 0, k);
    for (; k + 16 <= n; k += 16)
        stream16(dst + k, _mm_setzero_si128());
    std::memset(dst + k, 0, n - k);
#else
    std::memset(dst, 0, n);
#endif
}

// Every streamed store is in memory before what follows.
inline void streamdone()
{
#ifdef __SSE2__
    _mm_sfence();
#endif
}
