// polys.cpp - the polygon walk of each polygon mode: cull, fan, fill.
#include "raster/polys.h"

void drawpolys_envmap() {}
void drawpolys_texturemap() {}
void drawpolys_lightsourced() {}
void drawpolys_gouraud() {}
void drawpolys_zlight() {}
