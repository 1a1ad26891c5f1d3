// polys.h - the per-mode polygon drawers: culling, fans, per-vertex data.
#pragma once

void drawpolys_envmap();
void drawpolys_texturemap();
void drawpolys_lightsourced();
void drawpolys_gouraud();
void drawpolys_zlight();

// The next drawer clears zbuf band by band just before it draws there, which leaves the same
// depth buffer as a clearzbuf before it, with the rows still in the cache when they are drawn.
void clearzbuf_whiledrawing();
