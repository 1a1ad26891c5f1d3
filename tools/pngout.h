// pngout.h - writing an 8-bit palette-indexed PNG, and reading one back (for tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// palette: 256 entries 0xRRGGBB. False when the file cannot be written.
bool writepng8(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height,
               const uint32_t* palette);
// Reads an 8-bit palette PNG: its indices, size and palette. False on any error.
bool readpng8(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
              int32_t& height, std::vector<uint32_t>& palette);
