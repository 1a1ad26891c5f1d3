// mkobj.cpp - writes the sample objects that ship in data/, and tori of any size.
//
//   mkobj OUTDIR          torus.lwo, sphere.lwo, cube.lwo (a die whose pips are detail
//                         polygons) and knot.lwo (a trefoil torus knot) as LWOB, and
//                         chain.lwo (three linked rings, one layer each) as LWO2, into OUTDIR,
//                         and a globe wearing its picture in LWO2, in a content folder:
//                         Content/Objects/globe.lwo and Content/Images/globe.png
//   mkobj --lwo2 OUTDIR   the first five as LWO2 (--lwo3: as LWO3); the die's pips come before
//                         the face they lie on, where the LWOB reader puts them
//   mkobj [--lwo2 | --lwo3] [--layers K] [--surfaces S] [--cage | --quads] --torus N OUT
//                         a torus of about N triangles: LWOB holds at most 65535 points,
//                         the others 16777215 a layer; K layers share the tube between them,
//                         and S surfaces of colours round the colour wheel its rings; --cage:
//                         its quads (N / 2 of them) as a subdivision cage (PTCH); --quads:
//                         the same quads as plain polygons
//   mkobj [--lwo2 | --lwo3] --sphere N OUT
//                         a UV sphere of about N triangles
//   ... --image SIDE ...  (LWO2 and LWO3, with --torus or --sphere) the object's surface wears
//                         a colour image map of OUT's name with .png, written beside it:
//                         SIDE x SIDE texels of a coloured checker, cylindrical about Y on
//                         the torus, spherical about Y on the sphere
//
// Every face is wound so that the viewer shows its outside with the polygons not flipped:
// seen from outside, in the file's own coordinates, (P1 - P0) x (P2 - P0) points outward.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/pngout.h"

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
    std::vector<uint32_t> index;
    uint32_t surface;                // 1-based, into the surface names
    std::vector<Poly> details;       // drawn over this one, in its plane
};

struct Mesh {
    std::vector<Vec> points;
    std::vector<Poly> polys;
    std::vector<std::string> surfaces;
    std::string name = "Layer";      // LWO2 and LWO3: one layer each
    bool patches = false;            // ... written as a subdivision cage (PTCH)

    uint32_t point(Vec p)
    {
        points.push_back(p);
        return uint32_t(points.size() - 1);
    }

    // A face wound so that its normal agrees with outward (reversed if it does not).
    Poly face(std::vector<uint32_t> index, Vec outward, uint32_t surface) const
    {
        Vec n = cross(points[index[1]] - points[index[0]], points[index[2]] - points[index[0]]);
        if (dot(n, outward) < 0.0) {
            std::vector<uint32_t> reversed(index.rbegin(), index.rend());
            index = reversed;
        }
        return Poly{index, surface, {}};
    }

    Vec centroid(const std::vector<uint32_t>& index) const
    {
        Vec c{0, 0, 0};
        for (uint32_t k : index)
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
    void f4(double v)
    {
        const float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        be32(u);
    }
    void vec(Vec v)
    {
        f4(v.x);
        f4(v.y);
        f4(v.z);
    }
    // An LWO2 index: two bytes, or four (0xFF, then 24 bits) from 0xFF00 on.
    void vx(uint32_t v)
    {
        if (v < 0xFF00)
            be16(uint16_t(v));
        else
            be32(0xFF000000u | v);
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
    // LWO2 and LWO3 follow IFF: a chunk of odd length has a pad byte after it.
    void endpadded(size_t start)
    {
        end(start);
        if ((bytes.size() - start) % 2)
            bytes.push_back(0);
    }
    // A sub-chunk of a surface or a clip: LWO2 gives it a 2-byte length, LWO3 a 4-byte one.
    size_t beginsub(const char* four, bool lwo3)
    {
        if (lwo3)
            return begin(four);
        id(four);
        be16(0);
        return bytes.size();
    }
    void endsub(size_t start, bool lwo3)
    {
        if (lwo3)
            return endpadded(start);
        const size_t size = bytes.size() - start;
        bytes[start - 2] = uint8_t(size >> 8);
        bytes[start - 1] = uint8_t(size);
        if (size % 2)
            bytes.push_back(0);
    }
    // What LWO2 nests as a sub-chunk LWO3 nests as a FORM of that type.
    size_t beginnest(const char* four, bool lwo3)
    {
        if (!lwo3)
            return beginsub(four, false);
        const size_t c = begin("FORM");
        id(four);
        return c;
    }
    // A nest's own leading data: LWO3 keeps it in a chunk of four spaces (ended by endlead).
    size_t beginlead(bool lwo3) { return lwo3 ? begin("    ") : 0; }
    void endlead(size_t start, bool lwo3)
    {
        if (lwo3)
            endpadded(start);
    }
};

void pntschunk(Writer& w, const Mesh& m)
{
    size_t c = w.begin("PNTS");
    for (Vec p : m.points)
        w.vec(p);
    w.end(c);
}

void writerecord(Writer& w, const Poly& p)
{
    w.be16(uint16_t(p.index.size()));
    for (uint32_t k : p.index)
        w.be16(uint16_t(k));
    if (p.details.empty()) {
        w.be16(uint16_t(p.surface));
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

    pntschunk(w, m);

    size_t c = w.begin("SRFS");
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

// ---------------------------------------------------------------- LWO2 and LWO3

enum Format { LWOB, LWO2, LWO3 };

// A polygon's records in LWO2, which has no detail polygons: its details first, then itself,
// the order the LWOB reader gives them, so that both forms draw alike.
void flatten(const Poly& p, std::vector<const Poly*>& out)
{
    for (const Poly& d : p.details)
        out.push_back(&d);
    out.push_back(&p);
}

void layer(Writer& w, const Mesh& m, uint16_t number, const std::vector<std::string>& tags)
{
    Vec centre{0, 0, 0};
    for (Vec p : m.points)
        centre = centre + p * (1.0 / double(m.points.size()));
    size_t c = w.begin("LAYR");
    w.be16(number);
    w.be16(0);                               // flags: shown
    w.vec(centre);                           // the pivot: it turns the layer in animation only
    w.name(m.name);
    if (number > 0)
        w.be16(0);                           // the parent: the first layer
    w.endpadded(c);

    pntschunk(w, m);
    c = w.begin("BBOX");
    Vec lo = m.points[0], hi = m.points[0];
    for (Vec p : m.points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    w.vec(lo);
    w.vec(hi);
    w.end(c);

    std::vector<const Poly*> records;
    for (const Poly& p : m.polys)
        flatten(p, records);
    c = w.begin("POLS");
    w.id(m.patches ? "PTCH" : "FACE");
    for (const Poly* p : records) {
        w.be16(uint16_t(p->index.size()));   // no flags
        for (uint32_t k : p->index)
            w.vx(k);
    }
    w.endpadded(c);

    c = w.begin("PTAG");
    w.id("SURF");
    for (size_t r = 0; r < records.size(); r++) {
        const std::string& surface = m.surfaces[records[r]->surface - 1];
        w.vx(uint32_t(r));
        w.be16(uint16_t(std::find(tags.begin(), tags.end(), surface) - tags.begin()));
    }
    w.endpadded(c);
}

// The colour of the k-th of many surfaces (a torus of --surfaces): spread round the colour
// wheel; the samples' few surfaces are a plain grey.
Vec surfacecolour(size_t k, size_t of)
{
    if (of <= 16)
        return {200.0 / 255.0, 200.0 / 255.0, 200.0 / 255.0};
    const double h = 2.0 * PI * double(k) / double(of);
    return {0.5 + 0.5 * std::cos(h), 0.5 + 0.5 * std::cos(h - 2.0 * PI / 3.0), 0.5 + 0.5 * std::cos(h + 2.0 * PI / 3.0)};
}

// The colour image map a surface wears (--image): clip 1, the picture beside the object.
struct ImageMap {
    std::string file;            // as the clip names it: the picture's base name
    uint16_t projection = 1;     // 1 cylindrical, 2 spherical
    Vec size{1, 1, 1};
};

void clip(Writer& w, const ImageMap& m, bool lwo3)
{
    size_t c = lwo3 ? w.beginnest("CLIP", true) : w.begin("CLIP");
    size_t lead = w.beginlead(lwo3);
    w.be32(1);
    w.endlead(lead, lwo3);
    size_t still = w.beginnest("STIL", lwo3);
    lead = w.beginlead(lwo3);
    w.name(m.file);
    w.endlead(lead, lwo3);
    w.endsub(still, lwo3);
    w.endpadded(c);
}

void vecsub(Writer& w, const char* four, Vec v, bool lwo3)
{
    size_t c = w.beginsub(four, lwo3);
    w.vec(v);
    w.vx(0);                                 // no envelope
    w.endsub(c, lwo3);
}

void u2sub(Writer& w, const char* four, std::initializer_list<uint16_t> values, bool lwo3)
{
    size_t c = w.beginsub(four, lwo3);
    for (uint16_t v : values)
        w.be16(v);
    w.endsub(c, lwo3);
}

void f4sub(Writer& w, const char* four, double v, bool lwo3)
{
    size_t c = w.beginsub(four, lwo3);
    w.f4(v);
    w.vx(0);
    w.endsub(c, lwo3);
}

// The colour channel's one image layer, about Y, repeating, fully over the surface's colour.
void imageblock(Writer& w, const ImageMap& m, bool lwo3)
{
    size_t blok = w.beginnest("BLOK", lwo3);
    size_t head = w.beginnest("IMAP", lwo3);
    size_t lead = w.beginlead(lwo3);
    w.name("\x80");                          // the ordinal
    w.endlead(lead, lwo3);
    size_t c = w.beginsub("CHAN", lwo3);
    w.id("COLR");
    w.endsub(c, lwo3);
    u2sub(w, "ENAB", {1}, lwo3);
    c = w.beginsub("OPAC", lwo3);
    w.be16(0);
    w.f4(1.0);
    w.vx(0);
    w.endsub(c, lwo3);
    w.endsub(head, lwo3);
    size_t tmap = w.beginnest("TMAP", lwo3);
    vecsub(w, "CNTR", {0, 0, 0}, lwo3);
    vecsub(w, "SIZE", m.size, lwo3);
    vecsub(w, "ROTA", {0, 0, 0}, lwo3);
    u2sub(w, "CSYS", {0}, lwo3);
    w.endsub(tmap, lwo3);
    u2sub(w, "PROJ", {m.projection}, lwo3);
    u2sub(w, "AXIS", {1}, lwo3);
    c = w.beginsub("IMAG", lwo3);
    w.vx(1);
    w.endsub(c, lwo3);
    u2sub(w, "WRAP", {1, 1}, lwo3);
    f4sub(w, "WRPW", 1.0, lwo3);
    f4sub(w, "WRPH", 1.0, lwo3);
    w.endsub(blok, lwo3);
}

// LWO3 keeps each surface in a FORM of its own, its name and source in a chunk of four spaces.
void surface(Writer& w, const std::string& name, Vec colour, Format format, const ImageMap* image)
{
    size_t c = format == LWO3 ? w.begin("FORM") : w.begin("SURF");
    if (format == LWO3)
        w.id("SURF");
    const size_t lead = w.beginlead(format == LWO3);
    w.name(name);
    w.name("");                              // no source surface
    w.endlead(lead, format == LWO3);
    w.id("COLR");
    if (format == LWO3)
        w.be32(14);
    else
        w.be16(14);
    w.f4(colour.x);
    w.f4(colour.y);
    w.f4(colour.z);
    w.vx(0);                                 // no envelope
    if (image)
        imageblock(w, *image, format == LWO3);
    w.endpadded(c);
}

std::vector<uint8_t> lwo2(const std::vector<Mesh>& layers, Format format, const ImageMap* image)
{
    Writer w;
    size_t form = w.begin("FORM");
    w.id(format == LWO3 ? "LWO3" : "LWO2");

    std::vector<std::string> tags;           // every layer's surfaces, once each
    for (const Mesh& m : layers)
        for (const std::string& s : m.surfaces)
            if (std::find(tags.begin(), tags.end(), s) == tags.end())
                tags.push_back(s);
    size_t c = w.begin("TAGS");
    for (const std::string& s : tags)
        w.name(s);
    w.endpadded(c);
    if (image)
        clip(w, *image, format == LWO3);

    for (size_t l = 0; l < layers.size(); l++)
        layer(w, layers[l], uint16_t(l), tags);
    for (size_t k = 0; k < tags.size(); k++)
        surface(w, tags[k], surfacecolour(k, tags.size()), format, k == 0 ? image : nullptr);
    w.end(form);
    return w.bytes;
}

// LWOB names its points with 16 bits, LWO2 and LWO3 with 24 bits a layer.
bool fits(const std::string& path, const std::vector<Mesh>& layers, Format format)
{
    const size_t most = format == LWOB ? 65535 : 0xFFFFFF;
    if (format == LWOB && layers.size() != 1) {
        std::fprintf(stderr, "mkobj: %s: LWOB holds one layer\n", path.c_str());
        return false;
    }
    for (const Mesh& m : layers) {
        if (m.points.empty() || m.points.size() > most) {
            std::fprintf(stderr, "mkobj: %s would have %zu points in a layer, at most %zu fit\n",
                         path.c_str(), m.points.size(), most);
            return false;
        }
    }
    return true;
}

bool save(const std::string& path, const std::vector<Mesh>& layers, Format format, const ImageMap* image = nullptr)
{
    if (!fits(path, layers, format))
        return false;
    std::vector<uint8_t> bytes = format == LWOB ? lwob(layers[0]) : lwo2(layers, format, image);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "mkobj: cannot write %s\n", path.c_str());
        return false;
    }
    size_t points = 0, polys = 0;
    for (const Mesh& m : layers) {
        points += m.points.size();
        polys += m.polys.size();
    }
    std::printf("%s: %zu points, %zu polygons", path.c_str(), points, polys);
    if (layers.size() > 1)
        std::printf(", %zu layers", layers.size());
    std::printf("\n");
    return true;
}

bool save(const std::string& path, const Mesh& m, Format format, const ImageMap* image = nullptr)
{
    return save(path, std::vector<Mesh>{m}, format, image);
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
    auto at = [&](int i, int j) { return uint32_t((i % along) * around + j % around); };
    for (int i = 0; i < along; i++)
        for (int j = 0; j < around; j++) {
            std::vector<uint32_t> quad = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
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
    uint32_t top = m.point({0.0, 1.0, 0.0});
    for (int i = 1; i < latitudes; i++) {
        double t = PI * i / latitudes;
        for (int j = 0; j < longitudes; j++) {
            double p = 2.0 * PI * j / longitudes;
            m.point({std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)});
        }
    }
    uint32_t bottom = m.point({0.0, -1.0, 0.0});
    auto at = [&](int ring, int j) { return uint32_t(1 + ring * longitudes + j % longitudes); };
    for (int j = 0; j < longitudes; j++) {
        std::vector<uint32_t> cap = {top, at(0, j), at(0, j + 1)};
        m.polys.push_back(m.face(cap, m.centroid(cap), 1));
        for (int ring = 0; ring + 1 < latitudes - 1; ring++) {
            std::vector<uint32_t> quad = {at(ring, j), at(ring + 1, j), at(ring + 1, j + 1), at(ring, j + 1)};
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
        std::vector<uint32_t> corners;
        for (int k = 0; k < 4; k++) {
            double a = k < 2 ? -1.0 : 1.0, b = (k == 1 || k == 2) ? 1.0 : -1.0;
            corners.push_back(m.point(s.normal + s.u * a + s.v * b));
        }
        Poly body = m.face(corners, s.normal, 1);
        for (int p = 0; p < s.pips; p++) {
            Vec c = s.normal * 1.01 + s.u * (0.5 * layout[s.pips][p][0]) + s.v * (0.5 * layout[s.pips][p][1]);
            std::vector<uint32_t> ring;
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

// A ring of the chain: a torus of tube radius 0.25 around the circle of radius 1 about
// centre, lying in the xy plane or, upright, in the xz plane.
Mesh ring(Vec centre, bool upright, bool triangles)
{
    const int along = 24;
    std::vector<Vec> middle, normal, binormal;
    for (int i = 0; i < along; i++) {
        double u = 2.0 * PI * i / along;
        Vec radial = upright ? Vec{std::cos(u), 0.0, std::sin(u)} : Vec{std::cos(u), std::sin(u), 0.0};
        middle.push_back(centre + radial);
        normal.push_back(radial);
        binormal.push_back(upright ? Vec{0.0, 1.0, 0.0} : Vec{0.0, 0.0, 1.0});
    }
    return tube(middle, normal, binormal, 10, 0.25, triangles);
}

// Three linked rings, a layer each: quads, a subdivision cage of quads upright through both
// of the others, and triangles.
std::vector<Mesh> chain()
{
    std::vector<Mesh> layers = {ring({-1.4, 0, 0}, false, false), ring({0, 0, 0}, true, false),
                                ring({1.4, 0, 0}, false, true)};
    const char* names[3] = {"Left", "Middle", "Right"};
    for (int l = 0; l < 3; l++) {
        layers[l].name = names[l];
        layers[l].surfaces = {std::string(names[l]) + " ring"};
    }
    layers[1].patches = true;
    return layers;
}

// The polygons in k runs of about the same length, each run a layer with its own points
// (a point that two runs share is in both).
std::vector<Mesh> splitlayers(const Mesh& m, int k)
{
    std::vector<Mesh> layers(k);
    std::vector<int> owner(m.points.size(), -1);
    std::vector<uint32_t> local(m.points.size());
    for (int l = 0; l < k; l++) {
        Mesh& part = layers[l];
        part.surfaces = m.surfaces;
        part.name = "Part " + std::to_string(l + 1);
        for (size_t i = m.polys.size() * l / k; i < m.polys.size() * (l + 1) / k; i++) {
            Poly p = m.polys[i];
            for (uint32_t& v : p.index) {
                if (owner[v] != l) {
                    owner[v] = l;
                    local[v] = part.point(m.points[v]);
                }
                v = local[v];
            }
            part.polys.push_back(p);
        }
    }
    return layers;
}

// Segments for about n triangles, the tube's ring about half as fine as its length.
bool torussize(long n, int* along, int* around)
{
    if (n < 18 || n > 100000000)
        return false;
    *around = std::max(3, int(std::lround(std::sqrt(double(n) / 4.0))));
    *along = std::max(3, int(std::lround(double(n) / (2.0 * *around))));
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: mkobj [--lwo2 | --lwo3] OUTDIR\n"
                         "       mkobj [--lwo2 | --lwo3] [--layers K] [--surfaces S] [--cage | --quads] --torus TRIANGLES OUT\n"
                         "       mkobj [--lwo2 | --lwo3] --sphere TRIANGLES OUT\n"
                         "       mkobj --lwo2 | --lwo3 --image SIDE --torus TRIANGLES | --sphere TRIANGLES OUT\n");
    return 2;
}

bool number(const char* text, long* n)
{
    char* end = nullptr;
    *n = std::strtol(text, &end, 10);
    return *text && !*end;
}

// The torus's polygons in `count` surfaces, a ring of quads after another in each.
void manysurfaces(Mesh& m, long count, int around)
{
    m.surfaces.clear();
    for (long k = 0; k < count; k++)
        m.surfaces.push_back("Surface " + std::to_string(k));
    for (size_t p = 0; p < m.polys.size(); p++)
        m.polys[p].surface = uint32_t(1 + (p / size_t(2 * around)) % size_t(count));
}

// ---------------------------------------------------------------- the picture

// An 8 x 8 checker of cells round the colour wheel, each darker to its right and lighter to
// its bottom with a dark line at its edges: where a texel lands shows, and the colours are
// more than the ramps hold, as in a real picture.
std::vector<uint8_t> checker(int side)
{
    std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4);
    const int cell = std::max(1, side / 8);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const int cx = x / cell, cy = y / cell;
            const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
            const double h = 2.0 * PI * double((cx + 3 * cy) % 8) / 8.0 + ((cx + cy) % 2 ? PI / 8.0 : 0.0);
            const double shade = (1.0 - 0.5 * fx) * (0.6 + 0.4 * fy);
            const bool edge = x % cell >= cell - 2 || y % cell >= cell - 2;
            const double c[3] = {0.5 + 0.5 * std::cos(h), 0.5 + 0.5 * std::cos(h - 2.0 * PI / 3.0),
                                 0.5 + 0.5 * std::cos(h + 2.0 * PI / 3.0)};
            uint8_t* t = &rgba[(size_t(y) * size_t(side) + size_t(x)) * 4];
            for (int k = 0; k < 3; k++)
                t[k] = uint8_t(std::lround(edge ? 20.0 : 255.0 * c[k] * shade));
            t[3] = 255;
        }
    return rgba;
}

// The globe's picture, longitude across (its seam at the back, where the spherical map puts
// it) and latitude down: seas deepening away from the coasts, land of a few waves' sum
// greening toward the equator, ice at the poles, and a line every 30 degrees.
std::vector<uint8_t> globepicture(int w, int h)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double lon = 2.0 * PI * (x + 0.5) / w, lat = PI * (0.5 - (y + 0.5) / h);
            const double land = std::sin(2.0 * lon + 1.0) * std::cos(3.0 * lat) + 0.6 * std::sin(5.0 * lon - 2.0 * lat) +
                                0.35 * std::cos(9.0 * lon + 4.0 * lat) - 0.25;
            const double polar = std::fabs(lat) / (PI / 2.0);
            double c[3];
            if (polar > 0.85) {
                c[0] = c[1] = c[2] = 0.92;
            } else if (land > 0.0) {
                const double green = std::cos(lat), dry = std::min(1.0, land);
                c[0] = 0.25 + 0.45 * dry * (1.0 - green);
                c[1] = 0.45 + 0.2 * green - 0.1 * dry;
                c[2] = 0.15;
            } else {
                const double deep = std::min(1.0, -land);
                c[0] = 0.05;
                c[1] = 0.25 - 0.12 * deep;
                c[2] = 0.65 - 0.2 * deep;
            }
            const double degx = x * 360.0 / w, degy = y * 180.0 / h;
            const bool line = std::fmod(degx, 30.0) < 360.0 / w || std::fmod(degy, 30.0) < 180.0 / h;
            uint8_t* t = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            for (int k = 0; k < 3; k++)
                t[k] = uint8_t(std::lround(255.0 * (line ? 0.5 * c[k] + 0.4 : c[k])));
            t[3] = 255;
        }
    return rgba;
}

// The picture's path: the object's with .png for its extension.
std::string picturepath(const std::string& object)
{
    const size_t slash = object.rfind('/');
    const size_t dot = object.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (extension ? object.substr(0, dot) : object) + ".png";
}

bool writepng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && writepngrgba(f, rgba.data(), w, h);
    if (!f || std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "mkobj: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %d x %d\n", path.c_str(), w, h);
    return true;
}

bool writepicture(const std::string& path, int side)
{
    return writepng(path, checker(side), side, side);
}

// The globe as LightWave users keep an object: in a content folder, the object under
// Objects/ and its picture under Images/, the clip naming it from the content folder.
bool makeglobe(const std::string& dir)
{
    std::error_code e;
    std::filesystem::create_directories(dir + "/Content/Objects", e);
    std::filesystem::create_directories(dir + "/Content/Images", e);
    ImageMap map;
    map.file = "Images/globe.png";
    map.projection = 2;
    Mesh m = sphere(64, 32);
    m.surfaces = {"Globe"};
    return writepng(dir + "/Content/Images/globe.png", globepicture(512, 256), 512, 256) &&
           save(dir + "/Content/Objects/globe.lwo", m, LWO2, &map);
}

// The image map of --image for the object at out, its picture written beside it.
bool makeimage(const std::string& out, long side, uint16_t projection, Vec size, ImageMap& m)
{
    const std::string path = picturepath(out);
    const size_t slash = path.rfind('/');
    m.file = slash == std::string::npos ? path : path.substr(slash + 1);
    m.projection = projection;
    m.size = size;
    return writepicture(path, int(side));
}

int maketorus(const char* count, const char* out, Format format, long layers, long surfaces, long image, bool cage,
              bool quads)
{
    long n = 0;
    int along, around;
    if (!number(count, &n) || !torussize(n, &along, &around) ||
        (format == LWOB && long(along) * around > 65535)) {
        std::fprintf(stderr, "mkobj: %s triangles: give 18 to about %s\n", count,
                     format == LWOB ? "131000 (LWOB) or 100000000 (--lwo2, --lwo3)" : "100000000");
        return 2;
    }
    if (layers < 1 || layers > long(along) * around) {
        std::fprintf(stderr, "mkobj: %ld layers: give 1 to the number of quads\n", layers);
        return 2;
    }
    if (surfaces < 1 || surfaces > 65536 || (format == LWOB && surfaces > 32767)) {
        std::fprintf(stderr, "mkobj: %ld surfaces: give 1 to 65536 (LWOB: 32767)\n", surfaces);
        return 2;
    }
    // A cage: the torus's quads, to be refined as a subdivision surface (half as many records).
    Mesh m = torus(along, around, !cage && !quads);
    m.patches = cage;
    if (surfaces > 1)
        manysurfaces(m, surfaces, around);
    // About Y the torus (radius 1, tube 0.4, in the xy plane) spans 2.8 from bottom to top.
    ImageMap map;
    if (image && !makeimage(out, image, 1, {1.0, 2.8, 1.0}, map))
        return 1;
    return save(out, layers == 1 ? std::vector<Mesh>{m} : splitlayers(m, int(layers)), format,
                image ? &map : nullptr) ? 0 : 1;
}

// Latitudes t and twice as many longitudes: 4t(t - 1) triangles, the quads counted as two.
int makesphere(const char* count, const char* out, Format format, long image)
{
    long n = 0;
    if (!number(count, &n) || n < 24 || n > 100000000) {
        std::fprintf(stderr, "mkobj: %s triangles: give 24 to about 100000000\n", count);
        return 2;
    }
    const int latitudes = std::max(3, int(std::lround(0.5 + std::sqrt(double(n) / 4.0))));
    ImageMap map;
    if (image && !makeimage(out, image, 2, {1.0, 1.0, 1.0}, map))
        return 1;
    return save(out, sphere(2 * latitudes, latitudes), format, image ? &map : nullptr) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Format format = LWOB;
    long layers = 1, surfaces = 1, image = 0;
    bool cage = false, quads = false;
    const char* triangles = nullptr;
    const char* spheretriangles = nullptr;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--lwo2" || a == "--lwo3")
            format = a == "--lwo2" ? LWO2 : LWO3;
        else if (a == "--cage" || a == "--quads")
            (a == "--cage" ? cage : quads) = true;
        else if ((a == "--layers" || a == "--torus" || a == "--surfaces" || a == "--sphere" || a == "--image") &&
                 i + 1 < argc) {
            if (a == "--torus")
                triangles = argv[++i];
            else if (a == "--sphere")
                spheretriangles = argv[++i];
            else if (!number(argv[++i], a == "--layers" ? &layers : a == "--surfaces" ? &surfaces : &image))
                return usage();
        } else if (a.empty() || a[0] == '-')
            return usage();
        else
            rest.push_back(argv[i]);
    }
    if (rest.size() != 1 || ((layers != 1 || surfaces != 1) && !triangles) || (triangles && spheretriangles))
        return usage();
    if (image && (format == LWOB || surfaces != 1 || (!triangles && !spheretriangles))) {
        std::fprintf(stderr, "mkobj: --image goes with --lwo2 or --lwo3, one surface and --torus or --sphere\n");
        return 2;
    }
    if (image && (image < 1 || image > 8192)) {
        std::fprintf(stderr, "mkobj: an image of side %ld: give 1 to 8192\n", image);
        return 2;
    }
    if ((cage || quads) && (format == LWOB || !triangles)) {
        std::fprintf(stderr, "mkobj: --cage and --quads go with --lwo2 or --lwo3 and --torus\n");
        return 2;
    }
    if (triangles)
        return maketorus(triangles, rest[0], format, layers, surfaces, image, cage, quads);
    if (spheretriangles)
        return makesphere(spheretriangles, rest[0], format, image);

    // The LWOB samples stay LWOB unless a form is asked for; the chain shows LWO2's layers.
    const std::string dir = rest[0];
    bool ok = save(dir + "/torus.lwo", torus(48, 24, false), format);
    ok = save(dir + "/sphere.lwo", sphere(32, 16), format) && ok;
    ok = save(dir + "/cube.lwo", die(), format) && ok;
    ok = save(dir + "/knot.lwo", knot(), format) && ok;
    ok = save(dir + "/chain.lwo", chain(), format == LWOB ? LWO2 : format) && ok;
    ok = makeglobe(dir) && ok;
    return ok ? 0 : 1;
}
