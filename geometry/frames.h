// frames.h - the seven render modes and the table that chooses between them.
#pragma once

#include <cstdint>

void frame_effekt();
void frame_envmap();
void frame_texturemap();
void frame_lightsourced();
void frame_gouraud();
void frame_zlight();
void frame_dots();

constexpr int FRAMEFUNCS = 7;
extern void (*const frametable[FRAMEFUNCS])();
extern const char* const modemessages[FRAMEFUNCS];   // "mode: envmap", ...

// Whether the frames of a style read the texture (envmapbuf): the env map and the texture map.
bool styleusestexture(int32_t style);

// Draws the frame of the current objstyle into chunkybuf1; nothing for a style beyond 0..6.
void renderframe();
