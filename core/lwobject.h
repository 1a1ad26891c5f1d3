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
    int32_t imap;                // its colour image layer in the object's imaps, or -1 (see below)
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

// ---------------------------------------------------------------- image maps
//
// What the drawing of a textured surface finds in the object (docs/IMAGEMAPS.md):
// - a surface's `imap` >= 0 names its base layer: the lowest colour image layer (by the byte
//   order of the layers' ordinals) that is enabled, of an opacity above 0, paints (not an
//   alpha or displacement layer) and whose picture was found and decoded; then
//   `imaps[imap].image` is an index into `images` and `texcoords` is there, in the base
//   layer's mapping. -1: the surface shows its colour.
// - the base layer's `composite` >= 0: the surface's layers of that mapping baked into one
//   picture, `composites[composite]`, already over the surface's colour (every texel opaque:
//   the drawing takes it as it is, sides and wraps of the base layer). -1: the base layer
//   alone, its own picture over the colour by its type and opacity (imagestack.h).
// - `images[i]`: width x height texels, 4 bytes each (red, green, blue, alpha), rows from the
//   picture's top to its bottom; one per clip, however many layers use it.
// - `texcoords`: two floats (u, v) for every word of pols; a record at word `at` of n points
//   has its corner k's at texcoords[2 * (at + 1 + k)] (the count's and the surface word's
//   pairs mean nothing). u runs to the right over the picture, v upward: the texel of (u, v)
//   is column u * width, row (1 - v) * height, once the layer's wraps have brought u and v
//   into 0..1. Cylindrical and spherical layers keep a polygon's corners within half a turn of
//   its first one's, so u may pass wrapsu (or fall below 0) there: it is the same place of the
//   picture as u - wrapsu.
// - the layer's `opacitytype` and `opacity` (how the texel goes over the colour below it),
//   `negative` (the texel's colour turned into 1 - colour), `wrapu`/`wrapv`.
enum : uint8_t { PROJ_PLANAR, PROJ_CYLINDRICAL, PROJ_SPHERICAL, PROJ_CUBIC, PROJ_FRONT, PROJ_UV };
enum : uint8_t { WRAP_RESET, WRAP_REPEAT, WRAP_MIRROR, WRAP_EDGE };
// OPAC's types, as LightWave numbers them.
enum : uint16_t {
    OPAC_NORMAL, OPAC_SUBTRACTIVE, OPAC_DIFFERENCE, OPAC_MULTIPLY, OPAC_DIVIDE, OPAC_ALPHA, OPAC_DISPLACEMENT,
    OPAC_ADDITIVE
};

struct lwimage {
    int32_t width = 0, height = 0;
    uint8_t* rgba = nullptr;     // C heap
};

// A CLIP of the file (LWOB: each TIMG name), and the picture found for it.
struct lwclip {
    uint32_t index = 0;          // as CLIP gives it; LWOB's are numbered from LWOBCLIPS
    uint32_t xref = UINT32_MAX;  // an XREF clip takes that clip's file
    char* name = nullptr;        // the file as the object names it (C heap)
    int32_t image = -1;          // into images, or -1 until found
};
constexpr uint32_t LWOBCLIPS = 0x80000000u;

// One image layer of a surface's colour channel.
struct lwimagemap {
    int32_t surface = 0;         // its entry in the surface table
    char* ordinal = nullptr;     // the layers' order (C heap)
    bool enabled = true;
    bool negative = false;
    bool world = false;          // CSYS 1: world coordinates, which are the object's here
    uint16_t opacitytype = 0;    // OPAC_NORMAL ... OPAC_ADDITIVE
    float opacity = 1.0f;
    float centre[3] = {0, 0, 0};
    float size[3] = {1, 1, 1};
    float rotation[3] = {0, 0, 0};   // heading, pitch, bank, radians
    uint8_t projection = PROJ_PLANAR;
    uint8_t axis = 0;            // 0 X, 1 Y, 2 Z
    uint8_t wrapu = WRAP_REPEAT, wrapv = WRAP_REPEAT;
    float wrapsu = 1.0f, wrapsv = 1.0f;  // WRPW, WRPH: turns around the axis
    uint32_t clip = UINT32_MAX;  // IMAG: a clip's index
    char* uvmap = nullptr;       // VMAP: the TXUV map's name (C heap), or null
    int32_t image = -1;          // into images, once found
    int32_t composite = -1;      // a base layer's stack: into composites, or -1
};

struct uvread;                   // the UV maps while the object is read (core/imapread.h)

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
    lwclip* clips = nullptr;
    int32_t clipcount = 0;
    lwimagemap* imaps = nullptr;
    int32_t imapcount = 0;
    lwimage* images = nullptr;
    int32_t imagecount = 0;
    lwimage* composites = nullptr;           // the surfaces' stacks of layers, baked (C heap)
    int32_t compositecount = 0;
    float* texcoords = nullptr;              // 2 floats a word of pols, or null (C heap)
    uvread* uvs = nullptr;                   // only during the read
    lwcage* cage = nullptr;                  // a subdivision cage's object as read (subdivide.h)
    float* lwopoints2 = nullptr;
    float* lwopoints3 = nullptr;
    float* lwonormals2 = nullptr;
    float* lwonormals3 = nullptr;
    float* lwofis = nullptr;
};

// The object the viewer shows; empty until the start-up's read.
extern LwObject lwobj;
// Moves on each time another object is shown or the shown one is forgotten: work begun on
// the shown object knows by it whether that object is still the one shown.
extern uint64_t objectgeneration;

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

// Frees the clips, image layers, pictures and texture coordinates alone.
void freeimagemaps(LwObject& obj);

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
