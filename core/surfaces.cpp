// surfaces.cpp - the surfaces' properties, read from the SURF chunks of every generation into the object's surface table.
//
// A SURF chunk names its surface; the table's entry of that name (the first, when names
// repeat) takes what the chunk says, over LightWave's defaults. The chunks are read after
// the walk over the file, so that every name of SRFS or TAGS is known, and in file order, so
// that a surface that names another as its source (LWO2) finds it already read. Damaged data
// is passed over: a sub-chunk longer than what is left ends the surface there, a value that
// is not a number is ignored, and every value is clamped to its range.
#include "core/surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "core/imapread.h"
#include "core/objfile.h"

namespace {

constexpr uint32_t ID_COLR = idof("COLR");
constexpr uint32_t ID_DIFF = idof("DIFF");
constexpr uint32_t ID_LUMI = idof("LUMI");
constexpr uint32_t ID_SPEC = idof("SPEC");
constexpr uint32_t ID_GLOS = idof("GLOS");
constexpr uint32_t ID_TRAN = idof("TRAN");
constexpr uint32_t ID_VDIF = idof("VDIF");
constexpr uint32_t ID_VLUM = idof("VLUM");
constexpr uint32_t ID_VSPC = idof("VSPC");
constexpr uint32_t ID_VTRN = idof("VTRN");
constexpr uint32_t ID_SMAN = idof("SMAN");
constexpr uint32_t ID_SIDE = idof("SIDE");
constexpr uint32_t ID_FLAG = idof("FLAG");
constexpr uint32_t ID_NSRV = idof("NSRV");
constexpr uint32_t ID_ENTR = idof("ENTR");
constexpr uint32_t ID_NAME = idof("NAME");
constexpr uint32_t ID_BLANK = idof("    ");
constexpr uint32_t ID_BLOK = idof("BLOK");

// A SURF is read up to this many bytes; what lies beyond is passed over.
constexpr size_t MOSTSURFBYTES = size_t(4) << 20;
// Nested forms of an LWO3 surface are followed this deep.
constexpr int MOSTDEPTH = 24;

// LWOB's FLAG bits.
constexpr uint32_t FLAG_LUMINOUS = 1;
constexpr uint32_t FLAG_SMOOTHING = 4;
constexpr uint32_t FLAG_DOUBLESIDED = 256;
// LightWave 5's smoothing angle where a smoothed surface gives none.
constexpr float LWOBSMOOTHING = 89.5f * std::numbers::pi_v<float> / 180.0f;

float f4(const uint8_t* b)
{
    const uint32_t bits = be32(b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double f8(const uint8_t* b)
{
    const uint64_t bits = be64(b);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// v into [lo, hi]; a value that is not a number leaves *to as it was.
void takeclamped(float* to, double v, float lo, float hi)
{
    if (!std::isnan(v))
        *to = float(std::clamp(v, double(lo), double(hi)));
}

// The length of the S0 string at p, its 0 and its pad byte: never past end.
size_t s0bytes(const uint8_t* p, const uint8_t* end)
{
    const size_t n = strnlen(reinterpret_cast<const char*>(p), size_t(end - p));
    const size_t with = n + 1 + ((n + 1) & 1);
    return std::min(with, size_t(end - p));
}

bool s0is(const uint8_t* p, const uint8_t* end, const char* s)
{
    const size_t n = std::strlen(s);
    return size_t(end - p) > n && std::memcmp(p, s, n) == 0 && p[n] == 0;
}

// ---------------------------------------------------------------- names

// The table's entries by name: their numbers sorted by name, the first of equal names first.
struct nameindex {
    int32_t* order = nullptr;
    int32_t count = 0;
    ~nameindex() { std::free(order); }
};

bool makeindex(nameindex& ix, const LwObject& obj)
{
    ix.count = obj.surfacecount - 1;
    ix.order = static_cast<int32_t*>(std::malloc(size_t(std::max(ix.count, 1)) * sizeof(int32_t)));
    if (!ix.order)
        return false;
    for (int32_t k = 0; k < ix.count; k++)
        ix.order[k] = k + 1;
    std::stable_sort(ix.order, ix.order + ix.count, [&](int32_t a, int32_t b) {
        return std::strcmp(obj.surfaces[a].name, obj.surfaces[b].name) < 0;
    });
    return true;
}

// The entry of that name, or 0 for none; the name runs at most to end.
int32_t findsurface(const nameindex& ix, const LwObject& obj, const uint8_t* name, const uint8_t* end)
{
    const size_t n = strnlen(reinterpret_cast<const char*>(name), size_t(end - name));
    const char* s = reinterpret_cast<const char*>(name);
    auto cmp = [&](int32_t k) {
        const int c = std::strncmp(obj.surfaces[k].name, s, n);
        return c != 0 ? c : (obj.surfaces[k].name[n] != 0 ? 1 : 0);
    };
    int32_t lo = 0, hi = ix.count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (cmp(ix.order[mid]) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < ix.count && cmp(ix.order[lo]) == 0 ? ix.order[lo] : 0;
}

// ---------------------------------------------------------------- sub-chunks

// What a surface's LWOB FLAG and the values that depend on it leave to the end.
struct lwobflags {
    bool flagged = false;
    uint32_t flags = 0;
    bool lumi = false;           // a LUMI or VLUM was given
    bool sman = false;
    unsigned precise = 0;        // the values a float form gave, which an integer one does not undo
};

// One sub-chunk of `len` bytes at d: LWOB's integers in 1/256ths with their float forms, or
// LWO2's floats with an envelope after them.
void takevalue(lwsurface& s, lwobflags& f, uint32_t id, const uint8_t* d, size_t len, surfkind kind)
{
    const bool lwob = kind == SURF_LWOB;
    // bit: the value's own in f.precise.
    auto fraction = [&](float* to, unsigned bit = 0) {
        if (lwob && len >= 2 && !(f.precise & bit))
            takeclamped(to, be16(d) / 256.0, 0.0f, 1.0f);
        else if (!lwob && len >= 4)
            takeclamped(to, f4(d), 0.0f, 1.0f);
    };
    auto precise = [&](float* to, unsigned bit) {
        if (lwob && len >= 4) {
            takeclamped(to, f4(d), 0.0f, 1.0f);
            f.precise |= bit;
        }
    };
    switch (id) {
    case ID_COLR:
        if (lwob && len >= 3) {
            for (int c = 0; c < 3; c++)
                s.colour[c] = d[c] / 255.0f;
        } else if (!lwob && len >= 12) {
            for (int c = 0; c < 3; c++)
                takeclamped(&s.colour[c], f4(d + 4 * c), 0.0f, 1.0f);
        }
        break;
    case ID_DIFF: fraction(&s.diffuse, 1); break;
    case ID_LUMI: fraction(&s.luminosity, 2); f.lumi = true; break;
    case ID_SPEC: fraction(&s.specular, 4); break;
    case ID_TRAN: fraction(&s.transparency, 8); break;
    case ID_VDIF: precise(&s.diffuse, 1); break;
    case ID_VLUM: precise(&s.luminosity, 2); f.lumi = f.lumi || lwob; break;
    case ID_VSPC: precise(&s.specular, 4); break;
    case ID_VTRN: precise(&s.transparency, 8); break;
    case ID_GLOS:
        // LWOB gives the highlight's exponent itself (16, 64, 256, 1024); LWO2 its glossiness.
        if (lwob && len >= 2 && be16(d) > 0)
            takeclamped(&s.glossiness, (std::log2(double(be16(d))) - 2.0) / 10.0, 0.0f, 1.0f);
        else
            fraction(&s.glossiness);
        break;
    case ID_SMAN:
        if (len >= 4)
            takeclamped(&s.smoothangle, f4(d), 0.0f, std::numbers::pi_v<float>);
        f.sman = true;
        break;
    case ID_SIDE:
        if (!lwob && len >= 2)
            s.doublesided = (be16(d) & 3) == 3;
        break;
    case ID_FLAG:
        if (lwob && len >= 2) {
            f.flagged = true;
            f.flags = be16(d);
        }
        break;
    default:
        break;
    }
}

// LWOB's FLAG decides what its other values mean: smoothing and its angle, both sides, and
// whether the luminosity counts.
void applyflags(lwsurface& s, const lwobflags& f)
{
    if (!(f.flags & FLAG_SMOOTHING))
        s.smoothangle = 0.0f;
    else if (!f.sman)
        s.smoothangle = LWOBSMOOTHING;
    s.doublesided = (f.flags & FLAG_DOUBLESIDED) != 0;
    if (!(f.flags & FLAG_LUMINOUS))
        s.luminosity = 0.0f;
    else if (!f.lumi)
        s.luminosity = 1.0f;
}

// The sub-chunks from p to end: an ID, a length of `lenbytes`, the data and its pad byte.
// each(id, data, len) for every whole one; a length past the end ends the walk.
template <class Each> void eachsub(const uint8_t* p, const uint8_t* end, int lenbytes, const Each& each)
{
    const size_t head = 4 + size_t(lenbytes);
    while (size_t(end - p) >= head) {
        const uint32_t id = be32(p);
        const size_t len = lenbytes == 2 ? be16(p + 4) : be32(p + 4);
        p += head;
        if (len > size_t(end - p))
            return;
        each(id, p, len);
        p += len + (len & 1);
        if (p > end)
            return;
    }
}

// ---------------------------------------------------------------- LWO3's node graph

// The values the material node of an LWO3 surface gives: its inputs by name.
struct nodevalues {
    LwObject* obj = nullptr;     // where the Color input's layers go, and their surface
    int32_t surface = 0;
    int materials = 0;           // material nodes met so far; only the first one's inputs count
    bool inmaterial = false;
    double colour[3];
    bool hascolour = false;
    double diffuse = 0, luminosity = 0, specular = 0, glossiness = 0, transparency = 0;
    bool hasdiffuse = false, hasluminosity = false, hasspecular = false, hasglossiness = false,
         hastransparency = false;
};

bool materialkind(const uint8_t* p, const uint8_t* end)
{
    return s0is(p, end, "Standard") || s0is(p, end, "Principled BSDF");
}

// A chunk of four spaces holding a U4 count and that many F8: the input's value, when it
// holds one number or three.
bool numbers(const uint8_t* d, size_t len, double* v, uint32_t* count)
{
    if (len < 4)
        return false;
    const uint32_t n = be32(d);
    if ((n != 1 && n != 3) || len < 4 + 8 * size_t(n))
        return false;
    for (uint32_t k = 0; k < n; k++)
        v[k] = f8(d + 4 + 8 * k);
    *count = n;
    return true;
}

void takeinput(nodevalues& nv, const uint8_t* name, const uint8_t* nameend, const double* v, uint32_t count)
{
    if (!nv.inmaterial)
        return;
    if (count == 3 && (s0is(name, nameend, "Color") || s0is(name, nameend, "Base Color"))) {
        std::copy(v, v + 3, nv.colour);
        nv.hascolour = true;
        return;
    }
    if (count != 1)
        return;
    struct Input {
        const char* name;
        double* to;
        bool* has;
    };
    const Input inputs[] = {
        {"Diffuse", &nv.diffuse, &nv.hasdiffuse},         {"Luminosity", &nv.luminosity, &nv.hasluminosity},
        {"Specular", &nv.specular, &nv.hasspecular},      {"Glossiness", &nv.glossiness, &nv.hasglossiness},
        {"Transparency", &nv.transparency, &nv.hastransparency},
    };
    for (const Input& i : inputs)
        if (s0is(name, nameend, i.name)) {
            *i.to = v[0];
            *i.has = true;
        }
}

// The value of an ENTR: the first chunk of four spaces, anywhere in its forms, that holds one
// or three numbers.
void findvalue(const uint8_t* p, const uint8_t* end, int depth, double* v, uint32_t* count, bool* found)
{
    eachsub(p, end, 4, [&](uint32_t id, const uint8_t* d, size_t len) {
        if (*found)
            return;
        if (id == ID_FORM && len >= 4 && depth < MOSTDEPTH)
            findvalue(d + 4, d + len, depth + 1, v, count, found);
        else if (id == ID_BLANK)
            *found = numbers(d, len, v, count);
    });
}

void walknodes(nodevalues& nv, const uint8_t* p, const uint8_t* end, int depth);

// The layers of a material's Color input: every FORM BLOK in its forms, a colour layer
// whether it names its channel or not.
void colourlayers(nodevalues& nv, const uint8_t* p, const uint8_t* end, int depth)
{
    eachsub(p, end, 4, [&](uint32_t id, const uint8_t* d, size_t len) {
        if (id != ID_FORM || len < 4 || depth >= MOSTDEPTH)
            return;
        if (be32(d) == ID_BLOK)
            takeblock(*nv.obj, nv.surface, d + 4, len - 4, true, true);
        else
            colourlayers(nv, d + 4, d + len, depth + 1);
    });
}

void takeentry(nodevalues& nv, const uint8_t* p, const uint8_t* end, int depth)
{
    const uint8_t* name = nullptr;
    const uint8_t* nameend = nullptr;
    eachsub(p, end, 4, [&](uint32_t id, const uint8_t* d, size_t len) {
        if (id == ID_NAME) {
            name = d;
            nameend = d + len;
        }
    });
    if (name && nv.inmaterial && nv.obj && (s0is(name, nameend, "Color") || s0is(name, nameend, "Base Color")))
        colourlayers(nv, p, end, depth);
    double v[3];
    uint32_t count = 0;
    bool found = false;
    findvalue(p, end, depth, v, &count, &found);
    if (name && found)
        takeinput(nv, name, nameend, v, count);
}

// Every form below the surface: an NSRV names the kind of the node whose forms follow it.
void walknodes(nodevalues& nv, const uint8_t* p, const uint8_t* end, int depth)
{
    eachsub(p, end, 4, [&](uint32_t id, const uint8_t* d, size_t len) {
        if (id == ID_NSRV) {
            const bool material = materialkind(d, d + len);
            nv.materials += material;
            nv.inmaterial = material && nv.materials == 1;
        } else if (id == ID_FORM && len >= 4 && depth < MOSTDEPTH) {
            if (be32(d) == ID_ENTR)
                takeentry(nv, d + 4, d + len, depth + 1);
            else
                walknodes(nv, d + 4, d + len, depth + 1);
        }
    });
}

void applynodes(lwsurface& s, const nodevalues& nv)
{
    if (nv.hascolour)
        for (int c = 0; c < 3; c++)
            takeclamped(&s.colour[c], nv.colour[c], 0.0f, 1.0f);
    if (nv.hasdiffuse)
        takeclamped(&s.diffuse, nv.diffuse, 0.0f, 1.0f);
    if (nv.hasluminosity)
        takeclamped(&s.luminosity, nv.luminosity, 0.0f, 1.0f);
    if (nv.hasspecular)
        takeclamped(&s.specular, nv.specular, 0.0f, 1.0f);
    if (nv.hasglossiness)
        takeclamped(&s.glossiness, nv.glossiness, 0.0f, 1.0f);
    if (nv.hastransparency)
        takeclamped(&s.transparency, nv.transparency, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- one surface

// The properties of an earlier surface of that name, for one that names it as its source.
void inherit(lwsurface& s, const LwObject& obj, const nameindex& ix, const uint8_t* src, const uint8_t* end)
{
    if (src >= end || *src == 0)
        return;
    const int32_t from = findsurface(ix, obj, src, end);
    if (from > 0 && obj.surfaces[from].described) {
        const char* name = s.name;
        s = obj.surfaces[from];
        s.name = name;
    }
}

void takesurf(LwObject& obj, const nameindex& ix, const uint8_t* data, size_t bytes, surfkind kind)
{
    const uint8_t* p = data;
    const uint8_t* const end = data + bytes;
    const uint8_t* name = p;
    const uint8_t* nameend = end;
    const uint8_t* source = end;
    if (kind == SURF_LWO3) {
        // Its first chunk, of four spaces, holds the name and the source.
        if (size_t(end - p) < 8 || be32(p) != ID_BLANK)
            return;
        const size_t len = std::min<size_t>(be32(p + 4), size_t(end - p - 8));
        name = p + 8;
        nameend = name + len;
        source = name + s0bytes(name, nameend);
        p = name + len + (len & 1);
        p = std::min(p, end);
    } else {
        p += s0bytes(p, end);
        nameend = p;
        if (kind == SURF_LWO2) {
            source = p;
            p += s0bytes(p, end);
        }
    }
    const int32_t k = findsurface(ix, obj, name, nameend);
    if (k == 0)
        return;
    lwsurface& s = obj.surfaces[k];
    inherit(s, obj, ix, source, kind == SURF_LWO3 ? nameend : p);
    lwobflags f;
    nodevalues nv;
    nv.obj = &obj;
    nv.surface = k;
    lwobtexture tex;
    eachsub(p, end, kind == SURF_LWO3 ? 4 : 2, [&](uint32_t id, const uint8_t* d, size_t len) {
        if (kind == SURF_LWO3 && id == ID_FORM && len >= 4 && be32(d) == ID_BLOK)
            takeblock(obj, k, d + 4, len - 4, true, false);
        else if (kind == SURF_LWO3 && id == ID_FORM && len >= 4)
            walknodes(nv, d + 4, d + len, 1);
        else if (kind != SURF_LWO3 && id == ID_BLOK)
            takeblock(obj, k, d, len, false, false);
        else if (kind == SURF_LWOB)
            takelwobtexture(obj, k, tex, id, d, len);
        if (kind != SURF_LWO3 || id != ID_FORM)
            takevalue(s, f, id, d, len, kind);
    });
    if (kind == SURF_LWOB)
        applyflags(s, f);
    applynodes(s, nv);
    s.described = true;
}

}  // namespace

bool notesurface(surfacelist& list, uint64_t at, uint64_t bytes, surfkind kind)
{
    if (list.count == list.cap) {
        const size_t cap = std::max<size_t>(16, 2 * list.cap);
        void* grown = std::realloc(list.chunks, cap * sizeof(surfchunk));
        if (!grown)
            return false;
        list.chunks = static_cast<surfchunk*>(grown);
        list.cap = cap;
    }
    list.chunks[list.count++] = {at, uint32_t(std::min<uint64_t>(bytes, MOSTSURFBYTES)), kind};
    return true;
}

void freesurfacelist(surfacelist& list)
{
    std::free(list.chunks);
    list = surfacelist{};
}

bool takesurface(LwObject& obj, const uint8_t* data, size_t bytes, surfkind kind)
{
    nameindex ix;
    if (!makeindex(ix, obj))
        return false;
    takesurf(obj, ix, data, bytes, kind);
    return true;
}

const char* readsurfaces(FILE* file, LwObject& obj, const surfacelist& list, const char* message)
{
    if (list.count == 0 || obj.surfacecount < 2)
        return nullptr;
    nameindex ix;
    size_t most = 0;
    for (size_t k = 0; k < list.count; k++)
        most = std::max<size_t>(most, list.chunks[k].bytes);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(std::max<size_t>(most, 1)));
    if (!buffer || !makeindex(ix, obj)) {
        std::free(buffer);
        return message;
    }
    for (size_t k = 0; k < list.count; k++) {
        const surfchunk& c = list.chunks[k];
        if (std::fseek(file, long(c.at), SEEK_SET) != 0)
            break;
        const size_t got = std::fread(buffer, 1, c.bytes, file);
        takesurf(obj, ix, buffer, got, c.kind);
    }
    std::free(buffer);
    return nullptr;
}
