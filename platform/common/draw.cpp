// draw.cpp - the rastport calls: pens, the 8x8 text, the chunky write into a bitmap.
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/common/parts.h"
#include "platform/common/font.h"

void InitRastPort(RastPort* rp) { *rp = RastPort{}; }
void SetAPen(RastPort* rp, uint8_t pen) { rp->FgPen = pen; }
void SetDrMd(RastPort* rp, uint8_t mode) { rp->DrawMode = mode; }
void Move(RastPort* rp, int32_t x, int32_t y) { rp->cp_x = x; rp->cp_y = y; }

static int32_t clampint32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

static bool usable(const BitMap* bm)
{
    return bm && bm->Planes && bm->BytesPerRow > 0 && bm->Rows > 0;
}

// The visible part of one character cell: glyph rows [r0, r1) and columns [c0, c1), with
// corner the bitmap pixel under glyph row r0, column c0.
static void drawcell(uint8_t* corner, int32_t stride, const uint8_t* glyph, int r0, int r1,
                     int c0, int c1, uint8_t fg, uint8_t bg, bool jam2)
{
    for (int r = r0; r < r1; r++) {
        uint8_t* dst = corner + static_cast<ptrdiff_t>(r - r0) * stride;
        const unsigned bits = glyph[r];
        for (int c = c0; c < c1; c++) {
            const bool set = (bits >> (7 - c)) & 1u;
            if (set)
                dst[c - c0] = fg;
            else if (jam2)
                dst[c - c0] = bg;
        }
    }
}

// count is the text's bytes; it takes one cell a character (font.h).
void Text(RastPort* rp, const char* string, size_t count)
{
    if (!rp || !string)
        return;
    const int64_t startx = rp->cp_x;
    const size_t cells = fontcells(string, count);
    rp->cp_x = clampint32(startx + static_cast<int64_t>(std::min<size_t>(cells, 1u << 28)) * FONTCELL);
    const BitMap* bm = rp->bitmap;
    if (!usable(bm))
        return;

    // The baseline is the cell's row 6, so the cells start six rows above the pen.
    const int64_t top = static_cast<int64_t>(rp->cp_y) - FONTBASELINE;
    const int r0 = static_cast<int>(std::clamp<int64_t>(-top, 0, FONTCELL));
    const int r1 = static_cast<int>(std::clamp<int64_t>(bm->Rows - top, 0, FONTCELL));
    if (r0 >= r1)
        return;
    const bool jam2 = rp->DrawMode & JAM2;

    size_t at = 0;
    unsigned char shown = 0;
    for (size_t i = 0; fontnext(string, count, &at, &shown) < count; i++) {
        const int64_t x = startx + static_cast<int64_t>(i) * FONTCELL;
        if (x >= bm->BytesPerRow)
            break;
        const int c0 = static_cast<int>(std::clamp<int64_t>(-x, 0, FONTCELL));
        const int c1 = static_cast<int>(std::clamp<int64_t>(bm->BytesPerRow - x, 0, FONTCELL));
        if (c0 >= c1)
            continue;
        uint8_t* corner = bm->Planes + (top + r0) * bm->BytesPerRow + (x + c0);
        drawcell(corner, bm->BytesPerRow, fontglyph(shown), r0, r1, c0, c1, rp->FgPen, rp->BgPen, jam2);
    }
}

namespace {

// The presented picture was last written a pass ago, often straight to memory past the
// caches, so one thread alone waits on memory for most of a large copy; shared among the
// threads the reads overlap. The parts stay small enough for the copy to keep the bitmap in
// the caches, where the presentation's palette look-up reads it next.
constexpr size_t SHAREDBYTES = 16 * PARTWORTH;
constexpr size_t PARTBYTES = 2 * PARTWORTH;

struct ChunkyCopy {
    const uint8_t* src;
    uint8_t* dst;
    size_t srcstride, dststride;     // both equal to span: one run of span * rows bytes
    size_t span, rows;
};

// Part `part` of parts: whole 64-byte lines of one run, or whole rows.
void copypart(int part, int parts, void* arg)
{
    const ChunkyCopy& c = *static_cast<const ChunkyCopy*>(arg);
    if (c.srcstride == c.span && c.dststride == c.span) {
        const size_t n = c.span * c.rows;
        const size_t b = partedge(n, part, parts, 64), e = partedge(n, part + 1, parts, 64);
        std::memcpy(c.dst + b, c.src + b, e - b);
        return;
    }
    const size_t b = partedge(c.rows, part, parts, 1), e = partedge(c.rows, part + 1, parts, 1);
    for (size_t y = b; y < e; y++)
        std::memcpy(c.dst + y * c.dststride, c.src + y * c.srcstride, c.span);
}

} // namespace

// Copies the rectangle (xstart, ystart) to (xstop, ystop) of the array, whose rows are bpr
// bytes apart and whose first byte is the rectangle's top-left pixel, into the same place of
// the bitmap. Only the part inside the bitmap is written, and only columns that lie within
// one array row are read. When both have rows of the copied width the rectangle is one run
// of bytes; a large copy is shared among the worker threads.
void WriteChunkyPixels(RastPort* rp, int32_t xstart, int32_t ystart, int32_t xstop, int32_t ystop,
                       const uint8_t* array, int32_t bpr)
{
    if (!rp || !array || bpr <= 0 || !usable(rp->bitmap))
        return;
    const BitMap* bm = rp->bitmap;
    const int64_t lastx = std::min<int64_t>(xstop, static_cast<int64_t>(xstart) + bpr - 1);
    const int64_t x0 = std::max<int64_t>(xstart, 0);
    const int64_t x1 = std::min<int64_t>(lastx, bm->BytesPerRow - 1);
    const int64_t y0 = std::max<int64_t>(ystart, 0);
    const int64_t y1 = std::min<int64_t>(ystop, bm->Rows - 1);
    if (x0 > x1 || y0 > y1)
        return;

    ChunkyCopy c;
    c.span = static_cast<size_t>(x1 - x0 + 1);
    c.rows = static_cast<size_t>(y1 - y0 + 1);
    c.src = array + (y0 - ystart) * bpr + (x0 - xstart);
    c.dst = bm->Planes + y0 * bm->BytesPerRow + x0;
    c.srcstride = static_cast<size_t>(bpr);
    c.dststride = static_cast<size_t>(bm->BytesPerRow);
    const size_t bytes = c.span * c.rows;
    const size_t most = bytes < SHAREDBYTES                                  ? 1
                        : c.srcstride == c.span && c.dststride == c.span ? bytes / PARTBYTES
                                                                         : std::min(c.rows, bytes / PARTBYTES);
    platform_parallel(partcount(most), copypart, &c);
}
