// modal.cpp - the requesters' modal loop: the panel shown in front, its events worked by the form until it closes, the viewer given back its input.
//
// While a requester is up it takes every key, and the events meant for the program's own
// window wait until it closes: window events of other windows and a quit request are kept
// for the program, input that arrived meanwhile is dropped.
#include "platform/sdl/modal.h"

#include <vector>

#include "platform/sdl/sdlstate.h"

namespace ui {

namespace {

// What the program's window had of the pointer and the keyboard. The relative mouse is not
// kept: the input window sets it again at its next look at the events.
struct Grabs {
    int cursor = SDL_ENABLE;
    bool textinput = false;
};

Grabs releasegrabs()
{
    Grabs g{SDL_ShowCursor(SDL_QUERY), SDL_IsTextInputActive() == SDL_TRUE};
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_StartTextInput();
    return g;
}

void restoregrabs(const Grabs& g)
{
    if (!g.textinput)
        SDL_StopTextInput();
    SDL_ShowCursor(g.cursor);
}

bool keepforlater(const SDL_Event& e, Uint32 mine)
{
    return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.windowID != mine);
}

void redraw(Panel& p, Form& f)
{
    SDL_SetRenderDrawColor(p.renderer, BACK.r, BACK.g, BACK.b, 255);
    SDL_RenderClear(p.renderer);
    f.draw(p);
    SDL_RenderPresent(p.renderer);
}

Result handle(const SDL_Event& e, Uint32 mine, int scale, Form& f, bool& dirty)
{
    dirty = true;
    switch (e.type) {
    case SDL_QUIT:
        return CANCELLED;
    case SDL_WINDOWEVENT:
        if (e.window.windowID == mine && e.window.event == SDL_WINDOWEVENT_CLOSE)
            return CANCELLED;
        return GOING;
    case SDL_KEYDOWN:
        return f.key(e.key.keysym);
    case SDL_TEXTINPUT:
        f.typed(e.text.text);
        return GOING;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID == mine && e.button.button == SDL_BUTTON_LEFT)
            return f.click(e.button.x / scale, e.button.y / scale, e.button.clicks);
        break;
    case SDL_MOUSEWHEEL:
        if (e.wheel.windowID == mine) {
            int rows = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
            f.wheel(rows * 3);
            return GOING;
        }
        break;
    default:
        break;
    }
    dirty = false;
    return GOING;
}

} // namespace

Result runmodal(Panel& p, Form& f)
{
    Grabs grabs = releasegrabs();
    SDL_ShowWindow(p.window);
    sdlactivate(p.window);
    Uint32 mine = SDL_GetWindowID(p.window);
    std::vector<SDL_Event> later;
    Result r = GOING;
    redraw(p, f);
    while (r == GOING) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) {
            r = CANCELLED;
            break;
        }
        if (keepforlater(e, mine))
            later.push_back(e);
        bool dirty = false;
        r = handle(e, mine, p.scale, f, dirty);
        sdlfreedrop(e);
        if (r == GOING && dirty)
            redraw(p, f);
    }
    SDL_HideWindow(p.window);
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (keepforlater(e, mine))
            later.push_back(e);
        else
            sdlfreedrop(e);
    }
    for (SDL_Event& k : later)
        SDL_PushEvent(&k);
    restoregrabs(grabs);
    // Without a window manager nobody else gives the focus back: the hidden requester had it.
    if (SDL_Window* viewer = sdlscreenwindow())
        sdlactivate(viewer);
    return r;
}

} // namespace ui
