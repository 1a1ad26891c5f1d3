// display.h - test helpers for the display: reference pictures of text and the visible bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/support.h"

// A text as drawmessage and drawfps place it: the pen at (x, y), y the baseline.
struct Label {
    int32_t x;
    int32_t y;
    std::string text;
};

// A width x height picture, all pen 0, with the labels drawn over it by the platform's Text in
// pen 255, JAM2: what the screen shows over a black frame.
std::vector<uint8_t> textpicture(int32_t w, int32_t h, const std::vector<Label>& labels);
// The same over a picture of w x h pixels.
std::vector<uint8_t> overlaid(std::vector<uint8_t> picture, int32_t w, int32_t h, const std::vector<Label>& labels);

// True if some pixel of the picture is not 0 (a reference that shows nothing proves nothing).
bool shows(const std::vector<uint8_t>& picture);

// The visible bitmap as it stands now.
std::vector<uint8_t> screenpicture();

// Opens the display at this size (after the caller's resetprogram) and returns how it ended:
// code -1 if it opened.
RunResult opentestdisplay(int32_t w, int32_t h, uint32_t modeid = 0);
