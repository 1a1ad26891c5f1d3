// overlay.cpp - the message text and the fps meter.
#include "display/overlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"

double fpshistory[6] = {};

constexpr size_t FPSCHARS = 10;      // the meter shows this many characters of its text

void drawmessage()
{
    Move(&framerp, 1, 10);
    Text(&framerp, messagetext, std::strlen(messagetext));
}

// 1 / (the last pass's time), or 0 when the pass was too short for the timer to see: such a
// reading would be infinite and would stay in the average for five passes.
static double fpsreading()
{
    double sum = phasetimes[PHASE_RENDER] + phasetimes[PHASE_OUTPUT] +
                 phasetimes[PHASE_OVERLAY] + phasetimes[PHASE_EVENTS];
    if (!(sum > 0.0))
        return 0.0;
    double reading = 1.0 / sum;
    return std::isfinite(reading) ? reading : 0.0;
}

// The average is taken over rates, not times; the slots start at 0, so the first four
// averages climb toward the true rate.
static void advancefps(double reading)
{
    fpshistory[5] = fpshistory[4];
    fpshistory[4] = fpshistory[3];
    fpshistory[3] = fpshistory[2];
    fpshistory[2] = fpshistory[1];
    fpshistory[1] = reading;
    fpshistory[0] = (fpshistory[1] + fpshistory[2] + fpshistory[3] + fpshistory[4] + fpshistory[5]) / 5.0;
}

void drawfps()
{
    double reading = fpsreading();
    if (reading > 0.0)
        advancefps(reading);
    // "fps:" and "0.00" and three spaces: never fewer than FPSCHARS + 1 characters.
    char text[48];
    std::snprintf(text, sizeof text, "fps:%3.2f   ", fpshistory[0]);
    Move(&framerp, 1, height - 10);
    Text(&framerp, text, FPSCHARS);
}
