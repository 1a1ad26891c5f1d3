// reffill.h - the reference fillers: one triangle at a time, straight into chunkybuf1 and
// zbuf.
//
// The program draws its triangles through the set-up of eight and the band drawing
// (polys.cpp, framedraw.h); these fillers take the same steps for a single triangle record
// and are what the tests hold every other way of drawing to.
#pragma once

// The triangle record a filler takes: position and depth of each vertex, then the light
// values or the texture coordinates where the filler interpolates them.
struct trirec {
    float x0, y0, d0;
    float x1, y1, d1;
    float x2, y2, d2;
    float light0, light1, light2;
    float u0, v0, u1, v1, u2, v2;
};

// Each draws the triangle into chunkybuf1 and zbuf with the depth test; the record comes back
// sorted by row.
void filltri_depth(trirec& t);
void filltri_flat(trirec& t);
void filltri_gouraud(trirec& t);
void filltri_texture(trirec& t);
