// modechoice.h - the screen-mode requester's answer without its window: the modes it offers, the sizes typed, and why the display would refuse them.
//
// Only platform.h is used, so that the tests can check the reasons on the headless backend.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/platform.h"

struct ModeChoice {
    uint32_t id;
    const char* name;
};
inline constexpr ModeChoice modechoices[] = {{MODEID_WINDOW, "Window"}, {MODEID_FULLSCREEN, "Full screen"}};
inline constexpr int NMODES = 2;

// A size field's answer: what it holds, or the size the requester started with when it is
// empty or zero. The field takes digits only, five at most.
inline int32_t sizeanswer(const std::string& text, int32_t initial)
{
    long v = 0;
    for (char c : text)
        if (c >= '0' && c <= '9' && v < std::numeric_limits<int32_t>::max() / 10)
            v = v * 10 + (c - '0');
    return v > 0 ? static_cast<int32_t>(v) : initial;
}

// The largest side the display opens in this mode, the other side being 1; 0 when it opens
// no size at all. ScreenModeFits is asked, never assumed.
inline int32_t largestside(uint32_t id, bool across)
{
    auto fits = [&](int32_t n) { return across ? ScreenModeFits(id, n, 1) : ScreenModeFits(id, 1, n); };
    if (!fits(1))
        return 0;
    int32_t good = 1, bad = std::numeric_limits<int32_t>::max();
    if (fits(bad))
        return bad;
    while (bad - good > 1) {
        const int32_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return good;
}

// Why the display cannot open this mode and size, in a line the requester shows; empty when
// it can (as far as ScreenModeFits can tell before anything is opened).
inline std::string modeproblem(uint32_t id, int32_t w, int32_t h)
{
    if (ScreenModeFits(id, w, h))
        return "";
    bool known = false;
    for (const ModeChoice& m : modechoices)
        known = known || m.id == id;
    if (!known || !ScreenModeFits(id, 1, 1))
        return "Choose a mode from the list";
    if (w < 1 || h < 1)
        return "Width and height start at 1";
    char line[64];
    const int32_t mostw = largestside(id, true), mosth = largestside(id, false);
    if (w > mostw || h > mosth)
        std::snprintf(line, sizeof line, "Too large: at most %d x %d", static_cast<int>(mostw),
                      static_cast<int>(mosth));
    else
        std::snprintf(line, sizeof line, "The display cannot open %d x %d", static_cast<int>(w),
                      static_cast<int>(h));
    return line;
}
