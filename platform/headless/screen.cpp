// screen.cpp - the in-memory display: screens, the input window and its scripted messages, screen buffers, palette.
#include "platform/headless/state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/common/rgb32.h"

// Emulates a display in memory: screens, windows and screen buffers are heap blocks listed in the
// shared state behind hs(), and the program is handed pointers to members inside those blocks.
// Calls that take such a pointer look its address up in the lists first, so one that is not listed
// has no effect on the display. PresentScreen advances the pass count, which releases scripted
// messages through GetMsg; a taken message lives until ReplyMsg. Closing a screen copies its shown
// picture into the state, where the headless_ queries still find it.
template <class T> static void forget(std::vector<T*>& list, const T* p)
{
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
}

// Only addresses are compared and the argument is never read, so a null pointer or one to a closed
// screen simply gives null.
static HeadlessScreen* openscreen(const Screen* screen)
{
    for (HeadlessScreen* hsc : hs().screens)
        if (&hsc->screen == screen)
            return hsc;
    return nullptr;
}

// Accepts the address of either the window or its port, so callers that need one of the two
// compare again afterwards.
static HeadlessWindow* openwindow(const void* p)
{
    for (HeadlessWindow* w : hs().windows)
        if (&w->window == p || &w->port == p)
            return w;
    return nullptr;
}

static size_t bitmapbytes(const BitMap& bm)
{
    // Widened before multiplying: 50000 x 50000 is 2500000000, which overflows a 32-bit int.
    return static_cast<size_t>(bm.BytesPerRow) * static_cast<size_t>(bm.Rows);
}

// The caller takes the screen off the list, since this releases only the pixels and the block.
static void freescreen(HeadlessScreen* hsc)
{
    std::free(hsc->backend.bitmap.Planes);
    delete hsc;
}

static void freebuffer(HeadlessBuffer* b)
{
    // Without ownbitmap the pixels are borrowed from the screen or the caller and must not be
    // freed here.
    if (b->sb.ownbitmap)
        std::free(b->own.Planes);
    delete b;
}

// ---------------------------------------------------------------- screens

static void recordscreen(const ScreenTags& tags)
{
    // Runs before the open is checked, so a refused screen is recorded too.
    HeadlessScreenOpen& rec = hs().lastscreen;
    rec = HeadlessScreenOpen{};
    rec.tags = tags;
    // These point into the caller's memory, which may be gone when the record is read; what they
    // point at is copied below.
    rec.tags.SA_Pens = nullptr;
    rec.tags.SA_Title = nullptr;
    rec.tags.SA_Font = nullptr;
    // Stops at the terminator or after 64 pens, whichever comes first: {3, 7, 0xFFFF} records 3
    // and 7.
    for (int i = 0; tags.SA_Pens && i < 64 && tags.SA_Pens[i] != 0xFFFF; i++)
        rec.pens.push_back(tags.SA_Pens[i]);
    if (tags.SA_Title)
        rec.title = tags.SA_Title;
    if (tags.SA_Font) {
        // A std::string must not be built from a null pointer, so a missing name becomes empty.
        rec.fontname = tags.SA_Font->ta_Name ? tags.SA_Font->ta_Name : "";
        rec.fontsize = tags.SA_Font->ta_YSize;
    }
}

bool ScreenModeFits(uint32_t modeid, int32_t width, int32_t height)
{
    const HeadlessState& s = hs();
    if (modeid != MODEID_WINDOW && modeid != MODEID_FULLSCREEN)
        return false;
    if (width < 1 || height < 1)
        return false;
    // The limits are inclusive: with the default of 16384, a width of 16384 fits and 16385 does
    // not.
    return width <= s.maxwidth && height <= s.maxheight;
}

Screen* OpenScreenTags(const ScreenTags& tags)
{
    recordscreen(tags);
    HeadlessScreen* hsc = nullptr;
    // hplatformalloc comes last so that a refused mode does not use up a counted allocation.
    if (ScreenModeFits(tags.SA_DisplayID, tags.SA_Width, tags.SA_Height) && hplatformalloc())
        hsc = new (std::nothrow) HeadlessScreen{};
    uint8_t* pixels = nullptr;
    if (hsc) {
        const size_t bytes = static_cast<size_t>(tags.SA_Width) * static_cast<size_t>(tags.SA_Height);
        pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    }
    // Refused mode, failed block and failed pixels all end here; deleting a null hsc does nothing.
    if (!pixels) {
        delete hsc;
        hlog("OpenScreen failed");
        return nullptr;
    }
    ScreenBackend& be = hsc->backend;
    // The stride equals the width, so rows follow each other without padding.
    be.bitmap = BitMap{pixels, tags.SA_Width, tags.SA_Height};
    be.shown = &be.bitmap;
    // These pointers lead back into the same block, so it must never be copied or moved; the list
    // holds pointers for that reason.
    hsc->screen = Screen{&be.viewport, &be.bitmap, tags.SA_Width, tags.SA_Height, &be};
    hs().screens.push_back(hsc);
    hlog("OpenScreen");
    return &hsc->screen;
}

// The picture on display is kept, so that it can still be looked at once the program ends.
void CloseScreen(Screen* screen)
{
    HeadlessScreen* hsc = openscreen(screen);
    if (!hsc)
        return;
    HeadlessState& s = hs();
    // May be a screen buffer's bitmap rather than the screen's own, and has to be copied before
    // anything is freed.
    const BitMap& shown = *hsc->backend.shown;
    s.lastpicture.assign(shown.Planes, shown.Planes + bitmapbytes(shown));
    s.lastwidth = shown.BytesPerRow;
    s.lastheight = shown.Rows;
    forget(s.screens, hsc);
    freescreen(hsc);
    hlog("CloseScreen");
}

void WaitTOF() { hlog("WaitTOF"); }

void SetVSync(bool on)
{
    hs().vsync = on;
    hlog(on ? "SetVSync on" : "SetVSync off");
}

bool headless_vsync() { return hs().vsync; }

void LoadRGB32(ViewPort* vp, const uint32_t* table)
{
    HeadlessState& s = hs();
    bool ours = false;
    for (HeadlessScreen* hsc : s.screens)
        ours = ours || &hsc->backend.viewport == vp;
    if (!ours || !table)
        return;
    readrgb32(table, vp->colours, 0);
    // A second copy in the state lets headless_palette answer after the screen has closed.
    std::memcpy(s.palette, vp->colours, sizeof s.palette);
    hlog("LoadRGB32");
}

void PresentScreen(Screen* screen)
{
    HeadlessState& s = hs();
    // Counted even for an unknown screen or with frames not kept, because the message script runs
    // on this number.
    s.passes++;
    HeadlessScreen* hsc = openscreen(screen);
    if (!hsc || !s.keepframes)
        return;
    const BitMap& shown = *hsc->backend.shown;
    s.frames.emplace_back(shown.Planes, shown.Planes + bitmapbytes(shown));
}

// ---------------------------------------------------------------- window and messages

Window* OpenWindowTags(const WindowTags& tags)
{
    HeadlessState& s = hs();
    s.lastwindow = tags;
    HeadlessWindow* w = nullptr;
    if (openscreen(tags.WA_CustomScreen) && hplatformalloc())
        w = new (std::nothrow) HeadlessWindow{};
    if (!w) {
        hlog("OpenWindow failed");
        return nullptr;
    }
    w->window = Window{&w->port, tags.WA_CustomScreen};
    s.windows.push_back(w);
    hlog("OpenWindow");
    return &w->window;
}

void CloseWindow(Window* window)
{
    HeadlessWindow* w = openwindow(window);
    // The lookup also matches a port address, which must not close the window.
    if (!w || &w->window != window)
        return;
    forget(hs().windows, w);
    delete w;
    hlog("CloseWindow");
}

void SetPointer(Window* window, const uint16_t*, int32_t, int32_t, int32_t, int32_t)
{
    HeadlessWindow* w = openwindow(window);
    if (!w || &w->window != window)
        return;
    w->port.pointerhidden = true;
    hlog("SetPointer");
}

IntuiMessage* GetMsg(MsgPort* port)
{
    HeadlessState& s = hs();
    HeadlessWindow* w = openwindow(port);
    if (!w || &w->port != port || s.script.empty())
        return nullptr;
    auto due = s.script.begin();
    if (due->first >= s.passes + s.waited)
        return nullptr;
    s.inflight.push_back(due->second);
    s.script.erase(due);
    ScriptedMessage& taken = s.inflight.back();
    if (taken.msg.Class == IDCMP_DROPFILE)
        taken.msg.IAddress = taken.path.c_str();
    return &taken.msg;
}

void ReplyMsg(IntuiMessage* msg)
{
    HeadlessState& s = hs();
    for (auto it = s.inflight.begin(); it != s.inflight.end(); ++it) {
        if (&it->msg == msg) {
            // Destroys the path along with the message, so IAddress is dead from here on. An
            // unknown message is not counted as replied.
            s.inflight.erase(it);
            s.replied++;
            return;
        }
    }
}

void headless_queue_message(long pass, uint32_t cls, uint16_t code, int16_t mousex, int16_t mousey)
{
    hs().script.emplace(pass, ScriptedMessage{IntuiMessage{cls, code, mousex, mousey}, ""});
}

void headless_queue_drop(long pass, const std::string& path)
{
    hs().script.emplace(pass, ScriptedMessage{IntuiMessage{IDCMP_DROPFILE, 0, 0, 0}, path});
}

void headless_queue_key(long pass, char key)
{
    // Through unsigned char, a key of 0xE9 arrives as 0x00E9; a signed char would be sign-extended
    // to 0xFFE9.
    headless_queue_message(pass, IDCMP_VANILLAKEY, static_cast<unsigned char>(key));
}

long headless_passes() { return hs().passes; }

bool WaitInput(Window* window, uint32_t)
{
    HeadlessState& s = hs();
    HeadlessWindow* w = openwindow(window);
    if (!s.waits || !w || &w->window != window)
        return false;
    s.waited++;
    if (hwoken.exchange(false))
        hlog("WaitInput woken");
    return true;
}

std::atomic<bool> hwoken{false};

void WakeInput() { hwoken.store(true); }

void headless_waits(bool on) { hs().waits = on; }
long headless_waited() { return hs().waited; }

void SetWindowTitles(Window* window, const char* title)
{
    HeadlessWindow* w = openwindow(window);
    if (w && &w->window == window)
        hs().title = title ? title : "";
}

const std::string& headless_window_title() { return hs().title; }
int headless_replied() { return hs().replied; }
long headless_pending_messages() { return static_cast<long>(hs().script.size()); }

// ---------------------------------------------------------------- screen buffers

ScreenBuffer* AllocScreenBuffer(Screen* screen, BitMap* bitmap, uint32_t flags)
{
    HeadlessScreen* hsc = openscreen(screen);
    HeadlessBuffer* b = nullptr;
    if (hsc && hplatformalloc())
        b = new (std::nothrow) HeadlessBuffer{};
    // The flag wins over a bitmap passed along with it. Only the last case allocates pixels,
    // zeroed and of the screen's size.
    if (b && (flags & SB_SCREEN_BITMAP)) {
        b->sb = ScreenBuffer{&hsc->backend.bitmap, false};
    } else if (b && bitmap) {
        b->sb = ScreenBuffer{bitmap, false};
    } else if (b) {
        const BitMap& own = hsc->backend.bitmap;
        uint8_t* pixels = static_cast<uint8_t*>(std::calloc(bitmapbytes(own), 1));
        if (pixels) {
            b->own = BitMap{pixels, own.BytesPerRow, own.Rows};
            b->sb = ScreenBuffer{&b->own, true};
        } else {
            delete b;
            b = nullptr;
        }
    }
    if (!b) {
        hlog("AllocScreenBuffer failed");
        return nullptr;
    }
    hs().buffers.push_back(b);
    hlog("AllocScreenBuffer");
    return &b->sb;
}

static HeadlessBuffer* livebuffer(const ScreenBuffer* sb)
{
    for (HeadlessBuffer* b : hs().buffers)
        if (&b->sb == sb)
            return b;
    return nullptr;
}

void ChangeScreenBuffer(Screen* screen, ScreenBuffer* sb)
{
    HeadlessScreen* hsc = openscreen(screen);
    // The buffer must be found in the list before sb is read, as it may already be freed.
    if (!hsc || !livebuffer(sb))
        return;
    // Only the pointer changes: no pixels are copied, and the screen's own bitmap field stays as
    // it was.
    hsc->backend.shown = sb->sb_BitMap;
    hlog("ChangeScreenBuffer");
}

// A buffer freed while on display gives the display back to the screen's own bitmap.
void FreeScreenBuffer(Screen*, ScreenBuffer* sb)
{
    HeadlessBuffer* b = livebuffer(sb);
    if (!b)
        return;
    // Done before the buffer is freed, or shown would point at released pixels. Every open screen
    // is checked, so the screen argument is not needed.
    for (HeadlessScreen* hsc : hs().screens)
        if (hsc->backend.shown == sb->sb_BitMap)
            hsc->backend.shown = &hsc->backend.bitmap;
    forget(hs().buffers, b);
    freebuffer(b);
    hlog("FreeScreenBuffer");
}

// Unlike CloseScreen, this keeps no picture and logs nothing. The lists are emptied at the end, so
// a second call finds nothing to free.
void hfreedisplay(HeadlessState& s)
{
    for (HeadlessBuffer* b : s.buffers)
        freebuffer(b);
    for (HeadlessWindow* w : s.windows)
        delete w;
    for (HeadlessScreen* hsc : s.screens)
        freescreen(hsc);
    s.buffers.clear();
    s.windows.clear();
    s.screens.clear();
}

// ---------------------------------------------------------------- what tests look at

void headless_max_screen(int32_t width, int32_t height)
{
    hs().maxwidth = width;
    hs().maxheight = height;
}

static const BitMap* shownbitmap()
{
    const HeadlessState& s = hs();
    // The screen opened last among those still open; once it closes, the one before it answers
    // again.
    return s.screens.empty() ? nullptr : s.screens.back()->backend.shown;
}

const uint8_t* headless_bitmap()
{
    if (const BitMap* bm = shownbitmap())
        return bm->Planes;
    // With no screen open, this is the picture saved by CloseScreen, and the pointer holds only
    // until that is next replaced. Null if nothing was saved.
    return hs().lastpicture.empty() ? nullptr : hs().lastpicture.data();
}

int32_t headless_bitmap_width()
{
    const BitMap* bm = shownbitmap();
    return bm ? bm->BytesPerRow : hs().lastwidth;
}

int32_t headless_bitmap_height()
{
    const BitMap* bm = shownbitmap();
    return bm ? bm->Rows : hs().lastheight;
}

const uint32_t* headless_palette() { return hs().palette; }
void headless_keep_frames(bool on) { hs().keepframes = on; }
const std::vector<std::vector<uint8_t>>& headless_frames() { return hs().frames; }

int headless_open_screens() { return static_cast<int>(hs().screens.size()); }
int headless_open_windows() { return static_cast<int>(hs().windows.size()); }
int headless_live_screenbuffers() { return static_cast<int>(hs().buffers.size()); }

bool headless_pointer_hidden()
{
    const HeadlessState& s = hs();
    // Asks the most recently opened window still open; false when there is none.
    return !s.windows.empty() && s.windows.back()->port.pointerhidden;
}

const HeadlessScreenOpen& headless_last_screen() { return hs().lastscreen; }
const WindowTags& headless_last_window() { return hs().lastwindow; }
