// transform_avx2.h - the loops of transform_avx2.cpp, for transform.cpp's choice alone.
//
// Each lane takes the steps of one point in transform.cpp, in the same precision and order,
// so the vectors give the very same numbers. The loops over points do whole groups of eight
// and return how many points they did; transform.cpp does the rest one by one.
#pragma once

#include <cstdint>

// The rotation's coefficients and the projection's factors, as taken for a whole job.
struct rotation {
    float cx, sx, cy, sy, cz, sz;
};
struct projection {
    float kx, cx, ky, cy;
};

#ifdef KELMO_AVX2
int32_t projectpoints_avx2(const float* in, float* out, int32_t n, const rotation& r, const projection& pr);
int32_t rotatepoints_avx2(const float* in, float* out, int32_t n, const rotation& r);
int32_t vertexlights_avx2(const float* normals, const float* cache, float* out, int32_t n);
// All n <= 8 triangles, as facelights takes them.
void facelights_avx2(const float* const (*v)[3], int n, float* out);
#else
// Built without the AVX2 files, where platform_vectors() never allows them: no point here.
inline int32_t projectpoints_avx2(const float*, float*, int32_t, const rotation&, const projection&) { return 0; }
inline int32_t rotatepoints_avx2(const float*, float*, int32_t, const rotation&) { return 0; }
inline int32_t vertexlights_avx2(const float*, const float*, float*, int32_t) { return 0; }
inline void facelights_avx2(const float* const (*)[3], int, float*) {}
#endif
