// gifout.h - a looping animated GIF of 8-bit frames under one 256-colour palette, written frame by frame.
//
// The frames are the chunky bytes themselves and the palette the screen's, which is GIF's own
// model: nothing is quantised and no colour is lost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct GifFileType;

struct GifOut {
    GifFileType* gif = nullptr;  // null when not begun, or after the end
    int32_t width = 0;
    int32_t height = 0;
    int delay = 0;               // hundredths of a second per frame
    std::vector<uint8_t> row;    // giflib takes its lines by non-const pointer
    bool ok = false;
};

// Starts an animation on the stream f (left open): width x height frames (each side 1 to
// 65535), the palette (256 x 0xRRGGBB), looping for ever, delay hundredths of a second a
// frame (0 to 65535). False when it cannot be started.
bool gifbegin(GifOut& g, FILE* f, int32_t width, int32_t height, const uint32_t* palette, int delay);
// Adds a frame of width x height palette indices. False once anything has failed.
bool gifframe(GifOut& g, const uint8_t* pixels);
// Ends the animation and releases giflib's part; true when everything was written.
bool gifend(GifOut& g);
