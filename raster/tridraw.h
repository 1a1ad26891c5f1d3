// tridraw.h - drawing lists of set-up triangles into a run of rows, one way per colouring.
#pragma once

#include <cstdint>

#include "raster/chunks.h"
#include "raster/trikind.h"
#include "raster/trisetup.h"

// Draws every listed triangle, list after list, clipped to rows top..bottom; the lists hold
// set-up triangles (trirecord<NA>, triblock.h). The texture of KIND_TEXTURE is 256 rows of
// 256 texels; every read stays inside them.
using tridrawfn = void (*)(const recordlist* lists, int nlists, int32_t top, int32_t bottom,
                           const drawtarget& tg, const uint8_t* texture);

// The drawer of the kind: the AVX2 one while platform_vectors() allows it, else the plain
// one; both give the same pixels. KIND_NONE has none (null).
tridrawfn tridrawer(trikind kind);
// The plain one alone (the AVX2 drawers hand it the colourings vectors do not pay for).
tridrawfn plaindrawer(trikind kind);
