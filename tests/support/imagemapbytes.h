// imagemapbytes.h - LWO2 bytes of textured objects for the tests: image blocks, their placement, an object wearing one clip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/iffbytes.h"
#include "tools/pngout.h"

namespace iff {

// A 2 x 2 PNG: red, green on the top row; blue, white below.
inline void writepicture(const std::string& path)
{
    const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writepngrgba(f, rgba, 2, 2));
    std::fclose(f);
}

inline Bytes vec12(float x, float y, float z)
{
    return f4(x) + f4(y) + f4(z);
}

// An image block of the colour channel with these attributes after its header, going over
// the layers below it by OPAC type `opactype` and `opacity`.
inline Bytes imageblock(const Bytes& attributes, const char* ordinal = "\x80", const char* channel = "COLR", int enabled = 1,
                        uint32_t opactype = 0, float opacity = 1.0f)
{
    const Bytes header = s0(ordinal) + sub("CHAN", id(channel)) + sub("ENAB", u2(uint32_t(enabled))) +
                         sub("OPAC", u2(opactype) + f4(opacity) + u2(0));
    return sub("BLOK", sub("IMAP", header) + attributes);
}

inline Bytes tmap(const Bytes& centre, const Bytes& size, const Bytes& rota = vec12(0, 0, 0))
{
    return sub("TMAP", sub("CNTR", centre + u2(0)) + sub("SIZE", size + u2(0)) + sub("ROTA", rota + u2(0)) +
                           sub("CSYS", u2(0)));
}

// An LWO2 object of these points and polygons (a POLS of `type`), every polygon of surface
// "Tex" (one CLIP, 1, "pic.png"), and the extra chunks after the polygons.
inline Bytes texobject(const std::vector<float>& pts, const std::vector<std::vector<uint32_t>>& polys, const Bytes& blocks,
                const Bytes& extra = {}, const char* clipname = "pic.png", const char* type = "FACE")
{
    Bytes ptag = id("SURF");
    for (size_t k = 0; k < polys.size(); k++)
        ptag += u2(uint32_t(k)) + u2(0);
    const Bytes clip = chunk("CLIP", u4(1) + sub("STIL", s0(clipname)));
    const Bytes surf = chunk("SURF", s0("Tex") + s0("") + sub("COLR", vec12(1, 1, 1) + u2(0)) + blocks);
    return objectfile("LWO2", chunk("TAGS", s0("Tex")) + clip + chunk("PNTS", points(pts)) + faces(polys, type) +
                                  chunk("PTAG", ptag) + extra + surf);
}

}  // namespace iff
