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
#include "display/colormap.h"
#include "display/display.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/partsize.h"
#include "platform/platform.h"
#include "raster/bands.h"
#include "raster/chunks.h"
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
    int32_t levelbits;   // of the pixels it adds to: 8, or a level within a ramp of fewer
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
bool setupdot(double x, double y, double s, int32_t lum, int32_t levelbits, dotrec& d)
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
    d.levelbits = levelbits;
    return true;
}

// Adds the dot's sprite row for screen row `row` to the pixels under it; a sum saturates at
// 255, and a negative brightness darkens no further than 0. A pixel of the surfaces style
// takes the addition scaled to its ramp's levels, on its level, and stays in its ramp.
inline void addrow(const dotrec& d, int32_t row, const drawtarget& tg)
{
    const int64_t v = d.v + int64_t(row - d.y) * d.step;
    const uint8_t* sprite = dot + (v >> FRACBITS) * DOTSIDE;
    uint8_t* pix = tg.pix + static_cast<size_t>(row - tg.ptop) * static_cast<size_t>(tg.width) + d.x;
    int64_t u = d.u;
    if (d.levelbits >= 8) {
        for (int32_t k = 0; k < d.cols; k++, u += d.step) {
            const int64_t t = ((sprite[u >> FRACBITS] * int64_t(d.lum)) >> 16) + pix[k];
            pix[k] = t > 254 ? 255 : t < 0 ? 0 : static_cast<uint8_t>(t);
        }
        return;
    }
    const int32_t drop = 24 - std::max(d.levelbits, 0);
    const int32_t top = (1 << std::max(d.levelbits, 0)) - 1;
    for (int32_t k = 0; k < d.cols; k++, u += d.step) {
        const int64_t t = ((sprite[u >> FRACBITS] * int64_t(d.lum)) >> drop) + (pix[k] & top);
        pix[k] = static_cast<uint8_t>((pix[k] & ~top) | (t > top ? top : t < 0 ? 0 : t));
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

// Below this many dots a frame's dots are set up as one chunk: a dot, projected, sized by a
// division and its record written, is counted as 128 bytes of a plain pass.
constexpr int32_t DOTSPERCHUNK = int32_t(PARTWORTH / 128);
static_assert(sizeof(dotrec) >= MINRECORDBYTES);

// Where the dots come from: centre and half-size of dot k.
struct dotsource {
    virtual void dotat(int32_t k, double& x, double& y, double& s) const = 0;
};

// One chunk's dots, by their number in the frame, and how many of them it set up (fewer
// when its room ran out).
struct dotwalk {
    int32_t first, count;
    int32_t done;
};

// What the set-up of one batch shares among the chunks.
struct dotjob {
    const dotsource* source;
    int32_t lum;
    int32_t levelbits;
    bandplan plan;
    pool* records;
    dotwalk* walks;
};

void setupchunk(int part, int, void* arg)
{
    const dotjob& job = *static_cast<const dotjob*>(arg);
    chunk& ch = job.records->chunks[part];
    dotwalk& w = job.walks[part];
    dotrec* recs = reinterpret_cast<dotrec*>(ch.records);
    startchunk(ch);
    int32_t k = 0;
    for (; k < w.count; k++) {
        double x, y, s;
        job.source->dotat(w.first + k, x, y, s);
        dotrec d;
        if (!setupdot(x, y, s, job.lum, job.levelbits, d))
            continue;
        const uint32_t range = bandrange(d.y, d.y + d.rows - 1, job.plan.shift);
        if (ch.n >= ch.slots || !roomfor(ch, bandspread(range)))
            break;
        recs[ch.n] = d;
        adddrawn(ch, static_cast<recno>(ch.n), range, 0);
    }
    w.done = k;
    sortintobands(ch, job.plan.count, false);
}

// A band's part of a job: its dots of every kept chunk, in dot order.
void drawband(const drawjob& job, int band, int32_t top, int32_t bottom, const drawtarget& tg)
{
    for (int c = 0; c < job.kept; c++) {
        const recordlist l = bandrecords(job.records->chunks[c], band);
        const dotrec* recs = static_cast<const dotrec*>(l.records);
        for (int32_t e = 0; e < l.n; e++)
            drawrows(recs[l.index[e]], top, bottom, tg);
    }
}

// Chunks for every thread, and for a pool to be filled whole with record numbers of 16 bits;
// a few dots are one chunk.
int dotchunks(int threads, int32_t dots)
{
    const int64_t bydots = dots / DOTSPERCHUNK + 1;
    const int64_t forpool = int64_t(POOLSLOTS / MAXCHUNKRECORDS);
    const int64_t c = std::max<int64_t>(threads > 1 ? 2 * int64_t(threads) : 1, std::min(forpool, int64_t(dots) / MAXCHUNKRECORDS + 1));
    return static_cast<int>(std::min<int64_t>({c, bydots, MAXCHUNKS}));
}

// Dots 0 to total - 1 of the source, set up side by side in chunks and drawn by the bands;
// batches of what the pool holds when there are more.
void drawall(const dotsource& source, int32_t total)
{
    if (!chunkybuf1 || !dot || width <= 0 || total <= 0)
        return;
    dotwalk walks[MAXCHUNKS];
    dotjob job{&source, brightness(), picturelevels(), framebands(), nullptr, walks};
    const int threads = platform_threads();
    int32_t from = 0;
    while (from < total) {
        pool& records = takepool(DOTS);
        const int count = dotchunks(threads, total - from);
        sharepool(records, count, sizeof(dotrec), 1);
        const int64_t batch = std::min<int64_t>(total - from, int64_t(poolshare(count, sizeof(dotrec), 1)) * count);
        for (int c = 0; c < count; c++) {
            walks[c].first = from + static_cast<int32_t>(batch * c / count);
            walks[c].count = from + static_cast<int32_t>(batch * (c + 1) / count) - walks[c].first;
        }
        job.records = &records;
        platform_parallel(count, setupchunk, &job);
        // Up to the first chunk that could not set up all of its dots.
        int kept = 0;
        for (int c = 0; c < count; c++) {
            kept = c + 1;
            if (walks[c].done < walks[c].count)
                break;
        }
        from = walks[kept - 1].first + walks[kept - 1].done;
        handover(DOTS, {drawband, &records, kept, nullptr, nullptr});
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
        const double eye = EYE;
        x = (q[0] * eye / (q[2] + eye)) / double(VIEWCOLUMNS) * width * zoom + width * 0.5;
        y = (q[1] * eye / (q[2] + eye)) * (1.0 / VIEWROWS) * height * zoom + height * 0.5;
        s = 2 * eye / (q[2] + eye);
    }
};

}  // namespace

void drawdot(double x, double y, double s)
{
    if (!chunkybuf1 || !dot || width <= 0)
        return;
    dotrec d;
    const drawtarget tg{chunkybuf1, nullptr, width, 0};
    if (setupdot(x, y, s, brightness(), picturelevels(), d))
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
