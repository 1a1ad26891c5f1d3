// screen.cpp - the SDL screen: a window showing the 8-bit bitmap through the palette, screen buffers, vertical blank.
//
// The picture reaches the window one of two ways. Where OpenGL runs on a graphics processor,
// the bitmap goes up as it is and a shader looks the palette up (platform/sdl/glpicture.cpp).
// Elsewhere the CPU scales and looks up in one pass straight into the window's framebuffer
// (or, where that has no 32-bit pixels, into a renderer's streaming texture). Both show
// under each window pixel the bitmap pixel under its centre, so the screen looks the same
// either way, at the same place: the largest whole scale that fits, centred on black
// (platform/sdl/picturefit.h). KELMO_RENDER=cpu or KELMO_RENDER=gl takes one way only, gl
// even where GL rasterizes on the CPU.
#include "platform/sdl/sdlstate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/common/present.h"
#include "platform/common/rgb32.h"
#include "platform/sdl/glpicture.h"
#include "platform/sdl/picturefit.h"

namespace {

// Beyond this the picture is refused even where the renderer names no limit of its own.
constexpr int32_t LARGESTSIDE = 16384;
constexpr uint32_t OPAQUE = 0xFF000000u;

} // namespace

struct ViewPort {
    uint32_t argb[256];                  // the palette as the texture wants it
};

struct ScreenBackend {
    ViewPort viewport;
    BitMap bitmap;                       // the screen's own, width x height palette indices
    const BitMap* shown;                 // what ChangeScreenBuffer put on display
    SDL_Window* window;
    GlPicture* gl;                       // the GL way, or null
    bool surfaceway;                     // the CPU way into the window's own framebuffer
    uint32_t mapped[256];                // the palette in that framebuffer's pixel format
    uint32_t mappedformat;               // which format mapped is for; 0 for none yet
    int drawnw, drawnh;                  // the framebuffer's size at the last picture
    SDL_Renderer* renderer;              // or else the CPU way through a renderer's
    SDL_Texture* texture;                // streaming texture
    bool swapsyncs;                      // GL's swap waits for the refresh itself
    Uint64 nextrefresh;                  // otherwise: when the next picture may be shown
};

namespace {

struct SdlScreen {
    Screen screen;
    ScreenBackend backend;
};

struct SdlBuffer {
    ScreenBuffer sb;
    BitMap own;
};

SdlScreen* current;                      // one screen at a time
bool vsyncasked;                         // SetVSync: wait for the refresh after each picture
SDL_Rect lastwindow;                     // where the last window closed stood, and its size

SdlScreen* ours(const Screen* screen)
{
    return current && &current->screen == screen ? current : nullptr;
}

void sdlfailed(const char* what)
{
    std::fprintf(stderr, "kelmo: %s: %s\n", what, SDL_GetError());
}

SDL_Rect desktoparea()
{
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w < 1 || r.h < 1)
        if (SDL_GetDisplayBounds(0, &r) != 0 || r.w < 1 || r.h < 1)
            r = SDL_Rect{0, 0, 640, 480};
    return r;
}

struct WindowPlan {
    const char* title;
    int w, h;
    uint32_t flags;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
};

// A window: the picture at the largest whole scale the desktop's usable area holds, or
// shrunk to fit a desktop smaller than the picture. Full screen: a borderless window over the
// whole desktop at its own resolution.
WindowPlan planwindow(uint32_t mode, int32_t w, int32_t h, const char* title)
{
    if (mode == MODEID_FULLSCREEN) {
        SDL_DisplayMode dm;
        int dw = 640, dh = 480;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
            dw = dm.w;
            dh = dm.h;
        }
        return {title, dw, dh, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS};
    }
    // A picture the size of the window that was just closed is that window made again, where
    // it stood: the picture that follows a window resized by hand.
    if (lastwindow.w == w && lastwindow.h == h)
        return {title, w, h, SDL_WINDOW_RESIZABLE, lastwindow.x, lastwindow.y};
    const SDL_Rect area = desktoparea();
    const PictureRect size = firstwindow(area.w, area.h, w, h);
    return {title, size.w, size.h, SDL_WINDOW_RESIZABLE};
}

SDL_Window* makewindow(const WindowPlan& p)
{
    return SDL_CreateWindow(p.title, p.x, p.y, p.w, p.h, p.flags);
}

// A full screen is no window to make again.
void notewindow(SDL_Window* window)
{
    lastwindow = SDL_Rect{0, 0, 0, 0};
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0)
        return;
    SDL_GetWindowPosition(window, &lastwindow.x, &lastwindow.y);
    SDL_GetWindowSize(window, &lastwindow.w, &lastwindow.h);
}

enum class Way { any, cpu, gl };

// KELMO_RENDER: "cpu" or "gl" takes that way only; anything else lets GL go first.
Way wayasked()
{
    const char* v = SDL_getenv("KELMO_RENDER");
    if (v && SDL_strcasecmp(v, "cpu") == 0)
        return Way::cpu;
    if (v && SDL_strcasecmp(v, "gl") == 0)
        return Way::gl;
    return Way::any;
}

// The CPU way is taken where GL is missing or is itself a rasterizer on the CPU: SDL's own
// software renderer, writing into the window's framebuffer rather than through yet another
// GL texture, keeps the cores for the picture. Any renderer SDL has if that fails.
SDL_Renderer* makerenderer(SDL_Window* window)
{
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE))
        return r;
    return SDL_CreateRenderer(window, -1, 0);
}

bool renderercanshow(SDL_Renderer* renderer, int32_t w, int32_t h)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return false;
    const int32_t maxw = info.max_texture_width > 0 ? info.max_texture_width : LARGESTSIDE;
    const int32_t maxh = info.max_texture_height > 0 ? info.max_texture_height : LARGESTSIDE;
    return w <= std::min(maxw, LARGESTSIDE) && h <= std::min(maxh, LARGESTSIDE);
}

// The CPU way's renderer and streaming texture, as far as they were made.
void droprenderer(ScreenBackend& be)
{
    if (be.texture)
        SDL_DestroyTexture(be.texture);
    if (be.renderer)
        SDL_DestroyRenderer(be.renderer);
    be.texture = nullptr;
    be.renderer = nullptr;
}

void destroy(SdlScreen* s)
{
    if (!s)
        return;
    ScreenBackend& be = s->backend;
    droprenderer(be);
    if (be.gl)
        be.window = glpicture_close(be.gl, true);
    if (be.window)
        SDL_DestroyWindow(be.window);
    std::free(be.bitmap.Planes);
    delete s;
}

// The CPU way on the screen's window: the window's own framebuffer where its pixels are 32
// bits, or else a renderer and a streaming texture. False, with SDL's reason on standard
// error, when there is no renderer or it cannot hold the picture.
bool cpuway(ScreenBackend& be, int32_t w, int32_t h)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const SDL_Surface* fb = SDL_GetWindowSurface(be.window);
    if (fb && fb->format->BytesPerPixel == 4) {
        be.surfaceway = true;
        return true;
    }
    be.renderer = makerenderer(be.window);
    if (!be.renderer || !renderercanshow(be.renderer, w, h)) {
        if (!be.renderer)
            sdlfailed("renderer");
        return false;
    }
    be.texture = SDL_CreateTexture(be.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!be.texture) {
        sdlfailed("picture");
        return false;
    }
    SDL_SetTextureScaleMode(be.texture, SDL_ScaleModeNearest);
    return true;
}

// The window and the way to draw into it: GL on a graphics processor first unless the CPU way
// is asked for, the CPU way unless GL is.
bool makescreen(ScreenBackend& be, const WindowPlan& plan, int32_t w, int32_t h)
{
    const Way way = wayasked();
    if (way != Way::cpu) {
        const char* why = "";
        // Hidden until GL is kept: where it is not, its window would flash up and be replaced.
        be.gl = glpicture_open(plan.title, plan.x, plan.y, plan.w, plan.h,
                               plan.flags | SDL_WINDOW_HIDDEN, w, h, &why);
        // A GL that rasterizes on the CPU is slower than the CPU way and takes the cores the
        // drawing needs: only asked for by name.
        if (be.gl && way == Way::any && glpicture_software(be.gl)) {
            glpicture_close(be.gl, false);
            be.gl = nullptr;
        }
        if (be.gl) {
            be.window = glpicture_window(be.gl);
            SDL_ShowWindow(be.window);
            return true;
        }
        if (way == Way::gl) {
            std::fprintf(stderr, "kelmo: KELMO_RENDER=gl, but %s: %s\n", why, SDL_GetError());
            return false;
        }
    }
    be.window = makewindow(plan);
    if (!be.window) {
        sdlfailed("window");
        return false;
    }
    return cpuway(be, w, h);
}

// GL gave an error: the picture goes the CPU way from now on, in the same window.
void leavegl(ScreenBackend& be, int32_t w, int32_t h)
{
    std::fprintf(stderr, "kelmo: OpenGL failed; the picture is drawn on the CPU from now on\n");
    be.window = glpicture_close(be.gl, true);
    be.gl = nullptr;
    be.drawnw = be.drawnh = 0;
    if (be.window && !cpuway(be, w, h))
        droprenderer(be);
}

// Where the picture goes in an ow x oh output; the rest stays black.
SDL_Rect fit(int ow, int oh, int32_t w, int32_t h)
{
    const PictureRect r = picturerect(ow, oh, w, h);
    return SDL_Rect{r.x, r.y, r.w, r.h};
}

// The palette pass straight into the locked texture: what the bitmap has of each row.
void convert(const BitMap& bm, int32_t w, int32_t h, const uint32_t* argb, uint8_t* pixels, int pitch)
{
    if (!bm.Planes || bm.BytesPerRow <= 0 || bm.Rows <= 0 || pitch < w * 4 || pitch % 4 != 0)
        return;
    const size_t cols = static_cast<size_t>(std::min(bm.BytesPerRow, w));
    const size_t rows = static_cast<size_t>(std::min(bm.Rows, h));
    convertrows(bm.Planes, static_cast<size_t>(bm.BytesPerRow), reinterpret_cast<uint32_t*>(pixels),
                static_cast<size_t>(pitch / 4), cols, rows, argb);
}

void showcpu(ScreenBackend& be, int32_t w, int32_t h)
{
    if (!be.renderer || !be.texture)
        return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(be.texture, nullptr, &pixels, &pitch) == 0) {
        convert(*be.shown, w, h, be.viewport.argb, static_cast<uint8_t*>(pixels), pitch);
        SDL_UnlockTexture(be.texture);
    }
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(be.renderer, &ow, &oh) != 0 || ow < 1 || oh < 1)
        return;
    const SDL_Rect dst = fit(ow, oh, w, h);
    SDL_SetRenderDrawColor(be.renderer, 0, 0, 0, 255);
    SDL_RenderClear(be.renderer);
    SDL_RenderCopy(be.renderer, be.texture, nullptr, &dst);
    SDL_RenderPresent(be.renderer);
}

// The palette in the framebuffer's own pixel format, made again when either changes.
void mappalette(ScreenBackend& be, const SDL_PixelFormat* f)
{
    if (be.mappedformat == f->format)
        return;
    for (int i = 0; i < 256; i++) {
        const uint32_t c = be.viewport.argb[i];
        be.mapped[i] = SDL_MapRGB(f, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
    }
    be.mappedformat = f->format;
}

// Scaling and palette in one pass over the framebuffer's picture rectangle; the bars are
// cleared, and the whole window sent, only when the framebuffer's size has changed.
void showsurface(ScreenBackend& be, int32_t w, int32_t h)
{
    SDL_Surface* fb = SDL_GetWindowSurface(be.window);
    if (!fb || fb->format->BytesPerPixel != 4 || fb->w < 1 || fb->h < 1 || fb->pitch % 4 != 0)
        return;
    const BitMap& bm = *be.shown;
    if (!bm.Planes || bm.BytesPerRow <= 0 || bm.Rows <= 0)
        return;
    if (SDL_MUSTLOCK(fb) && SDL_LockSurface(fb) != 0)
        return;
    mappalette(be, fb->format);
    const bool resized = fb->w != be.drawnw || fb->h != be.drawnh;
    if (resized)
        SDL_FillRect(fb, nullptr, SDL_MapRGB(fb->format, 0, 0, 0));
    // A bitmap smaller than the screen fills its own share of the rectangle.
    const SDL_Rect r = fit(fb->w, fb->h, w, h);
    const int32_t cols = std::min(bm.BytesPerRow, w), rows = std::min(bm.Rows, h);
    const size_t dw = static_cast<size_t>(std::max<int64_t>(1, static_cast<int64_t>(r.w) * cols / w));
    const size_t dh = static_cast<size_t>(std::max<int64_t>(1, static_cast<int64_t>(r.h) * rows / h));
    uint32_t* at = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(fb->pixels) +
                                               static_cast<ptrdiff_t>(r.y) * fb->pitch) + r.x;
    convertscaled(bm.Planes, static_cast<size_t>(bm.BytesPerRow), static_cast<size_t>(cols),
                  static_cast<size_t>(rows), at, static_cast<size_t>(fb->pitch / 4), dw, dh, be.mapped);
    if (SDL_MUSTLOCK(fb))
        SDL_UnlockSurface(fb);
    if (resized) {
        be.drawnw = fb->w;
        be.drawnh = fb->h;
        SDL_UpdateWindowSurface(be.window);
    } else {
        SDL_UpdateWindowSurfaceRects(be.window, &r, 1);
    }
}

void show(ScreenBackend& be, int32_t w, int32_t h)
{
    if (be.gl) {
        int ow = 0, oh = 0;
        glpicture_size(be.gl, &ow, &oh);
        if (ow < 1 || oh < 1)
            return;
        if (glpicture_show(be.gl, *be.shown, fit(ow, oh, w, h)))
            return;
        leavegl(be, w, h);
    }
    if (be.surfaceway)
        showsurface(be, w, h);
    else
        showcpu(be, w, h);
}

// The refresh rate of the display the window is on; 60 where it does not say.
int refreshhz(SDL_Window* window)
{
    SDL_DisplayMode dm;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &dm) == 0 && dm.refresh_rate > 0)
        return dm.refresh_rate;
    return 60;
}

void syncswap(ScreenBackend& be)
{
    be.swapsyncs = be.gl && glpicture_vsync(be.gl, vsyncasked) && vsyncasked;
    be.nextrefresh = 0;
}

// Where the swap cannot wait for the refresh, the pictures are kept a refresh interval apart:
// the rest of the interval since the last one is slept away. A picture that comes late
// starts the count again rather than hurrying the next ones.
void waitrefresh(ScreenBackend& be)
{
    const Uint64 period = SDL_GetPerformanceFrequency() / static_cast<Uint64>(refreshhz(be.window));
    const Uint64 now = SDL_GetPerformanceCounter();
    if (be.nextrefresh > now) {
        const Uint64 ms = (be.nextrefresh - now) * 1000 / SDL_GetPerformanceFrequency();
        if (ms > 0)
            SDL_Delay(static_cast<Uint32>(ms));
        be.nextrefresh += period;
    } else {
        be.nextrefresh = now + period;
    }
}

} // namespace

SDL_Window* sdlscreenwindow() { return current ? current->backend.window : nullptr; }

bool ScreenModeFits(uint32_t modeid, int32_t width, int32_t height)
{
    if (modeid != MODEID_WINDOW && modeid != MODEID_FULLSCREEN)
        return false;
    return width >= 1 && height >= 1 && width <= LARGESTSIDE && height <= LARGESTSIDE;
}

Screen* OpenScreenTags(const ScreenTags& tags)
{
    const int32_t w = tags.SA_Width, h = tags.SA_Height;
    if (!ScreenModeFits(tags.SA_DisplayID, w, h) || current || !sdlvideoup())
        return nullptr;

    SdlScreen* s = new (std::nothrow) SdlScreen{};
    if (!s)
        return nullptr;
    ScreenBackend& be = s->backend;
    be.bitmap = BitMap{static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * static_cast<size_t>(h), 1)), w, h};
    if (!be.bitmap.Planes) {
        destroy(s);
        return nullptr;
    }
    const WindowPlan plan = planwindow(tags.SA_DisplayID, w, h, tags.SA_Title ? tags.SA_Title : "Kelmo");
    lastwindow = SDL_Rect{0, 0, 0, 0};
    if (!makescreen(be, plan, w, h)) {
        destroy(s);
        return nullptr;
    }
    for (uint32_t& c : be.viewport.argb)
        c = OPAQUE;
    glpicture_palette(be.gl, be.viewport.argb);
    be.shown = &be.bitmap;
    syncswap(be);
    s->screen = Screen{&be.viewport, &be.bitmap, w, h, &be};
    current = s;
    show(be, w, h);                      // black from the start, not whatever the desktop had
    return &s->screen;
}

void CloseScreen(Screen* screen)
{
    SdlScreen* s = ours(screen);
    if (!s)
        return;
    current = nullptr;
    notewindow(s->backend.window);
    destroy(s);
}

void PresentScreen(Screen* screen)
{
    sdlinputnewpass();
    SdlScreen* s = ours(screen);
    if (!s)
        return;
    ScreenBackend& be = s->backend;
    show(be, s->screen.Width, s->screen.Height);
    if (vsyncasked && !(be.gl && be.swapsyncs))
        waitrefresh(be);
}

void SetVSync(bool on)
{
    vsyncasked = on;
    if (current)
        syncswap(current->backend);
}

// The colours show from the next presentation on.
void LoadRGB32(ViewPort* vp, const uint32_t* table)
{
    if (!current || vp != &current->backend.viewport || !table)
        return;
    readrgb32(table, vp->argb, OPAQUE);
    glpicture_palette(current->backend.gl, vp->argb);
    current->backend.mappedformat = 0;
}

// About one refresh of the display the screen is on.
void WaitTOF()
{
    const int hz = refreshhz(current ? current->backend.window : nullptr);
    SDL_Delay(static_cast<Uint32>((1000 + hz - 1) / hz));
}

// ---------------------------------------------------------------- screen buffers

ScreenBuffer* AllocScreenBuffer(Screen* screen, BitMap* bitmap, uint32_t flags)
{
    SdlScreen* s = ours(screen);
    if (!s)
        return nullptr;
    SdlBuffer* b = new (std::nothrow) SdlBuffer{};
    if (!b)
        return nullptr;
    if (flags & SB_SCREEN_BITMAP) {
        b->sb = ScreenBuffer{&s->backend.bitmap, false};
    } else if (bitmap) {
        b->sb = ScreenBuffer{bitmap, false};
    } else {
        const BitMap& own = s->backend.bitmap;
        const size_t bytes = static_cast<size_t>(own.BytesPerRow) * static_cast<size_t>(own.Rows);
        b->own = BitMap{static_cast<uint8_t*>(std::calloc(bytes, 1)), own.BytesPerRow, own.Rows};
        if (!b->own.Planes) {
            delete b;
            return nullptr;
        }
        b->sb = ScreenBuffer{&b->own, true};
    }
    return &b->sb;
}

void ChangeScreenBuffer(Screen* screen, ScreenBuffer* sb)
{
    if (SdlScreen* s = ours(screen); s && sb && sb->sb_BitMap && sb->sb_BitMap->Planes)
        s->backend.shown = sb->sb_BitMap;
}

// A buffer freed while on display gives the display back to the screen's own bitmap.
void FreeScreenBuffer(Screen*, ScreenBuffer* sb)
{
    if (!sb)
        return;
    if (current && current->backend.shown == sb->sb_BitMap)
        current->backend.shown = &current->backend.bitmap;
    SdlBuffer* b = reinterpret_cast<SdlBuffer*>(sb);
    if (b->sb.ownbitmap)
        std::free(b->own.Planes);
    delete b;
}
