// trikind.h - the ways a triangle's pixels are coloured, which the render modes name.
#pragma once

// How a triangle's pixels are coloured, and so which record it has: depth and flat have
// tri<1>, gouraud tri<2> (depth, light), texture tri<3> (depth, u, v), image tri<5> (depth,
// light, and u, v and 1 over the eye's distance, each divided by that distance, so that the
// picture is placed in perspective). KIND_NONE is the colouring of a mode that draws no
// triangles. Every switch over it names every kind, with no default: the build refuses one
// that misses a kind.
enum trikind { KIND_NONE, KIND_DEPTH, KIND_FLAT, KIND_GOURAUD, KIND_TEXTURE, KIND_IMAGE };

// A KIND_IMAGE record whose colour has this bit is drawn as a Gouraud triangle from its first
// two values, depth and palette value (a surface's colour).
constexpr unsigned IMAGESHADED = 0x80000000u;
// ... and with this bit too, a tiny triangle of a picture: its second value is a level in the
// ramp that the colour's low byte names (the light times its corners' texels' brightness),
// dithered at every pixel as the picture's own pixels are.
constexpr unsigned IMAGETINY = 0x40000000u;
