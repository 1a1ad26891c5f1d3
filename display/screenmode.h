// screenmode.h - choosing the display mode and size, and reopening the display.
#pragma once

#include <cstdint>

struct DisplayMode {
    uint32_t modeid;
    int32_t width;
    int32_t height;
};

// Closes the display, asks for the mode and size, and opens the display at the answer. At
// start-up (no display open yet) an answer that cannot be opened ends the program; later the
// display comes back at the mode and size it had, and the message tells the failure.
void choosescreenmode();
// Opens the open display again at this mode and size, as after the requester, with the same
// way back: the display that the "w" and "W" commands loaded.
void changescreenmode(DisplayMode mode);
