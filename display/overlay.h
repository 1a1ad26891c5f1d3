// overlay.h - the message text, the fps meter and the pages of F1 and F2, drawn over the presented picture.
#pragma once

#include <cstdint>

extern double fpshistory[6];         // the shown average, then the five readings, newest first

enum : int32_t { INFO_NONE = 0, INFO_KEYS = 1, INFO_OBJECT = 2 };
extern int32_t infopage;             // the page shown over the picture (F1, F2); never saved

void drawmessage();
void drawfps();
void drawinfo();

// What F2 tells of an object.
struct ObjectFacts {
    const char* file;                // its path; the page shows the name part
    int64_t points;
    int64_t polygons;
    int64_t layers;
    int64_t surfaces;
    float size[3];                   // the extent along x, y and z in the file's units
};

constexpr int INFOCHARS = 39;        // a line's room: what a 320-pixel screen shows whole
constexpr int OBJECTLINES = 6;

// The facts of the object on display; its polygons and surfaces are counted once for each
// list of records.
ObjectFacts shownobjectfacts();

// F2's lines, each cut to INFOCHARS characters.
void objectlines(const ObjectFacts& facts, char (*lines)[INFOCHARS + 1]);
