// overlay.cpp - the message text, the fps meter and the pages of F1 and F2.
#include "display/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/object.h"

double fpshistory[6] = {};
int32_t infopage = INFO_NONE;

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

// Every key, in lines that a 320-pixel screen shows whole.
static const char* const keylines[] = {
    "F1 keys  F2 object  Home starting view",
    "mouse: turn  wheel: zoom  right: style",
    "left button, Esc, q, x: quit",
    "e: effect       u: surfaces",
    "cursor left/right: turning speed",
    "cursor up/down: dot brightness",
    "r: turning off   l: turn the light",
    "b: clear style   p: dots",
    "d: double-sided  i: flip polygons",
    "1 2 3 / 4 5 6: red green blue gamma",
    "0: gammas back   f: fps meter",
    "c: c2p  v: vsync  [ ]: subdivision",
    "m: screen mode   t: texture",
    "o: open object   or drop a file",
    "PgUp/PgDn: previous/next object",
    "F12: save the picture",
    "s / S: save vars to ENV: / ENVARC:",
    "w / W: load vars from ENV: / ENVARC:",
    "R: settings back to their defaults",
};

static void cutline(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void cutline(char* line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, INFOCHARS + 1, format, args);
    va_end(args);
}

void objectlines(const ObjectFacts& facts, char (*lines)[INFOCHARS + 1])
{
    const char* slash = facts.file ? std::strrchr(facts.file, '/') : nullptr;
    cutline(lines[0], "file: %s", slash ? slash + 1 : facts.file ? facts.file : "");
    cutline(lines[1], "points: %lld", static_cast<long long>(facts.points));
    cutline(lines[2], "polygons: %lld", static_cast<long long>(facts.polygons));
    cutline(lines[3], "layers: %lld", static_cast<long long>(facts.layers));
    cutline(lines[4], "surfaces: %lld", static_cast<long long>(facts.surfaces));
    cutline(lines[5], "size: %.4g x %.4g x %.4g", static_cast<double>(facts.size[0]),
            static_cast<double>(facts.size[1]), static_cast<double>(facts.size[2]));
}

// The polygons of pols, walked once for each list: a list of millions of records is not
// walked again in every pass the page is shown.
struct polscount {
    const uint32_t* list = nullptr;
    int64_t words = -1;
    int64_t polygons = 0;
};

static const polscount& countpols()
{
    static polscount counted;
    const int64_t words = polswords();
    if (counted.list == pols && counted.words == words)
        return counted;
    counted = polscount{pols, words, 0};
    eachrecord(pols, words, 0, words, [](int64_t, uint32_t, const uint32_t*) { counted.polygons++; });
    return counted;
}

// The surfaces the file names (the default surface alone when it names none), and its layers.
ObjectFacts shownobjectfacts()
{
    const polscount& counted = countpols();
    const int64_t surfaces = std::max<int64_t>(1, lwobj.surfacecount - 1);
    ObjectFacts facts{shownobject, pointcount(), counted.polygons, std::max<int64_t>(1, lwobj.layercount), surfaces, {}};
    for (int c = 0; c < 3; c++)
        facts.size[c] = objectsize[c];
    return facts;
}

// Below the message line, a line every nine rows; what the screen has no room for is cut.
void drawinfo()
{
    char object[OBJECTLINES][INFOCHARS + 1];
    const char* lines[sizeof keylines / sizeof keylines[0]];
    int count = 0;
    if (infopage == INFO_KEYS) {
        for (const char* line : keylines)
            lines[count++] = line;
    } else if (infopage == INFO_OBJECT) {
        objectlines(shownobjectfacts(), object);
        for (int k = 0; k < OBJECTLINES; k++)
            lines[count++] = object[k];
    }
    for (int k = 0; k < count; k++) {
        Move(&framerp, 1, 20 + 9 * k);
        Text(&framerp, lines[k], std::strlen(lines[k]));
    }
}
