// setup_plain.cpp - the plain set-up of eight triangles, one after the other, and the choice
// between it and the AVX2 one.
#include <cstdint>

#include "platform/platform.h"
#include "raster/setup_avx2.h"
#include "raster/triblock.h"
#include "raster/trisetup.h"

namespace {

// Rebuilds each gathered lane as three vertices, sorts them and turns them into a record plus its
// row and column reach; setup8 returns this loop when the vector level is below AVX2.
template <int NA>
unsigned plainsetup(const triverts<NA>& in, int n, int32_t cols, int32_t rows, trirecord<NA>* out,
                    trireach& reach)
{
    unsigned drawn = 0;
    for (int l = 0; l < n; l++) {
        vert<NA> v[3];
        for (int k = 0; k < 3; k++) {
            v[k].x = in.x[k][l];
            v[k].y = in.y[k][l];
            for (int i = 0; i < NA; i++)
                v[k].a[i] = in.a[k][i][l];
        }
        sortrows(v);
        tri<NA> t;
        // A rejected triangle leaves its record and reach entries unwritten and its bit clear.
        if (!setuptri(v, rows, t))
            continue;
        t.colour = in.colour[l];
        out[l].t = t;
        int32_t first, last;
        trirows(t, first, last);
        // Both rows must lie in 0..65535 to share the word: rows 3 and 10 give 0x000A0003.
        reach.rows[l] = static_cast<uint32_t>(first) | static_cast<uint32_t>(last) << 16;
        reach.cols[l] = trispan(t, cols);
        drawn |= 1u << l;
    }
    return drawn;
}

}  // namespace

template <int NA> setup8fn<NA> setup8()
{
    if (platform_vectors() >= VECTORS_AVX2)
        return setup8_avx2<NA>();
    return plainsetup<NA>;
}

template setup8fn<1> setup8<1>();
template setup8fn<2> setup8<2>();
template setup8fn<3> setup8<3>();
template setup8fn<5> setup8<5>();
