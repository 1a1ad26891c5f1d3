// polys.cpp - the polygon walk of each polygon mode: cull, fan, set up once, draw by bands.
//
// A frame's polygons are walked in file order in a few chunks side by side; each chunk sets
// up its triangles into records and sorts them into the bands of rows they reach (chunks.h).
// Then every band draws its rows of the records, chunk after chunk, in the order of the
// walk, so each pixel sees the same depth tests in the same order as when the polygons are
// drawn one after the other. The records live in the frame's pool of triangles; a frame with
// more triangles than fit is drawn in several batches, each one whole before the next.
#include "raster/polys.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/commands.h"
#include "core/lwobject.h"
#include "display/colormap.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/smoothing.h"
#include "geometry/transform.h"
#include "platform/partsize.h"
#include "platform/platform.h"
#include "raster/bands.h"
#include "raster/chunks.h"
#include "raster/framedraw.h"
#include "raster/fixed.h"
#include "raster/imagespan.h"
#include "raster/tridraw.h"
#include "raster/triblock.h"
#include "raster/trisetup.h"

namespace {

// Below this many words of polygon list a frame is set up as one chunk: a word is an index
// fetched and a share of a triangle set up, counted as 32 bytes of a plain pass.
constexpr int64_t WORDSPERCHUNK = int64_t(PARTWORTH / 32);

// gouraud: each point's light this frame, in a block that grows with the object; without
// one (no memory for it) lwofis itself takes every point's light.
struct lightblock {
    std::unique_ptr<float[]> at;
    int32_t room = 0;
} lit;

float* pointlights(int32_t points)
{
    if (lit.room < points) {
        lit.at.reset();
        lit.at.reset(new (std::nothrow) float[size_t(points)]);
        lit.room = lit.at ? points : 0;
    }
    return lit.at.get();
}

// One chunk's walk: from polygon `start` (its fan from triangle `startk` on) to the first
// polygon that starts at or after `end`.
struct walk {
    int64_t start = 0;
    int32_t startk = 1;
    int64_t end = 0;

    int64_t stop = 0;             // where the walk stopped: the next polygon, or the one to resume
    int32_t stopk = 1;            // ... and its fan triangle, when the chunk ran out of room
    bool broke = false;           // a polygon ran past the end of the list: the walk ends there
    bool full = false;
    int32_t blocks = 0;           // records set up, in blocks of eight
};

// What the set-up of one batch shares among the chunks: the list, the frame's bands, the
// pool the records go into and the chunks' walks.
struct walkjob {
    int64_t words;
    int32_t points;
    int32_t width, height;
    bandplan plan;
    pool* records;
    walk* walks;
    const float* uvsource;        // texture: what u and v come from
    const float* lights;          // gouraud: each point's light
};

// The reader hands over only well-formed lists; this keeps a damaged one from leading a
// read outside the point arrays all the same.
inline bool indicesinside(const uint32_t* idx, int32_t n, int32_t points)
{
    if (n == 3)
        return std::max({idx[0], idx[1], idx[2]}) < uint32_t(points);
    return recpointsinside(idx, uint32_t(n), uint32_t(points));
}

// On the screen, whose rows grow downward, a > b means P0, P1, P2 run clockwise.
inline bool culled(const uint32_t* idx)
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

// ---------------------------------------------------------------- the modes

// Every mode culls by the switches alone, but the surfaces style, whose double-sided
// surfaces show both sides.
struct cullsbyswitches {
    bool culls(const uint32_t* idx, int64_t, int64_t) const { return culled(idx); }
};

struct zlightmode : cullsbyswitches {
    static constexpr int NA = 1;
    static constexpr trikind kind = rendermodes[ZLIGHTSTYLE].kind;
    static constexpr bool FACELIT = false;
    zlightmode(const walkjob&, int) {}
    void polygon(const uint32_t*, int32_t) {}
    void vertex(float*, uint32_t, int64_t) const {}
    uint32_t colour() const { return 0; }
};

// One light for the whole polygon, from its first three points, whatever its other points
// do. A polygon of three points is its own triangle, whose vertices are those points in that
// order: its light is found with those of the batch, eight at a time; a larger polygon has
// its light found here, once for all its triangles.
constexpr uint32_t LIGHTLATER = 0x100;
struct lightsourcedmode : cullsbyswitches {
    static constexpr int NA = 1;
    static constexpr trikind kind = rendermodes[LIGHTSOURCEDSTYLE].kind;
    static constexpr bool FACELIT = true;
    uint32_t c = LIGHTLATER;
    lightsourcedmode(const walkjob&, int) {}
    void polygon(const uint32_t* idx, int32_t n)
    {
        if (n == 3) {
            c = LIGHTLATER;
            return;
        }
        const float l = facelight(lwopoints3 + 3 * idx[0], lwopoints3 + 3 * idx[1], lwopoints3 + 3 * idx[2]);
        c = static_cast<uint8_t>(ftoi_sat(l));
    }
    void vertex(float*, uint32_t, int64_t) const {}
    uint32_t colour() const { return c; }
};

// Each point's light was found before the walk; the walk lists the polygons it draws, and
// only the points they use get their light in lwofis afterwards. A chunk lists no more
// polygons than it has room for triangles and triangles waiting, so its list never fills.
struct gouraudmode : cullsbyswitches {
    static constexpr int NA = 2;
    static constexpr trikind kind = rendermodes[GOURAUDSTYLE].kind;
    static constexpr bool FACELIT = false;
    const float* lights;
    chunk& ch;
    gouraudmode(const walkjob& job, int part) : lights(job.lights), ch(job.records->chunks[part]) {}
    void polygon(const uint32_t* idx, int32_t)
    {
        if (ch.npolygons < ch.polygoncap)
            ch.polygons[ch.npolygons++] = static_cast<uint32_t>(recstart(pols, idx));
    }
    void vertex(float* a, uint32_t p, int64_t) const { a[0] = lights[p]; }
    uint32_t colour() const { return 0; }
};
static_assert(LANES <= POLYGONSLACK);

// u and v are x and y of a per-point vector: the rotated normal, or the model-space point.
struct texturemode : cullsbyswitches {
    static constexpr int NA = 3;
    static constexpr trikind kind = rendermodes[ENVMAPSTYLE].kind;
    static constexpr bool FACELIT = false;
    const float* source;
    texturemode(const walkjob& job, int) : source(job.uvsource) {}
    void polygon(const uint32_t*, int32_t) {}
    void vertex(float* a, uint32_t p, int64_t) const
    {
        a[0] = source[3 * p];
        a[LANES] = source[3 * p + 1];
    }
    uint32_t colour() const { return 0; }
};
static_assert(rendermodes[TEXTUREMAPSTYLE].kind == texturemode::kind);

// A textured triangle whose screen box is under this many pixels across and down is drawn as
// a Gouraud triangle whose corners carry their texels' levels (docs/IMAGEMAPS.md): it covers
// a few pixels, where a picture's detail inside it hardly shows, and a picture's pixels cost
// about twice a Gouraud one's.
constexpr float TINY = 4.0f;
inline bool istiny(float a, float b, float c)
{
    return std::max({a, b, c}) - std::min({a, b, c}) < TINY;
}
inline bool tinybox(const float* p0, const float* p1, const float* p2)
{
    return istiny(p0[0], p1[0], p2[0]) && istiny(p0[1], p1[1], p2[1]);
}

// std::floor of a float (but for the sign of a zero), without the library call that the
// processors every build runs on make of it: every float of 2^23 or more in size is whole
// already.
inline float floorof(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return x;
    const float t = static_cast<float>(static_cast<int32_t>(x));
    return t > x ? t - 1.0f : t;
}

// Coordinate u in whole texels, its floor kept within +-2^30.
inline int32_t wholetexel(float u)
{
    return static_cast<int32_t>(floorof(std::clamp(u, -1073741824.0f, 1073741824.0f)));
}

// Where a polygon's coordinates start from: a whole number of double tiles of its picture
// where the wrap repeats it (repeat and mirror look the same from any of them; reset and edge
// do not), which keeps them small. `at` is the record's first word.
inline bool tiles(uint8_t wrap)
{
    return wrap == WRAP_REPEAT || wrap == WRAP_MIRROR;
}
// 2 floor(lo / 2), the start of the double tile that holds lo, where the wrap repeats; the
// coordinates of most pictures start in the first.
inline float tilestart(float lo, uint8_t wrap)
{
    if (!tiles(wrap) || !std::isfinite(lo))
        return 0.0f;
    if (lo >= 0.0f && lo < 2.0f)
        return std::copysign(0.0f, lo);
    return 2.0f * floorof(lo / 2.0f);
}
inline void tilesfrom(const rampimage& img, int64_t at, int32_t n, float& du, float& dv)
{
    const float* tc = lwobj.texcoords + 2 * at + 2;
    float lu = tc[0], lv = 1.0f - tc[1];
    for (int32_t k = 1; k < n; k++) {
        lu = std::min(lu, tc[2 * k]);
        lv = std::min(lv, 1.0f - tc[2 * k + 1]);
    }
    du = tilestart(lu, img.wrapu);
    dv = tilestart(lv, img.wrapv);
}

// The byte of the texel under a corner whose word of the list is `word`, of a polygon whose
// coordinates start from du, dv: beyond a reset layer's picture the surface's own ramp at
// full brightness.
inline uint8_t cornertexel(const rampimage& img, int64_t word, float du, float dv)
{
    const float* tc = lwobj.texcoords + 2 * word;
    const float u = (tc[0] - du) * float(1 << img.wshift);
    const float v = (1.0f - tc[1] - dv) * float(1 << img.hshift);
    const int32_t tx = imagecolour::wrap(wholetexel(u), img.wshift, img.wrapu);
    const int32_t ty = imagecolour::wrap(wholetexel(v), img.hshift, img.wrapv);
    if (tx < 0 || ty < 0)
        return uint8_t(img.baseramp << 4 | 15);
    return texelat(img, tx, ty);
}

// Twice the area of a polygon (a convex one, as the cut leaves them) in the picture's (u, v)
// from the record at `at`, and on the screen from its projected points: the ratio of the two
// picks the level its spans read.
inline float uvarea(int64_t at, int32_t n)
{
    const float* tc = lwobj.texcoords + 2 * at + 2;
    float a = 0.0f;
    for (int32_t k = 1; k + 1 < n; k++)
        a += (tc[2 * k] - tc[0]) * (tc[2 * k + 3] - tc[1]) - (tc[2 * k + 2] - tc[0]) * (tc[2 * k + 1] - tc[1]);
    return std::fabs(a);
}
inline float screenarea(const uint32_t* idx, int32_t n)
{
    const float* p0 = lwopoints3 + 3 * idx[0];
    float a = 0.0f;
    for (int32_t k = 1; k + 1 < n; k++) {
        const float* p = lwopoints3 + 3 * idx[k];
        const float* q = lwopoints3 + 3 * idx[k + 1];
        a += (p[0] - p0[0]) * (q[1] - p0[1]) - (q[0] - p0[0]) * (p[1] - p0[1]);
    }
    return std::fabs(a);
}

// Whether the record at `at` is of a surface that wears a picture: the pictures' walk draws
// it, the colours' walk passes it by. Without the corners' coordinates none does, and every
// surface shows its colour.
inline const rampimage* wearspicture(int64_t at, int64_t words)
{
    return colormap.textured && lwobj.texcoords && recwhole(pols, at, words) ? rampimageofword(recsurfaceword(pols, at))
                                                                              : nullptr;
}

// Each corner's shading vertex has its colour value for the frame (geometry/smoothing.h),
// from the front or, for a polygon of a double-sided surface seen from behind, from the
// back; the Gouraud filler steps it across the triangle.
struct surfacemode {
    static constexpr int NA = 2;
    static constexpr trikind kind = rendermodes[SURFACESTYLE].kind;
    static constexpr bool FACELIT = false;
    const float* values = shading.front;
    surfacemode(const walkjob&, int) {}
    bool culls(const uint32_t* idx, int64_t at, int64_t words)
    {
        return wearspicture(at, words) != nullptr || sides(idx, at, words);
    }
    // Culled by the switches, or, for a double-sided surface, never: then the values of the
    // side the eye sees.
    bool sides(const uint32_t* idx, int64_t at, int64_t words)
    {
        const uint32_t s = recwhole(pols, at, words) ? recsurfaceword(pols, at) : 0;
        values = shading.front;
        if (s >= uint32_t(shading.surfaces) || !shading.doublesided[s])
            return culled(idx);
        const float* p0 = lwopoints3 + 3 * idx[0];
        const float* p1 = lwopoints3 + 3 * idx[1];
        const float* p2 = lwopoints3 + 3 * idx[2];
        const bool clockwise = (p1[0] - p0[0]) * (p2[1] - p0[1]) > (p1[1] - p0[1]) * (p2[0] - p0[0]);
        if (clockwise != (flipped == 0))
            values = shading.back;
        return false;
    }
    void polygon(const uint32_t*, int32_t) {}
    void vertex(float* a, uint32_t, int64_t word) const { a[0] = values[shading.corner[word]]; }
    uint32_t colour() const { return 0; }
};

// u anywhere in the triangle, in perspective, is the corners' u weighed by their screen weights
// w times q / (the mean of their q by w): it differs from u placed straight by at most
// (qmax - qmin) / qmin times half of u's spread over the corners.
inline bool straight(const float (&q)[3], const float (&u)[3], const float (&v)[3])
{
    constexpr float FAR = 16384.0f;
    float spread = 0.0f;
    for (const float* c : {u, v}) {
        const float lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
        if (!(lo > -FAR && hi < FAR))
            return false;
        spread = std::max(spread, hi - lo);
    }
    const float qlo = std::min({q[0], q[1], q[2]}), qhi = std::max({q[0], q[1], q[2]});
    return qlo > 0.0f && (qhi - qlo) * spread <= 0.25f * qlo;
}

// The surfaces style on an object that wears pictures, in one walk: a polygon of a surface
// that shows its colour, and a triangle of a picture whose screen box is under TINY pixels
// each way, are records of the picture's kind marked IMAGESHADED, drawn by the Gouraud filler
// from their depth and light alone; the other textured triangles carry the light's level
// (without its ramp), and each corner's u and v over its distance from the eye with that
// distance's inverse, which the filler steps so that the picture lies in perspective; u and v
// are in texels of the level of the picture whose texels are about the polygon's pixels
// (mipof), which its spans read alone. A
// polygon's coordinates are taken from a whole number of its picture's double tiles, so that
// they stay small, where the wrap repeats the picture (repeat and mirror look the same from
// any of them; reset and edge do not).
struct imagemode {
    static constexpr int NA = 5;
    static constexpr trikind kind = KIND_IMAGE;
    static constexpr bool FACELIT = false;
    // What one over the eye's distance is scaled by: a few tenths over the object's depths,
    // so that u and v in texels over it stay well inside 16.16 numbers.
    static constexpr float QSCALE = 64.0f;
    surfacemode light;
    const rampimage* img = nullptr;   // the picture's first level
    const rampimage* level = nullptr; // the level the polygon's spans read, once found
    int32_t corners = 0;              // the polygon's
    uint32_t picture = 0;             // that level's place in colormap.images
    float base = 0.0f;
    float du = 0.0f, dv = 0.0f;
    bool tiny = false;
    uint32_t tinyramp = 0;            // a tiny triangle's ramp: that of two of its corners' texels, or the first's
    const uint8_t* texels = shading.texels;
    imagemode(const walkjob& job, int part) : light(job, part) {}
    // The side first: the picture is looked up for the polygons that are drawn.
    bool culls(const uint32_t* idx, int64_t at, int64_t words)
    {
        tiny = false;
        if (light.sides(idx, at, words))
            return true;
        img = wearspicture(at, words);
        if (img) {
            const uint32_t s = recsurfaceword(pols, at);
            base = float(rampofword(s) * colormap.levels);
        }
        return false;
    }
    void polygon(const uint32_t*, int32_t n)
    {
        if (!img)
            return;
        corners = n;
        level = nullptr;
    }
    // The polygon's level and the tile its coordinates start from, found at its first
    // triangle that is not tiny: most of a fine object's polygons have none, and need
    // neither.
    void chooselevel(const uint32_t* idx)
    {
        tilesfrom(*img, recstart(pols, idx), corners, du, dv);
        level = img + mipof(*img, uvarea(recstart(pols, idx), corners), screenarea(idx, corners));
        picture = uint32_t(level - colormap.images);
    }
    // Whether fan triangle 0, k, k + 1 of the polygon is tiny on the screen.
    void triangle(const uint32_t* idx, int32_t k)
    {
        if (!img)
            return;
        if (texels) {
            tiny = tinybox(lwopoints3 + 3 * idx[0], lwopoints3 + 3 * idx[k], lwopoints3 + 3 * idx[k + 1]);
            if (tiny) {
                const int64_t w = recstart(pols, idx) + 1;
                const uint32_t r0 = texels[w] >> 4, r1 = texels[w + k] >> 4, r2 = texels[w + k + 1] >> 4;
                tinyramp = r1 == r2 ? r1 : r0;
            }
        }
        if (!tiny && !level)
            chooselevel(idx);
    }
    // The eye's distance waits in a[3] for the batch's divisions, eight side by side (finish).
    // A tiny triangle's corner has the light's level times its texel's brightness, as it is:
    // the drawing dithers it at every pixel as it does the picture's.
    void vertex(float* a, uint32_t p, int64_t word) const
    {
        const float value = light.values[shading.corner[word]];
        if (!img || tiny) {
            a[0] = value;
            if (tiny) {
                const float b = float((texels[word] & 15) + 1) / 16.0f;
                a[0] = std::clamp(value - base, 0.0f, float(colormap.levels)) * b;
            }
            a[LANES] = a[2 * LANES] = 0.0f;
            a[3 * LANES] = 1.0f;
            return;
        }
        a[0] = value - base;
        const float* tc = lwobj.texcoords + 2 * word;
        a[LANES] = (tc[0] - du) * float(1 << level->wshift);
        a[2 * LANES] = (1.0f - tc[1] - dv) * float(1 << level->hshift);
        a[3 * LANES] = (128.0f - lwopoints3[3 * p + 2]) / 0.9f + EYE;
    }
    static void finish(triverts<NA>& v)
    {
        float q[3][LANES];
        for (int j = 0; j < 3; j++)
            for (int l = 0; l < LANES; l++)
                q[j][l] = QSCALE / std::max(v.a[j][4][l], 1.0f);
        for (int l = 0; l < LANES; l++) {
            if (v.colour[l] & IMAGESHADED)
                continue;
            const float qs[3] = {q[0][l], q[1][l], q[2][l]};
            const float us[3] = {v.a[0][2][l], v.a[1][2][l], v.a[2][2][l]};
            const float vs[3] = {v.a[0][3][l], v.a[1][3][l], v.a[2][3][l]};
            if (straight(qs, us, vs))
                v.colour[l] |= IMAGEAFFINE;
        }
        for (int j = 0; j < 3; j++)
            for (int l = 0; l < LANES; l++) {
                if (v.colour[l] & IMAGEAFFINE)
                    continue;
                v.a[j][2][l] *= q[j][l];
                v.a[j][3][l] *= q[j][l];
                v.a[j][4][l] = q[j][l];
            }
    }
    uint32_t colour() const
    {
        if (!img)
            return IMAGESHADED;
        return tiny ? IMAGESHADED | IMAGETINY | tinyramp : picture;
    }
};

// ---------------------------------------------------------------- set-up

// Triangles waiting for their set-up, and where each came from (its polygon and the fan
// triangle), to resume there should the chunk run out of room.
template <int NA> struct batch {
    triverts<NA> v;
    int64_t at[LANES];
    int32_t k[LANES];
    int n = 0;
};

// Vertex j of lane l of the batch: the projected point, then the mode's attributes (which
// lie LANES floats apart, one attribute after the other).
template <class Mode>
__attribute__((always_inline)) inline void putvert(batch<Mode::NA>& b, int j, const uint32_t* idx, int k, const Mode& mode)
{
    const uint32_t p = idx[k];
    const int l = b.n;
    const float* q = lwopoints3 + 3 * p;
    b.v.x[j][l] = q[0];
    b.v.y[j][l] = q[1];
    b.v.a[j][0][l] = q[2];
    if (Mode::NA > 1)
        mode.vertex(&b.v.a[j][Mode::NA > 1 ? 1 : 0][l], p, recstart(pols, idx) + 1 + k);
}

// The batch's triangles set up into the chunk's next block; false when the chunk has no
// room left for them (the block, or the band entries they would take).
template <class Mode>
bool flushbatch(chunk& ch, walk& w, batch<Mode::NA>& b, setup8fn<Mode::NA> setup, const walkjob& job)
{
    constexpr int NA = Mode::NA;
    if (b.n == 0)
        return true;
    if (w.blocks >= ch.slots / LANES)
        return false;
    if (Mode::FACELIT) {
        const float* const v[3][3] = {{b.v.x[0], b.v.y[0], b.v.a[0][0]},
                                      {b.v.x[1], b.v.y[1], b.v.a[1][0]},
                                      {b.v.x[2], b.v.y[2], b.v.a[2][0]}};
        float lights[LANES];
        facelights(v, b.n, lights);
        for (int l = 0; l < b.n; l++)
            if (b.v.colour[l] == LIGHTLATER)
                b.v.colour[l] = static_cast<uint8_t>(ftoi_sat(lights[l]));
    }
    if constexpr (requires { Mode::finish(b.v); })
        Mode::finish(b.v);
    trirecord<NA>* recs = reinterpret_cast<trirecord<NA>*>(ch.records) + size_t(w.blocks) * LANES;
    trireach reach;
    const unsigned drawn = setup(b.v, b.n, job.width, job.height, recs, reach);
    uint32_t range[LANES];
    int64_t spread = 0;
    for (unsigned m = drawn; m; m &= m - 1) {
        const int l = __builtin_ctz(m);
        range[l] = bandrange(static_cast<int32_t>(reach.rows[l] & 0xFFFF), static_cast<int32_t>(reach.rows[l] >> 16),
                             job.plan.shift);
        spread += bandspread(range[l]);
    }
    if (!roomfor(ch, spread))
        return false;
    for (unsigned m = drawn; m; m &= m - 1) {
        const int l = __builtin_ctz(m);
        adddrawn(ch, static_cast<recno>(w.blocks * LANES + l), range[l], reach.cols[l]);
    }
    w.blocks++;
    b.n = 0;
    return true;
}

// Walks the chunk's polygons as the whole list would be walked.
template <class Mode> void walkchunk(chunk& ch, walk& w, Mode& mode, const walkjob& job)
{
    constexpr int NA = Mode::NA;
    const setup8fn<NA> setup = setup8<NA>();
    batch<NA> b{};
    const int64_t words = job.words, end = w.end;
    const int32_t points = job.points;
    int64_t i = w.start;
    int32_t k0 = w.startk;
    while (i < words) {
        if (i >= end && k0 == 1)
            break;
        if (!recinside(pols, i, words)) {
            w.broke = true;             // its indices would run past the list
            break;
        }
        const int32_t n = static_cast<int32_t>(reccount(pols, i));
        const uint32_t* idx = recindices(pols, i);
        const int64_t next = recnext(pols, i);
        if (n < 3 || !indicesinside(idx, n, points) || mode.culls(idx, i, words)) {
            i = next;
            k0 = 1;
            continue;
        }
        mode.polygon(idx, n);
        for (int32_t k = k0; k + 1 < n; k++) {
            if constexpr (requires { mode.triangle(idx, k); })
                mode.triangle(idx, k);
            putvert(b, 0, idx, 0, mode);
            putvert(b, 1, idx, k, mode);
            putvert(b, 2, idx, k + 1, mode);
            b.v.colour[b.n] = mode.colour();
            b.at[b.n] = i;
            b.k[b.n] = k;
            if (++b.n == LANES && !flushbatch<Mode>(ch, w, b, setup, job)) {
                w.full = true;
                w.stop = b.at[0];
                w.stopk = b.k[0];
                return;
            }
        }
        i = next;
        k0 = 1;
    }
    if (!flushbatch<Mode>(ch, w, b, setup, job)) {
        w.full = true;
        w.broke = false;
        w.stop = b.at[0];
        w.stopk = b.k[0];
        return;
    }
    w.stop = i;
}

template <class Mode> void setupchunk(int part, int, void* arg)
{
    const walkjob& job = *static_cast<const walkjob*>(arg);
    chunk& ch = job.records->chunks[part];
    walk& w = job.walks[part];
    w.broke = w.full = false;
    w.blocks = 0;
    w.stopk = 1;
    startchunk(ch);
    Mode mode(job, part);
    walkchunk(ch, w, mode, job);
    sortintobands(ch, job.plan.count, true);
}

// ---------------------------------------------------------------- drawing

// A band's part of a job: its records of every kept chunk, in chunk order.
void drawband(const drawjob& job, int band, int32_t top, int32_t bottom, const drawtarget& tg)
{
    recordlist lists[MAXCHUNKS];
    for (int c = 0; c < job.kept; c++)
        lists[c] = bandrecords(job.records->chunks[c], band);
    job.tris(lists, job.kept, top, bottom, tg, job.texture);
}

// lwofis gets the light of every point that a polygon listed by chunk `part` uses. The
// chunks are marked side by side: points they share get the same light from each.
void markchunk(int part, int, void* arg)
{
    const walkjob& job = *static_cast<const walkjob*>(arg);
    const chunk& ch = job.records->chunks[part];
    for (int32_t e = 0; e < ch.npolygons; e++) {
        const uint32_t n = reccount(pols, ch.polygons[e]);
        const uint32_t* idx = recindices(pols, ch.polygons[e]);
        for (uint32_t k = 0; k < n; k++)
            std::atomic_ref<float>(lwofis[idx[k]]).store(job.lights[idx[k]], std::memory_order_relaxed);
    }
}

void marklit(walkjob& job, int kept)
{
    if (job.lights != lwofis)
        platform_parallel(kept, markchunk, &job);
}

// The chunks of a batch from polygon `from` (fan triangle fromk) on: at most `count`, each
// over whole cells of the list's grid (polsgrid.h) but the first, which starts at `from`,
// with no more fan triangles than `most` unless a single cell has more; evenly shared when
// the rest of the list fits. Each chunk's walk must end exactly where the next one begins;
// where it does not, the grid was not the list's (keptchunks), and the rest of the frame
// goes without it. Without a grid a batch is one chunk, to the end of the list or of its room.
int layout(walk* walks, int64_t from, int32_t fromk, int count, int64_t most, const polsgridtable* grid, int64_t words)
{
    if (!grid) {
        if (from >= words)
            return 0;
        walks[0].start = from;
        walks[0].startk = fromk;
        walks[0].end = words;
        return 1;
    }
    const uint32_t* at = grid->at;
    const uint32_t* tris = grid->tris;
    const int32_t cells = grid->cells;
    // The grid point at or before `from`: the triangles from there on bound those from `from`.
    int32_t cell = static_cast<int32_t>(std::upper_bound(at, at + cells + 1, uint32_t(from)) - at) - 1;
    const int64_t rest = int64_t(tris[cells]) - tris[cell];
    const int64_t share = std::max<int64_t>(1, std::min(most, (rest + count - 1) / count));
    int n = 0;
    int64_t start = from;
    int32_t startk = fromk;
    while (n < count && start < grid->words) {
        // The farthest point whose triangles fit the share, and at least one past the start.
        int32_t end = static_cast<int32_t>(std::upper_bound(tris + cell + 1, tris + cells + 1, tris[cell] + share) - tris) - 1;
        const int32_t past = static_cast<int32_t>(std::upper_bound(at, at + cells + 1, uint32_t(start)) - at);
        end = std::max({end, cell + 1, past});
        walks[n].start = start;
        walks[n].startk = startk;
        walks[n].end = at[end];
        n++;
        start = at[end];
        startk = 1;
        cell = end;
    }
    return n;
}

// Enough chunks for every thread to have some, and for a pool to be filled whole with record
// numbers of 16 bits; a short list is one chunk.
int chunkcount(int threads, int64_t words, size_t recordbytes)
{
    const int64_t bywords = words / WORDSPERCHUNK + 1;
    const int64_t forpool = int64_t((POOLBYTES / recordbytes + MAXCHUNKRECORDS - 1) / MAXCHUNKRECORDS);
    const int64_t c = std::max<int64_t>(threads > 1 ? 2 * int64_t(threads) : 1, forpool);
    return static_cast<int>(std::min<int64_t>({c, bywords, MAXCHUNKS}));
}

// The chunks to draw of a batch: up to the first that ran out of room, ended the list, or
// did not end where the next one begins (then the grid is found again: rebound). More is
// to come after a chunk that ran out of room or did not end where the next one begins, or
// when the batch did not reach the end of the list.
int keptchunks(const walk* walks, int count, int64_t words, bool& more, bool& rebound)
{
    more = rebound = false;
    for (int c = 0; c < count; c++) {
        const walk& w = walks[c];
        if (w.full) {
            more = true;
            return c + 1;
        }
        if (w.broke)
            return c + 1;
        if (c + 1 < count && w.stop != walks[c + 1].start) {
            more = rebound = true;
            return c + 1;
        }
    }
    more = walks[count - 1].stop < words;
    return count;
}

// The frame's polygons through the set-up and, when there is a picture to draw into, the
// bands, a batch at a time. Without a picture the walk still runs where it leaves something
// behind (the lights of the points that drawn polygons use).
template <class Mode> void drawframe(const float* uvsource, const float* lights, const uint8_t* texture, bool raster)
{
    constexpr size_t RECORDBYTES = sizeof(trirecord<Mode::NA>);
    walk walks[MAXCHUNKS];
    walkjob job{polswords(), pointcount(), width, height, framebands(), nullptr, walks, uvsource, lights};
    const int chunks = chunkcount(platform_threads(), job.words, RECORDBYTES);
    const int64_t most = poolshare(chunks, RECORDBYTES, LANES);
    const polsgridtable* grid = polsgridcurrent() ? polsgrid : nullptr;
    int64_t from = 0;
    int32_t fromk = 1;
    for (;;) {
        pool& records = takepool(TRIANGLES);
        const int count = layout(walks, from, fromk, chunks, most, grid, job.words);
        if (count == 0)
            break;
        sharepool(records, count, RECORDBYTES, LANES);
        job.records = &records;
        platform_parallel(count, setupchunk<Mode>, &job);

        bool more, rebound;
        const int kept = keptchunks(walks, count, job.words, more, rebound);
        if (Mode::kind == KIND_GOURAUD)
            marklit(job, kept);
        if (raster)
            handover(TRIANGLES, {drawband, &records, kept, tridrawer(Mode::kind), texture});
        if (!more)
            break;
        const walk& last = walks[kept - 1];
        from = last.stop;
        fromk = last.full ? last.stopk : 1;
        if (rebound)
            grid = nullptr;
    }
}

// The polygon list and the projected points are there.
bool listready()
{
    return pols && lwopoints3 && polswords() > 0;
}

bool canraster()
{
    return chunkybuf1 && zbuf && width > 0 && height > 0 && width <= MAXRASTERSIDE && height <= MAXRASTERSIDE;
}

// Each textured corner's texel, found once for the shading table's life (the object's
// coordinates and pictures do not change with the frame): what a tiny triangle's corners
// take. Without memory for it every triangle is drawn with its picture.
void findcornertexels()
{
    if (shading.texels)
        return;
    const int64_t words = polswords();
    uint8_t* texels = new (std::nothrow) uint8_t[size_t(words)];
    if (!texels)
        return;
    std::memset(texels, 0, size_t(words));
    eachrecord(pols, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t*) {
        const rampimage* img = wearspicture(at, words);
        if (!img)
            return;
        float du, dv;
        tilesfrom(*img, at, int32_t(n), du, dv);
        for (uint32_t k = 0; k < n; k++)
            texels[at + 1 + k] = cornertexel(*img, at + 1 + k, du, dv);
    });
    shading.texels = texels;
}

void drawtextured(const float* source)
{
    if (!source || !envmapbuf || !listready() || !canraster())
        return;
    drawframe<texturemode>(source, nullptr, envmapbuf, true);
}

}  // namespace

void drawpolys_envmap()
{
    drawtextured(lwonormals3);
}

void drawpolys_texturemap()
{
    drawtextured(lwopoints2);
}

void drawpolys_lightsourced()
{
    if (!listready() || !canraster())
        return;
    drawframe<lightsourcedmode>(nullptr, nullptr, nullptr, true);
}

void drawpolys_gouraud()
{
    if (!lwofis || !lwonormals3 || !listready())
        return;
    const int32_t points = pointcount();
    float* lights = pointlights(points);
    if (!lights)
        lights = lwofis;
    // A point already lit (not -1.0) keeps its light, as the walk would have found it.
    vertexlights(lwonormals3, lwofis, lights, points);
    drawframe<gouraudmode>(nullptr, lights, nullptr, canraster());
}

void drawpolys_surfaces()
{
    if (!listready() || !lwopoints2 || !makeshading())
        return;
    shadevertices(!lightrotate);
    if (!canraster())
        return;
    if (colormap.textured && lwobj.texcoords) {
        findcornertexels();
        drawframe<imagemode>(nullptr, nullptr, reinterpret_cast<const uint8_t*>(colormap.images), true);
    } else
        drawframe<surfacemode>(nullptr, nullptr, nullptr, true);
}

void drawpolys_zlight()
{
    if (!listready() || !canraster())
        return;
    drawframe<zlightmode>(nullptr, nullptr, nullptr, true);
}

bool tinytriangle(const float* p0, const float* p1, const float* p2)
{
    return tinybox(p0, p1, p2);
}

bool straighttriangle(const float (&q)[3], const float (&u)[3], const float (&v)[3])
{
    return straight(q, u, v);
}

size_t polysheldbytes()
{
    return size_t(lit.room) * sizeof(float);
}
