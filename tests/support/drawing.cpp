// drawing.cpp - noise and frames for the tests of the drawing.
#include "tests/support/drawing.h"

#include <random>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "tests/support/support.h"

// Repeatable input and output for drawing tests: seeded bytes, and frames rendered through the
// program's globals. drawframes builds a fresh program, its buffers, texture and object in that
// order, then sets the style variables, which resetprogram would otherwise overwrite.
std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint8_t> drawframes(const Shape& shape, int32_t w, int32_t h, int style, int clear, bool overlay)
{
    resetprogram();
    makebuffers(w, h);
    maketexture();
    prepareobjectfrom(shape.xyz, shape.words);
    objstyle = style;
    clearstyle = clear;
    dots = overlay ? 1 : 0;
    doubleside = style == 2 ? 1 : 0;
    std::vector<uint8_t> out;
    for (int pass = 0; pass < 3; pass++) {
        mousex = 11 * pass - 7;
        mousey = 5 - 9 * pass;
        rotangle += 3.0;
        renderframe();
        out.insert(out.end(), chunkybuf1, chunkybuf1 + size_t(w) * h);
        swapbuffers();
    }
    return out;
}
