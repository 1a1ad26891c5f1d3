// polys.h - the per-mode polygon drawers: culling, fans, per-vertex data.
#pragma once

void drawpolys_envmap();
void drawpolys_texturemap();
void drawpolys_lightsourced();
void drawpolys_gouraud();
void drawpolys_zlight();

