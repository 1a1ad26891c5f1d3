// panel.cpp - a requester's own window: an SDL window and renderer, the 8x8 font as a texture, and the few ways a requester draws.
#include "platform/sdl/panel.h"

#include <algorithm>
#include <vector>

#include "platform/common/font.h"
#include "platform/sdl/sdlstate.h"

namespace ui {

namespace {

// Opens, draws into and closes a small SDL window whose coordinates are a requester's own pixels,
// enlarged by a whole number. openpanel must succeed before the drawing calls, because it creates
// the renderer and the glyph texture they use; closepanel undoes a full or a partial opening. Text
// is drawn by copying cells out of that one white texture, tinted for each call.
constexpr int GLYPHS = 96;           // characters 32 to 126, then the box

bool displayup()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && !sdlinvisibledriver(driver);
}

SDL_Texture* makefont(SDL_Renderer* renderer)
{
    // One strip with the glyphs side by side, so cell g starts at x = g * FONTCELL. Pixels left at
    // zero are transparent.
    std::vector<Uint32> pixels(GLYPHS * FONTCELL * FONTCELL, 0);
    for (int g = 0; g < GLYPHS; g++) {
        const uint8_t* rows = fontglyph(static_cast<unsigned char>(g < GLYPHS - 1 ? g + 32 : 0));
        for (int y = 0; y < FONTCELL; y++)
            for (int x = 0; x < FONTCELL; x++)
                if (rows[y] & (0x80 >> x))
                    pixels[y * GLYPHS * FONTCELL + g * FONTCELL + x] = 0xFFFFFFFFu;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                       GLYPHS * FONTCELL, FONTCELL);
    if (!t)
        return nullptr;
    SDL_UpdateTexture(t, nullptr, pixels.data(), GLYPHS * FONTCELL * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

} // namespace

void closepanel(Panel& p)
{
    // Children go before their owners: texture, renderer, window. The reset at the end leaves null
    // pointers, so a second call destroys nothing.
    if (p.font)
        SDL_DestroyTexture(p.font);
    if (p.renderer)
        SDL_DestroyRenderer(p.renderer);
    if (p.window)
        SDL_DestroyWindow(p.window);
    p = Panel{};
}

bool openpanel(Panel& p, const char* title, int w, int h)
{
    if (!displayup())
        return false;
    // One step below the largest scale that fits, so that no requester fills the desktop.
    SDL_Rect usable{0, 0, LARGESTW, LARGESTH};
    SDL_GetDisplayUsableBounds(0, &usable);
    // A usable area of 1920 x 1080 gives min(4, 3) - 1 = 2. If the query leaves the rectangle
    // untouched, 1 - 1 = 0 is raised to 1.
    p.scale = std::clamp(std::min(usable.w / LARGESTW, usable.h / LARGESTH) - 1, 1, 4);
    p.w = w;
    p.h = h;
    p.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * p.scale,
                                h * p.scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (p.window) {
        p.renderer = SDL_CreateRenderer(p.window, -1, 0);
        if (!p.renderer)
            p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (p.renderer) {
        SDL_RenderSetScale(p.renderer, static_cast<float>(p.scale), static_cast<float>(p.scale));
        p.font = makefont(p.renderer);
    }
    // The font is made last, so a null font stands for a failed window, renderer or texture alike.
    if (!p.font) {
        closepanel(p);
        return false;
    }
    return true;
}

void fill(Panel& p, const SDL_Rect& r, Rgb c)
{
    SDL_SetRenderDrawColor(p.renderer, c.r, c.g, c.b, 255);
    SDL_RenderFillRect(p.renderer, &r);
}

void outline(Panel& p, const SDL_Rect& r, Rgb c)
{
    SDL_SetRenderDrawColor(p.renderer, c.r, c.g, c.b, 255);
    SDL_RenderDrawRect(p.renderer, &r);
}

void text(Panel& p, int x, int y, const std::string& s, size_t max, Rgb c)
{
    SDL_SetTextureColorMod(p.font, c.r, c.g, c.b);
    size_t at = 0;
    unsigned char ch = 0;
    for (size_t i = 0; i < max && fontnext(s.data(), s.size(), &at, &ch) < s.size(); i++) {
        int g = ch >= 32 && ch <= 126 ? ch - 32 : GLYPHS - 1;
        SDL_Rect src{g * FONTCELL, 0, FONTCELL, FONTCELL};
        SDL_Rect dst{x + static_cast<int>(i) * FONTCELL, y, FONTCELL, FONTCELL};
        SDL_RenderCopy(p.renderer, p.font, &src, &dst);
    }
}

void drawtitle(Panel& p, const std::string& title)
{
    fill(p, SDL_Rect{0, 0, p.w, 14}, TITLEBAR);
    text(p, 6, 3, title, static_cast<size_t>(p.w / FONTCELL - 1), TEXT);
}

bool inside(const SDL_Rect& r, int x, int y)
{
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

} // namespace ui
