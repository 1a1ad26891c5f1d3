// glpicture.h - the screen's picture drawn by OpenGL: the 8-bit bitmap and the palette as textures, the look-up in a shader.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

struct GlPicture;

// Makes a window with a GL context on it that can show a w x h picture: a desktop GL 2 context
// first, then OpenGL ES 2. Null (with the reason in why) when no context, shader or texture
// of that size can be had; nothing is left open then. flags are the window's own.
GlPicture* glpicture_open(const char* title, int x, int y, int winw, int winh, uint32_t flags,
                          int32_t w, int32_t h, const char** why);
SDL_Window* glpicture_window(GlPicture* gp);
// True when the context's renderer is a rasterizer that runs on the CPU.
bool glpicture_software(GlPicture* gp);
// Closes the context; the window goes too unless keepwindow is set, when it is handed back.
SDL_Window* glpicture_close(GlPicture* gp, bool keepwindow);

// New colours, 0xAARRGGBB, used from the next glpicture_show on.
void glpicture_palette(GlPicture* gp, const uint32_t argb[256]);

// Uploads the bitmap's first w x h pixels (what it has of them), draws the picture into the
// rectangle dst of the window's drawable (top-left origin) on black, and swaps, waiting for
// the vertical blank only as glpicture_vsync asked. False when GL reported an error.
bool glpicture_show(GlPicture* gp, const BitMap& bm, const SDL_Rect& dst);

// The swap waits for the display's refresh (on) or not; false when the context cannot say so.
bool glpicture_vsync(GlPicture* gp, bool on);

// The drawable's size in pixels.
void glpicture_size(GlPicture* gp, int* w, int* h);
