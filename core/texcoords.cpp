// texcoords.cpp - every textured corner's (u, v) in its surface's image layer, from the points as the file stores them.
//
// The projections place the picture as LightWave does (docs/IMAGEMAPS.md): in the layer's
// own frame q = R^-1 (p - centre), planar, cylindrical and spherical about its axis, cubic
// as planar along the polygon's largest normal component, front as planar Z, and UV from the
// layer's TXUV map with the corners of VMAD winning over the points of VMAP. Everything is
// worked in double and kept as float, in a range a drawing can wrap without losing the
// picture's texels.
#include "core/texcoords.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "core/imapread.h"
#include "core/objfile.h"
#include "core/polsrecord.h"
#include "core/subdivide.h"

namespace {

// A (u, v) beyond this (a size far smaller than the object) is kept at it.
constexpr double MOSTUV = 65536.0;

struct vec {
    double x, y, z;
};

// R^-1 v with R = heading (about Y) . pitch (about X) . bank (about Z): the inverse turns
// come in the opposite order, each by minus its angle.
vec unrotate(const lwimagemap& m, vec v)
{
    const double h = m.rotation[0], p = m.rotation[1], b = m.rotation[2];
    if (h != 0.0) {
        const double c = std::cos(-h), s = std::sin(-h);
        v = {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
    }
    if (p != 0.0) {
        const double c = std::cos(-p), s = std::sin(-p);
        v = {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
    }
    if (b != 0.0) {
        const double c = std::cos(-b), s = std::sin(-b);
        v = {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
    }
    return v;
}

double frac(double x)
{
    return x - std::floor(x);
}

void planar(const lwimagemap& m, int axis, vec q, double* u, double* v)
{
    const float* s = m.size;
    if (axis == 0) {
        *u = q.z / s[2] + 0.5;
        *v = q.y / s[1] + 0.5;
    } else if (axis == 1) {
        *u = q.x / s[0] + 0.5;
        *v = q.z / s[2] + 0.5;
    } else {
        *u = q.x / s[0] + 0.5;
        *v = q.y / s[1] + 0.5;
    }
}

// The axis of the largest component; X before Y before Z among equal ones.
int largest(vec n)
{
    const double x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
    if (x >= y && x >= z)
        return 0;
    return y >= z ? 1 : 2;
}

float keep(double x)
{
    return std::isnan(x) ? 0.0f : float(std::clamp(x, -MOSTUV, MOSTUV));
}

// The polygon's normal by Newell's sums: the same direction as its first and last edges' for
// a flat convex one, and sound for one that is concave or a little bent.
vec newell(const float* pnts, const uint32_t* idx, uint32_t n)
{
    vec s{0, 0, 0};
    for (uint32_t k = 0; k < n; k++) {
        const float* a = pnts + 3 * size_t(idx[k]);
        const float* b = pnts + 3 * size_t(idx[k + 1 < n ? k + 1 : 0]);
        s.x += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        s.y += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        s.z += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    return s;
}

// The dense (u, v) of every point in one TXUV map, NaN where the map gives none.
struct densemap {
    int32_t map = -1;
    float* uv = nullptr;
};

}  // namespace

void projectpoint(const lwimagemap& m, const float* p, const double* normal, float* u, float* v)
{
    const vec q = unrotate(m, {double(p[0]) - m.centre[0], double(p[1]) - m.centre[1], double(p[2]) - m.centre[2]});
    double uu = 0, vv = 0;
    switch (m.projection) {
    case PROJ_PLANAR: planar(m, m.axis, q, &uu, &vv); break;
    case PROJ_FRONT: planar(m, 2, q, &uu, &vv); break;
    case PROJ_CUBIC: planar(m, largest(unrotate(m, {normal[0], normal[1], normal[2]})), q, &uu, &vv); break;
    case PROJ_CYLINDRICAL:
    case PROJ_SPHERICAL: {
        double a, b, c;
        if (m.axis == 0) {
            a = q.z, b = q.x, c = -q.y;
        } else if (m.axis == 1) {
            a = -q.x, b = q.y, c = q.z;
        } else {
            a = -q.x, b = q.z, c = -q.y;
        }
        uu = frac(std::atan2(a, c) / (2 * std::numbers::pi)) * m.wrapsu;
        if (m.projection == PROJ_CYLINDRICAL) {
            vv = b / m.size[m.axis] + 0.5;
        } else {
            const double phi = std::atan2(b, std::sqrt(a * a + c * c));
            vv = 1.0 - (0.5 - phi / std::numbers::pi) * m.wrapsv;
        }
        break;
    }
    default: break;
    }
    *u = keep(uu);
    *v = keep(vv);
}

namespace {

// Each TXUV map a UV layer names, made dense over the points; null ones where a map is not
// there or cannot be had (its corners keep 0, 0).
densemap* densemaps(const LwObject& obj, uint32_t points, int32_t* count)
{
    *count = 0;
    const uvread* uv = obj.uvs;
    if (!uv || uv->count == 0)
        return nullptr;
    densemap* maps = static_cast<densemap*>(std::calloc(size_t(uv->count), sizeof(densemap)));
    if (!maps)
        return nullptr;
    *count = uv->count;
    for (int32_t k = 0; k < uv->count; k++) {
        maps[k].map = k;
        bool used = false;
        for (int32_t s = 0; s < obj.surfacecount; s++) {
            const int32_t i = obj.surfaces[s].imap;
            used = used || (i >= 0 && obj.imaps[i].projection == PROJ_UV && obj.imaps[i].uvmap &&
                            std::strcmp(obj.imaps[i].uvmap, uv->names[k]) == 0);
        }
        if (!used || points == 0)
            continue;
        maps[k].uv = static_cast<float*>(std::malloc(size_t(points) * 2 * sizeof(float)));
        if (!maps[k].uv)
            continue;
        std::fill(maps[k].uv, maps[k].uv + size_t(points) * 2, std::nanf(""));
    }
    for (size_t e = 0; e < uv->npoints; e++) {
        const uvpoint& p = uv->points[e];
        if (p.map < uint32_t(*count) && maps[p.map].uv && p.point < points) {
            maps[p.map].uv[2 * size_t(p.point)] = p.u;
            maps[p.map].uv[2 * size_t(p.point) + 1] = p.v;
        }
    }
    return maps;
}

// The map a UV layer takes: its number among the names, or -1.
int32_t mapof(const LwObject& obj, const lwimagemap& m)
{
    if (!obj.uvs || !m.uvmap)
        return -1;
    for (int32_t k = 0; k < obj.uvs->count; k++)
        if (std::strcmp(obj.uvs->names[k], m.uvmap) == 0)
            return k;
    return -1;
}

// A cage's records still carry CAGEWORD on their surface word here: they wear their
// surface's layer all the same, and the refinement refines their coordinates.
const lwimagemap* layerof(const LwObject& obj, uint32_t word)
{
    const int32_t i = surfaceof(obj, surfaceindex(obj, word & ~CAGEWORD)).imap;
    return i >= 0 && i < obj.imapcount ? &obj.imaps[i] : nullptr;
}

// A cylinder's or sphere's corners within half a turn of the first one's, so that a polygon
// across the seam runs over the seam rather than back across the whole picture.
void overseam(const lwimagemap& m, float* tc, uint32_t n)
{
    const double turn = m.wrapsu;
    if (!(turn > 0))
        return;
    const double u0 = tc[0];
    for (uint32_t k = 1; k < n; k++) {
        double u = tc[2 * k];
        if (u - u0 > turn / 2)
            u -= turn;
        else if (u0 - u > turn / 2)
            u += turn;
        tc[2 * k] = keep(u);
    }
}

}  // namespace

void projectrecord(const lwimagemap& m, const float* pnts, const uint32_t* idx, uint32_t n, float* corner)
{
    const vec nv = m.projection == PROJ_CUBIC ? newell(pnts, idx, n) : vec{0, 0, 0};
    const double normal[3] = {nv.x, nv.y, nv.z};
    for (uint32_t k = 0; k < n; k++)
        projectpoint(m, pnts + 3 * size_t(idx[k]), normal, &corner[2 * k], &corner[2 * k + 1]);
    if (m.projection == PROJ_CYLINDRICAL || m.projection == PROJ_SPHERICAL)
        overseam(m, corner, n);
}

void maketexcoords(LwObject& obj)
{
    const int64_t words = obj.pols && obj.polssize > 0 ? obj.polssize / int32_t(WORDBYTES) : 0;
    const uint32_t points = obj.pnts && obj.pntssize > 0 ? uint32_t(size_t(obj.pntssize) / POINTBYTES) : 0;
    bool any = false;
    for (int32_t s = 0; s < obj.surfacecount; s++)
        any = any || obj.surfaces[s].imap >= 0;
    std::free(obj.texcoords);
    obj.texcoords = nullptr;
    if (any && words > 0)
        obj.texcoords = static_cast<float*>(std::calloc(size_t(words) * 2, sizeof(float)));
    if (!obj.texcoords) {
        for (int32_t s = 0; s < obj.surfacecount; s++)
            obj.surfaces[s].imap = -1;
        freeuvread(obj);
        return;
    }
    int32_t nmaps = 0;
    densemap* maps = densemaps(obj, points, &nmaps);
    float* const tc = obj.texcoords;
    eachrecord(obj.pols, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t* idx) {
        const lwimagemap* m = layerof(obj, idx[n]);
        if (!m || !recpointsinside(idx, n, points))
            return;
        float* corner = tc + 2 * (at + 1);
        if (m->projection == PROJ_UV) {
            const int32_t map = mapof(obj, *m);
            const float* uv = map >= 0 && map < nmaps ? maps[map].uv : nullptr;
            for (uint32_t k = 0; uv && k < n; k++) {
                corner[2 * k] = keep(uv[2 * size_t(idx[k])]);
                corner[2 * k + 1] = keep(uv[2 * size_t(idx[k]) + 1]);
            }
            return;
        }
        projectrecord(*m, obj.pnts, idx, n, corner);
    });
    // A corner of VMAD wins over its point's (u, v), in the map its record's layer takes.
    if (obj.uvs) {
        for (size_t e = 0; e < obj.uvs->ncorners; e++) {
            const uvcorner& c = obj.uvs->corners[e];
            const int64_t at = c.record;
            if (at >= words || !recwhole(obj.pols, at, words))
                continue;
            const uint32_t n = reccount(obj.pols, at);
            const uint32_t* idx = recindices(obj.pols, at);
            const lwimagemap* m = layerof(obj, idx[n]);
            if (!m || m->projection != PROJ_UV || mapof(obj, *m) != int32_t(c.map))
                continue;
            for (uint32_t k = 0; k < n; k++)
                if (idx[k] == c.point) {
                    tc[2 * (at + 1 + k)] = keep(c.u);
                    tc[2 * (at + 1 + k) + 1] = keep(c.v);
                }
        }
    }
    for (int32_t k = 0; k < nmaps; k++)
        std::free(maps[k].uv);
    std::free(maps);
    freeuvread(obj);
}
