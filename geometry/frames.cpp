// frames.cpp - the frame functions of the render modes, and renderframe, which calls one.
#include "geometry/frames.h"

#include <cstdint>
#include <string>
#include <vector>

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

// With the light turning, the object keeps the pose of the last frame that moved it, as in
// the Gouraud mode.
void frame_surfaces()
{
    beginframe();
    if (lightrotate)
        rotatelight();
    else
        transformpoints();
    drawpolys_surfaces();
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

std::vector<int32_t> polygonstyles()
{
    std::vector<int32_t> styles;
    for (const rendermode& m : rendermodes)
        if (m.polygons())
            styles.push_back(m.style);
    return styles;
}

std::string stylelist()
{
    std::string list;
    for (const rendermode& m : rendermodes)
        list += (list.empty() ? "" : ", ") + std::to_string(m.style) + " " + m.name;
    return list;
}

// A style outside the table (only an edited vars file gives one) draws nothing at all.
void renderframe()
{
    if (isstyle(objstyle))
        rendermodes[objstyle].frame();
}
