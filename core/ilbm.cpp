// ilbm.cpp - LightWave's own IFF ILBM pictures into RGBA8 texels: bitplanes with a palette, HAM, 24 and 32 planes.
//
// BMHD gives the size, the planes, the mask and the compression; CMAP the palette; CAMG the
// display modes that change what a pixel's planes mean (HAM, extra half-bright); BODY the rows,
// each plane's row after the other (the mask plane after them), ByteRun1-packed or not. Every
// read is checked against the bytes; a BODY that runs out is a damaged picture.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/imagedecode.h"
#include "core/imagefind.h"
#include "core/objfile.h"

namespace {

constexpr uint32_t ID_ILBM = idof("ILBM");
constexpr uint32_t ID_BMHD = idof("BMHD");
constexpr uint32_t ID_CMAP = idof("CMAP");
constexpr uint32_t ID_CAMG = idof("CAMG");
constexpr uint32_t ID_BODY = idof("BODY");

constexpr uint32_t CAMG_HAM = 0x800;
constexpr uint32_t CAMG_EHB = 0x80;
constexpr int MASK_PLANE = 1;        // BMHD masking: a plane of its own after the others
constexpr int MASK_COLOUR = 2;       // the transparent colour is see-through

struct bmhd {
    uint32_t width = 0, height = 0;
    int planes = 0, masking = 0, compression = 0;
    uint32_t transparent = 0;
};

// The next row's bytes (planes x rowbytes) from the body; false when it runs out.
bool takerow(const uint8_t*& p, const uint8_t* end, bool packed, uint8_t* row, size_t bytes)
{
    if (!packed) {
        if (size_t(end - p) < bytes)
            return false;
        std::memcpy(row, p, bytes);
        p += bytes;
        return true;
    }
    size_t at = 0;
    while (at < bytes) {
        if (p >= end)
            return false;
        const int8_t n = int8_t(*p++);
        if (n >= 0) {
            const size_t run = size_t(n) + 1;
            if (size_t(end - p) < run || bytes - at < run)
                return false;
            std::memcpy(row + at, p, run);
            p += run;
            at += run;
        } else if (n != -128) {
            const size_t run = size_t(1 - n);
            if (p >= end || bytes - at < run)
                return false;
            std::memset(row + at, *p++, run);
            at += run;
        }
    }
    return true;
}

inline uint32_t bitof(const uint8_t* plane, uint32_t x)
{
    return (plane[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

const char* decodeilbm(const uint8_t* bytes, size_t n, lwimage* out)
{
    *out = lwimage{};
    if (n < 12 || be32(bytes) != ID_FORM || be32(bytes + 8) != ID_ILBM)
        return "not an ILBM picture";
    const uint8_t* p = bytes + 12;
    const uint8_t* const end = bytes + std::min<uint64_t>(n, 8 + uint64_t(be32(bytes + 4)));
    bmhd h;
    bool hasbmhd = false;
    const uint8_t* cmap = nullptr;
    size_t colours = 0;
    uint32_t camg = 0;
    const uint8_t* body = nullptr;
    const uint8_t* bodyend = nullptr;
    while (end - p >= 8) {
        const uint32_t id = be32(p);
        const size_t len = std::min<size_t>(be32(p + 4), size_t(end - p - 8));
        const uint8_t* d = p + 8;
        if (id == ID_BMHD && len >= 20) {
            h.width = be16(d);
            h.height = be16(d + 2);
            h.planes = d[8];
            h.masking = d[9];
            h.compression = d[10];
            h.transparent = be16(d + 12);
            hasbmhd = true;
        } else if (id == ID_CMAP) {
            cmap = d;
            colours = len / 3;
        } else if (id == ID_CAMG && len >= 4) {
            camg = be32(d);
        } else if (id == ID_BODY) {
            body = d;
            bodyend = d + len;
        }
        p = d + len + (len & 1);
        if (p > end)
            break;
    }
    if (!hasbmhd || !body)
        return "damaged ILBM: no BMHD or no BODY";
    if (h.width == 0 || h.height == 0)
        return "damaged ILBM: no texels";
    if (h.width > uint32_t(MOSTIMAGESIDE) || h.height > uint32_t(MOSTIMAGESIDE))
        return "larger than 8192 x 8192";
    const bool truecolour = h.planes == 24 || h.planes == 32;
    if (!truecolour && (h.planes < 1 || h.planes > 8))
        return "unsupported ILBM: not 1 to 8, 24 or 32 planes";
    if (h.compression > 1)
        return "unsupported ILBM compression";
    const bool ham = !truecolour && (camg & CAMG_HAM) && (h.planes == 6 || h.planes == 8);
    const bool ehb = !truecolour && !ham && (camg & CAMG_EHB) && h.planes == 6;

    const size_t rowbytes = (size_t(h.width) + 15) / 16 * 2;
    const int planes = h.planes + (h.masking == MASK_PLANE ? 1 : 0);
    std::vector<uint8_t> row(rowbytes * size_t(planes));
    uint8_t* rgba = static_cast<uint8_t*>(std::malloc(size_t(h.width) * h.height * 4));
    if (!rgba)
        return "out of memory";
    // The palette a pixel's index names: CMAP, its half-bright second half, or a grey ramp.
    auto colour = [&](uint32_t index, uint8_t* to) {
        if (index < colours) {
            std::memcpy(to, cmap + 3 * index, 3);
        } else if (ehb && index >= 32 && index - 32 < colours) {
            for (int c = 0; c < 3; c++)
                to[c] = uint8_t(cmap[3 * (index - 32) + c] >> 1);
        } else if (colours == 0) {
            const uint32_t top = (1u << std::min(h.planes, 8)) - 1;
            to[0] = to[1] = to[2] = uint8_t(index * 255 / top);
        } else {
            to[0] = to[1] = to[2] = 0;
        }
    };
    const uint8_t* q = body;
    for (uint32_t y = 0; y < h.height; y++) {
        if (!takerow(q, bodyend, h.compression == 1, row.data(), row.size())) {
            std::free(rgba);
            return "damaged ILBM: its BODY ends early";
        }
        uint8_t* px = rgba + size_t(y) * h.width * 4;
        uint8_t held[3] = {0, 0, 0};
        if (ham)
            colour(0, held);             // HAM starts each row from the background colour
        for (uint32_t x = 0; x < h.width; x++, px += 4) {
            uint32_t value = 0;
            for (int b = 0; b < h.planes; b++)
                value |= bitof(row.data() + size_t(b) * rowbytes, x) << b;
            px[3] = 255;
            if (truecolour) {
                px[0] = uint8_t(value);
                px[1] = uint8_t(value >> 8);
                px[2] = uint8_t(value >> 16);
                px[3] = h.planes == 32 ? uint8_t(value >> 24) : 255;
                continue;
            }
            if (ham) {
                const int bits = h.planes - 2;
                const uint32_t data = value & ((1u << bits) - 1);
                const uint32_t control = value >> bits;
                // The data widened to 8 bits by repeating its top bits.
                const uint8_t wide = uint8_t(data << (8 - bits) | data >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0));
                if (control == 0)
                    colour(data, held);
                else
                    held[control == 1 ? 2 : control == 2 ? 0 : 1] = bits == 4 ? uint8_t(data * 17) : wide;
                std::memcpy(px, held, 3);
                continue;
            }
            colour(value, px);
            if (h.masking == MASK_COLOUR && value == h.transparent)
                px[3] = 0;
        }
    }
    out->width = int32_t(h.width);
    out->height = int32_t(h.height);
    out->rgba = rgba;
    return nullptr;
}
