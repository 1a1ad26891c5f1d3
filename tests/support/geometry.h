// geometry.h - test fixtures for the object arrays: an object installed without the reader.
#pragma once

#include <cstdint>
#include <vector>

// Puts an object in memory as the reader leaves it: pnts and pols copied into fresh blocks
// with their sizes, the five working arrays and dot allocated (zero-filled). Not prepared.
void setobject(const std::vector<float>& xyz, const std::vector<uint16_t>& words);

// setobject, then prepareobject.
void prepareobjectfrom(const std::vector<float>& xyz, const std::vector<uint16_t>& words);

// A cube of side 2 about the origin: 8 points, 6 quads, every face wound the same way.
struct Shape {
    std::vector<float> xyz;
    std::vector<uint16_t> words;
};
Shape cubeshape();
// A wavy sheet of (n - 1)^2 quads, each as two triangles, folded so that it hides parts of
// itself: small triangles everywhere, long spans, and pixels drawn more than once.
Shape wavysheet(int n);

// envmapbuf filled with a texture whose every texel differs from its neighbours (u + 3v).
void maketexture();

int32_t pointsofobject();
