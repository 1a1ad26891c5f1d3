// colormap.h - the 256 colours of the surfaces style: a ramp of light levels for each colour of the shown object's surfaces and pictures.
//
// Style 7 draws palette indices ramp * levels + level: level 0 of every ramp is black, the
// top level the colour at full light and beyond it toward white (the highlight). Ramp 0 is
// grey, for what is not a surface (the dots on the background). The fade, blur and dots of
// that style step a pixel's level within its ramp, never into another.
#pragma once

#include <cstdint>

constexpr int32_t MOSTRAMPS = 16;

// A worn picture in the ramps (a base layer's composite, or its lone picture over the
// surface's colour by its type and opacity): each texel the ramp nearest its chroma and its
// brightness in that ramp, 0..15 for 1/16 to 16/16 of the light's level. Its sides are powers
// of two, so that the wraps are masks.
//
// A picture is held as a chain of levels side by side in colormap.images: the picture itself,
// then each level half the one before it each way (a side of 1 stays 1) down to 1 x 1, so
// that a polygon far away reads a level whose texels are about its pixels (mipof) rather than
// texels scattered over the whole picture.
struct rampimage {
    uint8_t* texels = nullptr;       // ramp << 4 | brightness, rows from the picture's top
    int32_t wshift = 0, hshift = 0;  // width = 1 << wshift, height = 1 << hshift
    uint8_t wrapu = 1, wrapv = 1;    // WRAP_RESET, WRAP_REPEAT, WRAP_MIRROR, WRAP_EDGE
    uint8_t baseramp = 0;            // the surface's own ramp, shown where a reset layer is not
    uint8_t mips = 1;                // the levels of its chain from this one on, this one the first
};

// The level of the chain that starts at `img` for a polygon of area `uvarea` in the picture's
// (u, v) (a whole picture is 1) and `screenarea` in pixels: the coarsest at which a pixel
// still covers a texel or more, which is point sampling where a texel is about a pixel; 0
// where the picture is magnified or either area is not a number.
inline int32_t mipof(const rampimage& img, float uvarea, float screenarea)
{
    int32_t level = 0;
    while (level + 1 < img.mips) {
        const int32_t next = level + 1;
        const int32_t bits = (img.wshift > next ? img.wshift - next : 0) + (img.hshift > next ? img.hshift - next : 0);
        if (!(uvarea * float(int64_t(1) << bits) >= screenarea))
            break;
        level = next;
    }
    return level;
}

// The byte of texel (tx, ty), both inside the picture.
inline uint8_t texelat(const rampimage& r, int32_t tx, int32_t ty)
{
    return r.texels[uint32_t(ty) << r.wshift | uint32_t(tx)];
}

struct colormaptable {
    int32_t ramps = 1;               // a power of two, 1 to MOSTRAMPS
    int32_t levels = 256;            // 256 / ramps
    int32_t shift = 8;               // levels = 1 << shift
    uint8_t* surfaceramp = nullptr;  // each surface of the shown object: its ramp
    int32_t surfaces = 0;
    float rgb[MOSTRAMPS][3] = {};    // each ramp's colour, 0..1
    rampimage* images = nullptr;     // the levels of each worn layer's picture (lwobj.imaps), chain after chain
    int32_t imagecount = 0;
    uint8_t* texels = nullptr;       // every level's texels, in one block
    const rampimage** surfacepicture = nullptr;  // each surface: the picture it wears, or null
    bool textured = false;           // some surface wears a picture
};
extern colormaptable colormap;

// The ramps of the shown object's surfaces (lwobj), made when an object is installed.
void buildcolormap();
void freecolormap();

// Whether the picture on display is drawn in the colour map (the surfaces style) rather than
// the grey ramp, and the bits of a level in it: colormap.shift there, 8 (one ramp of 256)
// in every other style.
bool colourpicture();
int32_t picturelevels();

// Channel 0..2 of level `level` of a ramp as 0..255, before the gammas bend it.
int32_t rampbyte(int32_t ramp, int32_t level, int channel);

// The picture the surface that a record's surface word names wears in the surfaces style, or
// null for one that shows its colour.
inline const rampimage* rampimageofword(uint32_t word)
{
    return colormap.textured && word < uint32_t(colormap.surfaces) ? colormap.surfacepicture[word] : nullptr;
}

// The ramp of the surface that a record's surface word names.
inline int32_t rampofword(uint32_t word)
{
    return word < uint32_t(colormap.surfaces) ? colormap.surfaceramp[word] : 0;
}
