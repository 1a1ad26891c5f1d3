// frames.cpp - the seven frame functions and the table renderframe dispatches through.
#include "geometry/frames.h"

#include <cstdint>

#include "core/commands.h"
#include "core/settings.h"
#include "geometry/clear.h"
#include "geometry/transform.h"
#include "raster/dots.h"
#include "raster/framedraw.h"
#include "raster/polys.h"

static void overlay()
{
    if (dots)
        drawdots();
}

// A frame's drawing is set up first and done in one sweep over bands of rows at the end
// (closeframe, raster/framedraw.h). Clear style 0 clears each band just before it is drawn,
// which leaves the same picture as clearing all of it first; the other styles read the
// previous picture and run before.
static void beginframe()
{
    if (clearstyle == 0) {
        openframe(true);
    } else {
        applyclearstyle();
        openframe(false);
    }
}

// The figure of the effect: drawn from the mouse sums and rotangle, not from the object.
void frame_effekt()
{
    beginframe();
    drawknot();
    closeframe();
}

void frame_envmap()
{
    beginframe();
    transformpoints();
    rotatenormals();
    drawpolys_envmap();
    overlay();
    closeframe();
}

void frame_texturemap()
{
    beginframe();
    transformpoints();
    drawpolys_texturemap();
    overlay();
    closeframe();
}

// With the light turning, the object keeps the pose of the last frame that moved it.
void frame_lightsourced()
{
    beginframe();
    if (lightrotate)
        rotatelight();
    else
        transformpoints();
    drawpolys_lightsourced();
    overlay();
    closeframe();
}

void frame_gouraud()
{
    beginframe();
    if (lightrotate) {
        rotatelight();
    } else {
        transformpoints();
        rotatenormals();
    }
    resetlwofis();
    drawpolys_gouraud();
    overlay();
    closeframe();
}

void frame_zlight()
{
    beginframe();
    transformpoints();
    drawpolys_zlight();
    overlay();
    closeframe();
}

// The dots are the whole picture here, whatever the dots setting says.
void frame_dots()
{
    beginframe();
    transformpoints();
    drawdots();
    closeframe();
}

void (*const frametable[FRAMEFUNCS])() = {
    frame_effekt, frame_envmap, frame_texturemap, frame_lightsourced,
    frame_gouraud, frame_zlight, frame_dots,
};

const char* const modemessages[FRAMEFUNCS] = {
    "mode: effekt bazmeg :)", "mode: envmap", "mode: texturemap", "mode: lightsourced",
    "mode: fake (gouraud) phong", "mode: Z-light", "mode: dots",
};

bool styleusestexture(int32_t style)
{
    return style == 1 || style == 2;
}

// A style outside the table (only an edited vars file gives one) draws nothing at all.
void renderframe()
{
    uint32_t style = static_cast<uint32_t>(objstyle);
    if (style < FRAMEFUNCS)
        frametable[style]();
}
