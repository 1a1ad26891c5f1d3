// test_platform.cpp - the shared platform calls (arguments, font, text, chunky write) and the headless backend's controls.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/common/clock.h"
#include "platform/common/font.h"
#include "platform/headless/headless.h"

namespace {

// ---------------------------------------------------------------- helpers

// A bitmap with guard bytes on both sides, so that a write outside it shows.
struct GuardedBitmap {
    // Only this many bytes on each side are watched, so a stray write that lands further off goes
    // unseen by guardsintact().
    static constexpr size_t GUARD = 64;
    static constexpr uint8_t GUARDBYTE = 0xAA;
    std::vector<uint8_t> store;
    BitMap bm;

    // store is declared before bm and so exists when bm takes its address. A 24 by 20 bitmap gets
    // 64 + 480 + 64 = 608 bytes, with its pixels at 64 to 543.
    GuardedBitmap(int32_t w, int32_t h, uint8_t fill)
        : store(GUARD * 2 + static_cast<size_t>(w * h), GUARDBYTE)
    {
        std::memset(store.data() + GUARD, fill, static_cast<size_t>(w * h));
        // Planes points into store, so store must not grow or move while bm is in use. The stride
        // equals the width: rows follow each other without padding.
        bm = BitMap{store.data() + GUARD, w, h};
    }
    // No range check: callers keep x and y inside the bitmap.
    uint8_t at(int32_t x, int32_t y) const { return bm.Planes[y * bm.BytesPerRow + x]; }
    bool guardsintact() const
    {
        // The second guard starts right after the last pixel, so its index needs the bitmap's size
        // on top of the first guard.
        const size_t pixels = static_cast<size_t>(bm.BytesPerRow * bm.Rows);
        for (size_t i = 0; i < GUARD; i++)
            if (store[i] != GUARDBYTE || store[GUARD + pixels + i] != GUARDBYTE)
                return false;
        return true;
    }
};

// Borrows bm, which must outlive the returned RastPort. A null bm is allowed for tests that only
// follow the pen position.
RastPort rastport(BitMap* bm, uint8_t fg, uint8_t bg, uint8_t mode)
{
    RastPort rp;
    InitRastPort(&rp);
    rp.bitmap = bm;
    SetAPen(&rp, fg);
    rp.BgPen = bg;
    SetDrMd(&rp, mode);
    return rp;
}

// The result points into the strings of store, so store must stay alive and unchanged while it is
// used. The closing null follows the C convention for argv and is not part of the count given to
// platform_setargs.
std::vector<char*> argvof(std::vector<std::string>& store)
{
    std::vector<char*> argv;
    for (std::string& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Compares whole entries, so "ReadArgs" does not match "ReadArgs failed" and a test can tell
// success from failure.
bool logged(const std::string& what)
{
    for (const std::string& e : headless_log())
        if (e == what)
            return true;
    return false;
}

// The screen is not closed here: the test closes it or leaves it to the next headless_reset().
Screen* openscreen(int32_t w, int32_t h, uint32_t mode = MODEID_WINDOW)
{
    ScreenTags tags;
    tags.SA_DisplayID = mode;
    tags.SA_Width = w;
    tags.SA_Height = h;
    return OpenScreenTags(tags);
}

Window* openwindow(Screen* s)
{
    WindowTags tags;
    tags.WA_CustomScreen = s;
    tags.WA_IDCMP = 0x00300418;
    return OpenWindowTags(tags);
}

// ---------------------------------------------------------------- arguments

struct ArgsCase {
    // Includes the program name, so one real argument makes two entries; an empty list gives a
    // count of 0.
    std::vector<std::string> argv;
    const char* tmpl;
    const char* want;            // null: the parse fails
};

TEST(ReadArgs, TakesExactlyOneArgumentForFileA)
{
    const ArgsCase cases[] = {
        {{"kelmo", "data/torus.lwo"}, "FILE/A", "data/torus.lwo"},
        {{"kelmo", ""}, "FILE/A", ""},
        {{"kelmo"}, "FILE/A", nullptr},
        {{"kelmo", "a.lwo", "b.lwo"}, "FILE/A", nullptr},
        {{}, "FILE/A", nullptr},                     // started without a command line
        {{"kelmo", "a.lwo"}, "FILES/M", nullptr},    // a template it does not know
    };
    for (const ArgsCase& c : cases) {
        SCOPED_TRACE(c.argv.size());
        // Empties the log, so that logged() below sees this case's entries alone.
        headless_reset();
        // The cases are const, but argv needs writable characters, hence the copy.
        std::vector<std::string> store = c.argv;
        std::vector<char*> argv = argvof(store);
        platform_setargs(static_cast<int>(store.size()), argv.data());
        // A marker that a failed parse has to leave in place.
        const char* array[1] = {"untouched"};
        RDArgs* args = ReadArgs(c.tmpl, array, nullptr);
        if (c.want) {
            ASSERT_NE(args, nullptr);
            EXPECT_STREQ(array[0], c.want);
            EXPECT_TRUE(logged("ReadArgs"));
        } else {
            EXPECT_EQ(args, nullptr);
            EXPECT_STREQ(array[0], "untouched");
            EXPECT_TRUE(logged("ReadArgs failed"));
        }
        // args is null after a failed parse. That call must be harmless and leave no log entry,
        // which the next check covers together with the normal one.
        FreeArgs(args);
        EXPECT_EQ(logged("FreeArgs"), c.want != nullptr);
    }
    // The argv arrays died with their loop passes, so the platform is left with no arguments for
    // the tests that follow.
    platform_setargs(0, nullptr);
}

// ---------------------------------------------------------------- font

TEST(Font, EveryPrintableCharacterHasAGlyphOfItsOwn)
{
    // Character 0 has no glyph and yields the box, the reference for all the checks on missing
    // characters.
    const uint8_t* box = fontglyph(0);
    std::set<std::vector<uint8_t>> seen;
    for (int c = 33; c <= 126; c++) {
        const uint8_t* g = fontglyph(static_cast<unsigned char>(c));
        std::vector<uint8_t> rows(g, g + FONTCELL);
        EXPECT_NE(std::memcmp(g, box, FONTCELL), 0) << char(c);
        EXPECT_NE(rows, std::vector<uint8_t>(FONTCELL, 0)) << char(c);
        // insert() reports false when the same eight rows are already in the set, which means two
        // characters could not be told apart on the screen.
        EXPECT_TRUE(seen.insert(rows).second) << char(c) << " looks like another glyph";
    }
    // The space is left out of the loop because a blank glyph is right for it alone.
    EXPECT_EQ(std::vector<uint8_t>(fontglyph(' '), fontglyph(' ') + FONTCELL),
              std::vector<uint8_t>(FONTCELL, 0));
    // Compares addresses, not rows: these characters share the one box. From 128 on a plain char
    // may be negative, so the cast to unsigned char keeps the table index in range.
    for (int c : {1, 31, 127, 128, 200, 255})
        EXPECT_EQ(fontglyph(static_cast<unsigned char>(c)), box) << c;
}

TEST(Font, LettersStandOnRowSixAndOnlyDescendersReachRowSeven)
{
    // f is in neither this list nor the one of descenders, so nothing is asserted about its lowest
    // rows.
    const std::string standing = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdehiklmnorstuvwxz";
    for (char c : standing) {
        const uint8_t* g = fontglyph(static_cast<unsigned char>(c));
        EXPECT_NE(g[FONTBASELINE], 0) << c;
        EXPECT_EQ(g[7], 0) << c;
    }
    for (char c : std::string("gjpqy"))
        EXPECT_NE(fontglyph(static_cast<unsigned char>(c))[7], 0) << c;
}

// ---------------------------------------------------------------- text

struct TextCase {
    const char* text;
    int32_t x, y;
    uint8_t mode;
};

// What the bitmap must hold after the text: every pixel of a cell is the glyph bit in the
// foreground pen, else the background pen (JAM2) or what was there (JAM1).
uint8_t expectedtext(const TextCase& c, int32_t px, int32_t py, uint8_t fg, uint8_t bg, uint8_t old)
{
    // 64 bits, because positions near INT_MIN are tested: with x = INT_MIN + 3, the distance from
    // there to column 23 is 2147483668, more than an int32_t holds. For y = 10 the cell covers
    // rows 4 to 11.
    const int64_t top = static_cast<int64_t>(c.y) - FONTBASELINE;
    if (py < top || py >= top + FONTCELL)
        return old;
    const int64_t dx = px - static_cast<int64_t>(c.x);
    const size_t n = std::strlen(c.text);
    if (dx < 0 || dx >= static_cast<int64_t>(n) * FONTCELL)
        return old;
    // dx / 8 picks the character and dx % 8 the column, with the leftmost pixel in the top bit.
    // For "Hi" at x = 1, column 10 gives dx = 9: character 1, the "i", and bit 6.
    const uint8_t* g = fontglyph(static_cast<unsigned char>(c.text[dx / FONTCELL]));
    const bool set = (g[py - top] >> (7 - dx % FONTCELL)) & 1;
    return set ? fg : (c.mode == JAM2 ? bg : old);
}

TEST(Text, FillsCellsOnTheBaselineAndClipsAtEveryEdge)
{
    const int32_t W = 24, H = 20;
    const TextCase cases[] = {
        {"Hi", 1, 10, JAM2},          // the message's place: cell tops at y = 4
        {"Ag", 3, 6, JAM1},           // JAM1 leaves the cell's background alone
        {"AB", -5, 3, JAM2},          // off the left and the top edge
        {"XYZ", 20, 22, JAM2},        // off the right and the bottom edge
        {"W", 0, 25, JAM2},           // only the cell's top row is inside
        {"W", 16, 6, JAM2},           // the cell ends on the last column
        {"Q", 24, 10, JAM2},          // wholly right of the bitmap
        {"Q", -8, 10, JAM2},          // wholly left
        {"Q", 0, 26, JAM2},           // wholly below
        {"Q", 0, -2, JAM2},           // wholly above
        {"\x01\x7f", 2, 12, JAM2},    // characters without a glyph are boxes
        {"abc", INT_MIN + 3, 10, JAM2},
        {"", 2, 10, JAM2},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        GuardedBitmap g(W, H, 0x55);
        RastPort rp = rastport(&g.bm, 255, 0, c.mode);
        Move(&rp, c.x, c.y);
        Text(&rp, c.text, std::strlen(c.text));
        EXPECT_EQ(rp.cp_x, c.x + static_cast<int32_t>(std::strlen(c.text)) * FONTCELL);
        EXPECT_EQ(rp.cp_y, c.y);
        int wrong = 0;
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                wrong += g.at(x, y) != expectedtext(c, x, y, 255, 0, 0x55);
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(g.guardsintact());
    }
}

// What the font shows of UTF-8 text, one character a cell.
std::string shownof(const std::string& text)
{
    std::string shown;
    size_t at = 0;
    unsigned char c = 0;
    while (fontnext(text.data(), text.size(), &at, &c) < text.size())
        shown += static_cast<char>(c);
    EXPECT_EQ(fontcells(text.data(), text.size()), shown.size()) << text;
    return shown;
}

TEST(Font, LettersBeyondAsciiShowAsTheirPlainLetterOrAQuestionMark)
{
    const struct {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"knot.lwo", "knot.lwo"},
        {"caf\xc3\xa9.lwo", "cafe.lwo"},                     // é
        {"\xc3\x80\xc3\x85\xc3\x87\xc3\x91\xc3\x98\xc3\x9c\xc3\xbf", "AACNOUy"},  // À Å Ç Ñ Ø Ü ÿ
        {"Stra\xc3\x9f" "e", "Strase"},                      // ß
        {"\xc5\x81\xc3\xb3" "d\xc5\xba", "Lodz"},         // Łódź
        {"\xc4\x8c\xc5\xa1\xc5\x93\xc5\xbf", "Csos"},       // Č š œ ſ
        {"e\xcc\x81t\xc3\xa9", "ete"},                      // an accent after its letter takes no cell
        {"\xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x93 \xe2\x80\x99", "\"q\" - '"},
        {"\xce\xb1\xd0\x96\xe6\xbc\xa2\xf0\x9f\x99\x82", "????"},  // α Ж 漢 and an emoji: one ? each
        {"a\xff" "b", "a?b"},                                 // a byte that starts nothing
        {"\x80\xbf", "??"},                                  // stray continuation bytes
        {"\xc0\xaf\xed\xa0\x80", "?????"},                  // overlong, surrogate: each byte
        {"ok\xc3", "ok?"},                                    // cut short at the end
        {"\xf4\x90\x80\x80", "????"},                       // past U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownof(c.utf8), c.shown) << c.utf8;
}

// The text call draws the plain letter in the character's one cell and moves on by cells.
TEST(Text, DrawsUtf8AsThePlainLetters)
{
    const int32_t W = 48, H = 12;
    GuardedBitmap plain(W, H, 0), accented(W, H, 0);
    RastPort rp = rastport(&plain.bm, 255, 0, JAM2);
    Move(&rp, 1, 8);
    Text(&rp, "Lodz?", 5);
    RastPort ra = rastport(&accented.bm, 255, 0, JAM2);
    Move(&ra, 1, 8);
    const char text[] = "\xc5\x81\xc3\xb3" "d\xc5\xba\xe6\xbc\xa2";
    Text(&ra, text, sizeof text - 1);
    EXPECT_EQ(ra.cp_x, 1 + 5 * FONTCELL);
    int differ = 0;
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            differ += plain.at(x, y) != accented.at(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(accented.guardsintact());
}

TEST(Text, PenStopsAtTheLargestPositionAndNeedsNoBitmap)
{
    RastPort rp = rastport(nullptr, 255, 0, JAM2);
    // Two cells would add 16 and overflow from INT_MAX - 4; the pen has to stop at INT_MAX instead
    // of wrapping to a negative position.
    Move(&rp, INT_MAX - 4, 10);
    Text(&rp, "ab", 2);
    EXPECT_EQ(rp.cp_x, INT_MAX);
    // An ordinary move afterwards shows that the stop does not stick: 5 + 3 * 8 = 29.
    Move(&rp, 5, 10);
    Text(&rp, "abc", 3);
    EXPECT_EQ(rp.cp_x, 29);
}

// ---------------------------------------------------------------- chunky write

struct ChunkyCase {
    // The stop coordinates are inclusive, so 3 to 9 is seven columns. bpr is the distance in bytes
    // between rows of the source array, independent of the bitmap's stride.
    int32_t xstart, ystart, xstop, ystop, bpr;
};

TEST(WriteChunkyPixels, CopiesTheRectangleClippedToTheBitmap)
{
    const int32_t W = 16, H = 12;
    const ChunkyCase cases[] = {
        {0, 0, 15, 11, 16},           // the whole bitmap, strides equal
        {3, 2, 9, 7, 7},
        {3, 2, 9, 7, 10},             // array rows wider than the rectangle
        {-4, -3, 5, 4, 10},           // off the left and the top
        {10, 8, 20, 15, 11},          // off the right and the bottom
        {-2, -2, 17, 13, 20},         // larger than the bitmap on every side
        {0, 0, 15, 11, 20},           // whole width, but the array's stride differs
        {16, 0, 20, 5, 5},            // wholly right
        {0, -10, 5, -1, 6},           // wholly above
        {5, 5, 4, 5, 1},              // empty
        {0, 0, 9, 3, 4},              // rows shorter than the rectangle: only 4 columns
        {0, 0, 3, 3, 0},              // no rows at all
    };
    for (const ChunkyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.xstart) + "," + std::to_string(c.ystart) + " to " +
                     std::to_string(c.xstop) + "," + std::to_string(c.ystop) + " bpr " +
                     std::to_string(c.bpr));
        // A stop above its start would make a negative count. The size below is at least 1, so
        // that data() points at a real byte even when bpr is 0.
        const int32_t rows = std::max(c.ystop - c.ystart + 1, 0);
        std::vector<uint8_t> array(static_cast<size_t>(std::max(rows * c.bpr, 1)));
        // 7 is odd, so the values run through all 256 bytes before they repeat, and a copy that
        // starts at a wrong offset or uses a wrong stride shows up as wrong pixels.
        for (size_t i = 0; i < array.size(); i++)
            array[i] = static_cast<uint8_t>(i * 7 + 3);
        GuardedBitmap g(W, H, 0x55);
        RastPort rp = rastport(&g.bm, 255, 0, JAM2);
        WriteChunkyPixels(&rp, c.xstart, c.ystart, c.xstop, c.ystop, array.data(), c.bpr);
        int wrong = 0;
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++) {
                // The last condition limits a row to the bytes it really has: with bpr 4 and ten
                // columns asked for, columns 4 to 9 keep the old value.
                const bool inside = x >= c.xstart && x <= c.xstop && y >= c.ystart && y <= c.ystop &&
                                    x - c.xstart < c.bpr;
                // Clipping on the left or top must also skip source bytes. For the rectangle from
                // -4,-3 with bpr 10, pixel 0,0 comes from index 3 * 10 + 4 = 34. The index is
                // computed only for pixels inside, where it is valid.
                const uint8_t want = inside ? array[static_cast<size_t>((y - c.ystart) * c.bpr + (x - c.xstart))] : 0x55;
                wrong += g.at(x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(g.guardsintact());
    }
}

// ---------------------------------------------------------------- headless: memory, libraries, exit

TEST(HeadlessMemory, FailsTheNthAllocationAndKeepsARegistry)
{
    headless_reset();
    void* a = AllocVec(10);
    headless_fail_alloc_at(2);                // counted from here: the 3rd call overall
    void* b = AllocVec(20);
    void* c = AllocVec(30);
    uint8_t* d = static_cast<uint8_t*>(AllocVec(40));
    // A request for no bytes still gives a block of its own, which counts as live and adds nothing
    // to the byte total.
    void* e = AllocVec(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(e, nullptr);
    // The failed call is counted too: five calls, four live blocks, and 10 + 20 + 40 + 0 = 70
    // bytes. The call after the failed one succeeded, so a request to fail is used up by one
    // allocation.
    EXPECT_EQ(headless_alloc_count(), 5);
    EXPECT_EQ(headless_live_blocks(), 4);
    EXPECT_EQ(headless_live_bytes(), 70u);
    // The program may rely on AllocVec handing out zeroed memory.
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(d[i], 0);

    FreeVec(b);
    // Freeing null changes no count and is not a bad free.
    FreeVec(nullptr);
    EXPECT_EQ(headless_live_blocks(), 3);
    EXPECT_EQ(headless_live_bytes(), 50u);
    EXPECT_EQ(headless_bad_frees(), 0);
    // The pointer is no longer in the registry: the call is counted as bad, and the live totals
    // stay as they were.
    FreeVec(b);                               // twice
    EXPECT_EQ(headless_bad_frees(), 1);
    EXPECT_EQ(headless_live_blocks(), 3);

    headless_fail_alloc_at(1);
    headless_fail_alloc_at(0);                // switched off again
    EXPECT_NE(AllocVec(1), nullptr);

    headless_reset();                         // frees a, d, e and the last one
    EXPECT_EQ(headless_live_blocks(), 0);
    EXPECT_EQ(headless_live_bytes(), 0u);
    EXPECT_EQ(headless_alloc_count(), 0);
    FreeVec(a);                               // stale after the reset: ignored
    EXPECT_EQ(headless_bad_frees(), 1);
}

TEST(HeadlessLibraries, OpenByNameCountAndFailOnRequest)
{
    headless_reset();
    // Set before any opening, as the failure is looked up by name when the library is asked for.
    headless_fail_library("lowlevel.library");
    Library* gfx = OpenLibrary("graphics.library", 39);
    Library* intuition = OpenLibrary("intuition.library", 39);
    EXPECT_NE(gfx, nullptr);
    EXPECT_NE(intuition, nullptr);
    EXPECT_EQ(OpenLibrary("lowlevel.library", 39), nullptr);
    // Fails without having been asked to, as a name the backend does not offer.
    EXPECT_EQ(OpenLibrary("dos.library", 36), nullptr);
    EXPECT_EQ(headless_open_libraries(), 2);
    CloseLibrary(intuition);
    CloseLibrary(nullptr);
    EXPECT_EQ(headless_open_libraries(), 1);
    CloseLibrary(gfx);
    CloseLibrary(gfx);                        // once too often: no count below zero
    EXPECT_EQ(headless_open_libraries(), 0);
    // The whole log is compared, so it also proves what is absent: closing null and closing
    // graphics.library a second time leave no entry.
    const std::vector<std::string> want = {
        "OpenLibrary graphics.library",  "OpenLibrary intuition.library",
        "OpenLibrary lowlevel.library failed", "OpenLibrary dos.library failed",
        "CloseLibrary intuition.library", "CloseLibrary graphics.library",
    };
    EXPECT_EQ(headless_log(), want);
}

TEST(HeadlessExit, ThrowsTheCode)
{
    try {
        // The headless exit throws instead of ending the process, so the test program survives it.
        // FAIL() is reached only if the call returns.
        platform_exit(20);
        FAIL() << "platform_exit returned";
    } catch (const PlatformExit& e) {
        EXPECT_EQ(e.code, 20);
    }
}

// ---------------------------------------------------------------- clock

TEST(HeadlessClock, ReturnsTheStepOnEveryCall)
{
    struct StepCase {
        double seconds;
        uint32_t fixed;
    };
    // The step is turned into 16.16 fixed point by cutting off the fraction: 0.25 * 65536 = 16384,
    // and a third gives 21845.33, so 21845. 70000 seconds do not fit in 16 integer bits and stop
    // at the largest value.
    const StepCase cases[] = {
        {0.25, 16384}, {1.0 / 3.0, 21845}, {0.0, 0}, {1e-9, 0}, {70000.0, 0xFFFFFFFFu},
    };
    for (const StepCase& c : cases) {
        headless_reset();
        headless_clock_step(c.seconds);
        // The three calls share one context and must all give the same value: the step does not
        // add up between calls.
        EClockVal ctx{};
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(ElapsedTime(&ctx), c.fixed) << c.seconds;
    }
}

TEST(HeadlessClock, RealClockStartsAtZeroOnAFreshContext)
{
    headless_reset();
    // A negative step selects the real clock. The first call on a zeroed context has no earlier
    // time to measure from, so it returns 0 and stores the present time in last.
    headless_clock_step(-1.0);
    EClockVal ctx{};
    EXPECT_EQ(ElapsedTime(&ctx), 0u);
    EXPECT_NE(ctx.last, 0u);
    headless_reset();
}

TEST(Clock, ElapsedNanosecondsBecomeUnsigned1616)
{
    struct Case {
        uint64_t last, now;
        uint32_t want;
    };
    // The result is nanoseconds * 65536 / 1000000000, cut off: 15259 gives 1.00001 and so 1, 15258
    // gives 0.99995 and so 0. 65536 seconds would be exactly 2^32, one more than fits, and stop at
    // the largest value. A last of 0 marks a fresh context, so even five seconds count as none.
    const Case cases[] = {
        {0, 5000000000u, 0},                          // fresh context
        {1000, 1000 + 500000000u, 32768},             // half a second
        {1000, 1000 + 1500000000u, 98304},
        {1000, 1000 + 15259, 1},                      // just over 1/65536 s
        {1000, 1000 + 15258, 0},
        {1000, 1000 + 65536ull * 1000000000u, 0xFFFFFFFFu},
        {5000, 4000, 0},                              // a clock that went back
    };
    for (const Case& c : cases) {
        EClockVal ctx{c.last};
        EXPECT_EQ(clockelapsed(&ctx, c.now), c.want) << c.now - c.last;
        // last moves to now in each case, also when the clock went back, so the next interval is
        // measured from the new time.
        EXPECT_EQ(ctx.last, c.now);
    }
}

// ---------------------------------------------------------------- screens, windows, buffers

TEST(HeadlessScreen, OpensOnlyKnownModesAndSizesWithinTheLimit)
{
    struct Case {
        uint32_t mode;
        int32_t w, h;
        bool opens;
    };
    // Each refused case has a single reason: an unknown mode with a fitting size, or a known mode
    // with a side that is zero, negative or one above the limit of 64 by 48.
    const Case cases[] = {
        {MODEID_WINDOW, 64, 48, true},    {MODEID_FULLSCREEN, 1, 1, true},
        {0x00021000, 32, 32, false},      {MODEID_WINDOW, 0, 10, false},
        {MODEID_WINDOW, 10, -1, false},   {MODEID_WINDOW, 65, 48, false},
        {MODEID_FULLSCREEN, 64, 49, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        headless_reset();
        // Has to follow the reset, which drops the limit.
        headless_max_screen(64, 48);
        Screen* s = openscreen(c.w, c.h, c.mode);
        ASSERT_EQ(s != nullptr, c.opens);
        EXPECT_EQ(headless_open_screens(), c.opens ? 1 : 0);
        EXPECT_EQ(headless_log().back(), c.opens ? "OpenScreen" : "OpenScreen failed");
        if (!s)
            continue;
        EXPECT_EQ(s->Width, c.w);
        EXPECT_EQ(s->Height, c.h);
        EXPECT_EQ(s->bitmap->BytesPerRow, c.w);
        EXPECT_EQ(s->bitmap->Rows, c.h);
        // The headless view is the screen's own memory and not a copy, so what a program draws can
        // be read there directly.
        EXPECT_EQ(headless_bitmap(), s->bitmap->Planes);
        EXPECT_EQ(headless_bitmap_width(), c.w);
        EXPECT_EQ(headless_bitmap_height(), c.h);
        const std::vector<uint8_t> pixels(s->bitmap->Planes, s->bitmap->Planes + c.w * c.h);
        EXPECT_EQ(pixels, std::vector<uint8_t>(static_cast<size_t>(c.w * c.h), 0));
        CloseScreen(s);
        EXPECT_EQ(headless_open_screens(), 0);
    }
}

TEST(HeadlessScreen, OwnAllocationsFailOnTheirOwnCounter)
{
    headless_reset();
    // The screen takes the first backend allocation, the refused window the second and the next
    // window the third. The count of 3 therefore includes the failed one, and the failure strikes
    // once.
    headless_fail_platform_alloc_at(2);
    Screen* s = openscreen(32, 16);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(openwindow(s), nullptr);        // the second of the backend's allocations
    Window* w = openwindow(s);
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(headless_platform_alloc_count(), 3);
    EXPECT_EQ(headless_alloc_count(), 0);     // the program's numbering is untouched
    // Counting starts afresh from this call, so 1 means the very next allocation, the buffer's.
    headless_fail_platform_alloc_at(1);
    EXPECT_EQ(AllocScreenBuffer(s, nullptr, 0), nullptr);
    EXPECT_EQ(headless_log().back(), "AllocScreenBuffer failed");
    EXPECT_EQ(openwindow(nullptr), nullptr);  // no screen to open it on
}

TEST(HeadlessScreen, BufferZeroWrapsTheScreensBitmapAndTheOthersHaveTheirOwn)
{
    headless_reset();
    Screen* s = openscreen(20, 10);
    ASSERT_NE(s, nullptr);
    // The elements of a braced list are evaluated in order, so sb[0] is the one made with
    // SB_SCREEN_BITMAP.
    ScreenBuffer* sb[3] = {AllocScreenBuffer(s, nullptr, SB_SCREEN_BITMAP),
                           AllocScreenBuffer(s, nullptr, 0), AllocScreenBuffer(s, nullptr, 0)};
    ASSERT_TRUE(sb[0] && sb[1] && sb[2]);
    EXPECT_EQ(sb[0]->sb_BitMap, s->bitmap);
    // This flag keeps the shared bitmap alive when the buffer is freed; the last check of the test
    // finds it still shown.
    EXPECT_FALSE(sb[0]->ownbitmap);
    for (int i : {1, 2}) {
        EXPECT_TRUE(sb[i]->ownbitmap);
        EXPECT_NE(sb[i]->sb_BitMap->Planes, s->bitmap->Planes);
        EXPECT_EQ(sb[i]->sb_BitMap->BytesPerRow, 20);
        EXPECT_EQ(sb[i]->sb_BitMap->Rows, 10);
    }
    EXPECT_NE(sb[1]->sb_BitMap->Planes, sb[2]->sb_BitMap->Planes);
    EXPECT_EQ(headless_live_screenbuffers(), 3);

    ChangeScreenBuffer(s, sb[1]);             // what the display shows follows the change
    EXPECT_EQ(headless_bitmap(), sb[1]->sb_BitMap->Planes);
    FreeScreenBuffer(s, sb[1]);               // freed while shown: back to the screen's own
    EXPECT_EQ(headless_bitmap(), s->bitmap->Planes);
    FreeScreenBuffer(s, sb[1]);               // twice: nothing
    FreeScreenBuffer(s, sb[2]);
    ChangeScreenBuffer(s, sb[0]);
    FreeScreenBuffer(s, sb[0]);
    EXPECT_EQ(headless_live_screenbuffers(), 0);
    EXPECT_EQ(headless_bitmap(), s->bitmap->Planes);
}

TEST(HeadlessScreen, PaletteComesFromTheTopBytesAndFramesAreKept)
{
    headless_reset();
    Screen* s = openscreen(8, 4);
    ASSERT_NE(s, nullptr);
    // One header word, 256 colours of three words each, and a closing zero: 1 + 768 + 1 = 770.
    std::vector<uint32_t> table(770, 0);
    // The upper half holds the number of colours, the lower half the first one to set, here 0.
    table[0] = 256u << 16;
    // The lower bytes of red and green are filled with junk that must not reach the palette, by
    // rounding or otherwise. Colour 1 has the top bytes 1, 254 and 0x5B and must become 0x01FE5B.
    for (uint32_t i = 0; i < 256; i++) {
        table[1 + 3 * i] = i << 24 | 0x00FFFFFFu;
        table[2 + 3 * i] = (255 - i) << 24 | 0x00ABCDEFu;
        table[3 + 3 * i] = (i ^ 0x5A) << 24;
    }
    LoadRGB32(s->viewport, table.data());
    for (uint32_t i = 0; i < 256; i++)
        ASSERT_EQ(headless_palette()[i], i << 16 | (255 - i) << 8 | (i ^ 0x5A)) << i;

    headless_keep_frames(true);
    s->bitmap->Planes[5] = 7;
    PresentScreen(s);
    // Changing the same pixel between two presents shows that a kept frame is a copy: the first
    // must still hold 7 after the bitmap has changed to 9.
    s->bitmap->Planes[5] = 9;
    PresentScreen(s);
    ASSERT_EQ(headless_frames().size(), 2u);
    EXPECT_EQ(headless_frames()[0].size(), 32u);
    EXPECT_EQ(headless_frames()[0][5], 7);
    EXPECT_EQ(headless_frames()[1][5], 9);
    EXPECT_EQ(headless_passes(), 2);

    CloseScreen(s);                           // the last picture stays to be looked at
    ASSERT_NE(headless_bitmap(), nullptr);
    EXPECT_EQ(headless_bitmap()[5], 9);
    EXPECT_EQ(headless_bitmap_width(), 8);
    EXPECT_EQ(headless_bitmap_height(), 4);
}

// ---------------------------------------------------------------- messages

TEST(HeadlessMessages, ArriveOnceTheirPassHasBeenPresented)
{
    headless_reset();
    // Queued first but due last: the messages of pass 0 must get past it, and keep their own order
    // among themselves.
    headless_queue_key(2, 'b');
    headless_queue_message(0, IDCMP_MOUSEMOVE, 0, 5, -3);
    headless_queue_key(0, 'q');
    Screen* s = openscreen(16, 16);
    Window* w = openwindow(s);
    ASSERT_NE(w, nullptr);

    EXPECT_EQ(GetMsg(w->UserPort), nullptr); // nothing before the first present
    PresentScreen(s);
    IntuiMessage* m = GetMsg(w->UserPort);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Class, IDCMP_MOUSEMOVE);
    EXPECT_EQ(m->MouseX, 5);
    EXPECT_EQ(m->MouseY, -3);
    ReplyMsg(m);
    m = GetMsg(w->UserPort);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Class, IDCMP_VANILLAKEY);
    EXPECT_EQ(m->Code, 'q');
    ReplyMsg(m);
    // The count of 2 below shows that replying to the same message again adds nothing.
    ReplyMsg(m);                              // a second reply is ignored
    EXPECT_EQ(GetMsg(w->UserPort), nullptr);
    EXPECT_EQ(headless_replied(), 2);

    // The rest waits in the script while the window is closed and reopened.
    MsgPort* closedport = w->UserPort;
    CloseWindow(w);
    // Passes go on while no window is open. This is the second present, so the message for pass 2
    // becomes due only with the third.
    PresentScreen(s);
    EXPECT_EQ(GetMsg(closedport), nullptr);   // a closed window's port gets nothing
    w = openwindow(s);
    EXPECT_EQ(GetMsg(w->UserPort), nullptr);  // two presents: pass 2 is not due yet
    PresentScreen(s);
    m = GetMsg(w->UserPort);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Code, 'b');
    EXPECT_EQ(headless_pending_messages(), 0);
    EXPECT_EQ(GetMsg(nullptr), nullptr);
}

// ---------------------------------------------------------------- requesters

TEST(HeadlessRequesters, FileAnswersInOrderAndCancelsKeepTheInitialFields)
{
    headless_reset();
    headless_answer_file("data", "torus.lwo");
    // A cancelled answer uses up its place in the queue, but its drawer and file must not show in
    // the requester.
    headless_answer_file("elsewhere", "ignored.lwo", false);
    FileRequestTags tags;
    tags.ASLFR_TitleText = "Select Kelmo_envmap.chunky file";
    tags.ASLFR_DoPatterns = true;
    tags.ASLFR_InitialFile = "Kelmo_envmap.chunky";

    struct Want {
        bool ok;
        const char* drawer;
        const char* file;
    };
    const Want wants[] = {
        {true, "data", "torus.lwo"},
        {false, "", "Kelmo_envmap.chunky"},      // the cancelled answer
        {false, "", "Kelmo_envmap.chunky"},      // none queued
    };
    for (const Want& want : wants) {
        FileRequester* r = AllocFileRequest(tags);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(AslRequest(r), want.ok);
        EXPECT_STREQ(r->fr_Drawer, want.drawer);
        EXPECT_STREQ(r->fr_File, want.file);
        FreeAslRequest(r);
    }
    // Cancelled and unanswered requests are recorded as well, so a test can check what the program
    // asked for whatever the outcome.
    ASSERT_EQ(headless_file_requests().size(), 3u);
    EXPECT_EQ(headless_file_requests()[0].title, "Select Kelmo_envmap.chunky file");
    EXPECT_EQ(headless_file_requests()[0].initialfile, "Kelmo_envmap.chunky");
    EXPECT_TRUE(headless_file_requests()[0].dopatterns);
}

TEST(HeadlessRequesters, ScreenModeAnswersAndUnavailableRequesters)
{
    headless_reset();
    headless_answer_screenmode(MODEID_FULLSCREEN, 640, 480);
    ScreenModeTags tags;
    ScreenModeRequester* r = AllocScreenModeRequest(tags);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(AslRequest(r));
    EXPECT_EQ(r->sm_DisplayID, MODEID_FULLSCREEN);
    EXPECT_EQ(r->sm_DisplayWidth, 640);
    EXPECT_EQ(r->sm_DisplayHeight, 480);
    FreeAslRequest(r);
    r = AllocScreenModeRequest(tags);
    EXPECT_FALSE(AslRequest(r));              // none left: the initial mode and size
    EXPECT_EQ(r->sm_DisplayID, MODEID_WINDOW);
    EXPECT_EQ(r->sm_DisplayWidth, 320);
    EXPECT_EQ(r->sm_DisplayHeight, 256);
    FreeAslRequest(r);

    // With a number, that many allocations fail: the next one is refused and the one after it
    // succeeds. Without a number, as further down, requesters of both kinds keep failing.
    headless_requester_unavailable(1);
    EXPECT_EQ(AllocScreenModeRequest(tags), nullptr);
    FileRequester* f = AllocFileRequest(FileRequestTags{});
    EXPECT_NE(f, nullptr);
    FreeAslRequest(f);
    headless_requester_unavailable();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(AllocFileRequest(FileRequestTags{}), nullptr);
        EXPECT_EQ(AllocScreenModeRequest(tags), nullptr);
    }
    EXPECT_EQ(headless_log().back(), "AllocAslRequest screenmode failed");
}

// ---------------------------------------------------------------- reset

TEST(HeadlessReset, ForgetsEverythingAndFreesWhatIsStillHeld)
{
    headless_reset();
    headless_fail_library("asl.library");
    headless_clock_step(0.5);
    headless_max_screen(8, 8);
    Library* gfx = OpenLibrary("graphics.library", 39);
    Screen* s = openscreen(8, 8);
    Window* w = openwindow(s);
    ASSERT_TRUE(gfx && s && w);
    SetPointer(w, nullptr, 2, 16, 0, 0);
    EXPECT_TRUE(headless_pointer_hidden());
    // The results of these calls are dropped deliberately, so that only the reset can release
    // them.
    AllocScreenBuffer(s, nullptr, 0);
    AllocFileRequest(FileRequestTags{});
    AllocScreenModeRequest(ScreenModeTags{});
    AllocVec(100);
    // One of the two keys is taken without a reply and the other stays queued, so the reset has to
    // clear messages in both states.
    headless_queue_key(0, 'x');
    headless_queue_key(0, 'y');
    PresentScreen(s);
    GetMsg(w->UserPort);                      // taken, never replied
    headless_fail_alloc_at(1);
    headless_requester_unavailable();

    headless_reset();
    EXPECT_EQ(headless_live_blocks(), 0);
    EXPECT_EQ(headless_open_libraries(), 0);
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(headless_open_windows(), 0);
    EXPECT_EQ(headless_live_screenbuffers(), 0);
    EXPECT_EQ(headless_pending_messages(), 0);
    EXPECT_EQ(headless_passes(), 0);
    EXPECT_FALSE(headless_pointer_hidden());
    // Unlike CloseScreen, which leaves the last picture readable, a reset drops it.
    EXPECT_EQ(headless_bitmap(), nullptr);
    EXPECT_TRUE(headless_log().empty());
    EClockVal ctx{};
    // With the step of 0.5 still set this would be 32768.
    EXPECT_EQ(ElapsedTime(&ctx), 0u);
    // The pointers are stale, so these calls must neither lower a count nor write to the log.
    CloseWindow(w);                           // stale pointers from before the reset
    CloseScreen(s);
    CloseLibrary(gfx);
    EXPECT_EQ(headless_open_libraries(), 0);
    EXPECT_TRUE(headless_log().empty());

    // Each of these four calls would fail if a setting from before the reset had survived: the
    // armed allocation failure, the refused library, the unavailable requesters and the limit of 8
    // by 8.
    EXPECT_NE(AllocVec(1), nullptr);
    EXPECT_NE(OpenLibrary("asl.library", 38), nullptr);
    EXPECT_NE(AllocFileRequest(FileRequestTags{}), nullptr);
    EXPECT_NE(openscreen(16384, 16384), nullptr);
    // Releases the large screen, 268435456 bytes at one byte per pixel, before other tests run.
    headless_reset();
}

} // namespace
