// imagestack.h - a surface's colour layers stacked: its base layer chosen, the layers of the base's mapping baked into one picture.
#pragma once

#include <cstdint>

#include "core/lwobject.h"

// Once the pictures are decoded: each surface's base layer (lwsurface::imap, lwobject.h) and,
// where more than the base layer counts, its stack baked into obj.composites (the base layer's
// `composite`). A layer that counts but cannot be baked (another mapping, or a displacement)
// is left out with one line on standard error naming the object, the surface and the layer.
// Without memory for a composite the surface wears its base layer alone.
void stackimages(LwObject& obj, const char* objectpath);

// The two layers place their pictures alike: the same projection, axis, centre, size,
// rotation and world flag (UV: the same map), the same wraps and wrap counts.
bool samemapping(const lwimagemap& a, const lwimagemap& b);

// How much of a layer's texel `texel` (RGBA8) goes over what is below: its opacity times
// the texel's alpha, 0..1.
double texelweight(const lwimagemap& m, const uint8_t* texel);

// Layer m's texel over the colour `below` (0..1 each) into `out` by the layer's type, `weight`
// the share the texel takes (texelweight, times an alpha layer's mask). Alpha and
// displacement layers paint nothing: out is below.
void blendtexel(const lwimagemap& m, const uint8_t* texel, double weight, const double* below, double* out);

// An alpha layer's texel as the mask of the layer above it: 1 where it leaves that layer
// whole, down to its brightness by its own weight.
double texelmask(const lwimagemap& m, const uint8_t* texel);

// The most texels a side a composite has (the ramps hold no more).
constexpr int32_t MOSTSTACKSIDE = 4096;
