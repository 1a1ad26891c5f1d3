// test_clear.cpp - clear, fade and blur of the render target, and the depth-buffer clear.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/settings.h"
#include "display/display.h"
#include "geometry/clear.h"
#include "platform/platform.h"
#include "raster/fade.h"
#include "tests/support/drawing.h"
#include "tests/support/support.h"

namespace {

// No result that these tests expect from a pass equals 77, so a pixel that still holds it was not
// written.
constexpr uint8_t MARK = 77;     // what the render target held before the pass

// The index uses the pointer and width of the moment, so after a swap of the two buffers src()
// reads what the last pass wrote.
uint8_t& src(int x, int y) { return chunkybuf2[y * width + x]; }
uint8_t& dst(int x, int y) { return chunkybuf1[y * width + x]; }

// Call this before setting clearstyle or source pixels, since it resets the program and makes the
// buffers again. Only the target gets the mark.
void buffers(int w, int h)
{
    resetprogram();
    makebuffers(w, h);
    std::memset(chunkybuf1, MARK, static_cast<size_t>(w) * h);
}

bool rowuntouched(int y)
{
    for (int x = 0; x < width; x++)
        if (dst(x, y) != MARK)
            return false;
    return true;
}

}  // namespace

TEST(Clear, FadeTakesASixteenthPlusOne)
{
    // The loss is in / 16 rounded down, plus one, and the result stops at 0: 255 - 15 - 1 = 239,
    // 16 - 1 - 1 = 14, 15 - 0 - 1 = 14.
    const struct {
        uint8_t in, out;
    } cases[] = {{255, 239}, {16, 14}, {15, 14}, {1, 0}, {0, 0}, {239, 224}, {224, 209}, {209, 195}};
    buffers(16, 4);
    for (int i = 0; i < 8; i++)
        src(i, 1) = cases[i].in;
    fadebuf(chunkybuf2, chunkybuf1);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(dst(i, 1), cases[i].out) << int(cases[i].in);
    EXPECT_TRUE(rowuntouched(3)) << "the last row is not written";
    EXPECT_EQ(dst(15, 2), 0);
}

TEST(Clear, FadedPixelDiesAfterFiftyTwoFrames)
{
    buffers(4, 2);
    src(1, 0) = 255;
    int frames = 0;
    while (src(1, 0) != 0 && frames < 100) {
        fadebuf(chunkybuf2, chunkybuf1);
        swapbuffers();
        frames++;
    }
    EXPECT_EQ(frames, 52);
}

TEST(Clear, BlurOfALonePixelAndOfAUniformArea)
{
    buffers(10, 10);
    src(4, 4) = 255;
    // Each pixel becomes a quarter of the sum of its four neighbours, less the fade's loss: 255 /
    // 4 = 63, then 63 - 3 - 1 = 59.
    blurbuf(chunkybuf2, chunkybuf1);
    EXPECT_EQ(dst(4, 4), 0) << "the pixel's own value does not enter";
    EXPECT_EQ(dst(3, 4), 59);
    EXPECT_EQ(dst(5, 4), 59);
    EXPECT_EQ(dst(4, 3), 59);
    EXPECT_EQ(dst(4, 5), 59);
    EXPECT_EQ(dst(3, 3), 0);
    for (int y : {0, 1, 8, 9})
        EXPECT_TRUE(rowuntouched(y)) << y;

    buffers(10, 10);
    std::memset(chunkybuf2, 200, 100);
    blurbuf(chunkybuf2, chunkybuf1);
    for (int y = 2; y < 8; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(dst(x, y), 187) << x << "," << y;

    buffers(10, 10);
    std::memset(chunkybuf2, 255, 100);
    blurbuf(chunkybuf2, chunkybuf1);
    EXPECT_EQ(dst(5, 5), 239) << "the largest blur value";
}

TEST(Clear, BlurNeighboursRunOnAcrossRowEnds)
{
    buffers(8, 8);
    src(7, 3) = 255;          // last pixel of row 3: the left neighbour of (0, 4)
    src(0, 6) = 255;          // first pixel of row 6: the right neighbour of (7, 5)
    blurbuf(chunkybuf2, chunkybuf1);
    EXPECT_EQ(dst(0, 4), 59);
    EXPECT_EQ(dst(7, 5), 59);
    EXPECT_EQ(dst(1, 4), 0);
}

TEST(Clear, StyleThreeRaisesTheBlurByTwoRows)
{
    buffers(10, 12);
    src(4, 6) = 255;
    clearstyle = 3;
    applyclearstyle();
    // A pixel here takes the neighbours of the place two rows below it, so the cross around (4, 6)
    // appears around (4, 4).
    EXPECT_EQ(dst(4, 4), 0);
    EXPECT_EQ(dst(3, 4), 59);
    EXPECT_EQ(dst(5, 4), 59);
    EXPECT_EQ(dst(4, 3), 59);
    EXPECT_EQ(dst(4, 5), 59);
    EXPECT_EQ(dst(4, 6), 0);
    EXPECT_EQ(dst(4, 7), 0);
    for (int y : {0, 9, 10, 11})
        EXPECT_TRUE(rowuntouched(y)) << y;
    for (int y = 1; y <= 8; y++)
        EXPECT_FALSE(rowuntouched(y)) << y;
}

TEST(Clear, StylesChooseTheirPass)
{
    // The previous picture is 100 everywhere but 200 at (5, 5).
    const struct {
        int32_t style;
        uint8_t at55, at56;
    } cases[] = {
        {0, 0, 0}, {1, 187, 93}, {2, 93, 117}, {3, 93, 93},
        {4, MARK, MARK}, {-1, MARK, MARK}, {1000, MARK, MARK},
    };
    // Style 1 fades 200 to 187 and 100 to 93. Style 2 gives (5, 6) the mean of 200 and three times
    // 100, 125, which becomes 125 - 7 - 1 = 117. Style 3 moves that cross up to (5, 3), so both
    // pixels show 93. Other styles write nothing.
    for (const auto& c : cases) {
        buffers(10, 12);
        std::memset(chunkybuf2, 100, 120);
        src(5, 5) = 200;
        clearstyle = c.style;
        applyclearstyle();
        EXPECT_EQ(dst(5, 5), c.at55) << c.style;
        EXPECT_EQ(dst(5, 6), c.at56) << c.style;
    }
}

TEST(Clear, TooSmallScreensWriteNothing)
{
    const struct {
        int w, h;
        bool fade, blur;
    } cases[] = {{8, 1, false, false}, {8, 2, true, false}, {8, 4, true, false}, {8, 5, true, true}};
    for (const auto& c : cases) {
        buffers(c.w, c.h);
        std::memset(chunkybuf2, 200, static_cast<size_t>(c.w) * c.h);
        fadebuf(chunkybuf2, chunkybuf1);
        EXPECT_EQ(dst(0, 0) != MARK, c.fade) << c.h;
        // The fade has written here, so the mark must be put back before the blur can be judged
        // alone.
        std::memset(chunkybuf1, MARK, static_cast<size_t>(c.w) * c.h);
        blurbuf(chunkybuf2, chunkybuf1, 0);
        blurbuf(chunkybuf2, chunkybuf1, 1);
        bool wrote = false;
        for (int y = 0; y < c.h; y++)
            wrote = wrote || !rowuntouched(y);
        EXPECT_EQ(wrote, c.blur) << c.h;
    }
}

TEST(Clear, ClearbufClearsTheWholeCountAndNoMore)
{
    const struct {
        int64_t count;
        int cleared;
    } cases[] = {{32, 32}, {20, 20}, {5, 5}, {0, 0}, {-16, 0}};
    for (const auto& c : cases) {
        // The bytes after the count keep 0xEE, which shows a fill that is rounded up to a larger
        // block.
        std::vector<uint8_t> b(40, 0xEE);
        clearbuf(b.data(), c.count);
        for (int i = 0; i < 40; i++)
            EXPECT_EQ(b[i], i < c.cleared ? 0 : 0xEE) << c.count << " byte " << i;
    }
}

TEST(Clear, DepthBufferClearCoversEveryEntry)
{
    buffers(320, 256);
    for (int i = 0; i < 320 * 256; i++)
        zbuf[i] = 0xBEEF;
    clearzbuf();
    int left = 0;
    for (int i = 0; i < 320 * 256; i++)
        left += zbuf[i] != 0;
    EXPECT_EQ(left, 0);
}

TEST(Clear, ZeroFillsInPartsCoverEveryByte)
{
    KeepPlatform keep;
    for (int threads : {1, 8}) {
        platform_setthreads(threads);
        // An odd count at an odd address, large enough for parts: their edges move to whole
        // lines, the last one ends on the count's own last byte.
        std::vector<uint8_t> b(7 * 1024 * 1024 + 64, 0xEE);
        // The fill starts at byte 3 and leaves 56 bytes after its end, so a write past either edge
        // is counted as wrong.
        const size_t count = 7 * 1024 * 1024 + 5;
        clearbuf(b.data() + 3, static_cast<int64_t>(count));
        size_t wrong = 0;
        for (size_t i = 0; i < b.size(); i++)
            wrong += b[i] != ((i >= 3 && i < 3 + count) ? 0 : 0xEE);
        EXPECT_EQ(wrong, 0u) << threads << " threads";
    }
}
