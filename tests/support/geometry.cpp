// geometry.cpp - test fixtures for the object arrays.
#include "tests/support/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lwobject.h"
#include "core/objreader.h"
#include "display/envmap.h"
#include "geometry/object.h"
#include "platform/platform.h"

// Objects are built as plain vectors and installed straight into the program's global arrays.
// cubeshape and wavysheet make the vectors, setobject copies them into AllocVec blocks, and
// prepareobjectfrom then runs prepareobject on those. An empty array still asks for one byte.
template <class T> static T* block(size_t bytes)
{
    return static_cast<T*>(AllocVec(bytes ? bytes : 1));
}

void setobject(const std::vector<float>& xyz, const std::vector<uint16_t>& words)
{
    LwObject obj;
    obj.pntssize = static_cast<int32_t>(xyz.size() * 4);
    obj.polssize = static_cast<int32_t>(words.size() * 4);
    obj.pnts = block<float>(xyz.size() * 4);
    std::memcpy(obj.pnts, xyz.data(), xyz.size() * 4);
    obj.pols = block<uint32_t>(words.size() * 4);
    std::copy(words.begin(), words.end(), obj.pols);
    obj.lwopoints2 = block<float>(obj.pntssize);
    obj.lwopoints3 = block<float>(obj.pntssize);
    obj.lwonormals2 = block<float>(obj.pntssize);
    obj.lwonormals3 = block<float>(obj.pntssize);
    obj.lwofis = block<float>(obj.pntssize / 3);
    installobject(obj);
    FreeVec(dot);
    dot = block<uint8_t>(DOTBYTES);
}

void prepareobjectfrom(const std::vector<float>& xyz, const std::vector<uint16_t>& words)
{
    setobject(xyz, words);
    prepareobject();
}

Shape cubeshape()
{
    Shape s;
    // Bits 0, 1 and 2 of k choose the signs of x, y and z, so point 5 is (1, -1, 1).
    for (int k = 0; k < 8; k++) {
        s.xyz.push_back(k & 1 ? 1.0f : -1.0f);
        s.xyz.push_back(k & 2 ? 1.0f : -1.0f);
        s.xyz.push_back(k & 4 ? 1.0f : -1.0f);
    }
    // Counter-clockwise seen from outside, in the file's coordinates.
    const uint16_t faces[6][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5},
    };
    for (const auto& f : faces) {
        // A polygon is its point count, the indices and a closing surface number, so a quad takes
        // 6 words.
        s.words.push_back(4);
        for (uint16_t v : f)
            s.words.push_back(v);
        s.words.push_back(1);
    }
    return s;
}

Shape wavysheet(int n)
{
    Shape s;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            // Maps 0..n-1 onto -1..1, which needs n of at least 2; n may be at most 256 for the
            // point numbers to fit in 16 bits.
            const float u = static_cast<float>(i) / (n - 1) * 2.0f - 1.0f;
            const float v = static_cast<float>(j) / (n - 1) * 2.0f - 1.0f;
            s.xyz.insert(s.xyz.end(), {u * 100.0f, v * 100.0f, 60.0f * std::sin(5.0f * u) * std::cos(3.0f * v)});
        }
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            const uint16_t a = static_cast<uint16_t>(j * n + i), b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(c + 1);
            // Both triangles share the diagonal a-d; with n = 3, i = j = 1 they are 4, 8, 5 and 4,
            // 7, 8.
            s.words.insert(s.words.end(), {3, a, d, b, 1, 3, a, c, d, 1});
        }
    return s;
}


void maketexture()
{
    envmapbuf = block<uint8_t>(ENVMAPSIZE);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            envmapbuf[v * 256 + u] = static_cast<uint8_t>(u + 3 * v);
}

int32_t pointsofobject()
{
    // A point is three 4-byte floats, so 96 bytes are 8 points.
    return pntssize / 12;
}
