// frames.cpp - the seven frame functions and the table renderframe dispatches through.
#include "geometry/frames.h"

void frame_effekt() {}
void frame_envmap() {}
void frame_texturemap() {}
void frame_lightsourced() {}
void frame_gouraud() {}
void frame_zlight() {}
void frame_dots() {}

void (*const frametable[FRAMEFUNCS])() = {
    frame_effekt, frame_envmap, frame_texturemap, frame_lightsourced,
    frame_gouraud, frame_zlight, frame_dots,
};

const char* const modemessages[FRAMEFUNCS] = {
    "mode: effekt bazmeg :)", "mode: envmap", "mode: texturemap", "mode: lightsourced",
    "mode: fake (gouraud) phong", "mode: Z-light", "mode: dots",
};

void renderframe() {}
