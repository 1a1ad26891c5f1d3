// subdivide.h - subdivision cages (LWO2 PTCH and SUBD polygons) refined into the smooth surface's quads.
#pragma once

#include <cstdint>

#include "core/lwobject.h"

// The reader marks the surface word of every record of a PTCH or SUBD chunk with this bit;
// subdivide takes it off again, so nothing after the read sees it.
constexpr uint32_t CAGEWORD = 0x80000000u;

constexpr int32_t SUBDIVDEFAULT = 3;         // LightWave's own "SubPatchLevel 3"
constexpr int32_t SUBDIVMOST = 6;
// What the program draws at most: larger refinements are refused (or, for the level asked
// by default, a lower one taken).
constexpr int64_t MOSTREFINEDPOINTS = int64_t(16) << 20;

// The level objects are read at, and whether the user asked for it (kelmo-render
// --subdivide): an asked level the object cannot take refuses the read, the default one
// is lowered until it fits. Neither is kept in the vars file.
extern int32_t subdivlevel;
extern bool subdivasked;

// What a surface's refined corners are placed by: whether it wears a picture, the layer it
// wears (a copy, its ordinal and map name left out) and, for a UV layer, a number its TXUV map
// shares with every surface that wears the same map (-1: a projection of the points).
struct cagewear {
    bool textured = false;
    int32_t uvgroup = -1;
    lwimagemap layer;
};

// The object as the reader left it, before it was refined: the points once the hidden layers
// are out, the records with CAGEWORD on the cage's, and the layers' ranges over them. Held
// by the object (LwObject::cage) so that another level can be made without the file; it
// holds everything a refinement reads, so one can be made from it alone, on any thread.
struct lwcage {
    float* pnts = nullptr;           // AllocVec, as the reader's
    int32_t pntssize = 0;
    uint32_t* pols = nullptr;
    int32_t polssize = 0;
    lwlayer* layers = nullptr;       // C heap; names point into the object's names
    int32_t layercount = 0;
    int32_t level = 0;               // the level the object holding it was made at
    // The texture coordinates of the records (lwobject.h's layout, C heap), null when no
    // surface wears a picture; and each surface's wear, by its surface word.
    float* texcoords = nullptr;
    cagewear* wears = nullptr;       // C heap
    int32_t wearcount = 0;
};

void freecage(lwcage*& cage);
// A cage of its own with the same points, records, layers and level, for work that must not
// share the shown object's (the refinement in the background); null without memory.
lwcage* copycage(const lwcage& cage);

// The most points and words an object refined from the cage at `level` can have.
struct refinedsize {
    int64_t points = 0;
    int64_t words = 0;
};
refinedsize refinedbound(const lwcage& cage, int32_t level);
bool refinedfits(const lwcage& cage, int32_t level);

// Right after the hidden layers are taken out and before the concave polygons are cut: an
// object without cage records is left as it is; one with them keeps what it was read as in
// obj.cage and gets the points and records of its cage at `level` (or lower, unless asked).
// Null, or the message it failed with (obj then still holds what it held).
const char* subdivide(LwObject& obj, int32_t level, bool asked);

// Fills a fresh obj (nothing held) with the cage's points, records and layers at `level`,
// each cage polygon replaced where it stood by its refined quads with its surface word;
// the grid is found for the new list. Where the cage has texture coordinates, obj gets them
// for the new list: a UV layer's refined over the surface, a projection's from the refined
// points. It reads the cage alone and writes obj alone. Null, or the message it failed with.
const char* refinecage(const lwcage& cage, int32_t level, LwObject& obj);

// An object refined from the shown object's cage at `level` (and made ready) installed and
// prepared in the place of the one shown, taking over its surfaces, names and cage.
void installrefined(LwObject& fresh, int32_t level);

// The shown object made again from its cage at `level`, cut, prepared and installed in the
// place of the one shown, its surfaces and names carried over. False, with the shown object
// as it was, when it has no cage, the level is too high or a block cannot be had; `why`
// then says which ("no cage", "too large", "no memory").
bool resubdivide(int32_t level, const char** why);
