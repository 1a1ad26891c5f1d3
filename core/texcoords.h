// texcoords.h - every textured corner's (u, v) in its surface's image layer, from the points as the file stores them.
#pragma once

#include "core/lwobject.h"

// Once the surfaces have their layers (loadimages) and before the cut: obj.texcoords for
// every corner of every record whose surface has an image layer (lwobject.h tells the
// layout), the UV maps read then let go. Without memory for them no surface is textured.
void maketexcoords(LwObject& obj);

// One point p's (u, v) in a layer's projection (not UV), `normal` the polygon's (cubic).
void projectpoint(const lwimagemap& m, const float* p, const double* normal, float* u, float* v);

// The corners' (u, v) of one record of n points in a projected layer (not UV), from `pnts`:
// the read's records and a refined cage's quads are placed by this one walk.
void projectrecord(const lwimagemap& m, const float* pnts, const uint32_t* idx, uint32_t n, float* corner);
