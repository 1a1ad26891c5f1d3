// smoothing.h - the surfaces style's shading vertices: each polygon corner's normal, smoothed as LightWave smooths a surface, and its light for the frame.
//
// A point's normal for a polygon is the sum of the face normals of the polygons of the same
// surface that meet at the point within the surface's smoothing angle of that polygon; a
// surface without smoothing is lit flat, by its face normal. Corners that come out with the
// same surface and the same polygons share one shading vertex, so a smooth object has about
// as many vertices as points. The table is made at the first frame of the style that needs
// it (the preparation has placed the points by then) and kept until another object is
// installed.
#pragma once

#include <cstdint>

struct shadingtable {
    const uint32_t* list = nullptr;  // the list and points it was made for
    int64_t words = -1;
    const float* points = nullptr;
    int32_t vertices = 0;
    uint32_t* corner = nullptr;      // each word of pols that is an index: its corner's vertex
    float* normals2 = nullptr;       // each vertex: its normal in model space, 3 floats
    float* normals3 = nullptr;       // and rotated for the frame
    uint32_t* surface = nullptr;     // each vertex: its surface's entry in the table
    float* front = nullptr;          // each vertex: its colour value this frame, seen from the front
    float* back = nullptr;           // and from behind (a double-sided surface's polygons)
    float* lit = nullptr;            // each vertex: the Gouraud style's light this frame
    float* unlit = nullptr;          // each vertex: -1.0, the light cache vertexlights fills from
    uint8_t* doublesided = nullptr;  // each surface of the object: 1 when both its sides show
    uint8_t* texels = nullptr;       // each word of pols that is a textured corner: its texel's
                                     // byte (raster/polys.cpp makes it for the surfaces style)
    int32_t surfaces = 0;
    bool rotated = false;            // normals3 has been rotated once
};
extern shadingtable shading;

// The table for the shown object, made when it is not there yet; false without memory.
bool makeshading();
// Forgets the table (another object is installed); the next frame makes it anew.
void forgetshading();

// The frame's rotated normals (unless the light turns instead) and every vertex's colour
// values: palette indices ramp * levels + level of display/colormap.h, as floats that the
// Gouraud filler steps across a triangle without leaving the ramp.
void shadevertices(bool rotate);
