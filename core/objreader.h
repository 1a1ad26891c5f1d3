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

// An object as the reader leaves it: the file's points and polygon records, and the five
// working arrays that preparation fills. Every block is null while not held.
struct LwObject {
    float* pnts = nullptr;
    int32_t pntssize = 0;
    uint32_t* pols = nullptr;
    int32_t polssize = 0;
    float* lwopoints2 = nullptr;
    float* lwopoints3 = nullptr;
    float* lwonormals2 = nullptr;
    float* lwonormals3 = nullptr;
    float* lwofis = nullptr;
};

// Reads the object from the open file (from offset 0) into obj, which holds nothing yet,
// closes the file, checks that there is something to draw and allocates the five working
// arrays. Null when the object is whole; else the message the start-up ends with ("This is
// not a(n) LW object\n", ...), and obj keeps what had been allocated when it failed.
const char* readobjectinto(FILE* file, LwObject& obj);

// The start-up's read: into the program's object (pnts, pols and the working arrays); a
// failure ends through cleanup_exit, which frees the working arrays (pnts and pols stay).
void readobject(FILE* file);

// The program's object as it stands, and the same blocks made the program's object.
LwObject programobject();
void installobject(const LwObject& obj);
// Frees every block obj holds and empties it.
void freeobject(LwObject& obj);
