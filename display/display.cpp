// display.cpp - opening and closing the screen, the window, the screen buffers and the frame buffers.
#include "display/display.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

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

// n elements for one frame buffer; a count of 0 is no block, so it fails too.
template <typename T>
static bool allocframebuffer(T*& block, size_t n)
{
    block = n ? static_cast<T*>(AllocVec(n * sizeof(T))) : nullptr;
    return block != nullptr;
}

// Each step of the opening gives null, or the message that the failure ends the program with
// (with its reason kept for the line on standard error).
const char* allocframebuffers()
{
    size_t n = displaypixels(width, height);
    const char* failure = nullptr;
    if (!allocframebuffer(chunkybuf1, n))
        failure = "Couldn't allocate *chunkybuf1 memory\n";
    else if (!allocframebuffer(chunkybuf2, n))
        failure = "Couldn't allocate *chunkybuf2 memory\n";
    else if (!allocframebuffer(zbuf, n))
        failure = "Couldn't allocate *zbuf memory\n";
    else if (!allocframebuffer(planarbuf1, n))
        failure = "Couldn't allocate *planarbuf1 memory\n";
    else if (!allocframebuffer(planarbuf2, n))
        failure = "Couldn't allocate *planarbuf2 memory\n";
    if (failure && n == 0)
        exitreason(nullptr, "a display of %d x %d pixels cannot be made", static_cast<int>(width),
                   static_cast<int>(height));
    else if (failure)
        exitreason(nullptr, "not enough memory for a display of %d x %d pixels", static_cast<int>(width),
                   static_cast<int>(height));
    return failure;
}

static const char* openscreen()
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
    if (screen)
        return nullptr;
    exitreason(nullptr, "no screen of %d x %d in mode 0x%08x", static_cast<int>(width),
               static_cast<int>(height), static_cast<unsigned>(ModeID));
    return "Couldn't open screen\n";
}

static const char* openwindow()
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
    if (window)
        return nullptr;
    exitreason(nullptr, "no window on the %d x %d screen", static_cast<int>(width), static_cast<int>(height));
    return "Couldn't open window\n";
}

// All three are asked for before any is looked at.
static const char* allocscreenbuffers()
{
    screenbuffers[0] = AllocScreenBuffer(screen, nullptr, SB_SCREEN_BITMAP);
    screenbuffers[1] = AllocScreenBuffer(screen, nullptr, 0);
    screenbuffers[2] = AllocScreenBuffer(screen, nullptr, 0);
    if (screenbuffers[0] && screenbuffers[1] && screenbuffers[2])
        return nullptr;
    std::puts("AllocScreenBuffer() failed");
    exitreason(nullptr, "no screen buffers for the %d x %d screen", static_cast<int>(width),
               static_cast<int>(height));
    return "AllocScreenBuffer() failed";
}

static void initframerp()
{
    InitRastPort(&framerp);
    framerp.bitmap = screenbuffers[0]->sb_BitMap;
    SetAPen(&framerp, 255);
    SetDrMd(&framerp, JAM2);
}

const char* tryopendisplay()
{
    const char* failure = allocframebuffers();
    if (!failure)
        failure = openscreen();
    if (!failure)
        failure = openwindow();
    if (!failure)
        failure = allocscreenbuffers();
    if (failure)
        return failure;
    initframerp();
    buildpalette();
    SetPointer(window, blankpointer, 2, 16, 0, 0);
    showtitle();
    return nullptr;
}

void showtitle()
{
    if (!window)
        return;
    const char* path = shownobject[0] ? shownobject : objectname;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    char title[1100];
    if (name[0])
        std::snprintf(title, sizeof title, "%s - Kelmo", name);
    else
        std::snprintf(title, sizeof title, "Kelmo");
    SetWindowTitles(window, title);
}

void opendisplay()
{
    if (const char* failure = tryopendisplay())
        cleanup_exit(failure);
}

template <typename T>
static void freeblock(T*& block)
{
    FreeVec(block);
    block = nullptr;
}

void freeframebuffers()
{
    freeblock(planarbuf1);
    freeblock(planarbuf2);
    freeblock(chunkybuf1);
    freeblock(chunkybuf2);
    freeblock(zbuf);
}

// What is drawn into chunkybuf1 in this pass is presented from chunkybuf2 in the next, and
// it is also the source of the next pass's fade or blur.
void swapbuffers()
{
    std::swap(chunkybuf1, chunkybuf2);
    std::swap(planarbuf1, planarbuf2);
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
    freeframebuffers();
}
