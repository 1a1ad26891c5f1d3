// sdl.cpp - the real viewer's backend on SDL2: libraries, memory, the process's end, the clock.
#include "platform/sdl/sdlstate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/clock.h"

// ---------------------------------------------------------------- libraries

// Graphics and intuition share SDL's video and events: the first of them to open brings SDL
// up, the last to close takes it down. Lowlevel (the clock) needs nothing; asl (the
// requesters) needs video to be up.
struct Library {
    const char* name;
    bool video;
    int opens;
};

static Library libraries[] = {
    {"graphics.library", true, 0},
    {"intuition.library", true, 0},
    {"lowlevel.library", false, 0},
    {"asl.library", false, 0},
};

static int videousers;

bool sdlvideoup() { return videousers > 0; }

bool sdlinvisibledriver(const char* driver)
{
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// SDL falls back on drivers that show nothing when there is no display. Those are taken only
// when asked for by name in SDL_VIDEODRIVER (as runs without a desktop do); otherwise there is
// no display, and the program is told so instead of running where nobody can see it.
static bool invisibledriver()
{
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    return !(asked && *asked) && driver && sdlinvisibledriver(driver);
}

static bool startvideo()
{
    if (videousers > 0)
        return true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "kelmo: no display: %s\n", SDL_GetError());
        return false;
    }
    if (invisibledriver()) {
        SDL_Quit();
        std::fprintf(stderr, "kelmo: no display: no window can be opened without DISPLAY or WAYLAND_DISPLAY\n");
        return false;
    }
    return true;
}

Library* OpenLibrary(const char* name, uint32_t)
{
    for (Library& lib : libraries) {
        if (!name || std::strcmp(name, lib.name) != 0)
            continue;
        if (lib.video && !startvideo())
            return nullptr;
        if (std::strcmp(lib.name, "asl.library") == 0 && !sdlvideoup())
            return nullptr;
        if (lib.video)
            videousers++;
        lib.opens++;
        return &lib;
    }
    return nullptr;
}

void CloseLibrary(Library* lib)
{
    if (!lib || lib->opens <= 0)
        return;
    lib->opens--;
    if (lib->video && --videousers == 0)
        SDL_Quit();
}

// ---------------------------------------------------------------- process, memory, clock

void platform_exit(int code) { std::exit(code); }
void platform_event(const char*) {}

void* AllocVec(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
void FreeVec(void* block) { std::free(block); }

uint32_t ElapsedTime(EClockVal* ctx) { return clockelapsed(ctx, steadynanoseconds()); }
