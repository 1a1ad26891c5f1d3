// dots.cpp - the scaled, additive dot sprite, the point overlay and the effect figure.
//
// drawdots and drawknot set every dot up once (where it lies, which sprite samples its
// pixels take) and sort the dots into the bands of rows they reach; each band then adds its
// rows of the dots in dot order. Every pixel receives the same additions in the same order
// as when the dots are drawn one after the other, so the saturated sums are the same.
#include "raster/dots.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "raster/bands.h"
#include "raster/fixed.h"
#include "raster/framedraw.h"
#include "raster/trisetup.h"

namespace {

constexpr double DOTHALF = 1 << dotshift;                   // D: half the sprite's side
constexpr int64_t DOTEXTENT = int64_t(DOTSIDE) << FRACBITS;  // E: the sprite's side in 16.16

// A dot as the bands draw it: rows y to y + rows - 1 and columns x to x + cols - 1, all on
// the screen, with the sprite positions (16.16) of its first row and column.
struct dotrec {
    int32_t x, u, step, cols;
    int32_t y, rows, v, lum;
};

// How many samples start, start + step, ... lie before the sprite's end: the number of
// screen pixels that a sprite row or column covers.
int64_t samples(int64_t start, int64_t step)
{
    if (start >= DOTEXTENT)
        return 0;
    // 0 <= start < E = 2^22 and 0 < step < 2^31: the sum fits 32 bits, whose division is
    // the cheaper one.
    return static_cast<uint32_t>(DOTEXTENT - start + step - 1) / static_cast<uint32_t>(step);
}

// The dot at (x, y) with half-size s, cut to the drawable rows and the screen's columns;
// false when none of it is drawn.
bool setupdot(double x, double y, double s, int32_t lum, dotrec& d)
{
    const int32_t x0 = ftoi_sat(x - s);
    const int32_t y0 = ftoi_sat(y - s);
    const double fx = (x - s) - x0;
    const double fy = (y - s) - y0;
    const int32_t step = ftoi_sat(DOTHALF / s * 65536.0);
    const int32_t ustart = ftoi_sat(step * (1.0 - fx));
    const int32_t vstart = ftoi_sat(step * (1.0 - fy));
    // A size too small, negative or not a number gives no step to walk the sprite with; a
    // start before the sprite only comes from a centre far off the screen.
    if (step <= 0 || ustart < 0 || vstart < 0)
        return false;

    const int64_t columns = samples(ustart, step);
    const int64_t rows = samples(vstart, step);
    // Rows 0 to 5 and the last five rows are never written; only the columns on the screen
    // are visited, and they see the samples they would have seen had the row started off it.
    const int64_t k0 = std::max<int64_t>(0, int64_t(TOPROWS) - y0);
    const int64_t k1 = std::min<int64_t>(rows, int64_t(height) - BOTTOMROWS - y0);
    const int64_t c0 = std::max<int64_t>(0, -int64_t(x0));
    const int64_t c1 = std::min<int64_t>(columns, int64_t(width) - x0);
    if (k0 >= k1 || c0 >= c1)
        return false;
    d.x = static_cast<int32_t>(x0 + c0);
    d.u = static_cast<int32_t>(ustart + c0 * step);
    d.step = step;
    d.cols = static_cast<int32_t>(c1 - c0);
    d.y = static_cast<int32_t>(y0 + k0);
    d.rows = static_cast<int32_t>(k1 - k0);
    d.v = static_cast<int32_t>(vstart + k0 * step);
    d.lum = lum;
    return true;
}

// Adds the dot's sprite row for screen row `row` to the pixels under it; a sum saturates at
// 255, and a negative brightness darkens no further than 0.
inline void addrow(const dotrec& d, int32_t row, const drawtarget& tg)
{
    const int64_t v = d.v + int64_t(row - d.y) * d.step;
    const uint8_t* sprite = dot + (v >> FRACBITS) * DOTSIDE;
    uint8_t* pix = tg.pix + static_cast<size_t>(row - tg.ptop) * static_cast<size_t>(tg.width) + d.x;
    int64_t u = d.u;
    for (int32_t k = 0; k < d.cols; k++, u += d.step) {
        const int64_t t = ((sprite[u >> FRACBITS] * int64_t(d.lum)) >> 16) + pix[k];
        pix[k] = t > 254 ? 255 : t < 0 ? 0 : static_cast<uint8_t>(t);
    }
}

void drawrows(const dotrec& d, int32_t top, int32_t bottom, const drawtarget& tg)
{
    const int32_t first = std::max(d.y, top);
    const int32_t last = std::min(d.y + d.rows - 1, bottom);
    for (int32_t row = first; row <= last; row++)
        addrow(d, row, tg);
}

int32_t brightness()
{
    return clearstyle != 0 ? dotluminblur : dotlum;
}

// ---------------------------------------------------------------- a frame's dots

constexpr int MAXCHUNKS = 64;
constexpr int32_t POOLDOTS = 1 << 18;         // dots set up at a time
constexpr int32_t BINSLOTS = 1 << 20;         // their band entries
constexpr int32_t DOTSPERCHUNK = 512;

dotrec dotpool[POOLDOTS];
int32_t binpool[BINSLOTS];

struct chunk {
    int32_t first, count;         // the dots (by their number in the frame) it sets up
    dotrec* recs;
    int32_t* bins;
    int32_t cap;
    int32_t bincap;
    int32_t n;                    // records
    int32_t done;                 // dots set up, of count; less when the pool ran out
    int32_t binoff[MAXBANDS + 1];
    int32_t cursor[MAXBANDS];
};
chunk chunks[MAXCHUNKS];

// Where the dots come from: centre and half-size of dot k.
struct dotsource {
    virtual void dotat(int32_t k, double& x, double& y, double& s) const = 0;
};

struct passstate {
    const dotsource* source;
    int32_t lum;
    bandplan plan;
    int chunks;
    int kept;
} job;

void setupjob(int part, int, void*)
{
    chunk& ch = chunks[part];
    ch.n = 0;
    int64_t entries = 0;
    const int32_t shift = job.plan.shift;
    int32_t k = 0;
    for (; k < ch.count; k++) {
        double x, y, s;
        job.source->dotat(ch.first + k, x, y, s);
        dotrec d;
        if (!setupdot(x, y, s, job.lum, d))
            continue;
        const int64_t spread = ((d.y + d.rows - 1) >> shift) - (d.y >> shift) + 1;
        if (ch.n >= ch.cap || entries + spread > ch.bincap)
            break;
        ch.recs[ch.n++] = d;
        entries += spread;
    }
    ch.done = k;

    if (job.plan.count <= 1)
        return;
    for (int32_t b = 0; b <= job.plan.count; b++)
        ch.binoff[b] = 0;
    for (int32_t r = 0; r < ch.n; r++)
        for (int32_t b = ch.recs[r].y >> shift; b <= (ch.recs[r].y + ch.recs[r].rows - 1) >> shift; b++)
            ch.binoff[b + 1]++;
    for (int32_t b = 0; b < job.plan.count; b++) {
        ch.binoff[b + 1] += ch.binoff[b];
        ch.cursor[b] = ch.binoff[b];
    }
    for (int32_t r = 0; r < ch.n; r++)
        for (int32_t b = ch.recs[r].y >> shift; b <= (ch.recs[r].y + ch.recs[r].rows - 1) >> shift; b++)
            ch.bins[ch.cursor[b]++] = r;
}

void drawband(int band, int32_t top, int32_t bottom, const drawtarget& tg, bool)
{
    for (int c = 0; c < job.kept; c++) {
        const chunk& ch = chunks[c];
        if (job.plan.count <= 1) {
            for (int32_t r = 0; r < ch.n; r++)
                drawrows(ch.recs[r], top, bottom, tg);
        } else {
            for (int32_t e = ch.binoff[band]; e < ch.binoff[band + 1]; e++)
                drawrows(ch.recs[ch.bins[e]], top, bottom, tg);
        }
    }
}

// Dots 0 to total - 1 of the source, set up side by side in chunks and drawn by the bands;
// batches of what the pools hold when there are more.
void drawall(const dotsource& source, int32_t total)
{
    if (!chunkybuf1 || !dot || width <= 0 || total <= 0)
        return;
    flushdots();                  // a waiting pass still needs the records about to be replaced
    job.source = &source;
    job.lum = brightness();
    job.plan = passplan();
    const int threads = platform_threads();
    int32_t from = 0;
    while (from < total) {
        const int32_t left = total - from;
        int count = threads <= 1 ? 1 : std::min<int>(threads * 2, left / DOTSPERCHUNK + 1);
        count = std::min(count, MAXCHUNKS);
        const int32_t cap = POOLDOTS / count;
        const int32_t bincap = BINSLOTS / count;
        for (int c = 0; c < count; c++) {
            chunks[c].first = from + static_cast<int32_t>(int64_t(left) * c / count);
            chunks[c].count = from + static_cast<int32_t>(int64_t(left) * (c + 1) / count) - chunks[c].first;
            chunks[c].recs = dotpool + size_t(c) * cap;
            chunks[c].bins = binpool + size_t(c) * bincap;
            chunks[c].cap = cap;
            chunks[c].bincap = bincap;
        }
        platform_parallel(count, setupjob, nullptr);
        // Up to the first chunk that could not set up all of its dots.
        int kept = 0;
        for (int c = 0; c < count; c++) {
            kept = c + 1;
            if (chunks[c].done < chunks[c].count)
                break;
        }
        job.kept = kept;
        from = chunks[kept - 1].first + chunks[kept - 1].done;
        drawdotsof(drawband);
        if (from < total)
            flushdots();          // the next batch reuses the pools

    }
}

// ---------------------------------------------------------------- the two figures

// Nearer points (larger d) get larger dots.
struct pointdots : dotsource {
    void dotat(int32_t k, double& x, double& y, double& s) const override
    {
        const float* p = lwopoints3 + 3 * k;
        x = p[0];
        y = p[1] + 1.0f;
        s = p[2] / 100.0f + 1.0f;
    }
};

// sintab entry k mod 4096 for any k; k + 1024 is the cosine.
float sine(int32_t k)
{
    return sintab[static_cast<uint32_t>(k) & 4095];
}
float cosine(int32_t k)
{
    return sintab[(static_cast<uint32_t>(k) + 1024) & 4095];
}

// 2286 dots on forty turns around the Z axis while the latitude sweeps from pole to pole;
// the auto-rotation both turns the figure and bends the sphere it lies on. The parameter t
// of dot k is the sum of k steps, accumulated as the figure is walked.
struct knotdots : dotsource {
    static constexpr int32_t MAXDOTS = 2400;
    double t[MAXDOTS];
    double bend;
    int32_t count = 0;
    knotdots()
    {
        bend = rotangle * 0.0625;
        for (double v = -40.0; v < 40.0 && count < MAXDOTS; v += 0.035)
            t[count++] = v;
    }
    void dotat(int32_t k, double& x, double& y, double& s) const override
    {
        const int32_t i1 = ftoi_sat(2048 * t[k]);
        const int32_t i2 = ftoi_sat(2048 * t[k] / 80);
        const int32_t i3 = ftoi_sat(2048 * t[k] / 80 * bend);
        const float px = 90.0f * sine(i1) * cosine(i2);
        const float py = 90.0f * cosine(i1) * cosine(i2);
        const float pz = 90.0f * sine(i3);
        const double p[3] = {px, py, pz};
        double q[3];
        rotatepoint_d(p, q);
        x = (q[0] * 250 / (q[2] + 250)) / 320.0 * width * zoom + width * 0.5;
        y = (q[1] * 250 / (q[2] + 250)) * 0.00390625 * height * zoom + height * 0.5;
        s = 2 * 250 / (q[2] + 250);
    }
};

}  // namespace

void drawdot(double x, double y, double s)
{
    if (!chunkybuf1 || !dot || width <= 0)
        return;
    dotrec d;
    const drawtarget tg{chunkybuf1, nullptr, width, 0};
    if (setupdot(x, y, s, brightness(), d))
        drawrows(d, TOPROWS, height - BOTTOMROWS - 1, tg);
}

void drawdots()
{
    if (!lwopoints3)
        return;
    const int32_t n = pointcount();
    static pointdots source;
    drawall(source, n);
}

void drawknot()
{
    setrotation(-(mousey / 80.0), mousex / 80.0, 0.004 * rotangle);
    static knotdots source;
    source = knotdots();
    drawall(source, source.count);
}
