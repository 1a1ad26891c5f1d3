// screen.cpp - the SDL screen: a window showing the 8-bit bitmap through the palette, screen buffers, vertical blank.
#include "platform/sdl/sdlstate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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
    SDL_Renderer* renderer;
    SDL_Texture* texture;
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

// A window: the picture at the largest whole scale the desktop's usable area holds, at least
// 1. Full screen: a borderless window over the whole desktop at its own resolution.
SDL_Window* makewindow(uint32_t mode, int32_t w, int32_t h, const char* title)
{
    if (mode == MODEID_FULLSCREEN) {
        SDL_DisplayMode dm;
        int dw = 640, dh = 480;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
            dw = dm.w;
            dh = dm.h;
        }
        return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, dw, dh,
                                SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    }
    const SDL_Rect area = desktoparea();
    const int32_t factor = std::max(1, std::min(area.w / w, area.h / h));
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * factor,
                            h * factor, SDL_WINDOW_RESIZABLE);
}

SDL_Renderer* makerenderer(SDL_Window* window)
{
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, 0))
        return r;
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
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

void destroy(SdlScreen* s)
{
    if (!s)
        return;
    ScreenBackend& be = s->backend;
    if (be.texture)
        SDL_DestroyTexture(be.texture);
    if (be.renderer)
        SDL_DestroyRenderer(be.renderer);
    if (be.window)
        SDL_DestroyWindow(be.window);
    std::free(be.bitmap.Planes);
    delete s;
}

// The largest rectangle of the picture's shape that the output holds, centred: the rest
// stays black.
SDL_Rect fit(int ow, int oh, int32_t w, int32_t h)
{
    int64_t dw = ow, dh = oh;
    if (static_cast<int64_t>(ow) * h <= static_cast<int64_t>(oh) * w)
        dh = static_cast<int64_t>(ow) * h / w;
    else
        dw = static_cast<int64_t>(oh) * w / h;
    dw = std::max<int64_t>(dw, 1);
    dh = std::max<int64_t>(dh, 1);
    return SDL_Rect{static_cast<int>((ow - dw) / 2), static_cast<int>((oh - dh) / 2),
                    static_cast<int>(dw), static_cast<int>(dh)};
}

// The one pass over the picture: palette index to 32-bit colour, row by row into the texture.
void convert(const BitMap& bm, int32_t w, int32_t h, const uint32_t* argb, uint8_t* pixels, int pitch)
{
    const int32_t cols = std::min(bm.BytesPerRow, w);
    const int32_t rows = std::min(bm.Rows, h);
    if (cols == w && bm.BytesPerRow == w && pitch == w * 4) {
        const uint8_t* src = bm.Planes;
        uint32_t* dst = reinterpret_cast<uint32_t*>(pixels);
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(rows);
        for (size_t i = 0; i < n; i++)
            dst[i] = argb[src[i]];
        return;
    }
    for (int32_t y = 0; y < rows; y++) {
        const uint8_t* src = bm.Planes + static_cast<ptrdiff_t>(y) * bm.BytesPerRow;
        uint32_t* dst = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch);
        for (int32_t x = 0; x < cols; x++)
            dst[x] = argb[src[x]];
    }
}

void show(ScreenBackend& be, int32_t w, int32_t h)
{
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

} // namespace

SDL_Window* sdlscreenwindow() { return current ? current->backend.window : nullptr; }

Screen* OpenScreenTags(const ScreenTags& tags)
{
    const int32_t w = tags.SA_Width, h = tags.SA_Height;
    if (tags.SA_DisplayID != MODEID_WINDOW && tags.SA_DisplayID != MODEID_FULLSCREEN)
        return nullptr;
    if (w < 1 || h < 1 || w > LARGESTSIDE || h > LARGESTSIDE || current || !sdlvideoup())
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
    be.window = makewindow(tags.SA_DisplayID, w, h, tags.SA_Title ? tags.SA_Title : "Kelmo");
    if (!be.window) {
        sdlfailed("window");
        destroy(s);
        return nullptr;
    }
    be.renderer = makerenderer(be.window);
    if (!be.renderer || !renderercanshow(be.renderer, w, h)) {
        if (!be.renderer)
            sdlfailed("renderer");
        destroy(s);
        return nullptr;
    }
    be.texture = SDL_CreateTexture(be.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!be.texture) {
        sdlfailed("picture");
        destroy(s);
        return nullptr;
    }
    SDL_SetTextureScaleMode(be.texture, SDL_ScaleModeNearest);
    for (uint32_t& c : be.viewport.argb)
        c = OPAQUE;
    be.shown = &be.bitmap;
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
    destroy(s);
}

void PresentScreen(Screen* screen)
{
    sdlinputnewpass();
    if (SdlScreen* s = ours(screen))
        show(s->backend, s->screen.Width, s->screen.Height);
}

// 770 words: count << 16 | first, then count (r, g, b) with the value in the top byte. The
// colours show from the next presentation on.
void LoadRGB32(ViewPort* vp, const uint32_t* table)
{
    if (!current || vp != &current->backend.viewport || !table)
        return;
    const uint32_t count = table[0] >> 16;
    const uint32_t first = table[0] & 0xFFFFu;
    for (uint32_t i = 0; i < count && first + i < 256; i++) {
        const uint32_t* rgb = table + 1 + 3 * i;
        vp->argb[first + i] = OPAQUE | (rgb[0] >> 24) << 16 | (rgb[1] >> 24) << 8 | rgb[2] >> 24;
    }
}

// About one refresh of the display the screen is on.
void WaitTOF()
{
    int hz = 60;
    SDL_DisplayMode dm;
    if (current && SDL_GetWindowDisplayMode(current->backend.window, &dm) == 0 && dm.refresh_rate > 0)
        hz = dm.refresh_rate;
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
