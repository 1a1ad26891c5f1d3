// polys.cpp - the polygon walk of each polygon mode: cull, fan, fill.
#include "raster/polys.h"

#include <cstdint>

#include "core/commands.h"
#include "core/objreader.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "raster/filltri.h"
#include "raster/trirec.h"

namespace {

// Refilled for every triangle: the fillers sort it in place.
trirec rec;

void setvertex(int k, const float* p)
{
    switch (k) {
    case 0: rec.x0 = p[0], rec.y0 = p[1], rec.d0 = p[2]; break;
    case 1: rec.x1 = p[0], rec.y1 = p[1], rec.d1 = p[2]; break;
    default: rec.x2 = p[0], rec.y2 = p[1], rec.d2 = p[2]; break;
    }
}

void setlight(int k, float l)
{
    switch (k) {
    case 0: rec.light0 = l; break;
    case 1: rec.light1 = l; break;
    default: rec.light2 = l; break;
    }
}

void setuv(int k, float u, float v)
{
    switch (k) {
    case 0: rec.u0 = u, rec.v0 = v; break;
    case 1: rec.u1 = u, rec.v1 = v; break;
    default: rec.u2 = u, rec.v2 = v; break;
    }
}

int32_t pointcount()
{
    return pntssize > 0 ? pntssize / 12 : 0;
}

// The reader hands over only well-formed lists; this keeps a damaged one from leading a
// read outside the point arrays all the same.
bool indicesinside(const uint16_t* idx, int32_t n, int32_t points)
{
    for (int32_t k = 0; k < n; k++)
        if (idx[k] >= points)
            return false;
    return true;
}

// On the screen, whose rows grow downward, a > b means P0, P1, P2 run clockwise.
bool culled(const uint16_t* idx)
{
    if (doubleside != 0)
        return false;
    const float* p0 = lwopoints3 + 3 * idx[0];
    const float* p1 = lwopoints3 + 3 * idx[1];
    const float* p2 = lwopoints3 + 3 * idx[2];
    const float a = (p1[0] - p0[0]) * (p2[1] - p0[1]);
    const float b = (p1[1] - p0[1]) * (p2[0] - p0[0]);
    return a > b ? flipped == 1 : flipped == 0;
}

// Walks pols in file order: every polygon that faces the viewer becomes the fan P0 Pk Pk+1.
// Mode supplies polygon(idx) once per drawn polygon, vertex(k, P) for each record vertex
// and fill() per triangle.
template <class Mode> void walkpolys(Mode& mode)
{
    if (!pols || !lwopoints3)
        return;
    const int64_t words = polssize / 2;
    const int32_t points = pointcount();
    int64_t i = 0;
    while (i < words) {
        const int32_t n = pols[i];
        if (i + n >= words)
            break;                      // its indices would run past the list
        const uint16_t* idx = pols + i + 1;
        i += int64_t(n) + 2;
        if (n < 3 || !indicesinside(idx, n, points) || culled(idx))
            continue;
        mode.polygon(idx);
        for (int32_t k = 1; k + 1 < n; k++) {
            const uint16_t tri[3] = {idx[0], idx[k], idx[k + 1]};
            for (int v = 0; v < 3; v++) {
                setvertex(v, lwopoints3 + 3 * tri[v]);
                mode.vertex(v, tri[v]);
            }
            mode.fill();
        }
    }
}

struct zlightmode {
    void polygon(const uint16_t*) {}
    void vertex(int, uint32_t) {}
    void fill() { filltri_depth(rec); }
};

// One light for the whole polygon, from its first three points, whatever its other points do.
struct lightsourcedmode {
    float light = 0.0f;
    void polygon(const uint16_t* idx)
    {
        light = facelight(lwopoints3 + 3 * idx[0], lwopoints3 + 3 * idx[1], lwopoints3 + 3 * idx[2]);
    }
    void vertex(int, uint32_t) {}
    void fill()
    {
        rec.light0 = light;
        filltri_flat(rec);
    }
};

// Each point is lit at most once a frame, and only if a drawn polygon uses it.
struct gouraudmode {
    void polygon(const uint16_t*) {}
    void vertex(int k, uint32_t p)
    {
        float& cached = lwofis[p];
        if (cached == -1.0f)
            cached = vertexlight(lwonormals3 + 3 * p);
        setlight(k, cached);
    }
    void fill() { filltri_gouraud(rec); }
};

// u and v are x and y of a per-point vector: the rotated normal, or the model-space point.
struct texturemode {
    const float* source;
    void polygon(const uint16_t*) {}
    void vertex(int k, uint32_t p) { setuv(k, source[3 * p], source[3 * p + 1]); }
    void fill() { filltri_texture(rec); }
};

}  // namespace

void drawpolys_envmap()
{
    if (!lwonormals3)
        return;
    texturemode mode{lwonormals3};
    walkpolys(mode);
}

void drawpolys_texturemap()
{
    if (!lwopoints2)
        return;
    texturemode mode{lwopoints2};
    walkpolys(mode);
}

void drawpolys_lightsourced()
{
    lightsourcedmode mode;
    walkpolys(mode);
}

void drawpolys_gouraud()
{
    if (!lwofis || !lwonormals3)
        return;
    gouraudmode mode;
    walkpolys(mode);
}

void drawpolys_zlight()
{
    zlightmode mode;
    walkpolys(mode);
}
