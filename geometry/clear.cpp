// clear.cpp - clear, fade and blur of the render target, and the depth-buffer clear.
#include "geometry/clear.h"

#include <cstring>

#include "core/settings.h"
#include "display/display.h"

// 0 for a negative w, w otherwise, without a branch: the sign spreads into a mask.
static inline uint8_t clampzero(int32_t w)
{
    return static_cast<uint8_t>(w & ~(w >> 31));
}

static int64_t pixelcount()
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<int64_t>(width) * height;
}

// Zero-fills all of the bytes, the tail past the last whole sixteen included, so no stale
// bytes survive at the end of a buffer whose size is not a multiple of 16.
void clearbuf(void* buffer, int64_t bytes)
{
    if (!buffer || bytes <= 0)
        return;
    std::memset(buffer, 0, static_cast<size_t>(bytes));
}

// Every row but the last loses a sixteenth (rounded down) plus one.
void fadebuf(const uint8_t* src, uint8_t* dst)
{
    if (!src || !dst || width <= 0 || height - 1 <= 0)
        return;
    const int64_t end = static_cast<int64_t>(height - 1) * width;
    for (int64_t p = 0; p < end; p++) {
        int32_t v = src[p];
        dst[p] = clampzero(v - (v >> 4) - 1);
    }
}

// The mean of the four neighbours, darkened a little; rows are one run of bytes, so the left
// neighbour of column 0 is the last pixel of the row above. With shift 1 the source is read
// one row lower and the destination written one row higher: indices, never pointers outside
// a buffer.
void blurbuf(const uint8_t* src, uint8_t* dst, int shift)
{
    if (!src || !dst || width <= 0 || height - 2 <= 2)
        return;
    const int64_t w = width;
    const int64_t first = 2 * w;
    const int64_t end = static_cast<int64_t>(height - 2) * w;
    const int64_t soff = shift ? w : 0;
    const int64_t doff = shift ? -w : 0;
    const uint8_t* s = src + soff;        // s[p] for p in first..end-1 stays inside src
    uint8_t* d = dst + first + doff;      // first + doff >= w, so inside dst
    for (int64_t p = first; p < end; p++) {
        int32_t sum = s[p - 1] + s[p + 1] + s[p - w] + s[p + w];
        *d++ = clampzero((sum >> 2) - (sum >> 6) - 1);
    }
}

void applyclearstyle()
{
    if (!chunkybuf1)
        return;
    switch (clearstyle) {
    case 0:
        clearbuf(chunkybuf1, pixelcount());
        break;
    case 1:
        fadebuf(chunkybuf2, chunkybuf1);
        break;
    case 2:
        blurbuf(chunkybuf2, chunkybuf1, 0);
        break;
    case 3:
        blurbuf(chunkybuf2, chunkybuf1, 1);
        break;
    default:
        break;
    }
}

void clearzbuf()
{
    clearbuf(zbuf, pixelcount() * 2);
}
