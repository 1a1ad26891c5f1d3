// triblock.h - triangles gathered eight at a time for their set-up, and the records it makes.
#pragma once

#include <cstdint>

#include "raster/trisetup.h"

constexpr int LANES = 8;

// A set-up triangle as the drawers read it: the whole record in one or two cache lines, its
// size a whole number of 32-byte vectors so that the set-up can write it vector by vector.
template <int NA> struct alignas(32) trirecord {
    tri<NA> t;
};

// The record's 32-bit words, in order, as the set-up of eight fills them.
template <int NA> constexpr int RECORDWORDS = static_cast<int>(sizeof(trirecord<NA>) / 4);
static_assert(sizeof(tripart<1>) == 4 * 8 && sizeof(tri<1>) == 4 * 19 && sizeof(trirecord<1>) == 96);
static_assert(sizeof(tripart<2>) == 4 * 10 && sizeof(tri<2>) == 4 * 25 && sizeof(trirecord<2>) == 128);
static_assert(sizeof(tripart<3>) == 4 * 12 && sizeof(tri<3>) == 4 * 31 && sizeof(trirecord<3>) == 128);

// Up to eight triangles waiting for their set-up: the vertices as the polygon drawer found
// them (not yet sorted), field by field, and each one's colour.
template <int NA> struct triverts {
    float x[3][LANES], y[3][LANES], a[3][NA][LANES];
    uint32_t colour[LANES];
};

// What a set-up of eight leaves besides the records: for each triangle that has rows to draw,
// its first and last row (first | last << 16) and the columns it can reach (from | to << 16).
struct trireach {
    uint32_t rows[LANES];
    uint32_t cols[LANES];
};

// Sets up the first n triangles of `in` into out[0..n-1] (all eight records may be
// written); the bits of the result are the triangles with rows to draw.
template <int NA>
using setup8fn = unsigned (*)(const triverts<NA>& in, int n, int32_t cols, int32_t rows,
                              trirecord<NA>* out, trireach& reach);

// The set-up of eight: the AVX2 one while platform_vectors() allows it, else the plain one,
// which sets the triangles up one after the other; both give the same records.
template <int NA> setup8fn<NA> setup8();
