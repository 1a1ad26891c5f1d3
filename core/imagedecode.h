// imagedecode.h - a picture file's bytes into RGBA8 texels: LightWave's IFF ILBM by our own reader, the rest by stb_image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/lwobject.h"

// Null with *out holding the picture (rgba from the C heap, rows top to bottom); else the
// reason it was not had ("larger than 8192 x 8192", "not a picture we read", ...), *out
// left empty. Every read stays inside the bytes.
const char* decodeimage(const uint8_t* bytes, size_t n, lwimage* out);

// The same for an IFF FORM ILBM alone: 1 to 8 bitplanes with their CMAP (extra half-bright
// too), 24 and 32 planes of true colour; ByteRun1 or no compression; a mask plane passed over.
const char* decodeilbm(const uint8_t* bytes, size_t n, lwimage* out);
