// frames.h - the seven render modes and the table that chooses between them.
#pragma once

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

// Draws the frame of the current objstyle into chunkybuf1; nothing for a style beyond 0..6.
void renderframe();
