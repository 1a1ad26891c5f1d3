// mkobj.cpp - writes the sample objects (LWOB) that ship in data/.
//
//   mkobj OUTDIR          torus.lwo, sphere.lwo, cube.lwo (a die whose pips are detail
//                         polygons) and knot.lwo (a trefoil torus knot) into OUTDIR
//   mkobj --torus N OUT   a torus of about N triangles (at most 65535 points)
//
// Every face is wound so that the viewer shows its outside with the polygons not flipped:
// seen from outside, in the file's own coordinates, (P1 - P0) x (P2 - P0) points outward.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.141592653589793;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }

struct Poly {
    std::vector<uint16_t> index;
    uint16_t surface;                // 1-based, into the surface names
    std::vector<Poly> details;       // drawn over this one, in its plane
};

struct Mesh {
    std::vector<Vec> points;
    std::vector<Poly> polys;
    std::vector<std::string> surfaces;

    uint16_t point(Vec p)
    {
        points.push_back(p);
        return uint16_t(points.size() - 1);
    }

    // A face wound so that its normal agrees with outward (reversed if it does not).
    Poly face(std::vector<uint16_t> index, Vec outward, uint16_t surface) const
    {
        Vec n = cross(points[index[1]] - points[index[0]], points[index[2]] - points[index[0]]);
        if (dot(n, outward) < 0.0) {
            std::vector<uint16_t> reversed(index.rbegin(), index.rend());
            index = reversed;
        }
        return Poly{index, surface, {}};
    }

    Vec centroid(const std::vector<uint16_t>& index) const
    {
        Vec c{0, 0, 0};
        for (uint16_t k : index)
            c = c + points[k];
        return c * (1.0 / double(index.size()));
    }
};

// ---------------------------------------------------------------- the file

struct Writer {
    std::vector<uint8_t> bytes;

    void be16(uint16_t v)
    {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    void be32(uint32_t v)
    {
        be16(uint16_t(v >> 16));
        be16(uint16_t(v));
    }
    void id(const char* four) { bytes.insert(bytes.end(), four, four + 4); }
    // Names are terminated and padded to an even length, as IFF wants.
    void name(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        if (bytes.size() % 2)
            bytes.push_back(0);
    }
    size_t begin(const char* four)
    {
        id(four);
        be32(0);
        return bytes.size();
    }
    void end(size_t start)
    {
        uint32_t size = uint32_t(bytes.size() - start);
        for (int i = 0; i < 4; i++)
            bytes[start - 4 + i] = uint8_t(size >> (24 - 8 * i));
    }
};

void writerecord(Writer& w, const Poly& p)
{
    w.be16(uint16_t(p.index.size()));
    for (uint16_t k : p.index)
        w.be16(k);
    if (p.details.empty()) {
        w.be16(p.surface);
        return;
    }
    w.be16(uint16_t(-int(p.surface)));      // a negative surface: detail polygons follow
    w.be16(uint16_t(p.details.size()));
    for (const Poly& d : p.details)
        writerecord(w, d);
}

std::vector<uint8_t> lwob(const Mesh& m)
{
    Writer w;
    size_t form = w.begin("FORM");
    w.id("LWOB");

    size_t c = w.begin("PNTS");
    for (Vec p : m.points) {
        const float xyz[3] = {float(p.x), float(p.y), float(p.z)};
        for (float f : xyz) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            w.be32(u);
        }
    }
    w.end(c);

    c = w.begin("SRFS");
    for (const std::string& s : m.surfaces)
        w.name(s);
    w.end(c);

    c = w.begin("POLS");
    for (const Poly& p : m.polys)
        writerecord(w, p);
    w.end(c);

    // A plain grey for every surface: the viewer passes these over, other programs use them.
    for (const std::string& s : m.surfaces) {
        c = w.begin("SURF");
        w.name(s);
        w.id("COLR");
        w.be16(4);
        w.bytes.insert(w.bytes.end(), {200, 200, 200, 0});
        w.end(c);
    }
    w.end(form);
    return w.bytes;
}

bool save(const std::string& path, const Mesh& m)
{
    if (m.points.size() > 65535) {
        std::fprintf(stderr, "mkobj: %s would have %zu points, at most 65535 fit\n", path.c_str(),
                     m.points.size());
        return false;
    }
    std::vector<uint8_t> bytes = lwob(m);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "mkobj: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %zu points, %zu polygons\n", path.c_str(), m.points.size(), m.polys.size());
    return true;
}

// ---------------------------------------------------------------- shapes

// A closed tube around a closed curve: rings of `around` points at the curve's `along` points,
// each ring in the plane spanned by normal[i] and binormal[i]. Quads, or two triangles each.
Mesh tube(const std::vector<Vec>& centre, const std::vector<Vec>& normal,
          const std::vector<Vec>& binormal, int around, double radius, bool triangles)
{
    Mesh m;
    m.surfaces = {"Default"};
    int along = int(centre.size());
    for (int i = 0; i < along; i++)
        for (int j = 0; j < around; j++) {
            double a = 2.0 * PI * j / around;
            m.point(centre[i] + (normal[i] * std::cos(a) + binormal[i] * std::sin(a)) * radius);
        }
    auto at = [&](int i, int j) { return uint16_t((i % along) * around + j % around); };
    for (int i = 0; i < along; i++)
        for (int j = 0; j < around; j++) {
            std::vector<uint16_t> quad = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            Vec out = m.centroid(quad) - (centre[i] + centre[(i + 1) % along]) * 0.5;
            if (!triangles) {
                m.polys.push_back(m.face(quad, out, 1));
                continue;
            }
            m.polys.push_back(m.face({quad[0], quad[1], quad[2]}, out, 1));
            m.polys.push_back(m.face({quad[0], quad[2], quad[3]}, out, 1));
        }
    return m;
}

// A torus around the z axis: the ring lies in the screen's plane at the start.
Mesh torus(int along, int around, bool triangles)
{
    std::vector<Vec> centre, normal, binormal;
    for (int i = 0; i < along; i++) {
        double u = 2.0 * PI * i / along;
        Vec radial{std::cos(u), std::sin(u), 0.0};
        centre.push_back(radial * 1.0);
        normal.push_back(radial);
        binormal.push_back({0.0, 0.0, 1.0});
    }
    return tube(centre, normal, binormal, around, 0.4, triangles);
}

// The trefoil: the (2, 3) torus knot, its tube framed by parallel transport and the frame's
// remaining twist spread evenly along it so that the tube closes without a seam.
Mesh knot()
{
    const int along = 240;
    const int around = 12;
    auto curve = [](double t) {
        double r = 2.0 + std::cos(3.0 * t);
        return Vec{r * std::cos(2.0 * t), r * std::sin(2.0 * t), -std::sin(3.0 * t)};
    };
    std::vector<Vec> centre, tangent;
    for (int i = 0; i < along; i++) {
        double t = 2.0 * PI * i / along;
        centre.push_back(curve(t));
        tangent.push_back(unit(curve(t + 1e-5) - curve(t - 1e-5)));
    }
    std::vector<Vec> normal(along);
    normal[0] = unit(cross(tangent[0], {0.0, 0.0, 1.0}));
    for (int i = 1; i < along; i++) {
        Vec n = normal[i - 1];
        normal[i] = unit(n - tangent[i] * dot(n, tangent[i]));
    }
    Vec last = unit(normal[along - 1] - tangent[0] * dot(normal[along - 1], tangent[0]));
    double twist = std::atan2(dot(cross(last, normal[0]), tangent[0]), dot(last, normal[0]));
    std::vector<Vec> binormal(along);
    for (int i = 0; i < along; i++) {
        double a = twist * i / along;
        Vec b = cross(tangent[i], normal[i]);
        normal[i] = normal[i] * std::cos(a) + b * std::sin(a);
        binormal[i] = cross(tangent[i], normal[i]);
    }
    return tube(centre, normal, binormal, around, 0.4, true);
}

// A UV sphere: triangles at the poles, quads between.
Mesh sphere(int longitudes, int latitudes)
{
    Mesh m;
    m.surfaces = {"Default"};
    uint16_t top = m.point({0.0, 1.0, 0.0});
    for (int i = 1; i < latitudes; i++) {
        double t = PI * i / latitudes;
        for (int j = 0; j < longitudes; j++) {
            double p = 2.0 * PI * j / longitudes;
            m.point({std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)});
        }
    }
    uint16_t bottom = m.point({0.0, -1.0, 0.0});
    auto at = [&](int ring, int j) { return uint16_t(1 + ring * longitudes + j % longitudes); };
    for (int j = 0; j < longitudes; j++) {
        std::vector<uint16_t> cap = {top, at(0, j), at(0, j + 1)};
        m.polys.push_back(m.face(cap, m.centroid(cap), 1));
        for (int ring = 0; ring + 1 < latitudes - 1; ring++) {
            std::vector<uint16_t> quad = {at(ring, j), at(ring + 1, j), at(ring + 1, j + 1), at(ring, j + 1)};
            m.polys.push_back(m.face(quad, m.centroid(quad), 1));
        }
        cap = {bottom, at(latitudes - 2, j + 1), at(latitudes - 2, j)};
        m.polys.push_back(m.face(cap, m.centroid(cap), 1));
    }
    return m;
}

// A die: six square faces, each carrying its pips as detail polygons (octagons lifted a hair
// off the face, so that they stay on top whatever the depth rounding does).
Mesh die()
{
    Mesh m;
    m.surfaces = {"Body", "Pips"};
    struct Side {
        Vec normal, u, v;
        int pips;
    };
    // Opposite sides add up to seven; the side facing the viewer at the start shows one.
    const Side sides[6] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 1}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, 6},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 2},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 5},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 3},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, 4},
    };
    // Pip centres on a 3 x 3 grid of the face, for one to six pips.
    const int layout[7][6][2] = {
        {},
        {{0, 0}},
        {{-1, -1}, {1, 1}},
        {{-1, -1}, {0, 0}, {1, 1}},
        {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
        {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}},
        {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}},
    };
    for (const Side& s : sides) {
        std::vector<uint16_t> corners;
        for (int k = 0; k < 4; k++) {
            double a = k < 2 ? -1.0 : 1.0, b = (k == 1 || k == 2) ? 1.0 : -1.0;
            corners.push_back(m.point(s.normal + s.u * a + s.v * b));
        }
        Poly body = m.face(corners, s.normal, 1);
        for (int p = 0; p < s.pips; p++) {
            Vec c = s.normal * 1.01 + s.u * (0.5 * layout[s.pips][p][0]) + s.v * (0.5 * layout[s.pips][p][1]);
            std::vector<uint16_t> ring;
            for (int k = 0; k < 8; k++) {
                double a = 2.0 * PI * (k + 0.5) / 8;
                ring.push_back(m.point(c + s.u * (0.16 * std::cos(a)) + s.v * (0.16 * std::sin(a))));
            }
            body.details.push_back(m.face(ring, s.normal, 2));
        }
        m.polys.push_back(body);
    }
    return m;
}

// Segments for about n triangles, the tube's ring about half as fine as its length.
bool torussize(long n, int* along, int* around)
{
    if (n < 18)
        return false;
    *around = std::max(3, int(std::lround(std::sqrt(double(n) / 4.0))));
    *along = std::max(3, int(std::lround(double(n) / (2.0 * *around))));
    return long(*along) * *around <= 65535;
}

int usage()
{
    std::fprintf(stderr, "usage: mkobj OUTDIR\n       mkobj --torus TRIANGLES OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--torus") == 0) {
        char* end = nullptr;
        long n = std::strtol(argv[2], &end, 10);
        int along, around;
        if (*end || !torussize(n, &along, &around)) {
            std::fprintf(stderr, "mkobj: %s triangles: give 18 to about 131000\n", argv[2]);
            return 2;
        }
        return save(argv[3], torus(along, around, true)) ? 0 : 1;
    }
    if (argc != 2 || argv[1][0] == '-')
        return usage();
    std::string dir = argv[1];
    bool ok = save(dir + "/torus.lwo", torus(48, 24, false));
    ok = save(dir + "/sphere.lwo", sphere(32, 16)) && ok;
    ok = save(dir + "/cube.lwo", die()) && ok;
    ok = save(dir + "/knot.lwo", knot()) && ok;
    return ok ? 0 : 1;
}
