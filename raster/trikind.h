// trikind.h - the ways a triangle's pixels are coloured, which the render modes name.
#pragma once

// How a triangle's pixels are coloured, and so which record it has: depth and flat have
// tri<1>, gouraud tri<2> (depth, light), texture tri<3> (depth, u, v), image tri<5> (depth,
// light, and u, v and 1 over the eye's distance, each divided by that distance, so that the
// picture is placed in perspective; or, marked IMAGEAFFINE, u and v as they are). KIND_NONE
// is the colouring of a mode that draws no triangles. Every switch over it names every kind,
// with no default: the build refuses one that misses a kind.
enum trikind { KIND_NONE, KIND_DEPTH, KIND_FLAT, KIND_GOURAUD, KIND_TEXTURE, KIND_IMAGE };

// A KIND_IMAGE record whose colour has this bit is drawn as a Gouraud triangle from its first
// two values, depth and palette value (a surface's colour).
constexpr unsigned IMAGESHADED = 0x80000000u;
// ... and with this bit too, a tiny triangle of a picture: its second value is a level in the
// ramp that the colour's low byte names (the light times its corners' texels' brightness),
// dithered at every pixel as the picture's own pixels are.
constexpr unsigned IMAGETINY = 0x40000000u;
// A KIND_IMAGE record whose colour has this bit (and not IMAGESHADED) carries u and v in
// texels as its third and fourth values, stepped straight across the triangle: its eye's
// distance changes so little over it that the straight picture is within an eighth of a texel
// of the one in perspective. Its fifth value is not read.
constexpr unsigned IMAGEAFFINE = 0x20000000u;
