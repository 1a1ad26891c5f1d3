// smoothing.cpp - the surfaces style's shading vertices, made once an object is shown in it, and lit each frame.
#include "geometry/smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "display/colormap.h"
#include "geometry/object.h"
#include "geometry/pointparts.h"
#include "geometry/transform.h"

shadingtable shading;

namespace {

constexpr float NORMALLENGTH = 123.0f;
constexpr uint32_t NOVERTEX = UINT32_MAX;
// A point shared by more corners than this has each corner's vertex of its own.
constexpr int32_t MOSTSHARED = 64;

template <class T> T* take(size_t n)
{
    return new (std::nothrow) T[std::max<size_t>(n, 1)];
}

void freetable()
{
    delete[] shading.corner;
    delete[] shading.normals2;
    delete[] shading.normals3;
    delete[] shading.surface;
    delete[] shading.front;
    delete[] shading.back;
    delete[] shading.lit;
    delete[] shading.unlit;
    delete[] shading.doublesided;
    delete[] shading.texels;
    shading = shadingtable{};
}

// The records the table is made from, in list order: where each begins, its surface entry
// and its face normal; and for each point the corners that name it.
struct builder {
    int64_t words = 0;
    int32_t points = 0;
    int64_t records = 0;
    std::unique_ptr<int64_t[]> start;        // each record's first word
    std::unique_ptr<uint32_t[]> surface;     // its surface entry
    std::unique_ptr<float[]> face;           // its face normal, 3 floats, and that normal's length
    std::unique_ptr<float[]> facelength;
    std::unique_ptr<uint32_t[]> first;       // each point's first corner in `corners`, and the end
    std::unique_ptr<uint32_t[]> corners;     // the words of the corners that name each point
    std::unique_ptr<uint32_t[]> cornerrecord;
};

bool usable(uint32_t n, const uint32_t* idx, int32_t points)
{
    return n >= 3 && recpointsinside(idx, n, uint32_t(points));
}

// The records and their face normals.
bool takerecords(builder& b)
{
    int64_t n = 0;
    int64_t corners = 0;
    eachrecord(pols, b.words, 0, b.words, [&](int64_t, uint32_t count, const uint32_t* idx) {
        if (usable(count, idx, b.points)) {
            n++;
            corners += count;
        }
    });
    if (corners >= int64_t(UINT32_MAX))
        return false;
    b.records = n;
    b.start.reset(take<int64_t>(size_t(n)));
    b.surface.reset(take<uint32_t>(size_t(n)));
    b.face.reset(take<float>(size_t(3 * n)));
    b.facelength.reset(take<float>(size_t(n)));
    b.first.reset(take<uint32_t>(size_t(b.points) + 1));
    b.corners.reset(take<uint32_t>(size_t(corners)));
    b.cornerrecord.reset(take<uint32_t>(size_t(corners)));
    if (!b.start || !b.surface || !b.face || !b.facelength || !b.first || !b.corners || !b.cornerrecord)
        return false;
    std::fill(b.first.get(), b.first.get() + b.points + 1, 0u);
    int64_t r = 0;
    eachrecord(pols, b.words, 0, b.words, [&](int64_t at, uint32_t count, const uint32_t* idx) {
        if (!usable(count, idx, b.points))
            return;
        b.start[r] = at;
        b.surface[r] = uint32_t(recwhole(pols, at, b.words) ? surfaceindex(lwobj, recsurfaceword(pols, at)) : 0);
        float* f = &b.face[3 * r];
        facenormal(lwopoints2 + 3 * size_t(idx[0]), lwopoints2 + 3 * size_t(idx[1]), lwopoints2 + 3 * size_t(idx[2]), f);
        b.facelength[r] = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (uint32_t k = 0; k < count; k++)
            b.first[idx[k] + 1]++;
        r++;
    });
    for (int32_t p = 0; p < b.points; p++)
        b.first[p + 1] += b.first[p];
    std::unique_ptr<uint32_t[]> fill(take<uint32_t>(size_t(b.points)));
    if (!fill)
        return false;
    std::copy(b.first.get(), b.first.get() + b.points, fill.get());
    for (r = 0; r < b.records; r++) {
        const int64_t at = b.start[r];
        const uint32_t* idx = recindices(pols, at);
        for (uint32_t k = 0; k < reccount(pols, at); k++) {
            const uint32_t c = fill[idx[k]]++;
            b.corners[c] = uint32_t(at + 1 + k);
            b.cornerrecord[c] = uint32_t(r);
        }
    }
    return true;
}

// Whether the faces of records a and b lie within the angle whose cosine is `cosmost`. A face
// without a direction (three points on a line) goes with any.
bool within(const builder& b, uint32_t a, uint32_t c, float cosmost)
{
    const float la = b.facelength[a], lc = b.facelength[c];
    if (la == 0.0f || lc == 0.0f)
        return true;
    const float* fa = &b.face[3 * a];
    const float* fc = &b.face[3 * c];
    const float dot = fa[0] * fc[0] + fa[1] * fc[1] + fa[2] * fc[2];
    return dot >= cosmost * la * lc;
}

void setnormal(float* to, const float* sum)
{
    to[0] = sum[0];
    to[1] = sum[1];
    to[2] = sum[2];
    if (to[0] == 0.0f && to[1] == 0.0f && to[2] == 0.0f)
        to[0] = to[1] = to[2] = 1.0f;
    setlength(to, NORMALLENGTH);
}

// Each point's corners get their vertices: a flat surface's corners the vertex of their
// record, a smoothed one's the vertex of the corners of the same surface whose sets of faces
// within the angle are the same.
bool makevertices(const builder& b)
{
    const size_t most = size_t(b.first[b.points]) + size_t(b.records);
    std::unique_ptr<float[]> normals(take<float>(3 * most));
    std::unique_ptr<uint32_t[]> surfaces(take<uint32_t>(most));
    std::unique_ptr<uint32_t[]> flat(take<uint32_t>(size_t(b.records)));
    if (!normals || !surfaces || !flat)
        return false;
    std::fill(flat.get(), flat.get() + b.records, NOVERTEX);
    uint32_t vertices = 0;
    auto vertex = [&](const float* sum, uint32_t surface) {
        setnormal(&normals[3 * size_t(vertices)], sum);
        surfaces[vertices] = surface;
        return vertices++;
    };
    uint64_t sets[MOSTSHARED];
    uint32_t made[MOSTSHARED];
    for (int32_t p = 0; p < b.points; p++) {
        const uint32_t from = b.first[p], to = b.first[p + 1];
        const int32_t n = int32_t(to - from);
        for (int32_t i = 0; i < n; i++) {
            const uint32_t r = b.cornerrecord[from + i];
            const uint32_t s = b.surface[r];
            const float angle = surfaceof(lwobj, int32_t(s)).smoothangle;
            if (angle <= 0.0f) {
                if (flat[r] == NOVERTEX)
                    flat[r] = vertex(&b.face[3 * r], s);
                shading.corner[b.corners[from + i]] = flat[r];
                if (i < MOSTSHARED)
                    made[i] = NOVERTEX, sets[i] = 0;
                continue;
            }
            const float cosmost = std::cos(angle);
            float sum[3] = {0.0f, 0.0f, 0.0f};
            uint64_t set = 0;
            for (int32_t j = 0; j < n; j++) {
                const uint32_t q = b.cornerrecord[from + j];
                if (b.surface[q] != s || !within(b, r, q, cosmost))
                    continue;
                for (int c = 0; c < 3; c++)
                    sum[c] += b.face[3 * q + c];
                if (j < MOSTSHARED)
                    set |= uint64_t(1) << j;
            }
            uint32_t v = NOVERTEX;
            if (n <= MOSTSHARED) {
                for (int32_t k = 0; k < i && v == NOVERTEX; k++)
                    if (sets[k] == set && made[k] != NOVERTEX && surfaces[made[k]] == s)
                        v = made[k];
                sets[i] = set;
            }
            if (v == NOVERTEX)
                v = vertex(sum, s);
            if (n <= MOSTSHARED)
                made[i] = v;
            shading.corner[b.corners[from + i]] = v;
        }
    }
    shading.vertices = int32_t(vertices);
    shading.normals2 = take<float>(3 * size_t(vertices));
    shading.normals3 = take<float>(3 * size_t(vertices));
    shading.surface = take<uint32_t>(size_t(vertices));
    shading.front = take<float>(size_t(vertices));
    shading.back = take<float>(size_t(vertices));
    shading.lit = take<float>(size_t(vertices));
    shading.unlit = take<float>(size_t(vertices));
    if (!shading.normals2 || !shading.normals3 || !shading.surface || !shading.front || !shading.back ||
        !shading.lit || !shading.unlit)
        return false;
    std::fill(shading.unlit, shading.unlit + vertices, -1.0f);
    std::copy(normals.get(), normals.get() + 3 * size_t(vertices), shading.normals2);
    std::copy(surfaces.get(), surfaces.get() + vertices, shading.surface);
    return true;
}

bool makesides()
{
    shading.surfaces = lwobj.surfacecount;
    shading.doublesided = take<uint8_t>(size_t(lwobj.surfacecount));
    if (!shading.doublesided)
        return false;
    for (int32_t s = 0; s < lwobj.surfacecount; s++)
        shading.doublesided[s] = surfaceof(lwobj, s).doublesided;
    return true;
}

bool current()
{
    return shading.corner && shading.list == pols && shading.words == polswords() && shading.points == lwopoints2;
}

// ---------------------------------------------------------------- the frame's light

// The light a surface gives back at a vertex whose light from the Gouraud style is `lit`
// (25..255) and whose rotated normal is n: its diffuse share of that light plus its own,
// three quarters of the ramp at most, and the highlight above it toward white.
float surfacelight(const lwsurface& s, float lit, const float* n, const float* half, float sharpness)
{
    float u = 0.75f * std::min(1.0f, s.diffuse * (lit / 255.0f) + s.luminosity);
    if (s.specular > 0.0f) {
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float c = len > 0.0f ? (n[0] * half[0] + n[1] * half[1] + n[2] * half[2]) / len : 0.0f;
        if (c > 0.0f)
            u += s.specular * std::pow(c, sharpness);
    }
    return std::clamp(u, 0.0f, 1.0f);
}

// The power the highlight's cosine is raised to.
float sharpnessof(const lwsurface& s)
{
    return std::exp2(10.0f * s.glossiness + 2.0f);
}

// The light's direction as the normals see it (its x and y turned, as vertexlight takes it),
// and the half-way vector between it and the eye, which looks along z.
void halfvector(float* half)
{
    float l[3] = {-light[0], -light[1], light[2]};
    const float ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    if (ll > 0.0f)
        for (float& c : l)
            c /= ll;
    half[0] = l[0];
    half[1] = l[1];
    half[2] = l[2] + 1.0f;
    const float hh = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    for (int c = 0; c < 3; c++)
        half[c] = hh > 0.0f ? half[c] / hh : 0.0f;
}

// u in 0..1 as a value the filler steps: a quarter of a level inside the ramp at either end,
// so that no pixel's value reaches a neighbouring ramp.
float rampvalue(uint32_t surface, float u)
{
    const float base = float(rampofword(surface) * colormap.levels);
    return base + 0.25f + u * (float(colormap.levels) - 0.5f);
}

// Vertices from..to-1, all of surface s, lit as surfacelight lights them, their back sides
// too where the surface shows both.
void litrun(const lwsurface& surf, uint32_t s, int32_t from, int32_t to, const float* half, bool back)
{
    const float sharpness = sharpnessof(surf);
    for (int32_t v = from; v < to; v++) {
        const float* n = shading.normals3 + 3 * size_t(v);
        shading.front[v] = rampvalue(s, surfacelight(surf, shading.lit[v], n, half, sharpness));
        if (back) {
            const float m[3] = {-n[0], -n[1], -n[2]};
            shading.back[v] = rampvalue(s, surfacelight(surf, vertexlight(m), m, half, sharpness));
        } else {
            shading.back[v] = shading.front[v];
        }
    }
}

// The same for a surface with no highlight and one side, as a loop of nothing but the
// arithmetic of surfacelight and rampvalue, in their order.
void dullrun(const lwsurface& surf, uint32_t s, int32_t from, int32_t to)
{
    const float base = float(rampofword(s) * colormap.levels);
    const float span = float(colormap.levels) - 0.5f;
    const float diffuse = surf.diffuse, luminosity = surf.luminosity;
    const float* lit = shading.lit;
    float* front = shading.front;
    float* back = shading.back;
    for (int32_t v = from; v < to; v++) {
        const float u = std::clamp(0.75f * std::min(1.0f, diffuse * (lit[v] / 255.0f) + luminosity), 0.0f, 1.0f);
        front[v] = back[v] = base + 0.25f + u * span;
    }
}

}  // namespace

void forgetshading()
{
    freetable();
}

bool makeshading()
{
    if (current())
        return true;
    freetable();
    if (!pols || !lwopoints2 || pointcount() <= 0)
        return false;
    builder b;
    b.words = polswords();
    b.points = pointcount();
    shading.corner = take<uint32_t>(size_t(b.words));
    if (!shading.corner || !takerecords(b) || !makevertices(b) || !makesides()) {
        freetable();
        return false;
    }
    shading.list = pols;
    shading.words = b.words;
    shading.points = lwopoints2;
    return true;
}

void shadevertices(bool rotate)
{
    if (rotate || !shading.rotated)
        rotatevectors(shading.normals2, shading.normals3, shading.vertices);
    shading.rotated = true;
    vertexlights(shading.normals3, shading.unlit, shading.lit, shading.vertices);
    float half[3];
    halfvector(half);
    const bool anyback = std::any_of(shading.doublesided, shading.doublesided + shading.surfaces, [](uint8_t d) { return d; });
    overpoints(shading.vertices, [&](int32_t from, int32_t to) {
        // Neighbouring vertices are mostly of one surface: they are lit a run at a time, its
        // table entry and highlight looked up once.
        for (int32_t v = from; v < to;) {
            const uint32_t s = shading.surface[v];
            int32_t end = v + 1;
            while (end < to && shading.surface[end] == s)
                end++;
            const lwsurface& surf = surfaceof(lwobj, int32_t(s));
            if (surf.specular > 0.0f || (anyback && shading.doublesided[s]))
                litrun(surf, s, v, end, half, anyback && shading.doublesided[s]);
            else
                dullrun(surf, s, v, end);
            v = end;
        }
    });
}
