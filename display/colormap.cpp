// colormap.cpp - the surfaces style's ramps: one for each colour of the shown object's surfaces.
#include "display/colormap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "core/imagestack.h"
#include "core/lwobject.h"
#include "core/settings.h"
#include "geometry/frames.h"

colormaptable colormap;

namespace {

// More colours than this are first put together on a coarser grid, so that merging the
// nearest pair, one pair at a time, stays a few million steps.
constexpr size_t MOSTTOMERGE = 256;

// A colour and the surfaces it stands for; first is the lowest of their numbers, which
// orders the ramps.
struct group {
    double rgb[3];
    double weight;
    int32_t first;
};

// A channel as a number 0..1 (a NaN as 0), so that equal colours compare equal.
float channel(float c)
{
    return c >= 0.0f ? std::min(c, 1.0f) : 0.0f;
}

// The surfaces' colours, each distinct one once: sorted, so that the run of equal colours
// is found in n log n whatever the number of surfaces. group k of the answer is the colour
// of the surfaces whose of[] is k.
std::vector<group> distinctcolours(std::vector<int32_t>& of, int32_t first)
{
    const int32_t n = lwobj.surfacecount;
    std::vector<float> c(size_t(n) * 3);
    for (int32_t s = 0; s < n; s++)
        for (int k = 0; k < 3; k++)
            c[3 * size_t(s) + k] = channel(lwobj.surfaces[s].colour[k]);
    std::vector<int32_t> order(static_cast<size_t>(n - first));
    std::iota(order.begin(), order.end(), first);
    const auto less = [&](int32_t a, int32_t b) {
        return std::lexicographical_compare(&c[3 * size_t(a)], &c[3 * size_t(a) + 3], &c[3 * size_t(b)],
                                            &c[3 * size_t(b) + 3]) ||
               (std::equal(&c[3 * size_t(a)], &c[3 * size_t(a) + 3], &c[3 * size_t(b)]) && a < b);
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<group> groups;
    for (size_t i = 0; i < order.size(); i++) {
        const int32_t s = order[i];
        if (i == 0 || !std::equal(&c[3 * size_t(s)], &c[3 * size_t(s) + 3], &c[3 * size_t(order[i - 1])]))
            groups.push_back({{c[3 * size_t(s)], c[3 * size_t(s) + 1], c[3 * size_t(s) + 2]}, 0.0, s});
        groups.back().weight += 1.0;
        of[size_t(s)] = int32_t(groups.size() - 1);
    }
    return groups;
}

// Groups put together: into joined[k] go the groups whose into[] is k, each colour weighted by
// its surfaces, the first surface the lowest.
std::vector<group> join(const std::vector<group>& groups, const std::vector<int32_t>& into, size_t count)
{
    std::vector<group> joined(count, group{{0.0, 0.0, 0.0}, 0.0, INT32_MAX});
    for (size_t g = 0; g < groups.size(); g++) {
        group& j = joined[size_t(into[g])];
        for (int k = 0; k < 3; k++)
            j.rgb[k] += groups[g].rgb[k] * groups[g].weight;
        j.weight += groups[g].weight;
        j.first = std::min(j.first, groups[g].first);
    }
    for (group& j : joined)
        for (int k = 0; k < 3; k++)
            j.rgb[k] /= j.weight;
    return joined;
}

// More than MOSTTOMERGE groups: each channel cut to fewer bits until the cells that hold a
// colour are few enough, the colours of a cell joined. into[] gives each group its cell.
std::vector<group> coarser(const std::vector<group>& groups, std::vector<int32_t>& into)
{
    std::vector<uint32_t> key(groups.size());
    for (int bits = 8; bits >= 1; bits--) {
        for (size_t g = 0; g < groups.size(); g++) {
            key[g] = 0;
            for (int k = 0; k < 3; k++)
                key[g] = key[g] << bits | uint32_t(std::lround(groups[g].rgb[k] * 255.0)) >> (8 - bits);
        }
        std::vector<uint32_t> cells(key);
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        if (cells.size() > MOSTTOMERGE && bits > 1)
            continue;
        for (size_t g = 0; g < groups.size(); g++)
            into[g] = int32_t(std::lower_bound(cells.begin(), cells.end(), key[g]) - cells.begin());
        return join(groups, into, cells.size());
    }
    return groups;
}

double distance(const group& a, const group& b)
{
    double d = 0.0;
    for (int k = 0; k < 3; k++)
        d += (a.rgb[k] - b.rgb[k]) * (a.rgb[k] - b.rgb[k]);
    return d;
}

// The nearest two (squared distance in RGB; of equal distances the pair met first, in the
// order of the groups' first surfaces) become one, their colours weighted by their surfaces,
// until `most` are left, in the order of their first surfaces. into[] names a group of
// `groups` for each colour of the start, and afterwards the group it ended in.
std::vector<group> merge(std::vector<group> groups, std::vector<int32_t>& into, size_t most)
{
    std::vector<int32_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return groups[a].first < groups[b].first; });
    std::vector<group> g;
    std::vector<int32_t> place(groups.size());
    for (size_t i = 0; i < order.size(); i++) {
        g.push_back(groups[size_t(order[i])]);
        place[size_t(order[i])] = int32_t(i);
    }
    // where[i]: the group that group i of g went into (itself while it stands).
    std::vector<int32_t> where(g.size());
    std::iota(where.begin(), where.end(), 0);
    std::vector<int32_t> alive(g.size());
    std::iota(alive.begin(), alive.end(), 0);
    while (alive.size() > most) {
        size_t bi = 0, bj = 1;
        double best = distance(g[size_t(alive[0])], g[size_t(alive[1])]);
        for (size_t i = 0; i < alive.size(); i++)
            for (size_t j = i + 1; j < alive.size(); j++) {
                const double d = distance(g[size_t(alive[i])], g[size_t(alive[j])]);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        group& a = g[size_t(alive[bi])];
        const group& b = g[size_t(alive[bj])];
        for (int k = 0; k < 3; k++)
            a.rgb[k] = (a.rgb[k] * a.weight + b.rgb[k] * b.weight) / (a.weight + b.weight);
        a.weight += b.weight;
        where[size_t(alive[bj])] = alive[bi];
        alive.erase(alive.begin() + std::ptrdiff_t(bj));
    }
    std::vector<int32_t> final(g.size(), -1);
    std::vector<group> left;
    for (int32_t a : alive) {
        final[size_t(a)] = int32_t(left.size());
        left.push_back(g[size_t(a)]);
    }
    for (size_t s = 0; s < into.size(); s++) {
        int32_t i = place[size_t(into[s])];
        while (where[size_t(i)] != i)
            i = where[size_t(i)];
        into[s] = final[size_t(i)];
    }
    return left;
}

int32_t byte(double v)
{
    return std::clamp(int32_t(std::lround(v * 255.0)), 0, 255);
}

}  // namespace

void freecolormap()
{
    for (int32_t k = 0; k < colormap.imagecount; k++)
        std::free(colormap.images[k].texels);
    std::free(colormap.images);
    std::free(colormap.surfacepicture);
    std::free(colormap.surfaceramp);
    colormap = colormaptable{};
}

// The group whose colour lies nearest (in RGB) to c; the first of equal distances.
size_t nearest(const std::vector<group>& groups, const float* c)
{
    size_t best = 0;
    double most = 1e30;
    for (size_t g = 0; g < groups.size(); g++) {
        double d = 0.0;
        for (int k = 0; k < 3; k++)
            d += (groups[g].rgb[k] - channel(c[k])) * (groups[g].rgb[k] - channel(c[k]));
        if (d < most) {
            most = d;
            best = g;
        }
    }
    return best;
}

// ---------------------------------------------------------------- pictures

// The largest side a picture keeps in the ramps; a larger one is sampled down to it.
constexpr int32_t MOSTRAMPSIDE = 4096;
// Texels of a layer that count among the colours the ramps are made from: a grid of this
// many a side.
constexpr int32_t SAMPLESIDE = 64;

// The picture a base layer shows: its surface's composite, or its clip's own.
const lwimage* pictureof(const lwimagemap& m)
{
    if (m.composite >= 0)
        return m.composite < lwobj.compositecount && lwobj.composites[m.composite].rgba ? &lwobj.composites[m.composite]
                                                                                       : nullptr;
    return m.image >= 0 && m.image < lwobj.imagecount && lwobj.images[m.image].rgba ? &lwobj.images[m.image] : nullptr;
}

// The base layers the surfaces wear, with their pictures.
const lwimagemap* wornlayer(int32_t k)
{
    if (k < 0 || k >= lwobj.imapcount || !lwobj.texcoords)
        return nullptr;
    const lwimagemap& m = lwobj.imaps[k];
    if (!pictureof(m))
        return nullptr;
    if (m.surface < 0 || m.surface >= lwobj.surfacecount || lwobj.surfaces[m.surface].imap != k)
        return nullptr;
    return &m;
}

// A texel's colour over the surface's, 0..1 each: a composite's as it is (baked over the
// colour already), a lone layer's by its type, opacity and the texel's alpha.
void texelcolour(const lwimagemap& m, const uint8_t* t, double* c)
{
    if (m.composite >= 0) {
        for (int k = 0; k < 3; k++)
            c[k] = t[k] / 255.0;
        return;
    }
    const float* base = lwobj.surfaces[m.surface].colour;
    const double below[3] = {double(channel(base[0])), double(channel(base[1])), double(channel(base[2]))};
    blendtexel(m, t, texelweight(m, t), below, c);
}

// Every worn layer's texels, a few thousand of each, as colours at their full brightness
// (each divided by its largest channel), after the surfaces' groups.
void addtexelcolours(std::vector<group>& groups, int32_t after)
{
    for (int32_t k = 0; k < lwobj.imapcount; k++) {
        const lwimagemap* m = wornlayer(k);
        if (!m)
            continue;
        const lwimage& img = *pictureof(*m);
        // On a grid over the whole picture, a cell's middle each: a stride through the texels
        // in order would fall on the same few columns.
        const int32_t across = std::min(img.width, SAMPLESIDE), down = std::min(img.height, SAMPLESIDE);
        for (int32_t j = 0; j < down; j++)
            for (int32_t i = 0; i < across; i++) {
                const int64_t x = (2 * int64_t(i) + 1) * img.width / (2 * across);
                const int64_t y = (2 * int64_t(j) + 1) * img.height / (2 * down);
                double c[3];
                texelcolour(*m, img.rgba + 4 * (y * img.width + x), c);
                const double top = std::max({c[0], c[1], c[2]});
                if (top < 1.0 / 255.0)
                    continue;
                groups.push_back({{c[0] / top, c[1] / top, c[2] / top}, 1.0, after + int32_t(k)});
            }
    }
}

int32_t sideshift(int32_t side)
{
    int32_t s = 0;
    while ((1 << s) < std::min(side, MOSTRAMPSIDE))
        s++;
    return s;
}

// A colour's texel byte: the ramp nearest its hue and its brightness in sixteenths.
uint8_t texelbyte(const double* c)
{
    const double top = std::max({c[0], c[1], c[2]});
    if (top <= 0.0)
        return 1 << 4;
    int32_t best = 1;
    double most = 1e30;
    for (int32_t r = 1; r < colormap.ramps; r++) {
        double d = 0.0;
        for (int k = 0; k < 3; k++)
            d += (c[k] / top - colormap.rgb[r][k]) * (c[k] / top - colormap.rgb[r][k]);
        if (d < most) {
            most = d;
            best = r;
        }
    }
    const int32_t b = std::clamp(int32_t(std::lround(top * 16.0)) - 1, 0, 15);
    return uint8_t(best << 4 | b);
}

// Each worn layer's picture in the ramps, at sides of powers of two (nearest texels), through
// a table of 32768 colours of five bits a channel.
void makerampimages()
{
    if (lwobj.imapcount <= 0 || colormap.ramps < 2)
        return;
    colormap.images = static_cast<rampimage*>(std::calloc(size_t(lwobj.imapcount), sizeof(rampimage)));
    if (!colormap.images)
        return;
    colormap.imagecount = lwobj.imapcount;
    std::vector<uint8_t> table(32768);
    for (uint32_t key = 0; key < 32768; key++) {
        const double c[3] = {((key >> 10 & 31) + 0.5) / 32.0, ((key >> 5 & 31) + 0.5) / 32.0, ((key & 31) + 0.5) / 32.0};
        table[key] = texelbyte(c);
    }
    for (int32_t k = 0; k < lwobj.imapcount; k++) {
        const lwimagemap* m = wornlayer(k);
        if (!m)
            continue;
        const lwimage& img = *pictureof(*m);
        rampimage& r = colormap.images[k];
        r.wshift = sideshift(img.width);
        r.hshift = sideshift(img.height);
        r.wrapu = m->wrapu;
        r.wrapv = m->wrapv;
        r.baseramp = uint8_t(rampofword(uint32_t(m->surface)));
        const int32_t w = 1 << r.wshift, h = 1 << r.hshift;
        r.texels = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h)));
        if (!r.texels)
            continue;
        for (int32_t y = 0; y < h; y++) {
            const int64_t sy = int64_t(y) * img.height / h;
            for (int32_t x = 0; x < w; x++) {
                const int64_t sx = int64_t(x) * img.width / w;
                double c[3];
                texelcolour(*m, img.rgba + 4 * (sy * img.width + sx), c);
                uint32_t key = 0;
                for (int q = 0; q < 3; q++)
                    key = key << 5 | uint32_t(std::clamp(int32_t(c[q] * 32.0), 0, 31));
                r.texels[size_t(y) * size_t(w) + size_t(x)] = table[key];
            }
        }
        colormap.textured = true;
    }
    // Each surface's picture, looked up once here rather than for every polygon of a frame.
    if (colormap.textured) {
        colormap.surfacepicture = static_cast<const rampimage**>(std::calloc(size_t(colormap.surfaces), sizeof(rampimage*)));
        if (!colormap.surfacepicture) {
            colormap.textured = false;
            return;
        }
        for (int32_t s = 0; s < colormap.surfaces && s < lwobj.surfacecount; s++) {
            const int32_t k = lwobj.surfaces[s].imap;
            if (k >= 0 && k < colormap.imagecount && colormap.images[k].texels)
                colormap.surfacepicture[s] = &colormap.images[k];
        }
    }
}

// Equal colours share a ramp; of more colours than the ramps after the grey one, the nearest
// are merged (merge). The ramps follow the surfaces' order: ramp 1 is the first surface's.
void buildcolormap()
{
    freecolormap();
    colormap.rgb[0][0] = colormap.rgb[0][1] = colormap.rgb[0][2] = 1.0f;
    const int32_t n = lwobj.surfaces ? lwobj.surfacecount : 0;
    colormap.surfaceramp = static_cast<uint8_t*>(std::calloc(size_t(std::max(n, 1)), 1));
    if (!colormap.surfaceramp || n <= 0)
        return;
    colormap.surfaces = n;
    std::vector<group> groups;
    // Without memory for the working lists every surface stays on the grey ramp.
    // The default surface takes a ramp of its own only when the file names no surface; else
    // the few polygons that name none take the ramp nearest its colour.
    const int32_t first = n > 1 ? 1 : 0;
    try {
        std::vector<int32_t> of(static_cast<size_t>(n));
        groups = distinctcolours(of, first);
        // The pictures' colours after them, so that the ramps take them in too.
        addtexelcolours(groups, n);
        std::vector<int32_t> into(groups.size());
        std::iota(into.begin(), into.end(), 0);
        if (groups.size() > MOSTTOMERGE)
            groups = coarser(groups, into);
        groups = merge(groups, into, size_t(MOSTRAMPS - 1));
        for (int32_t s = first; s < n; s++)
            colormap.surfaceramp[s] = uint8_t(1 + into[size_t(of[size_t(s)])]);
        if (first)
            colormap.surfaceramp[0] = uint8_t(1 + nearest(groups, lwobj.surfaces[0].colour));
    } catch (const std::bad_alloc&) {
        std::memset(colormap.surfaceramp, 0, size_t(n));
        groups.clear();
    }
    for (size_t r = 0; r < groups.size(); r++)
        for (int k = 0; k < 3; k++)
            colormap.rgb[r + 1][k] = float(groups[r].rgb[k]);
    int32_t ramps = 1;
    while (ramps < int32_t(groups.size()) + 1)
        ramps *= 2;
    colormap.ramps = ramps;
    colormap.shift = 8;
    for (int32_t r = ramps; r > 1; r /= 2)
        colormap.shift--;
    colormap.levels = 1 << colormap.shift;
    makerampimages();
}



bool colourpicture()
{
    return objstyle == SURFACESTYLE;
}

int32_t picturelevels()
{
    return colourpicture() ? colormap.shift : 8;
}

// Ramp 0 is the grey ramp itself, spread over fewer levels. A colour's level k, with
// u = k / (levels - 1): up to three quarters the colour times u / 0.75, above it the colour
// on its way to white, the highlight.
int32_t rampbyte(int32_t ramp, int32_t level, int channel)
{
    const int32_t top = colormap.levels - 1;
    if (top <= 0 || ramp <= 0 || ramp >= MOSTRAMPS)
        return top > 0 ? std::clamp(level, 0, top) * 255 / top : 0;
    const double u = double(std::clamp(level, 0, top)) / top;
    const double c = colormap.rgb[ramp][channel];
    return byte(u <= 0.75 ? c * (u / 0.75) : c + (1.0 - c) * ((u - 0.75) / 0.25));
}
