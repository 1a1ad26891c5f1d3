// fade_avx2.h - the fade and the blur of fade_avx2.cpp, for fade.cpp alone.
//
// Each does whole blocks of 32 output bytes, the same bytes as fade.cpp's, and returns how
// many bytes it did; fade.cpp does the rest.
#pragma once

#include <cstdint>

#ifdef KELMO_AVX2
int64_t fadeblocks_avx2(const uint8_t* s, uint8_t* d, int64_t n);
int64_t blurblocks_avx2(const uint8_t* c, uint8_t* d, int64_t w, int64_t n);
// The surfaces style's: the level (the bits of mask) faded or blurred within its ramp.
int64_t rampfadeblocks_avx2(const uint8_t* s, uint8_t* d, int64_t n, uint8_t mask);
int64_t rampblurblocks_avx2(const uint8_t* c, uint8_t* d, int64_t w, int64_t n, uint8_t mask);
#else
// Built without the AVX2 files, where platform_vectors() never allows them: no byte here.
inline int64_t fadeblocks_avx2(const uint8_t*, uint8_t*, int64_t) { return 0; }
inline int64_t blurblocks_avx2(const uint8_t*, uint8_t*, int64_t, int64_t) { return 0; }
inline int64_t rampfadeblocks_avx2(const uint8_t*, uint8_t*, int64_t, uint8_t) { return 0; }
inline int64_t rampblurblocks_avx2(const uint8_t*, uint8_t*, int64_t, int64_t, uint8_t) { return 0; }
#endif
