// frames.cpp - the seven frame functions and the table renderframe dispatches through.
#include "geometry/frames.h"

#include <cstdint>

#include "core/commands.h"
#include "core/settings.h"
#include "geometry/clear.h"
#include "geometry/transform.h"
#include "raster/dots.h"
#include "raster/polys.h"

static void overlay()
{
    if (dots)
        drawdots();
}

// The figure of the effect: drawn from the mouse sums and rotangle, not from the object.
void frame_effekt()
{
    applyclearstyle();
    drawknot();
}

void frame_envmap()
{
    applyclearstyle();
    clearzbuf_whiledrawing();
    transformpoints();
    rotatenormals();
    drawpolys_envmap();
    overlay();
}

void frame_texturemap()
{
    applyclearstyle();
    clearzbuf_whiledrawing();
    transformpoints();
    drawpolys_texturemap();
    overlay();
}

// With the light turning, the object keeps the pose of the last frame that moved it.
void frame_lightsourced()
{
    applyclearstyle();
    clearzbuf_whiledrawing();
    if (lightrotate)
        rotatelight();
    else
        transformpoints();
    drawpolys_lightsourced();
    overlay();
}

void frame_gouraud()
{
    applyclearstyle();
    clearzbuf_whiledrawing();
    if (lightrotate) {
        rotatelight();
    } else {
        transformpoints();
        rotatenormals();
    }
    resetlwofis();
    drawpolys_gouraud();
    overlay();
}

void frame_zlight()
{
    applyclearstyle();
    clearzbuf_whiledrawing();
    transformpoints();
    drawpolys_zlight();
    overlay();
}

// The dots are the whole picture here, whatever the dots setting says.
void frame_dots()
{
    applyclearstyle();
    transformpoints();
    drawdots();
}

void (*const frametable[FRAMEFUNCS])() = {
    frame_effekt, frame_envmap, frame_texturemap, frame_lightsourced,
    frame_gouraud, frame_zlight, frame_dots,
};

const char* const modemessages[FRAMEFUNCS] = {
    "mode: effekt bazmeg :)", "mode: envmap", "mode: texturemap", "mode: lightsourced",
    "mode: fake (gouraud) phong", "mode: Z-light", "mode: dots",
};

// A style outside the table (only an edited vars file gives one) draws nothing at all.
void renderframe()
{
    uint32_t style = static_cast<uint32_t>(objstyle);
    if (style < FRAMEFUNCS)
        frametable[style]();
}
