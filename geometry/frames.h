// frames.h - the render modes: one table of what each is, and renderframe, which draws one.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "raster/trikind.h"

void frame_effekt();
void frame_envmap();
void frame_texturemap();
void frame_lightsourced();
void frame_gouraud();
void frame_zlight();
void frame_dots();
void frame_surfaces();

// What a mode's frame reads besides the buffers: the object's projected points, the rotated
// normals, the light vector, the env-map texture.
enum modeneeds : unsigned {
    NEEDS_OBJECT = 1,
    NEEDS_NORMALS = 2,
    NEEDS_LIGHTS = 4,
    NEEDS_TEXTURE = 8,
};

// Each mode's obj style, its line in the table. SURFACESTYLE draws each surface in its own
// colours, through its own palette.
enum modestyle : int32_t {
    EFFECTSTYLE,
    ENVMAPSTYLE,
    TEXTUREMAPSTYLE,
    LIGHTSOURCEDSTYLE,
    GOURAUDSTYLE,
    ZLIGHTSTYLE,
    DOTSSTYLE,
    SURFACESTYLE,
};

struct rendermode {
    int32_t style;             // the obj style that chooses it, its place in the table
    void (*frame)();
    const char* message;       // posted when the mode is chosen
    const char* name;          // in kelmo-render's usage text
    trikind kind;              // how its triangles are coloured; KIND_NONE: it draws none
    unsigned needs;            // modeneeds

    constexpr bool polygons() const { return kind != KIND_NONE; }
};

// Everything else takes the modes from here: the right button's cycle, kelmo-render's check
// of --style, the benchmark and the tests. A new mode is one more line and its frame_
// function (and, drawing polygons, its drawer in raster/polys.cpp).
inline constexpr rendermode rendermodes[] = {
    {EFFECTSTYLE, frame_effekt, "mode: effekt bazmeg :)", "effect", KIND_NONE, 0},
    {ENVMAPSTYLE, frame_envmap, "mode: envmap", "env map", KIND_TEXTURE, NEEDS_OBJECT | NEEDS_NORMALS | NEEDS_TEXTURE},
    {TEXTUREMAPSTYLE, frame_texturemap, "mode: texturemap", "texture map", KIND_TEXTURE, NEEDS_OBJECT | NEEDS_TEXTURE},
    {LIGHTSOURCEDSTYLE, frame_lightsourced, "mode: lightsourced", "lightsourced", KIND_FLAT, NEEDS_OBJECT | NEEDS_LIGHTS},
    {GOURAUDSTYLE, frame_gouraud, "mode: fake (gouraud) phong", "fake (gouraud) phong", KIND_GOURAUD,
     NEEDS_OBJECT | NEEDS_NORMALS | NEEDS_LIGHTS},
    {ZLIGHTSTYLE, frame_zlight, "mode: Z-light", "Z-light", KIND_DEPTH, NEEDS_OBJECT},
    {DOTSSTYLE, frame_dots, "mode: dots", "dots", KIND_NONE, NEEDS_OBJECT},
    {SURFACESTYLE, frame_surfaces, "mode: surfaces", "surfaces", KIND_GOURAUD, NEEDS_OBJECT | NEEDS_LIGHTS},
};

constexpr int FRAMEFUNCS = static_cast<int>(std::size(rendermodes));

// renderframe indexes the table by obj style.
constexpr bool inorder()
{
    for (int i = 0; i < FRAMEFUNCS; i++)
        if (rendermodes[i].style != i)
            return false;
    return true;
}
static_assert(inorder(), "each mode's obj style is its place in the table");

constexpr bool isstyle(int32_t style)
{
    return style >= 0 && style < FRAMEFUNCS;
}

constexpr bool ispolygonmode(int32_t style)
{
    return isstyle(style) && rendermodes[style].polygons();
}


// The right button's cycle: the modes that show the object, in order, round again after the
// last; the effect figure, which does not, has a key of its own. A style outside the table
// (a hand-made vars file's) counts up, and from above the table the cycle starts again.
constexpr int32_t nextstyle(int32_t style)
{
    if (style < 0)
        return style + 1;
    if (style < FRAMEFUNCS)
        for (int32_t s = style + 1; s < FRAMEFUNCS; s++)
            if (rendermodes[s].needs & NEEDS_OBJECT)
                return s;
    for (const rendermode& m : rendermodes)
        if (m.needs & NEEDS_OBJECT)
            return m.style;
    return 0;
}

// The styles of the modes that draw polygons, in order.
std::vector<int32_t> polygonstyles();

// "0 effect, 1 env map, ...": the styles as kelmo-render's usage text lists them.
std::string stylelist();

// Whether the frames of a style read the texture (envmapbuf).
constexpr bool styleusestexture(int32_t style)
{
    return isstyle(style) && (rendermodes[style].needs & NEEDS_TEXTURE) != 0;
}

// Draws the frame of the current objstyle into chunkybuf1; nothing for a style outside the table.
void renderframe();
