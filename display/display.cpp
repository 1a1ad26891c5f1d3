// display.cpp - opening and closing the screen, the window, the screen buffers and the frame buffers.
#include "display/display.h"

#include <cstdio>
#include <limits>

#include "core/main_68k.h"
#include "core/settings.h"
#include "display/palette.h"

uint8_t* chunkybuf1 = nullptr;
uint8_t* chunkybuf2 = nullptr;
uint16_t* zbuf = nullptr;
uint8_t* planarbuf1 = nullptr;
uint8_t* planarbuf2 = nullptr;
Screen* screen = nullptr;
Window* window = nullptr;
ScreenBuffer* screenbuffers[3] = {};
RastPort framerp;

// The twelve DrawInfo pens in their standard order, then the terminator.
static const uint16_t screenpens[] = {0, 1, 1, 2, 1, 3, 2, 0, 2, 1, 2, 1, 0xFFFF};
static const TextAttr screenfont = {"topaz.font", 8, FS_NORMAL, FPF_ROMFONT};

// Two lines of a 16-pixel pointer, all clear, with the control words around them.
static const uint16_t blankpointer[2 + 2 * 2 + 2] = {};

// Mouse buttons, mouse moves as deltas, cursor keys, typed characters, and the desktop
// window's close button (the only way the desktop can ask the viewer to end).
constexpr uint32_t WINDOWIDCMP = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE | IDCMP_RAWKEY |
                                 IDCMP_DELTAMOVE | IDCMP_VANILLAKEY | IDCMP_CLOSEWINDOW;

// The number of pixels of a width x height display, or 0 when there is no such display:
// a side below 1, or more pixels than a signed 32-bit index can reach (every drawer
// indexes the buffers with y * width + x in 32 bits).
static size_t displaypixels(int32_t w, int32_t h)
{
    if (w < 1 || h < 1)
        return 0;
    size_t n = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(w), static_cast<size_t>(h), &n))
        return 0;
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    return n;
}

// n elements for one frame buffer, or the end with that buffer's failure message; a count of
// 0 is no block, so it fails too.
template <typename T>
static void allocframebuffer(T*& block, size_t n, const char* failure)
{
    block = n ? static_cast<T*>(AllocVec(n * sizeof(T))) : nullptr;
    if (!block)
        cleanup_exit(failure);
}

static void allocframebuffers()
{
    size_t n = displaypixels(width, height);
    allocframebuffer(chunkybuf1, n, "Couldn't allocate *chunkybuf1 memory\n");
    allocframebuffer(chunkybuf2, n, "Couldn't allocate *chunkybuf2 memory\n");
    allocframebuffer(zbuf, n, "Couldn't allocate *zbuf memory\n");
    allocframebuffer(planarbuf1, n, "Couldn't allocate *planarbuf1 memory\n");
    allocframebuffer(planarbuf2, n, "Couldn't allocate *planarbuf2 memory\n");
}

static void openscreen()
{
    ScreenTags tags;
    tags.SA_DisplayID = ModeID;
    tags.SA_Overscan = OSCAN_TEXT;
    tags.SA_Width = width;
    tags.SA_Height = height;
    tags.SA_Depth = 8;
    tags.SA_AutoScroll = true;
    tags.SA_Pens = screenpens;
    tags.SA_Title = "<Esc> to quit.";
    tags.SA_ShowTitle = false;
    tags.SA_Quiet = true;
    tags.SA_Interleaved = true;
    tags.SA_Font = &screenfont;
    screen = OpenScreenTags(tags);
    if (!screen)
        cleanup_exit("Couldn't open screen\n");
}

static void openwindow()
{
    WindowTags tags;
    tags.WA_CustomScreen = screen;
    tags.WA_Activate = true;
    tags.WA_ReportMouse = true;
    tags.WA_Borderless = true;
    tags.WA_RMBTrap = true;
    tags.WA_NoCareRefresh = true;
    tags.WA_IDCMP = WINDOWIDCMP;
    window = OpenWindowTags(tags);
    if (!window)
        cleanup_exit("Couldn't open window\n");
}

// All three are asked for before any is looked at.
static void allocscreenbuffers()
{
    screenbuffers[0] = AllocScreenBuffer(screen, nullptr, SB_SCREEN_BITMAP);
    screenbuffers[1] = AllocScreenBuffer(screen, nullptr, 0);
    screenbuffers[2] = AllocScreenBuffer(screen, nullptr, 0);
    if (!screenbuffers[0] || !screenbuffers[1] || !screenbuffers[2]) {
        std::puts("AllocScreenBuffer() failed");
        cleanup_exit("AllocScreenBuffer() failed");
    }
}

static void initframerp()
{
    InitRastPort(&framerp);
    framerp.bitmap = screenbuffers[0]->sb_BitMap;
    SetAPen(&framerp, 255);
    SetDrMd(&framerp, JAM2);
}

void opendisplay()
{
    allocframebuffers();
    openscreen();
    openwindow();
    allocscreenbuffers();
    initframerp();
    buildpalette();
    SetPointer(window, blankpointer, 2, 16, 0, 0);
}

template <typename T>
static void freeblock(T*& block)
{
    FreeVec(block);
    block = nullptr;
}

static void freescreenbuffer(int slot)
{
    if (!screenbuffers[slot])
        return;
    FreeScreenBuffer(screen, screenbuffers[slot]);
    screenbuffers[slot] = nullptr;
}

void closedisplay()
{
    if (screenbuffers[0]) {
        ChangeScreenBuffer(screen, screenbuffers[0]);
        std::puts("changescreenbuffer done");
        std::fflush(stdout);
        WaitTOF();
        WaitTOF();
        freescreenbuffer(0);
    }
    freescreenbuffer(1);
    freescreenbuffer(2);
    // The rastport drew into the screen's bitmap, which goes with the screen.
    framerp.bitmap = nullptr;
    if (window) {
        CloseWindow(window);
        window = nullptr;
    }
    if (screen) {
        CloseScreen(screen);
        screen = nullptr;
    }
    freeblock(planarbuf1);
    freeblock(planarbuf2);
    freeblock(chunkybuf1);
    freeblock(chunkybuf2);
    freeblock(zbuf);
}
