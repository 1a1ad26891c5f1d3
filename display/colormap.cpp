// colormap.cpp - the surfaces style's ramps: one for each colour of the shown object's surfaces, or for each chroma a median cut finds in its pictures.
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
    std::free(colormap.texels);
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

// ---------------------------------------------------------------- the cut

// A surface that shows its colour weighs as much as a worn picture's sampled texels.
constexpr double SURFACEWEIGHT = double(SAMPLESIDE) * SAMPLESIDE;

// A colour as the cut sees it: a ramp is one chroma at every brightness, so the colour is
// taken over its largest channel (its chroma at full brightness, grey and black both at
// white), with its weight; `top` is that largest channel, `group` a surface colour's group (or
// -1 for a texel), `first` the lowest surface (texels: after the surfaces) it stands for.
struct chroma {
    double p[3];
    double weight;
    double top;
    int32_t group;
    int32_t first;
};

chroma chromaof(const double* c, double weight, int32_t group, int32_t first)
{
    const double top = std::max({c[0], c[1], c[2]});
    if (top < 1.0 / 255.0)
        return {{1.0, 1.0, 1.0}, weight, 0.0, group, first};
    return {{c[0] / top, c[1] / top, c[2] / top}, weight, top, group, first};
}

// A surface that wears a picture counts by its texels, where its colour already shows through
// (texelcolour); its colour counts of its own where a reset wrap shows it beyond the picture.
bool showscolour(int32_t s)
{
    const int32_t k = lwobj.surfaces[s].imap;
    const lwimagemap* m = wornlayer(k);
    return !m || m->wrapu == WRAP_RESET || m->wrapv == WRAP_RESET;
}

// Every worn layer's texels, a few thousand of each, on a grid over the whole picture, a
// cell's middle each: a stride through the texels in order would fall on the same few columns.
void texelchromas(std::vector<chroma>& out, int32_t after)
{
    for (int32_t k = 0; k < lwobj.imapcount; k++) {
        const lwimagemap* m = wornlayer(k);
        if (!m)
            continue;
        const lwimage& img = *pictureof(*m);
        const int32_t across = std::min(img.width, SAMPLESIDE), down = std::min(img.height, SAMPLESIDE);
        for (int32_t j = 0; j < down; j++)
            for (int32_t i = 0; i < across; i++) {
                const int64_t x = (2 * int64_t(i) + 1) * img.width / (2 * across);
                const int64_t y = (2 * int64_t(j) + 1) * img.height / (2 * down);
                double c[3];
                texelcolour(*m, img.rgba + 4 * (y * img.width + x), c);
                if (std::max({c[0], c[1], c[2]}) < 1.0 / 255.0)
                    continue;
                out.push_back(chromaof(c, 1.0, -1, after + int32_t(k)));
            }
    }
}

// A box of colours closer than this to their mean (as a root mean square of the chromas'
// distances) is not cut further: the pictures are held at five bits a channel, and every ramp
// beyond those the colours need leaves each ramp fewer levels of light.
constexpr double CLOSEENOUGH = 1.0 / 32.0;

// A run of the colours, their weight, and their squared distance from their weighted mean.
struct box {
    size_t from, to;
    double weight, error;
    bool worthcutting() const { return error > CLOSEENOUGH * CLOSEENOUGH * weight; }
};

struct sums {
    double w = 0.0, s[3] = {0.0, 0.0, 0.0}, q = 0.0;
    void add(const chroma& c)
    {
        w += c.weight;
        for (int k = 0; k < 3; k++) {
            s[k] += c.weight * c.p[k];
            q += c.weight * c.p[k] * c.p[k];
        }
    }
    double error() const
    {
        return w > 0.0 ? std::max(0.0, q - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / w) : 0.0;
    }
};

box boxof(const std::vector<chroma>& c, size_t from, size_t to)
{
    sums t;
    for (size_t i = from; i < to; i++)
        t.add(c[i]);
    return {from, to, t.w, t.error()};
}

// The box cut in two across the axis its colours spread most along, where the two halves'
// squared errors add up least: at the median a large area of nearly one colour would take the
// cuts and leave a small vivid one on the ramp of its neighbours. False when it is one colour.
bool cutbox(std::vector<chroma>& c, box& b, box* other)
{
    double mean[3] = {0.0, 0.0, 0.0}, w = 0.0;
    for (size_t i = b.from; i < b.to; i++) {
        w += c[i].weight;
        for (int k = 0; k < 3; k++)
            mean[k] += c[i].weight * c[i].p[k];
    }
    if (!(w > 0.0))
        return false;
    double spread[3] = {0.0, 0.0, 0.0};
    for (size_t i = b.from; i < b.to; i++)
        for (int k = 0; k < 3; k++)
            spread[k] += c[i].weight * (c[i].p[k] - mean[k] / w) * (c[i].p[k] - mean[k] / w);
    const int axis = spread[0] >= spread[1] && spread[0] >= spread[2] ? 0 : spread[1] >= spread[2] ? 1 : 2;
    if (!(spread[axis] > 0.0))
        return false;
    // A whole order, so that the cut is the same whatever order the colours came in.
    std::sort(c.begin() + std::ptrdiff_t(b.from), c.begin() + std::ptrdiff_t(b.to), [axis](const chroma& x, const chroma& y) {
        if (x.p[axis] != y.p[axis])
            return x.p[axis] < y.p[axis];
        for (int k = 0; k < 3; k++)
            if (x.p[k] != y.p[k])
                return x.p[k] < y.p[k];
        if (x.first != y.first)
            return x.first < y.first;
        if (x.group != y.group)
            return x.group < y.group;
        return x.weight < y.weight;
    });
    sums all;
    for (size_t i = b.from; i < b.to; i++)
        all.add(c[i]);
    sums below;
    size_t at = 0;
    double best = 0.0;
    for (size_t i = b.from + 1; i < b.to; i++) {
        below.add(c[i - 1]);
        if (!(c[i - 1].p[axis] < c[i].p[axis]))
            continue;
        sums above;
        above.w = all.w - below.w;
        above.q = all.q - below.q;
        for (int k = 0; k < 3; k++)
            above.s[k] = all.s[k] - below.s[k];
        const double e = below.error() + above.error();
        if (at == 0 || e < best) {
            best = e;
            at = i;
        }
    }
    if (at == 0)
        return false;
    *other = boxof(c, at, b.to);
    b = boxof(c, b.from, at);
    return true;
}

// Boxes cut, the one of the largest error first, until `most` or every box is close enough.
std::vector<box> mediancut(std::vector<chroma>& c, size_t most)
{
    std::vector<box> boxes{boxof(c, 0, c.size())};
    while (boxes.size() < most) {
        size_t pick = boxes.size();
        for (size_t i = 0; i < boxes.size(); i++)
            if (boxes[i].worthcutting() && (pick == boxes.size() || boxes[i].error > boxes[pick].error))
                pick = i;
        if (pick == boxes.size())
            break;
        box other;
        if (!cutbox(c, boxes[pick], &other)) {
            boxes[pick].error = 0.0;
            continue;
        }
        boxes.push_back(other);
    }
    return boxes;
}

// A box's ramp: its weighted chroma brought back to full brightness, at the brightness of the
// surfaces' colours in it (texels take their brightness within the ramp, so a box of texels
// alone is at full brightness).
group rampofbox(const std::vector<chroma>& c, const box& b)
{
    double mean[3] = {0.0, 0.0, 0.0}, w = 0.0, lit = 0.0, litw = 0.0;
    int32_t first = INT32_MAX;
    for (size_t i = b.from; i < b.to; i++) {
        w += c[i].weight;
        for (int k = 0; k < 3; k++)
            mean[k] += c[i].weight * c[i].p[k];
        if (c[i].group >= 0) {
            lit += c[i].weight * c[i].top;
            litw += c[i].weight;
        }
        first = std::min(first, c[i].first);
    }
    const double top = std::max({mean[0], mean[1], mean[2]});
    const double bright = litw > 0.0 ? lit / litw : 1.0;
    group g{{1.0, 1.0, 1.0}, w, first};
    if (top > 0.0)
        for (int k = 0; k < 3; k++)
            g.rgb[k] = mean[k] / top * bright;
    else
        g.rgb[0] = g.rgb[1] = g.rgb[2] = bright;
    return g;
}

// The chroma of a colour and of a ramp, compared: the squared distance of the two at full
// brightness.
double chromadistance(const double* c, const float* ramp)
{
    const double top = std::max({c[0], c[1], c[2]});
    const double rtop = std::max({double(ramp[0]), double(ramp[1]), double(ramp[2])});
    double d = 0.0;
    for (int k = 0; k < 3; k++) {
        const double a = top > 0.0 ? c[k] / top : 1.0, b = rtop > 0.0 ? ramp[k] / rtop : 1.0;
        d += (a - b) * (a - b);
    }
    return d;
}

// The ramp whose chroma lies nearest the colour's; the first of equal distances.
int32_t nearestchroma(const std::vector<group>& ramps, const double* c)
{
    int32_t best = 0;
    double most = 1e30;
    for (size_t r = 0; r < ramps.size(); r++) {
        const float f[3] = {float(ramps[r].rgb[0]), float(ramps[r].rgb[1]), float(ramps[r].rgb[2])};
        const double d = chromadistance(c, f);
        if (d < most) {
            most = d;
            best = int32_t(r);
        }
    }
    return best;
}

// Some surface wears a picture.
bool textures()
{
    for (int32_t k = 0; k < lwobj.imapcount; k++)
        if (wornlayer(k))
            return true;
    return false;
}

// The ramps of a textured object: median cut over the chromas of the surfaces' colours that
// show and of the worn pictures' texels. ramps[] (into `groups`) gives each colour group its
// ramp; false when there is nothing to cut (the merge then makes the ramps).
bool cutramps(const std::vector<group>& colours, const std::vector<int32_t>& of, int32_t first, std::vector<group>& ramps,
              std::vector<int32_t>& rampof)
{
    const int32_t n = lwobj.surfacecount;
    std::vector<double> shows(colours.size(), 0.0);
    for (int32_t s = first; s < n; s++)
        if (showscolour(s))
            shows[size_t(of[size_t(s)])] += SURFACEWEIGHT;
    std::vector<chroma> c;
    for (size_t g = 0; g < colours.size(); g++)
        if (shows[g] > 0.0)
            c.push_back(chromaof(colours[g].rgb, shows[g], int32_t(g), colours[g].first));
    texelchromas(c, n);
    if (c.empty())
        return false;
    std::vector<box> boxes = mediancut(c, size_t(MOSTRAMPS - 1));
    std::vector<group> made;
    for (const box& b : boxes)
        made.push_back(rampofbox(c, b));
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return made[a].first < made[b].first; });
    std::vector<int32_t> place(boxes.size());
    ramps.clear();
    for (size_t i = 0; i < order.size(); i++) {
        place[order[i]] = int32_t(i);
        ramps.push_back(made[order[i]]);
    }
    rampof.assign(colours.size(), -1);
    for (size_t b = 0; b < boxes.size(); b++)
        for (size_t i = boxes[b].from; i < boxes[b].to; i++)
            if (c[i].group >= 0)
                rampof[size_t(c[i].group)] = place[b];
    // A colour that does not show (under an opaque picture) takes the ramp of nearest chroma.
    for (size_t g = 0; g < colours.size(); g++)
        if (rampof[g] < 0)
            rampof[g] = nearestchroma(ramps, colours[g].rgb);
    return true;
}

int32_t sideshift(int32_t side)
{
    int32_t s = 0;
    while ((1 << s) < std::min(side, MOSTRAMPSIDE))
        s++;
    return s;
}

// A colour's texel byte: the ramp nearest its chroma and its brightness there in sixteenths
// of the ramp's own (a ramp that holds a surface's darker colour lifts its texels to it). A
// black ramp gives no texel its chroma.
uint8_t texelbyte(const double* c)
{
    const double top = std::max({c[0], c[1], c[2]});
    if (top <= 0.0)
        return 1 << 4;
    int32_t best = 1;
    double most = 1e30, bright = 1.0;
    for (int32_t r = 1; r < colormap.ramps; r++) {
        const float* ramp = colormap.rgb[r];
        const double rtop = std::max({double(ramp[0]), double(ramp[1]), double(ramp[2])});
        if (rtop < 1.0 / 255.0)
            continue;
        const double d = chromadistance(c, ramp);
        if (d < most) {
            most = d;
            best = r;
            bright = rtop;
        }
    }
    const int32_t b = std::clamp(int32_t(std::lround(top / bright * 16.0)) - 1, 0, 15);
    return uint8_t(best << 4 | b);
}

// A colour's texel byte through the table of 32768 colours of five bits a channel.
uint8_t tablebyte(const std::vector<uint8_t>& table, const double* c)
{
    uint32_t key = 0;
    for (int q = 0; q < 3; q++)
        key = key << 5 | uint32_t(std::clamp(int32_t(c[q] * 32.0), 0, 31));
    return table[key];
}

// The levels of a chain whose first has sides of 1 << ws by 1 << hs: down to 1 x 1, a side of
// 1 staying 1 while the other halves.
int32_t chainlength(int32_t ws, int32_t hs)
{
    return 1 + std::max(ws, hs);
}

// A level's colour put into the next, coarser one: a quarter (or a half, where one side is
// already 1) of a texel there, in linear light (the square of each channel, a gamma of 2), so
// that a fine pattern far away is as bright as it looks near.
struct boxsum {
    std::vector<float> rgb;          // the next level's texels, three channels each
    int32_t wshift = 0, hshift = 0, dx = 0, dy = 0;
    float weight = 1.0f;
    boxsum(int32_t ws, int32_t hs)
        : wshift(std::max(ws - 1, 0)), hshift(std::max(hs - 1, 0)), dx(ws > 0), dy(hs > 0),
          weight(1.0f / float(1 << (dx + dy)))
    {
        rgb.assign(3 * (size_t(1) << (wshift + hshift)), 0.0f);
    }
    void add(int32_t x, int32_t y, const double* c)
    {
        float* t = &rgb[3 * ((size_t(y >> dy) << wshift) + size_t(x >> dx))];
        for (int q = 0; q < 3; q++)
            t[q] += float(c[q] * c[q]) * weight;
    }
    void colour(size_t at, double* c) const
    {
        for (int q = 0; q < 3; q++)
            c[q] = std::sqrt(double(rgb[3 * at + q]));
    }
};

// Layer m's picture in the ramps as the chain at `chain`, its texels from `texels` on: the
// first level at sides of powers of two (nearest texels), each next the box average of the one
// before it, every level through the same table, so that its texels take the same ramps.
void makechain(const lwimagemap& m, const lwimage& img, const std::vector<uint8_t>& table, rampimage* chain,
               uint8_t* texels)
{
    const int32_t ws = sideshift(img.width), hs = sideshift(img.height);
    const int32_t n = chainlength(ws, hs);
    for (int32_t l = 0; l < n; l++) {
        rampimage& r = chain[l];
        r.wshift = std::max(ws - l, 0);
        r.hshift = std::max(hs - l, 0);
        r.wrapu = m.wrapu;
        r.wrapv = m.wrapv;
        r.baseramp = uint8_t(rampofword(uint32_t(m.surface)));
        r.mips = uint8_t(n - l);
        r.texels = texels;
        texels += size_t(1) << (r.wshift + r.hshift);
    }
    const int32_t w = 1 << ws, h = 1 << hs;
    boxsum next(ws, hs);
    for (int32_t y = 0; y < h; y++) {
        const int64_t sy = int64_t(y) * img.height / h;
        for (int32_t x = 0; x < w; x++) {
            const int64_t sx = int64_t(x) * img.width / w;
            double c[3];
            texelcolour(m, img.rgba + 4 * (sy * img.width + sx), c);
            chain[0].texels[size_t(y) * size_t(w) + size_t(x)] = tablebyte(table, c);
            if (n > 1)
                next.add(x, y, c);
        }
    }
    for (int32_t l = 1; l < n; l++) {
        const rampimage& r = chain[l];
        const size_t count = size_t(1) << (r.wshift + r.hshift);
        boxsum coarser(r.wshift, r.hshift);
        for (size_t at = 0; at < count; at++) {
            double c[3];
            next.colour(at, c);
            r.texels[at] = tablebyte(table, c);
            if (l + 1 < n)
                coarser.add(int32_t(at & ((size_t(1) << r.wshift) - 1)), int32_t(at >> r.wshift), c);
        }
        next = std::move(coarser);
    }
}

// The pictures let go: the object shows its surfaces' colours.
void dropimages()
{
    std::free(colormap.images);
    std::free(colormap.texels);
    std::free(colormap.surfacepicture);
    colormap.images = nullptr;
    colormap.texels = nullptr;
    colormap.surfacepicture = nullptr;
    colormap.imagecount = 0;
}

// Each worn layer's picture in the ramps as a chain of levels (makechain), through a table of
// 32768 colours of five bits a channel; every level's texels in one block, a third more than
// the pictures' own.
void makerampimages()
{
    if (lwobj.imapcount <= 0 || colormap.ramps < 2)
        return;
    std::vector<int32_t> chainof(size_t(lwobj.imapcount), -1);
    int32_t count = 0;
    size_t bytes = 0;
    for (int32_t k = 0; k < lwobj.imapcount; k++) {
        const lwimagemap* m = wornlayer(k);
        if (!m)
            continue;
        const lwimage& img = *pictureof(*m);
        const int32_t ws = sideshift(img.width), hs = sideshift(img.height);
        chainof[size_t(k)] = count;
        count += chainlength(ws, hs);
        for (int32_t l = 0; l < chainlength(ws, hs); l++)
            bytes += size_t(1) << (std::max(ws - l, 0) + std::max(hs - l, 0));
    }
    if (count == 0)
        return;
    colormap.images = static_cast<rampimage*>(std::calloc(size_t(count), sizeof(rampimage)));
    colormap.texels = static_cast<uint8_t*>(std::malloc(bytes));
    colormap.surfacepicture = static_cast<const rampimage**>(std::calloc(size_t(colormap.surfaces), sizeof(rampimage*)));
    colormap.imagecount = count;
    if (!colormap.images || !colormap.texels || !colormap.surfacepicture) {
        dropimages();
        return;
    }
    std::vector<uint8_t> table(32768);
    for (uint32_t key = 0; key < 32768; key++) {
        const double c[3] = {((key >> 10 & 31) + 0.5) / 32.0, ((key >> 5 & 31) + 0.5) / 32.0, ((key & 31) + 0.5) / 32.0};
        table[key] = texelbyte(c);
    }
    // Without memory for a level's sums the object shows its surfaces' colours.
    try {
        uint8_t* texels = colormap.texels;
        for (int32_t k = 0; k < lwobj.imapcount; k++) {
            const lwimagemap* m = wornlayer(k);
            if (!m)
                continue;
            rampimage* chain = colormap.images + chainof[size_t(k)];
            makechain(*m, *pictureof(*m), table, chain, texels);
            for (int32_t l = 0; l < chain[0].mips; l++)
                texels += size_t(1) << (chain[l].wshift + chain[l].hshift);
        }
    } catch (const std::bad_alloc&) {
        dropimages();
        return;
    }
    colormap.textured = true;
    // Each surface's picture, looked up once here rather than for every polygon of a frame.
    for (int32_t s = 0; s < colormap.surfaces && s < lwobj.surfacecount; s++) {
        const int32_t k = lwobj.surfaces[s].imap;
        if (k >= 0 && k < lwobj.imapcount && chainof[size_t(k)] >= 0)
            colormap.surfacepicture[s] = &colormap.images[chainof[size_t(k)]];
    }
}

// Without pictures, equal colours share a ramp; of more colours than the ramps after the grey
// one, the nearest are merged (merge). With pictures, median cut over the chromas of the
// texels and of the colours that show makes the ramps (cutramps). The ramps follow the
// surfaces' order: ramp 1 is the first surface's (of the first surface that shows its colour
// where pictures are worn). Ramp 0 stays the grey one, for what is not a surface.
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
        std::vector<group> ramps;
        std::vector<int32_t> into;
        if (textures() && cutramps(groups, of, first, ramps, into)) {
            groups = ramps;
            for (int32_t s = first; s < n; s++)
                colormap.surfaceramp[s] = uint8_t(1 + into[size_t(of[size_t(s)])]);
            if (first) {
                const double c[3] = {channel(lwobj.surfaces[0].colour[0]), channel(lwobj.surfaces[0].colour[1]),
                                     channel(lwobj.surfaces[0].colour[2])};
                colormap.surfaceramp[0] = uint8_t(1 + nearestchroma(groups, c));
            }
        } else {
            into.resize(groups.size());
            std::iota(into.begin(), into.end(), 0);
            if (groups.size() > MOSTTOMERGE)
                groups = coarser(groups, into);
            groups = merge(groups, into, size_t(MOSTRAMPS - 1));
            for (int32_t s = first; s < n; s++)
                colormap.surfaceramp[s] = uint8_t(1 + into[size_t(of[size_t(s)])]);
            if (first)
                colormap.surfaceramp[0] = uint8_t(1 + nearest(groups, lwobj.surfaces[0].colour));
        }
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
