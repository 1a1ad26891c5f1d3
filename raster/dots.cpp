// dots.cpp - the scaled, additive dot sprite, the point overlay and the effect figure.
#include "raster/dots.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "raster/fixed.h"

namespace {

// Rows 0 to 5 and the last five rows are never written.
constexpr int32_t TOPROWS = 6;
constexpr int32_t BOTTOMROWS = 5;

constexpr double DOTHALF = 1 << dotshift;                   // D: half the sprite's side
constexpr int64_t DOTEXTENT = int64_t(DOTSIDE) << FRACBITS;  // E: the sprite's side in 16.16

// How many samples start, start + step, ... lie before the sprite's end: the number of
// screen pixels that a sprite row or column covers.
int64_t samples(int64_t start, int64_t step)
{
    return start >= DOTEXTENT ? 0 : (DOTEXTENT - start + step - 1) / step;
}

// Adds one sprite row, sampled from ustart by step, to the pixels from column x0 on; a sum
// saturates at 255, and a negative brightness darkens no further than 0.
void addrow(uint8_t* row, const uint8_t* sprite, int64_t x0, int64_t ustart, int64_t step,
            int64_t count, int32_t lum)
{
    // Only the columns on the screen are visited; they see the samples they would have seen
    // had the row started off the screen.
    const int64_t k0 = std::max<int64_t>(0, -x0);
    const int64_t k1 = std::min<int64_t>(count, int64_t(width) - x0);
    int64_t u = ustart + k0 * step;
    for (int64_t k = k0; k < k1; k++, u += step) {
        const int64_t t = ((sprite[u >> FRACBITS] * int64_t(lum)) >> 16) + row[x0 + k];
        row[x0 + k] = t > 254 ? 255 : t < 0 ? 0 : static_cast<uint8_t>(t);
    }
}

}  // namespace

void drawdot(double x, double y, double s)
{
    if (!chunkybuf1 || !dot || width <= 0)
        return;
    const int32_t lum = clearstyle != 0 ? dotluminblur : dotlum;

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
        return;

    const int64_t columns = samples(ustart, step);
    const int64_t rows = samples(vstart, step);
    const int64_t k0 = std::max<int64_t>(0, int64_t(TOPROWS) - y0);
    const int64_t k1 = std::min<int64_t>(rows, int64_t(height) - BOTTOMROWS - y0);
    for (int64_t k = k0; k < k1; k++) {
        const int64_t v = vstart + k * step;
        uint8_t* row = chunkybuf1 + static_cast<size_t>(y0 + k) * static_cast<size_t>(width);
        addrow(row, dot + (v >> FRACBITS) * DOTSIDE, x0, ustart, step, columns, lum);
    }
}

// Nearer points (larger d) get larger dots.
void drawdots()
{
    if (!lwopoints3)
        return;
    const int32_t n = pntssize > 0 ? pntssize / 12 : 0;
    for (int32_t k = 0; k < n; k++) {
        const float* p = lwopoints3 + 3 * k;
        const float sy = p[1] + 1.0f;
        const float s = p[2] / 100.0f + 1.0f;
        drawdot(p[0], sy, s);
    }
}

// sintab entry k mod 4096 for any k; k + 1024 is the cosine.
static float sine(int32_t k)
{
    return sintab[static_cast<uint32_t>(k) & 4095];
}
static float cosine(int32_t k)
{
    return sintab[(static_cast<uint32_t>(k) + 1024) & 4095];
}

// 2286 dots on forty turns around the Z axis while the latitude sweeps from pole to pole;
// the auto-rotation both turns the figure and bends the sphere it lies on.
void drawknot()
{
    setrotation(-(mousey / 80.0), mousex / 80.0, 0.004 * rotangle);
    const double bend = rotangle * 0.0625;
    for (double t = -40.0; t < 40.0; t += 0.035) {
        const int32_t i1 = ftoi_sat(2048 * t);
        const int32_t i2 = ftoi_sat(2048 * t / 80);
        const int32_t i3 = ftoi_sat(2048 * t / 80 * bend);
        const float px = 90.0f * sine(i1) * cosine(i2);
        const float py = 90.0f * cosine(i1) * cosine(i2);
        const float pz = 90.0f * sine(i3);
        const double p[3] = {px, py, pz};
        double q[3];
        rotatepoint_d(p, q);
        const double x = (q[0] * 250 / (q[2] + 250)) / 320.0 * width + width * 0.5;
        const double y = (q[1] * 250 / (q[2] + 250)) * 0.00390625 * height + height * 0.5;
        const double s = 2 * 250 / (q[2] + 250);
        drawdot(x, y, s);
    }
}
