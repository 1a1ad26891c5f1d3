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

// Bytes the drawers hold for the object beside its arrays (each point's light in the Gouraud
// mode), for the benchmark's account of memory.
size_t polysheldbytes();
