// lwobject.h - what one object holds, and the one place that makes an object the shown one.
//
// A reader fills an LwObject and writes nothing else; installobject makes it the object the
// viewer shows and points the program-wide names the frame functions use (pnts, pols,
// lwopoints2 ... lwofis, polsgrid) at its blocks. Everything one object holds is freed
// together, by freeobject, and nothing outside it keeps a pointer into it once it is freed.
#pragma once

#include <cstddef>
#include <cstdint>

struct polsgridtable;
struct lwcage;

// One surface the file names. Entry 0 of an object's table is the default surface, which
// polygons without a surface take; entry k >= 1 is the file's k-th surface name (LWOB
// SRFS; LWO2 and LWO3 TAGS, whose tag t a record's surface word gives as t + 1). So a
// record's surface word is its index in the table, and a word past the table names the
// default surface (surfaceindex).
//
// The properties are LightWave's own values, with LightWave's defaults where the file says
// nothing (docs/SURFACES.md says which and where each comes from); the readers clamp them to
// the ranges below, so nothing after them meets a NaN or a colour outside 0..1.
struct lwsurface {
    const char* name;            // into the object's names, or the default's own
    float colour[3];             // red, green, blue, 0..1
    float diffuse;               // 0..1: how much of the light the surface takes
    float luminosity;            // 0..1: light of its own, added to what it takes
    float specular;              // 0..1: the highlight's strength
    float glossiness;            // 0..1: its sharpness, exponent 2^(10 glossiness + 2)
    float transparency;          // 0..1
    float smoothangle;           // radians, 0..pi: polygons meeting within it are smoothed together; 0: flat
    bool doublesided;            // both sides show
    bool described;              // a SURF chunk of the file describes it
};

// A surface with LightWave's defaults, and that name.
lwsurface defaultsurface(const char* name);

// One layer of the file (LWOB has one): its points in pnts and its records in pols.
struct lwlayer {
    int32_t number = 0;          // as LAYR gives it
    uint32_t flags = 0;          // LAYR's flags; bit 0: hidden
    int32_t parent = -1;         // the parent layer's number, -1 for none
    const char* name = "";       // into the object's names
    uint32_t firstpoint = 0, points = 0;
    int64_t firstword = 0, words = 0;
};
constexpr uint32_t LAYERHIDDEN = 1;

extern const char* const DEFAULTSURFACE;     // "Default", as LightWave names it

// An object as the reader leaves it: the file's points and polygon records, the grid of its
// list, its layers and surfaces, and the five working arrays that preparation fills. Every
// block is null while not held; the five working arrays come from AllocVec as the program
// always had them, the rest of what the reader makes beside pnts and pols from the C heap.
struct LwObject {
    float* pnts = nullptr;
    int32_t pntssize = 0;
    uint32_t* pols = nullptr;
    int32_t polssize = 0;
    polsgridtable* grid = nullptr;           // where the records of pols begin (polsgrid.h)
    lwlayer* layers = nullptr;
    int32_t layercount = 0;
    lwsurface* surfaces = nullptr;
    int32_t surfacecount = 0;
    char* names = nullptr;                   // the surfaces' and layers' names, each ended by 0
    lwcage* cage = nullptr;                  // a subdivision cage's object as read (subdivide.h)
    float* lwopoints2 = nullptr;
    float* lwopoints3 = nullptr;
    float* lwonormals2 = nullptr;
    float* lwonormals3 = nullptr;
    float* lwofis = nullptr;
};

// The object the viewer shows; empty until the start-up's read.
extern LwObject lwobj;

// The table entry a record's surface word names.
inline int32_t surfaceindex(const LwObject& obj, uint32_t word)
{
    return word < uint32_t(obj.surfacecount) ? int32_t(word) : 0;
}

// The table's entry, or the default surface for an index past it (or a table that is not
// there).
const lwsurface& surfaceof(const LwObject& obj, int32_t index);

// Makes obj the shown object: takes over its blocks (obj is left empty), points the program's
// names at them, finds the grid of a list the reader did not read, and frees the object shown
// before. Preparation (prepareobject) comes after, as at start-up.
void installobject(LwObject& obj);

// Frees every block obj holds and empties it.
void freeobject(LwObject& obj);

// Frees the shown object's working arrays and what it holds beside pnts and pols, which live
// until the process ends (the program's way out).
void releaseworkarrays();

// Frees the shown object whole and empties the program's names (a fresh program's state).
void forgetobject();

// The surface table and layers of an object whose reader found no names: entry 0 alone, and
// one layer of every point and record. False when they cannot be had.
bool plainsurfaces(LwObject& obj);
bool onelayer(LwObject& obj);

// The shown object's tables freed and the object emptied, its AllocVec blocks left alone:
// for a program whose platform has already taken every block back (the tests' fresh start).
void abandonobject();
