// tridraw.cpp - the plain span kernels, one per colouring, and the choice of drawer.
#include "raster/tridraw.h"

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "raster/fixed.h"
#include "raster/rowwalk.h"
#include "raster/triblock.h"
#include "raster/tridraw_avx2.h"

namespace {

// The depth test and store of one pixel: strictly nearer wins, the low 16 bits are kept.
template <int NA, class Colour> struct plainkernel {
    int32_t G[NA];
    Colour colour;
    plainkernel(const tri<NA>& t, const uint8_t* texture) : colour(t, texture)
    {
        for (int i = 0; i < NA; i++)
            G[i] = t.G[i];
    }
    void span(uint8_t* pix, uint16_t* z, int32_t c0, int32_t c1, int32_t* A, int32_t) const
    {
        for (int32_t x = c0; x < c1; x++) {
            const int32_t zv = A[0] >> 8;
            if (static_cast<int32_t>(z[x]) < zv) {
                pix[x] = colour(A);
                z[x] = static_cast<uint16_t>(zv);
            }
            for (int i = 0; i < NA; i++)
                A[i] = fixadd(A[i], G[i]);
        }
    }
};

// The integer part of the depth, modulo 256.
struct depthcolour {
    depthcolour(const tri<1>&, const uint8_t*) {}
    uint8_t operator()(const int32_t* A) const { return static_cast<uint8_t>(A[0] >> FRACBITS); }
};
struct flatcolour {
    uint8_t c;
    flatcolour(const tri<1>& t, const uint8_t*) : c(static_cast<uint8_t>(t.colour)) {}
    uint8_t operator()(const int32_t*) const { return c; }
};
struct gouraudcolour {
    gouraudcolour(const tri<2>&, const uint8_t*) {}
    uint8_t operator()(const int32_t* A) const { return static_cast<uint8_t>(A[1] >> FRACBITS); }
};
// Each coordinate wraps to the texture's 256 texels, so no read leaves the texture.
struct texturecolour {
    const uint8_t* tex;
    texturecolour(const tri<3>&, const uint8_t* texture) : tex(texture) {}
    uint8_t operator()(const int32_t* A) const
    {
        const uint32_t u = static_cast<uint32_t>((A[1] >> FRACBITS) + 128) & 255;
        const uint32_t v = static_cast<uint32_t>((A[2] >> FRACBITS) + 128) & 255;
        return tex[v << 8 | u];
    }
};

template <int NA, class Colour>
void drawlists(const trilist* lists, int nlists, int32_t top, int32_t bottom, const drawtarget& tg,
               const uint8_t* texture)
{
    for (int l = 0; l < nlists; l++) {
        const trirecord<NA>* recs = static_cast<const trirecord<NA>*>(lists[l].records);
        const uint16_t* index = lists[l].index;
        for (int32_t k = 0; k < lists[l].n; k++) {
            const tri<NA>& t = recs[index[k]].t;
            walktri<NA, plainkernel<NA, Colour>>(t, top, bottom, tg, texture);
        }
    }
}

}  // namespace

tridrawfn tridrawer(trikind kind)
{
    if (platform_vectors() >= VECTORS_AVX2)
        return tridrawer_avx2(kind);
    switch (kind) {
    case KIND_DEPTH: return drawlists<1, depthcolour>;
    case KIND_FLAT: return drawlists<1, flatcolour>;
    case KIND_GOURAUD: return drawlists<2, gouraudcolour>;
    default: return drawlists<3, texturecolour>;
    }
}
