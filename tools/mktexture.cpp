// mktexture.cpp - writes the default env-map texture, a soft highlight.
//
//   mktexture OUT     256 x 256 bytes, row after row, no header
//
// The env-map mode looks the texture up at the x and y of a point's turned normal (length
// 123) from the centre, so texel (128 + u, 128 + v) stands for the normal whose x and y are
// u and v; the disc of radius 123 holds every direction. Each texel is lit as a shiny ball
// would be by a light from the upper left in front, where the light modes have theirs: a
// dim ambient, a broad diffuse falloff, a soft specular spot and a faint rim at the edge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int SIDE = 256;
constexpr double RADIUS = 123.0;

// The normals the texture is read with point away from the viewer on a visible face, so the
// light (upper left, in front) sits at positive u and v here. HALF lies half-way between the
// light and the viewer.
const double LIGHT[3] = {1.0 / std::sqrt(11.0), 1.0 / std::sqrt(11.0), 3.0 / std::sqrt(11.0)};
const double HALF[3] = {LIGHT[0], LIGHT[1], LIGHT[2] + 1.0};
const double HALFLENGTH = std::sqrt(HALF[0] * HALF[0] + HALF[1] * HALF[1] + HALF[2] * HALF[2]);

double texel(int column, int row)
{
    double u = (column - 128 + 0.5) / RADIUS;
    double v = (row - 128 + 0.5) / RADIUS;
    double r2 = u * u + v * v;
    if (r2 > 1.0) {                  // beyond every normal: keep the rim's value, fading out
        double r = std::sqrt(r2);
        u /= r;
        v /= r;
        r2 = 1.0;
    }
    double w = std::sqrt(1.0 - r2);
    double diffuse = std::max(0.0, u * LIGHT[0] + v * LIGHT[1] + w * LIGHT[2]);
    double specular =
        std::pow(std::max(0.0, (u * HALF[0] + v * HALF[1] + w * HALF[2]) / HALFLENGTH), 24.0);
    double rim = std::pow(1.0 - w, 3.0);
    return 12.0 + 150.0 * diffuse + 110.0 * specular + 40.0 * rim;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mktexture OUT\n");
        return 2;
    }
    std::vector<uint8_t> bytes(SIDE * SIDE);
    for (int row = 0; row < SIDE; row++)
        for (int column = 0; column < SIDE; column++) {
            double v = std::clamp(texel(column, row), 0.0, 255.0);
            bytes[size_t(row) * SIDE + size_t(column)] = uint8_t(std::lround(v));
        }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "mktexture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
