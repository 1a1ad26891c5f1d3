// polys.h - the per-mode polygon drawers: culling, fans, per-vertex data.
#pragma once

#include <cstddef>

void drawpolys_envmap();
void drawpolys_texturemap();
void drawpolys_lightsourced();
void drawpolys_gouraud();
void drawpolys_zlight();
// Each polygon in its surface's colour, lit as its surface takes the light (geometry/smoothing.h).
void drawpolys_surfaces();

// Whether a textured triangle of these projected points (x, y first) is drawn in the surfaces
// style as a Gouraud triangle lit by its corners' texels: its box on the screen is under four
// pixels across and under four down.
bool tinytriangle(const float* p0, const float* p1, const float* p2);

// Whether a textured triangle whose corners have the inverses q of their eye's distances and
// u and v in texels may have its picture placed straight (stepped across the screen, not in
// perspective): that is within an eighth of a texel of the perspective everywhere in it, and u
// and v lie within 2^14 texels, for 16.16 numbers.
bool straighttriangle(const float (&q)[3], const float (&u)[3], const float (&v)[3]);

// Bytes the drawers hold for the object beside its arrays (each point's light in the Gouraud
// mode), for the benchmark's account of memory.
size_t polysheldbytes();
