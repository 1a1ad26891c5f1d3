// test_present.cpp - the palette look-up and the chunky write, in parts on the threads, give the plain loops' bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/settings.h"
#include "display/display.h"
#include "platform/common/present.h"
#include "platform/platform.h"
#include "tests/support/drawing.h"
#include "tests/support/support.h"

namespace {

constexpr uint8_t MARK = 77;

}  // namespace

// ---------------------------------------------------------------- palette look-up

namespace {

std::vector<uint32_t> plainconvert(const uint8_t* src, size_t n, const uint32_t* colours)
{
    std::vector<uint32_t> out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = colours[src[i]];
    return out;
}

struct Table {
    const char* name;
    uint32_t colours[256];
};

std::vector<Table> tables()
{
    std::vector<Table> t(5);
    std::mt19937 rng(11);
    t[0].name = "random";
    t[1].name = "grey, opaque";
    t[2].name = "grey, no alpha";
    t[3].name = "grey but one";
    t[4].name = "grey, other alpha on one";
    for (uint32_t i = 0; i < 256; i++) {
        t[0].colours[i] = static_cast<uint32_t>(rng());
        t[1].colours[i] = 0xFF000000u | i * 0x010101u;
        t[2].colours[i] = i * 0x010101u;
        t[3].colours[i] = 0xFF000000u | i * 0x010101u;
        t[4].colours[i] = 0xFF000000u | i * 0x010101u;
    }
    t[3].colours[200] = 0xFF00C8C9u;
    t[4].colours[9] = 0xFE090909u;
    return t;
}

}  // namespace

// Every count and alignment, a grey ramp and tables that only nearly are one, on one thread
// and in parts, with the plain code and the vector code: exactly the table's values, and
// nothing past the count.
TEST(PaletteLookup, GivesExactlyTheTablesValues)
{
    KeepPlatform keep;
    const std::vector<uint8_t> src = noise(1100 * 1024 + 64, 3);
    // The largest count is written past the caches.
    const size_t counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 1000, 100003, 1100 * 1024 + 3};
    for (const Table& t : tables())
        for (int threads : {1, 6})
            for (size_t count : counts)
                for (size_t offset : {0, 1, 5})
                    for (int level : {VECTORS_PLAIN, VECTORS_SSE2}) {
                        platform_setthreads(threads);
                        platform_setvectors(level);
                        std::vector<uint32_t> dst(count + 8, 0xDEADBEEFu);
                        convertpicture(src.data() + offset, dst.data() + 1, count, t.colours);
                        const std::vector<uint32_t> want = plainconvert(src.data() + offset, count, t.colours);
                        ASSERT_EQ(dst[0], 0xDEADBEEFu);
                        ASSERT_TRUE(std::equal(want.begin(), want.end(), dst.begin() + 1))
                            << t.name << " count " << count << " offset " << offset << " threads " << threads
                            << " vectors " << level;
                        for (size_t i = count + 1; i < dst.size(); i++)
                            ASSERT_EQ(dst[i], 0xDEADBEEFu) << t.name << " count " << count;
                    }
}

TEST(PaletteLookup, RowsWithGapsLeaveTheGapsAlone)
{
    KeepPlatform keep;
    const Table t = tables()[3];
    const struct {
        size_t cols, rows, srcstride, dststride;
    } cases[] = {{5, 3, 5, 5},         {5, 3, 8, 5},          {5, 3, 5, 9},
                 {333, 700, 340, 512}, {1024, 300, 1024, 1024}, {1100, 1000, 1101, 1103}};
    for (int threads : {1, 4})
        for (const auto& c : cases) {
            platform_setthreads(threads);
            const std::vector<uint8_t> src = noise(c.srcstride * c.rows, static_cast<uint32_t>(c.cols));
            std::vector<uint32_t> dst(c.dststride * c.rows, 0xDEADBEEFu);
            convertrows(src.data(), c.srcstride, dst.data(), c.dststride, c.cols, c.rows, t.colours);
            for (size_t y = 0; y < c.rows; y++)
                for (size_t x = 0; x < c.dststride; x++) {
                    const uint32_t want = x < c.cols ? t.colours[src[y * c.srcstride + x]] : 0xDEADBEEFu;
                    ASSERT_EQ(dst[y * c.dststride + x], want) << c.cols << "x" << c.rows << " at " << x << "," << y;
                }
        }
    // Strides below the row's width make no sense: nothing is written.
    std::vector<uint8_t> src(64, 1);
    std::vector<uint32_t> dst(64, 0xDEADBEEFu);
    convertrows(src.data(), 4, dst.data(), 8, 8, 2, t.colours);
    convertrows(src.data(), 8, dst.data(), 4, 8, 2, t.colours);
    EXPECT_EQ(dst, std::vector<uint32_t>(64, 0xDEADBEEFu));
}

// Scaled into a rectangle of a larger picture: each output pixel shows the source pixel under
// its centre, nothing outside the rectangle is written, for growing, shrinking and mixed
// scales, a grey ramp and a table, on one thread and in bands.
TEST(PaletteLookup, ScaledShowsThePixelUnderEachCentre)
{
    KeepPlatform keep;
    const struct {
        size_t w, h, dw, dh;
    } cases[] = {{7, 5, 7, 5}, {7, 5, 21, 15}, {320, 256, 875, 700}, {97, 61, 1280, 805},
                 {640, 480, 300, 200}, {5, 3, 4, 11}, {1, 1, 9, 4}, {9, 4, 1, 1}, {1500, 90, 1500, 900},
                 {320, 256, 1280, 1024}};
    const std::vector<Table> all = tables();
    for (const Table* t : {&all[0], &all[1]})
        for (int threads : {1, 6})
            for (const auto& c : cases) {
                platform_setthreads(threads);
                const size_t srcstride = c.w + 3, dststride = c.dw + 5;
                const std::vector<uint8_t> src = noise(srcstride * c.h, static_cast<uint32_t>(c.w * c.dw));
                std::vector<uint32_t> dst(dststride * (c.dh + 2), 0xDEADBEEFu);
                convertscaled(src.data(), srcstride, c.w, c.h, dst.data() + dststride + 1, dststride, c.dw, c.dh,
                              t->colours);
                size_t wrong = 0;
                for (size_t y = 0; y < c.dh + 2; y++)
                    for (size_t x = 0; x < dststride; x++) {
                        uint32_t want = 0xDEADBEEFu;
                        if (y >= 1 && y <= c.dh && x >= 1 && x <= c.dw) {
                            const double cx = (static_cast<double>(x - 1) + 0.5) * c.w / c.dw;
                            const double cy = (static_cast<double>(y - 1) + 0.5) * c.h / c.dh;
                            want = t->colours[src[static_cast<size_t>(cy) * srcstride + static_cast<size_t>(cx)]];
                        }
                        wrong += dst[y * dststride + x] != want;
                    }
                EXPECT_EQ(wrong, 0u) << t->name << " " << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh
                                     << " threads " << threads;
            }
}

// At a whole scale every source pixel becomes a square block of its colour.
TEST(PaletteLookup, WholeScalesMakeSquareBlocks)
{
    const Table t = tables()[0];
    const size_t w = 13, h = 7;
    const std::vector<uint8_t> src = noise(w * h, 21);
    for (size_t k : {1, 2, 3, 8}) {
        std::vector<uint32_t> dst(w * k * h * k);
        convertscaled(src.data(), w, w, h, dst.data(), w * k, w * k, h * k, t.colours);
        size_t wrong = 0;
        for (size_t y = 0; y < h * k; y++)
            for (size_t x = 0; x < w * k; x++)
                wrong += dst[y * w * k + x] != t.colours[src[(y / k) * w + x / k]];
        EXPECT_EQ(wrong, 0u) << k;
    }
}

// ---------------------------------------------------------------- chunky write

// A picture large enough to be copied in bands, into a bitmap of its own width
// and into a wider one, whose columns beyond the picture must keep what they held.
TEST(ChunkyWrite, LargeCopiesInBandsMatchTheArray)
{
    KeepPlatform keep;
    const int w = 2601, h = 2500;
    const std::vector<uint8_t> array = noise(static_cast<size_t>(w) * h, 9);
    for (int threads : {1, 5})
        for (int bmw : {w, w + 13}) {
            platform_setthreads(threads);
            std::vector<uint8_t> planes(static_cast<size_t>(bmw) * (h + 2), MARK);
            BitMap bm{planes.data(), bmw, h + 2};
            RastPort rp;
            rp.bitmap = &bm;
            WriteChunkyPixels(&rp, 0, 0, w - 1, h - 1, array.data(), w);
            size_t wrong = 0;
            for (int y = 0; y < h + 2; y++)
                for (int x = 0; x < bmw; x++) {
                    const uint8_t want = x < w && y < h ? array[static_cast<size_t>(y) * w + x] : MARK;
                    wrong += planes[static_cast<size_t>(y) * bmw + x] != want;
                }
            EXPECT_EQ(wrong, 0u) << "bitmap width " << bmw << " threads " << threads;
        }
}
