// tridraw.cpp - the plain drawers, one per colouring (plainspan.h), and the choice of drawer.
#include "raster/tridraw.h"

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "raster/fixed.h"
#include "raster/imagespan.h"
#include "raster/plainspan.h"
#include "raster/rowwalk.h"
#include "raster/triblock.h"
#include "raster/tridraw_avx2.h"

namespace {

// Walks the listed triangles with the plain kernel of one colouring; tridrawer picks the
// instantiation by kind, or leaves the choice to the AVX2 drawers.
template <class Colour>
void drawlists(const recordlist* lists, int nlists, int32_t top, int32_t bottom, const drawtarget& tg,
               const uint8_t* texture)
{
    constexpr int NA = Colour::NA;
    // NA fixes the record layout read here, so the lists must hold records of that same NA.
    eachlisted<NA, 0>(lists, nlists, [&](const tri<NA>& t) {
        walktri<NA, plainkernel<Colour>>(t, top, bottom, tg, texture);
    });
}

// The pictures' records, some of them Gouraud triangles (IMAGESHADED), dithered for a tiny
// triangle of a picture (IMAGETINY), some placed straight (IMAGEAFFINE).
template <>
void drawlists<imagecolour>(const recordlist* lists, int nlists, int32_t top, int32_t bottom, const drawtarget& tg,
                            const uint8_t* texture)
{
    eachlisted<5, 0>(lists, nlists, [&](const tri<5>& t) {
        if (t.colour & IMAGETINY)
            walktri<2, plainkernel<tinycolour>>(t, top, bottom, tg, texture);
        else if (t.colour & IMAGESHADED)
            walktri<2, plainkernel<gouraudcolour>>(t, top, bottom, tg, texture);
        else if (t.colour & IMAGEAFFINE)
            walktri<4, plainkernel<affinecolour>>(t, top, bottom, tg, texture);
        else
            walktri<5, plainkernel<imagecolour>>(t, top, bottom, tg, texture);
    });
}

}  // namespace

tridrawfn plaindrawer(trikind kind)
{
    switch (kind) {
    case KIND_NONE: return nullptr;
    case KIND_DEPTH: return drawlists<depthcolour>;
    case KIND_FLAT: return drawlists<flatcolour>;
    case KIND_GOURAUD: return drawlists<gouraudcolour>;
    case KIND_TEXTURE: return drawlists<texturecolour>;
    case KIND_IMAGE: return drawlists<imagecolour>;
    }
    return nullptr;
}

tridrawfn tridrawer(trikind kind)
{
    if (platform_vectors() >= VECTORS_AVX2)
        return tridrawer_avx2(kind);
    return plaindrawer(kind);
}
