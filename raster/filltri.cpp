// filltri.cpp - scan conversion of one triangle, four ways of colouring its pixels.
#include "raster/filltri.h"

void filltri_depth(trirec&) {}
void filltri_flat(trirec&) {}
void filltri_gouraud(trirec&) {}
void filltri_texture(trirec&) {}
