// imagedecode.cpp - a picture file's bytes into RGBA8 texels: LightWave's IFF ILBM by our own reader, the rest by stb_image.
#include "core/imagedecode.h"

#include <cstdlib>
#include <cstring>

#include "core/imagefind.h"

// stb_image's code lives here alone, with the decoders of the formats LightWave users keep
// their pictures in, reading from memory only (the file is opened by the platform's safe
// open) and refusing a side past ours before it allocates.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_PSD
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS MOSTIMAGESIDE
#define STBI_MALLOC(bytes) std::malloc(bytes)
#define STBI_REALLOC(block, bytes) std::realloc(block, bytes)
#define STBI_FREE(block) std::free(block)
#include <stb_image.h>

namespace {

const char* const TOOLARGE = "larger than 8192 x 8192";

bool isilbm(const uint8_t* b, size_t n)
{
    return n >= 12 && std::memcmp(b, "FORM", 4) == 0 && std::memcmp(b + 8, "ILBM", 4) == 0;
}

}  // namespace

const char* decodeimage(const uint8_t* bytes, size_t n, lwimage* out)
{
    *out = lwimage{};
    if (isilbm(bytes, n))
        return decodeilbm(bytes, n, out);
    if (n == 0 || n > size_t(INT32_MAX))
        return "not a picture we read";
    int w, h, comp;
    if (!stbi_info_from_memory(bytes, int(n), &w, &h, &comp))
        return "not a picture we read";
    if (w <= 0 || h <= 0)
        return "not a picture we read";
    if (w > MOSTIMAGESIDE || h > MOSTIMAGESIDE)
        return TOOLARGE;
    uint8_t* rgba = stbi_load_from_memory(bytes, int(n), &w, &h, &comp, 4);
    if (!rgba)
        return stbi_failure_reason() ? stbi_failure_reason() : "damaged";
    out->width = w;
    out->height = h;
    out->rgba = rgba;
    return nullptr;
}
