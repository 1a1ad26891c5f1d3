// iffbytes.h - IFF bytes for the tests' objects: big-endian numbers, IDs, S0 names, chunks with 2- or 4-byte lengths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace iff {

using Bytes = std::vector<uint8_t>;

inline Bytes& operator+=(Bytes& a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes operator+(Bytes a, const Bytes& b)
{
    return a += b;
}
inline Bytes u2(uint32_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}
inline Bytes u4(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
inline Bytes id(const char* four)
{
    return Bytes(four, four + 4);
}
inline Bytes f4(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return u4(bits);
}
inline Bytes f8(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return u4(uint32_t(bits >> 32)) + u4(uint32_t(bits));
}
// A zero-terminated name padded to an even length.
inline Bytes s0(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    if (b.size() % 2)
        b.push_back(0);
    return b;
}
// A chunk or sub-chunk with a length of 2 or 4 bytes, padded to an even length.
inline Bytes sub(const char* four, const Bytes& data, int lenbytes = 2)
{
    Bytes b = id(four) + (lenbytes == 2 ? u2(uint32_t(data.size())) : u4(uint32_t(data.size()))) + data;
    if (data.size() % 2)
        b.push_back(0);
    return b;
}
inline Bytes chunk(const char* four, const Bytes& data)
{
    return sub(four, data, 4);
}
inline Bytes form(const char* type, const Bytes& body)
{
    return chunk("FORM", id(type) + body);
}
inline Bytes points(const std::vector<float>& xyz)
{
    Bytes b;
    for (float f : xyz)
        b += f4(f);
    return b;
}
// A whole object file: FORM, its type and its chunks.
inline Bytes objectfile(const char* type, const Bytes& chunks)
{
    const Bytes body = id(type) + chunks;
    return id("FORM") + u4(uint32_t(body.size())) + body;
}
// An LWO2 POLS chunk of FACE records with 2-byte indices.
inline Bytes faces(const std::vector<std::vector<uint32_t>>& all, const char* type = "FACE")
{
    Bytes b = id(type);
    for (const auto& f : all) {
        b += u2(uint32_t(f.size()));
        for (uint32_t v : f)
            b += u2(v);
    }
    return chunk("POLS", b);
}

}  // namespace iff
