// pngout.cpp - 8-bit palette PNG files through libpng.
#include "tools/pngout.h"

bool writepng8(const std::string&, const uint8_t*, int32_t, int32_t, const uint32_t*) { return false; }
bool readpng8(const std::string&, std::vector<uint8_t>&, int32_t&, int32_t&, std::vector<uint32_t>&) { return false; }
