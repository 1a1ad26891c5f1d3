// reffill.cpp - the reference fillers: one triangle, set up alone and drawn by the band drawing's
// own drawer of its colouring over all of its rows.
#include "raster/reffill.h"

#include <cstdint>

#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "raster/fixed.h"
#include "raster/triblock.h"
#include "raster/tridraw.h"
#include "raster/trisetup.h"

namespace {

// The record's fields go to and from the vertices: position and depth always, then the
// light values or the texture coordinates where the filler interpolates them.
void load(const trirec& t, vert<1> (&v)[3])
{
    v[0] = {t.x0, t.y0, {t.d0}};
    v[1] = {t.x1, t.y1, {t.d1}};
    v[2] = {t.x2, t.y2, {t.d2}};
}
void store(trirec& t, const vert<1> (&v)[3])
{
    t.x0 = v[0].x, t.y0 = v[0].y, t.d0 = v[0].a[0];
    t.x1 = v[1].x, t.y1 = v[1].y, t.d1 = v[1].a[0];
    t.x2 = v[2].x, t.y2 = v[2].y, t.d2 = v[2].a[0];
}
void load(const trirec& t, vert<2> (&v)[3])
{
    v[0] = {t.x0, t.y0, {t.d0, t.light0}};
    v[1] = {t.x1, t.y1, {t.d1, t.light1}};
    v[2] = {t.x2, t.y2, {t.d2, t.light2}};
}
void store(trirec& t, const vert<2> (&v)[3])
{
    t.x0 = v[0].x, t.y0 = v[0].y, t.d0 = v[0].a[0], t.light0 = v[0].a[1];
    t.x1 = v[1].x, t.y1 = v[1].y, t.d1 = v[1].a[0], t.light1 = v[1].a[1];
    t.x2 = v[2].x, t.y2 = v[2].y, t.d2 = v[2].a[0], t.light2 = v[2].a[1];
}
void load(const trirec& t, vert<3> (&v)[3])
{
    v[0] = {t.x0, t.y0, {t.d0, t.u0, t.v0}};
    v[1] = {t.x1, t.y1, {t.d1, t.u1, t.v1}};
    v[2] = {t.x2, t.y2, {t.d2, t.u2, t.v2}};
}
void store(trirec& t, const vert<3> (&v)[3])
{
    t.x0 = v[0].x, t.y0 = v[0].y, t.d0 = v[0].a[0], t.u0 = v[0].a[1], t.v0 = v[0].a[2];
    t.x1 = v[1].x, t.y1 = v[1].y, t.d1 = v[1].a[0], t.u1 = v[1].a[1], t.v1 = v[1].a[2];
    t.x2 = v[2].x, t.y2 = v[2].y, t.d2 = v[2].a[0], t.u2 = v[2].a[1], t.v2 = v[2].a[2];
}

// Sorts the record's vertices by row in place; the fields the filler reads move with them.
template <int NA> void sortrecord(trirec& t, vert<NA> (&v)[3])
{
    load(t, v);
    sortrows(v);
    store(t, v);
}

// One triangle straight into chunkybuf1 and zbuf, all of its rows.
template <int NA> void filltri(trirec& t, tridrawfn draw, uint32_t colour, const uint8_t* texture)
{
    vert<NA> v[3];
    sortrecord(t, v);
    if (!chunkybuf1 || !zbuf || width <= 0)
        return;
    tri<NA> r;
    if (!setuptri(v, height, r))
        return;
    r.colour = colour;
    trirecord<NA> record{r};
    const recno first = 0;
    const recordlist list{&record, &first, 1};
    const drawtarget tg{chunkybuf1, zbuf, width, 0};
    draw(&list, 1, TOPROWS, height - BOTTOMROWS - 1, tg, texture);
}

}  // namespace

void filltri_depth(trirec& t)
{
    filltri<1>(t, tridrawer(KIND_DEPTH), 0, nullptr);
}

// The colour is taken before the sort, which leaves light0 where it is.
void filltri_flat(trirec& t)
{
    const uint8_t c = static_cast<uint8_t>(ftoi_sat(t.light0));
    filltri<1>(t, tridrawer(KIND_FLAT), c, nullptr);
}

void filltri_gouraud(trirec& t)
{
    filltri<2>(t, tridrawer(KIND_GOURAUD), 0, nullptr);
}

void filltri_texture(trirec& t)
{
    if (!envmapbuf) {
        vert<3> v[3];
        sortrecord(t, v);
        return;
    }
    filltri<3>(t, tridrawer(KIND_TEXTURE), 0, envmapbuf);
}
