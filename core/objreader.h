// objreader.h - the LightWave object reader: FORM LWOB, LWO2 and LWO3, their points and polygons.
#pragma once

#include <cstdint>
#include <cstdio>

extern float* pnts;                  // 3 floats a point, native byte order
extern int32_t pntssize;             // bytes; n = pntssize / 12 points
extern uint32_t* pols;               // count, indices, surface word
extern int32_t polssize;             // bytes; polssize / 4 words

// The whole points in pnts; 0 while there is no object.
inline int32_t pointcount()
{
    return pntssize > 0 ? pntssize / 12 : 0;
}

// Reads the object from the open file (from offset 0), closes it, checks that there is
// something to draw and allocates the five working arrays. Failures end through cleanup_exit.
void readobject(FILE* file);
