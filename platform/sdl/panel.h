// panel.h - a requester's own window: an SDL window and renderer, the 8x8 font as a texture, and the few ways a requester draws.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

namespace ui {

constexpr int ROW = 10;              // text rows are 10 pixels apart
// The largest requester (the file requester): every requester takes the scale that suits it.
constexpr int LARGESTW = 400;
constexpr int LARGESTH = 272;

struct Rgb {
    Uint8 r, g, b;
};
constexpr Rgb BACK{44, 46, 56};
constexpr Rgb TEXT{226, 226, 226};
constexpr Rgb DIM{150, 152, 166};
constexpr Rgb TITLEBAR{70, 92, 150};
constexpr Rgb FIELDBACK{22, 22, 28};
constexpr Rgb CURSOR{224, 176, 64};
constexpr Rgb DIRCOLOUR{240, 210, 120};
constexpr Rgb NOTE{255, 120, 96};    // why an answer was refused

// Coordinates are the requester's own pixels; the window shows them scale times larger.
struct Panel {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* font = nullptr;
    int scale = 1;
    int w = 0, h = 0;
};

// A hidden window of w x h requester pixels, in front of the others; false (nothing left
// open) when there is no display to show it on.
bool openpanel(Panel& p, const char* title, int w, int h);
void closepanel(Panel& p);

void fill(Panel& p, const SDL_Rect& r, Rgb c);
void outline(Panel& p, const SDL_Rect& r, Rgb c);
// At most max characters of s with their cell tops at y; characters without a glyph are boxes.
void text(Panel& p, int x, int y, const std::string& s, size_t max, Rgb c);
// The title bar across the top.
void drawtitle(Panel& p, const std::string& title);

bool inside(const SDL_Rect& r, int x, int y);

// A requester's record, which holds its panel as `panel`: given its panel, or deleted (null
// back) when the panel cannot be opened.
template <class R> R* withpanel(R* r, const char* title, int w, int h)
{
    if (r && !openpanel(r->panel, title, w, h)) {
        delete r;
        return nullptr;
    }
    return r;
}

// The record's panel closed and the record deleted; nothing for null.
template <class R> void freewithpanel(R* r)
{
    if (!r)
        return;
    closepanel(r->panel);
    delete r;
}

} // namespace ui
