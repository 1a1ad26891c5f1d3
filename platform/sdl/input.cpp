// input.cpp - the SDL input window: SDL's events turned into the program's messages, the pointer and the mouse grab.
//
// In a window the pointer stays free, so that the user can reach the title bar, the close
// button and the other windows: the object turns by the pointer's movement over the window,
// where the pointer is hidden. A full screen has no edge to reach, and there the mouse is
// relative, as the program had it on its own screen: movement that never stops at an edge.
#include "platform/sdl/sdlstate.h"

#include <algorithm>
#include <limits>
#include <list>
#include <new>
#include <string>

// A message and, for a dropped file, the path its IAddress points at.
struct PortNode {
    IntuiMessage msg;
    std::string path;
};

// Messages wait in `pending`; GetMsg moves one to `inflight` until it is replied to, and
// ReplyMsg keeps its node in `spare` for the next one, so a steady stream of input costs no
// allocation.
struct MsgPort {
    std::list<PortNode> pending;
    std::list<PortNode> inflight;
    std::list<PortNode> spare;
    uint32_t idcmp = 0;
    bool pumped = false;                 // SDL's events were pumped in this pass already
    bool pointerhidden = false;
    bool hasmouse = false;               // the window had the focus at the last pump
    bool haspoint = false;               // the pointer's last place over the window is known
    int32_t lastx = 0, lasty = 0;
    bool sizewaits = false;              // a new size not yet told, since sizeat
    int32_t sizew = 0, sizeh = 0;
    Uint32 sizeat = 0;
};

namespace {

struct SdlWindow {
    Window window;
    MsgPort port;
};

SdlWindow* current;                      // the one input window

constexpr int BATCH = 64;
constexpr int MAXBATCHES = 64;           // a drain never takes more than this many batches
constexpr int MAXNOTCHES = 16;           // of one wheel event; a flick of a free wheel gives more
// A window's new size is told once it has rested this long: the program opens its display
// again at each size it is told, and a drag of the window's edge goes through many.
constexpr Uint32 SIZERESTMS = 200;

int16_t toint16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

void post(MsgPort& port, uint32_t cls, uint16_t code, int16_t mx = 0, int16_t my = 0, const char* path = nullptr)
{
    // The close request is always delivered: a desktop window has a close button even though
    // the program never asked for one, and closing it must end the program the normal way. A
    // dropped file is delivered too: the desktop takes drops on any window. So are a new size
    // and a picture to draw again, which only a desktop window has.
    constexpr uint32_t DESKTOP = IDCMP_CLOSEWINDOW | IDCMP_DROPFILE | IDCMP_NEWSIZE | IDCMP_REFRESHWINDOW;
    if (!(port.idcmp & cls) && !(cls & DESKTOP))
        return;
    if (cls == IDCMP_CLOSEWINDOW || cls == IDCMP_REFRESHWINDOW)
        for (const PortNode& n : port.pending)
            if (n.msg.Class == cls)
                return;
    // Only the last of the sizes matters.
    if (cls == IDCMP_NEWSIZE)
        for (PortNode& n : port.pending)
            if (n.msg.Class == IDCMP_NEWSIZE) {
                n.msg.MouseX = mx;
                n.msg.MouseY = my;
                return;
            }
    if (port.spare.empty())
        port.pending.emplace_back();
    else
        port.pending.splice(port.pending.end(), port.spare, port.spare.begin());
    PortNode& node = port.pending.back();
    node.msg = IntuiMessage{cls, code, mx, my};
    node.path.clear();
    if (path) {
        node.path = path;
        node.msg.IAddress = node.path.c_str();
    }
}

// Movements that follow one another before the program looks are one report: their sum is
// still the movement since the last report.
void postmove(MsgPort& port, int32_t dx, int32_t dy)
{
    if (!(port.idcmp & IDCMP_MOUSEMOVE) || (dx == 0 && dy == 0))
        return;
    if (!port.pending.empty() && port.pending.back().msg.Class == IDCMP_MOUSEMOVE) {
        IntuiMessage& last = port.pending.back().msg;
        const int64_t sx = last.MouseX + static_cast<int64_t>(dx);
        const int64_t sy = last.MouseY + static_cast<int64_t>(dy);
        if (sx == toint16(sx) && sy == toint16(sy)) {
            last.MouseX = static_cast<int16_t>(sx);
            last.MouseY = static_cast<int16_t>(sy);
            return;
        }
    }
    post(port, IDCMP_MOUSEMOVE, 0, toint16(dx), toint16(dy));
}

// Relative mouse: SDL's own deltas. Otherwise the pointer's steps over the window, measured
// here from its last place, so that the first step after it comes in turns nothing.
void pointermoved(MsgPort& port, const SDL_MouseMotionEvent& m)
{
    if (SDL_GetRelativeMouseMode()) {
        port.haspoint = false;
        if (port.hasmouse)
            postmove(port, m.xrel, m.yrel);
        return;
    }
    if (port.haspoint && port.hasmouse)
        postmove(port, m.x - port.lastx, m.y - port.lasty);
    port.lastx = m.x;
    port.lasty = m.y;
    port.haspoint = true;
}

uint16_t buttoncode(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return SELECTDOWN;
    case SDL_BUTTON_RIGHT: return MENUDOWN;
    case SDL_BUTTON_MIDDLE: return MIDDLEDOWN;
    default: return 0;
    }
}

// The keys that arrive as raw keys.
uint16_t rawcode(SDL_Keycode key)
{
    switch (key) {
    case SDLK_UP: return RAWKEY_UP;
    case SDLK_DOWN: return RAWKEY_DOWN;
    case SDLK_RIGHT: return RAWKEY_RIGHT;
    case SDLK_LEFT: return RAWKEY_LEFT;
    case SDLK_PAGEUP: return RAWKEY_PAGEUP;
    case SDLK_PAGEDOWN: return RAWKEY_PAGEDOWN;
    case SDLK_F12: return RAWKEY_F12;
    case SDLK_F1: return RAWKEY_F1;
    case SDLK_F2: return RAWKEY_F2;
    case SDLK_HOME: return RAWKEY_HOME;
    default: return 0;
    }
}

// One raw key for each notch; away from the user is up, whichever way the desktop scrolls.
void postwheel(MsgPort& port, const SDL_MouseWheelEvent& w)
{
    const int64_t y = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -int64_t(w.y) : int64_t(w.y);
    const uint16_t code = y > 0 ? RAWKEY_WHEELUP : RAWKEY_WHEELDOWN;
    const int64_t notches = std::min<int64_t>(y < 0 ? -y : y, MAXNOTCHES);
    for (int64_t k = 0; k < notches; k++)
        post(port, IDCMP_RAWKEY, code);
}

// Keys that type a character but bring no text event of their own.
uint16_t controlcharacter(SDL_Keycode key)
{
    switch (key) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_DELETE: return 0x7F;
    default: return 0;
    }
}

// Typed text arrives as UTF-8; the program reads Latin-1, so characters beyond it are dropped.
void posttext(MsgPort& port, const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + SDL_strlen(text);
    while (p < end) {
        uint32_t cp = *p;
        int extra = cp < 0x80 ? 0 : cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
        cp &= extra == 0 ? 0x7Fu : extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u;
        p++;
        for (int i = 0; i < extra && p < end; i++, p++)
            cp = cp << 6 | (*p & 0x3Fu);
        if (cp >= 0x20 && cp <= 0xFF)
            post(port, IDCMP_VANILLAKEY, static_cast<uint16_t>(cp));
    }
}

void translate(MsgPort& port, const SDL_Event& e, Uint32 mine)
{
    switch (e.type) {
    case SDL_QUIT:                       // also Ctrl-C in the terminal
        post(port, IDCMP_CLOSEWINDOW, 0);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != mine)
            break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            post(port, IDCMP_CLOSEWINDOW, 0);
        // A pointer that comes back from elsewhere has not moved over the window meanwhile.
        if (e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_LEAVE)
            port.haspoint = false;
        // A focus that goes takes the mouse with it at once, not at the end of the pump: the
        // viewer that waits for input takes many events at a time.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            port.hasmouse = false;
        // Only the user's resizing: the size the program gave the window comes as
        // SIZE_CHANGED alone.
        if (e.window.event == SDL_WINDOWEVENT_RESIZED) {
            port.sizewaits = true;
            port.sizew = e.window.data1;
            port.sizeh = e.window.data2;
            port.sizeat = SDL_GetTicks();
        }
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            post(port, IDCMP_REFRESHWINDOW, 0);
        break;
    // The mouse counts only while the window had it already: the click that gives a desktop
    // window the focus must not end the program, nor a pointer passing over turn the object.
    case SDL_MOUSEMOTION:
        if (e.motion.windowID == mine)
            pointermoved(port, e.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (uint16_t code = buttoncode(e.button.button); code && e.button.windowID == mine && port.hasmouse)
            post(port, IDCMP_MOUSEBUTTONS,
                 static_cast<uint16_t>(e.type == SDL_MOUSEBUTTONUP ? code | IECODE_UP_PREFIX : code));
        break;
    case SDL_MOUSEWHEEL:
        if (e.wheel.windowID == mine && port.hasmouse && e.wheel.which != SDL_TOUCH_MOUSEID)
            postwheel(port, e.wheel);
        break;
    // A drop onto a window that has no id of its own is onto the program's, the only one then.
    case SDL_DROPFILE:
        if (e.drop.file && (e.drop.windowID == mine || e.drop.windowID == 0))
            post(port, IDCMP_DROPFILE, 0, 0, 0, e.drop.file);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.windowID != mine)
            break;
        if (uint16_t code = rawcode(e.key.keysym.sym))
            post(port, IDCMP_RAWKEY,
                 static_cast<uint16_t>(e.type == SDL_KEYUP ? code | IECODE_UP_PREFIX : code));
        else if (uint16_t ch = controlcharacter(e.key.keysym.sym); ch && e.type == SDL_KEYDOWN)
            post(port, IDCMP_VANILLAKEY, ch);
        break;
    case SDL_TEXTINPUT:
        if (e.text.windowID == mine)
            posttext(port, e.text.text);
        break;
    default:
        break;
    }
}

// The mouse is the program's while its window has the focus, and captured (relative) only
// while that window is a full screen. Checked at every pump rather than on focus events, so
// that whatever a requester window did to the mouse is put right.
void syncgrab(SdlWindow& w)
{
    SDL_Window* win = w.window.WScreen ? sdlscreenwindow() : nullptr;
    const bool focused = win && SDL_GetKeyboardFocus() == win;
    const bool fullscreen = win && (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
    const SDL_bool captured = focused && fullscreen ? SDL_TRUE : SDL_FALSE;
    w.port.hasmouse = focused;
    if (SDL_GetRelativeMouseMode() != captured)
        SDL_SetRelativeMouseMode(captured);
    if (w.port.pointerhidden && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE)
        SDL_ShowCursor(SDL_DISABLE);
}

// Takes what SDL has now, once; events that arrive meanwhile wait for the next pass.
void pump(SdlWindow& w)
{
    SDL_Window* win = sdlscreenwindow();
    const Uint32 mine = win ? SDL_GetWindowID(win) : 0;
    SDL_PumpEvents();
    SDL_Event batch[BATCH];
    for (int b = 0; b < MAXBATCHES; b++) {
        const int n = SDL_PeepEvents(batch, BATCH, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < n; i++) {
            translate(w.port, batch[i], mine);
            sdlfreedrop(batch[i]);
        }
        if (n < BATCH)
            break;
    }
    if (w.port.sizewaits && SDL_GetTicks() - w.port.sizeat >= SIZERESTMS) {
        w.port.sizewaits = false;
        post(w.port, IDCMP_NEWSIZE, 0, toint16(w.port.sizew), toint16(w.port.sizeh));
    }
    syncgrab(w);
}

SdlWindow* ourwindow(const Window* window)
{
    return current && &current->window == window ? current : nullptr;
}

} // namespace

void sdlactivate(SDL_Window* window)
{
    if (!window)
        return;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

void sdlfreedrop(const SDL_Event& e)
{
    if ((e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) && e.drop.file)
        SDL_free(e.drop.file);
}

void sdlinputnewpass()
{
    if (current)
        current->port.pumped = false;
}

// The window is the screen's own SDL window; this only starts taking its input. What was
// typed since the screen appeared is kept: events carry their window, so input meant for a
// requester's window never reaches the program.
Window* OpenWindowTags(const WindowTags& tags)
{
    SDL_Window* win = sdlscreenwindow();
    if (current || !tags.WA_CustomScreen || !win)
        return nullptr;
    SdlWindow* w = new (std::nothrow) SdlWindow{};
    if (!w)
        return nullptr;
    w->window = Window{&w->port, tags.WA_CustomScreen};
    w->port.idcmp = tags.WA_IDCMP;
    current = w;
    SDL_StartTextInput();
    if (tags.WA_Activate)
        sdlactivate(win);
    syncgrab(*w);
    return &w->window;
}

void CloseWindow(Window* window)
{
    SdlWindow* w = ourwindow(window);
    if (!w)
        return;
    current = nullptr;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_StopTextInput();
    delete w;
}

// The wait ends at SDL's first event; what it brings is translated at once, and a wait that
// brought nothing for the program still returns, so that the caller looks again.
bool WaitInput(Window* window, uint32_t timeoutms)
{
    SdlWindow* w = ourwindow(window);
    SDL_Window* win = sdlscreenwindow();
    if (!w || !win || (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0)
        return false;
    if (w->port.pending.empty()) {
        uint32_t ms = std::min<uint32_t>(timeoutms, 1u << 30);
        if (w->port.sizewaits)
            ms = std::min<uint32_t>(ms, SIZERESTMS - std::min(SIZERESTMS, SDL_GetTicks() - w->port.sizeat));
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
        pump(*w);
    }
    w->port.pumped = true;
    return true;
}

// An event of SDL's own user range, which translate passes over: SDL's queue takes it from
// any thread, and it ends SDL_WaitEventTimeout like any other.
void WakeInput()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

void SetWindowTitles(Window* window, const char* title)
{
    SDL_Window* win = sdlscreenwindow();
    if (ourwindow(window) && win && title)
        SDL_SetWindowTitle(win, title);
}

void SetPointer(Window* window, const uint16_t*, int32_t, int32_t, int32_t, int32_t)
{
    if (SdlWindow* w = ourwindow(window)) {
        w->port.pointerhidden = true;
        SDL_ShowCursor(SDL_DISABLE);
    }
}

// SDL's events are pumped at most once per pass, when the port has run dry: a drain ends even
// while the mouse keeps sending.
IntuiMessage* GetMsg(MsgPort* port)
{
    if (!current || port != &current->port)
        return nullptr;
    if (port->pending.empty() && !port->pumped) {
        port->pumped = true;
        pump(*current);
    }
    if (port->pending.empty())
        return nullptr;
    port->inflight.splice(port->inflight.end(), port->pending, port->pending.begin());
    return &port->inflight.back().msg;
}

void ReplyMsg(IntuiMessage* msg)
{
    if (!current || !msg)
        return;
    MsgPort& port = current->port;
    for (auto it = port.inflight.begin(); it != port.inflight.end(); ++it) {
        if (&it->msg == msg) {
            port.spare.splice(port.spare.end(), port.inflight, it);
            return;
        }
    }
}
