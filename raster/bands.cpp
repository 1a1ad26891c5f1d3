// bands.cpp - how many bands a frame is cut into, and how tall they are.
#include "raster/bands.h"

#include "platform/partsize.h"

namespace {

// What a band's picture and depth rows may take of a core's cache.
constexpr int64_t BANDBYTES = 400 * 1024;
constexpr int32_t MINSHIFT = 3;
constexpr int32_t MAXSHIFT = 14;
// Bands per thread: more than one, so that a thread with an easy band takes another; but
// no band smaller than this many pixels, below which handing it to another thread costs
// more than it saves (a pixel of a band, filled and depth-tested, is counted as four bytes
// of a plain pass).
constexpr int32_t BANDSPERTHREAD = 4;
constexpr int64_t MINBANDPIXELS = int64_t(PARTWORTH / 4);

int32_t bandsof(int32_t rows, int32_t shift)
{
    return static_cast<int32_t>((int64_t(rows) + (int64_t(1) << shift) - 1) >> shift);
}

}  // namespace

bandplan planbands(int32_t cols, int32_t rows, int threads)
{
    if (cols <= 0 || rows <= 0)
        return {MAXSHIFT, 0};
    int32_t shift = MAXSHIFT;
    // Small enough for the cache...
    while (shift > MINSHIFT && (int64_t(3) * cols << shift) > BANDBYTES)
        shift--;
    // ...and enough bands for every thread.
    if (threads > 1)
        while (shift > MINSHIFT && bandsof(rows, shift) < int64_t(threads) * BANDSPERTHREAD &&
               (int64_t(cols) << (shift - 1)) >= MINBANDPIXELS)
            shift--;
    while (bandsof(rows, shift) > MAXBANDS)
        shift++;
    return {shift, bandsof(rows, shift)};
}
