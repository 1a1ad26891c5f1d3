// filltri.h - the four triangle fillers, with the depth test against zbuf.
#pragma once

#include "raster/trirec.h"

// Each draws the triangle into chunkybuf1 and zbuf; the record comes back sorted by row.
void filltri_depth(trirec& t);
void filltri_flat(trirec& t);
void filltri_gouraud(trirec& t);
void filltri_texture(trirec& t);
