// pngout.h - writing 8-bit palette-indexed and RGBA PNGs, and reading them back (for tests).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// palette: 256 entries 0xRRGGBB. False when the stream cannot be written.
bool writepng8(FILE* f, const uint8_t* pixels, int32_t width, int32_t height, const uint32_t* palette);
// rgba: width x height pixels of R, G, B and A bytes, not premultiplied.
bool writepngrgba(FILE* f, const uint8_t* rgba, int32_t width, int32_t height);

// Reads an 8-bit palette PNG: its indices, size and palette. False on any error.
bool readpng8(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
              int32_t& height, std::vector<uint32_t>& palette);
// Reads an 8-bit RGBA PNG (colour type 6) and nothing else. False on any error.
bool readpngrgba(const std::string& path, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height);
