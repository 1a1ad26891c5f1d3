// objreader.h - the LightWave object reader: FORM LWOB, LWO2 and LWO3, their points and polygons.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/lwobject.h"

extern float* pnts;                  // 3 floats a point, native byte order
extern int32_t pntssize;             // bytes; n = pntssize / 12 points
extern uint32_t* pols;               // count, indices, surface word
extern int32_t polssize;             // bytes; polssize / 4 words

// The whole points in pnts; 0 while there is no object.
inline int32_t pointcount()
{
    return pntssize > 0 ? pntssize / 12 : 0;
}

// Reads the object from the open file (from offset 0) into obj, which holds nothing yet,
// closes the file, checks that there is something to draw and allocates the five working
// arrays. It writes nothing but obj. Null when the object is whole; else the message the
// start-up ends with ("This is not a(n) LW object\n", ...), and obj keeps what had been
// allocated when it failed. `path`, the file's name, is where its clips' pictures are looked
// for (null: the current drawer); a picture not had is told on standard error and in
// imagenotice, and is no failure.
const char* readobjectinto(FILE* file, LwObject& obj, const char* path = nullptr);

// The last steps of a read, for an object whose points and records are in place (read, or
// refined again from its cage): concave polygons cut, something to draw, the working arrays.
const char* readyobject(LwObject& obj);

// The start-up's read: the object read and installed as the shown object, whole or not; a
// failure ends through cleanup_exit, which frees the working arrays (pnts and pols stay).
void readobject(FILE* file, const char* path = nullptr);

// After a read: the message line's words for the first picture that was not had, or "".
extern char imagenotice[100];
