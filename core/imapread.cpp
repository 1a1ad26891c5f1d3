// imapread.cpp - the image maps of a file read into the object: clips, the colour channel's image layers, the UV maps.
//
// The chunks come from the readers as byte ranges already in memory; every read here is
// checked against the end of its range, a value that is not a number is passed over, and the
// values the projections divide by or count with are kept in ranges where they mean
// something. LWO2 nests sub-chunks with 2-byte lengths, LWO3 nests FORMs of 4-byte lengths
// whose own leading data sits in a chunk of four spaces: both are walked by eachpart.
#include "core/imapread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <iterator>

#include "core/objfile.h"

namespace {

constexpr uint32_t ID_BLANK = idof("    ");
constexpr uint32_t ID_STIL = idof("STIL");
constexpr uint32_t ID_ISEQ = idof("ISEQ");
constexpr uint32_t ID_ANIM = idof("ANIM");
constexpr uint32_t ID_XREF = idof("XREF");
constexpr uint32_t ID_IMAP = idof("IMAP");
constexpr uint32_t ID_CHAN = idof("CHAN");
constexpr uint32_t ID_COLR = idof("COLR");
constexpr uint32_t ID_ENAB = idof("ENAB");
constexpr uint32_t ID_OPAC = idof("OPAC");
constexpr uint32_t ID_NEGA = idof("NEGA");
constexpr uint32_t ID_TMAP = idof("TMAP");
constexpr uint32_t ID_CNTR = idof("CNTR");
constexpr uint32_t ID_SIZE = idof("SIZE");
constexpr uint32_t ID_ROTA = idof("ROTA");
constexpr uint32_t ID_CSYS = idof("CSYS");
constexpr uint32_t ID_PROJ = idof("PROJ");
constexpr uint32_t ID_AXIS = idof("AXIS");
constexpr uint32_t ID_IMAG = idof("IMAG");
constexpr uint32_t ID_WRAP = idof("WRAP");
constexpr uint32_t ID_WRPW = idof("WRPW");
constexpr uint32_t ID_WRPH = idof("WRPH");
constexpr uint32_t ID_VMAP = idof("VMAP");
constexpr uint32_t ID_TXUV = idof("TXUV");
constexpr uint32_t ID_CTEX = idof("CTEX");
constexpr uint32_t ID_TIMG = idof("TIMG");
constexpr uint32_t ID_TFLG = idof("TFLG");
constexpr uint32_t ID_TSIZ = idof("TSIZ");
constexpr uint32_t ID_TCTR = idof("TCTR");
constexpr uint32_t ID_TWRP = idof("TWRP");
constexpr uint32_t ID_TFP0 = idof("TFP0");
constexpr uint32_t ID_TFP1 = idof("TFP1");
constexpr uint32_t ID_TOPC = idof("TOPC");

// Wrap counts beyond this many turns are taken as this many.
constexpr float MOSTWRAPS = 1024.0f;
// Centres and sizes beyond this are taken as this (a larger object is no object of ours).
constexpr float MOSTPLACE = 1e18f;

// The sub-chunks from p to end: ID, a length of 2 (LWO2) or 4 (LWO3) bytes, the data and its
// pad byte. each(id, data, len) for every whole one; an LWO3 FORM gives its type as the id and
// its data after the type. A length past the end ends the walk.
template <class Each> void eachpart(const uint8_t* p, const uint8_t* end, bool lwo3, const Each& each)
{
    const size_t head = lwo3 ? 8 : 6;
    while (end - p >= ptrdiff_t(head)) {
        uint32_t id = be32(p);
        size_t len = lwo3 ? be32(p + 4) : be16(p + 4);
        p += head;
        if (len > size_t(end - p))
            return;
        const uint8_t* d = p;
        p += len + (len & 1);
        if (lwo3 && id == ID_FORM) {
            if (len < 4)
                continue;
            id = be32(d);
            d += 4;
            len -= 4;
        }
        each(id, d, len);
        if (p > end)
            return;
    }
}

// An LWO3 form's leading data: its chunk of four spaces (or, in LWO2, the data itself).
void leading(const uint8_t*& d, size_t& len, bool lwo3)
{
    if (!lwo3)
        return;
    const uint8_t* found = nullptr;
    size_t n = 0;
    eachpart(d, d + len, true, [&](uint32_t id, const uint8_t* q, size_t l) {
        if (id == ID_BLANK && !found) {
            found = q;
            n = l;
        }
    });
    d = found ? found : d + len;
    len = found ? n : 0;
}

// A copy of the S0 string at p (at most to end), from the C heap; null without memory.
char* copys0(const uint8_t* p, const uint8_t* end, const char* before = "", const char* after = "")
{
    const size_t n = strnlen(reinterpret_cast<const char*>(p), size_t(end - p));
    const size_t b = std::strlen(before), a = std::strlen(after);
    char* s = static_cast<char*>(std::malloc(b + n + a + 1));
    if (!s)
        return nullptr;
    std::memcpy(s, before, b);
    std::memcpy(s + b, p, n);
    std::memcpy(s + b + n, after, a);
    s[b + n + a] = 0;
    return s;
}

size_t s0len(const uint8_t* p, const uint8_t* end)
{
    const size_t n = strnlen(reinterpret_cast<const char*>(p), size_t(end - p));
    return std::min(n + 1 + ((n + 1) & 1), size_t(end - p));
}

template <class T> bool grow(T*& block, int32_t& cap, int32_t count)
{
    if (count < cap)
        return true;
    if (cap > (INT32_MAX >> 2))
        return false;
    const int32_t more = std::max<int32_t>(8, 2 * cap);
    void* g = std::realloc(block, size_t(more) * sizeof(T));
    if (!g)
        return false;
    block = static_cast<T*>(g);
    cap = more;
    return true;
}

template <class T> bool growsize(T*& block, size_t& cap, size_t count)
{
    if (count < cap)
        return true;
    const size_t more = std::max<size_t>(256, 2 * cap);
    void* g = std::realloc(block, more * sizeof(T));
    if (!g)
        return false;
    block = static_cast<T*>(g);
    cap = more;
    return true;
}

// The tables grow by one entry at a time, so their capacity is their count rounded up:
// realloc to exactly count + 1 keeps it simple and the counts are small.
template <class T> T* append(T*& block, int32_t& count)
{
    if (count >= INT32_MAX / int32_t(sizeof(T)))
        return nullptr;
    void* g = std::realloc(block, size_t(count + 1) * sizeof(T));
    if (!g)
        return nullptr;
    block = static_cast<T*>(g);
    return &block[count++];
}

void takefloat(float* to, const uint8_t* d, float lo, float hi)
{
    const float f = readf4(d);
    if (!std::isnan(f))
        *to = std::clamp(f, lo, hi);
}

void takevec(float* to, const uint8_t* d, size_t len)
{
    if (len < 12)
        return;
    for (int c = 0; c < 3; c++)
        takefloat(&to[c], d + 4 * c, -MOSTPLACE, MOSTPLACE);
}

// ---------------------------------------------------------------- clips

// The file of ISEQ's first frame: prefix, its start number in `digits` digits, suffix.
char* sequencename(const uint8_t* d, size_t len)
{
    if (len < 10)
        return nullptr;
    const int digits = std::min<int>(d[0], 16);
    const int start = int16_t(be16(d + 6));
    const uint8_t* p = d + 10;
    const uint8_t* const end = d + len;
    const uint8_t* prefix = p;
    p += s0len(p, end);
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", digits, start);
    char* head = copys0(prefix, p, "", number);
    if (!head)
        return nullptr;
    char* whole = copys0(p, end, head, "");
    std::free(head);
    return whole;
}

}  // namespace

float readf4(const uint8_t* b)
{
    const uint32_t bits = be32(b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void takeclip(LwObject& obj, const uint8_t* d, size_t len, bool lwo3)
{
    lwclip c;
    const uint8_t* const end = d + len;
    const uint8_t* subs = d;
    if (!lwo3) {
        if (len < 4)
            return;
        c.index = be32(d);
        subs = d + 4;
    }
    bool indexed = !lwo3;
    eachpart(subs, end, lwo3, [&](uint32_t id, const uint8_t* q, size_t n) {
        if (lwo3 && id == ID_BLANK && n >= 4 && !indexed) {
            c.index = be32(q);
            indexed = true;
            return;
        }
        if (c.name || c.xref != UINT32_MAX)
            return;
        if (id == ID_STIL || id == ID_ISEQ || id == ID_ANIM || id == ID_XREF) {
            // LWO3 keeps the source's own data in a chunk of four spaces inside its form.
            const bool form = lwo3 && n >= 8 && be32(q) == ID_BLANK;
            if (form)
                leading(q, n, true);
            if (id == ID_STIL || id == ID_ANIM)
                c.name = copys0(q, q + n);
            else if (id == ID_ISEQ)
                c.name = sequencename(q, n);
            else if (n >= 4)
                c.xref = be32(q);
        }
    });
    if (!indexed || (!c.name && c.xref == UINT32_MAX)) {
        std::free(c.name);      // an LWO3 clip without its index: its name goes with it
        return;
    }
    if (lwclip* at = append(obj.clips, obj.clipcount))
        *at = c;
    else
        std::free(c.name);
}

// ---------------------------------------------------------------- blocks

namespace {

struct blockread {
    lwimagemap m;
    bool imap = false;           // its header is IMAP
    bool colour;                 // its channel is COLR
};

void takeheader(blockread& b, const uint8_t* d, size_t len, bool lwo3)
{
    const uint8_t* const end = d + len;
    const uint8_t* subs = d;
    b.imap = true;
    if (!lwo3) {
        std::free(b.m.ordinal);
        b.m.ordinal = copys0(d, end);
        subs = d + s0len(d, end);
    }
    eachpart(subs, end, lwo3, [&](uint32_t id, const uint8_t* q, size_t n) {
        if (id == ID_BLANK && lwo3) {
            std::free(b.m.ordinal);
            b.m.ordinal = copys0(q, q + n);
        } else if (id == ID_CHAN && n >= 4) {
            b.colour = be32(q) == ID_COLR;
        } else if (id == ID_ENAB && n >= 2) {
            b.m.enabled = be16(q) != 0;
        } else if (id == ID_OPAC && n >= 6) {
            b.m.opacitytype = uint16_t(be16(q));
            takefloat(&b.m.opacity, q + 2, 0.0f, 1.0f);
        } else if (id == ID_NEGA && n >= 2) {
            b.m.negative = be16(q) != 0;
        }
    });
}

void taketmap(lwimagemap& m, const uint8_t* d, size_t len, bool lwo3)
{
    eachpart(d, d + len, lwo3, [&](uint32_t id, const uint8_t* q, size_t n) {
        if (id == ID_CNTR)
            takevec(m.centre, q, n);
        else if (id == ID_SIZE)
            takevec(m.size, q, n);
        else if (id == ID_ROTA)
            takevec(m.rotation, q, n);
        else if (id == ID_CSYS && n >= 2)
            m.world = be16(q) == 1;
    });
}

void takeattribute(lwimagemap& m, uint32_t id, const uint8_t* q, size_t n, bool lwo3)
{
    switch (id) {
    case ID_TMAP: taketmap(m, q, n, lwo3); break;
    case ID_PROJ:
        if (n >= 2 && be16(q) <= PROJ_UV)
            m.projection = uint8_t(be16(q));
        break;
    case ID_AXIS:
        if (n >= 2 && be16(q) <= 2)
            m.axis = uint8_t(be16(q));
        break;
    case ID_IMAG: {
        const uint8_t* p = q;
        uint32_t v;
        if (readvx(p, q + n, &v))
            m.clip = v;
        break;
    }
    case ID_WRAP:
        if (n >= 4) {
            m.wrapu = uint8_t(std::min<uint32_t>(be16(q), WRAP_EDGE));
            m.wrapv = uint8_t(std::min<uint32_t>(be16(q + 2), WRAP_EDGE));
        }
        break;
    case ID_WRPW:
        if (n >= 4)
            takefloat(&m.wrapsu, q, 0.0f, MOSTWRAPS);
        break;
    case ID_WRPH:
        if (n >= 4)
            takefloat(&m.wrapsv, q, 0.0f, MOSTWRAPS);
        break;
    case ID_NEGA:           // the header's, where some writers put it after
        if (n >= 2)
            m.negative = be16(q) != 0;
        break;
    case ID_VMAP:
        std::free(m.uvmap);
        m.uvmap = copys0(q, q + n);
        break;
    default: break;
    }
}

// The sizes the projections divide by: one that is 0 or no number is taken as 1.
void sanesizes(lwimagemap& m)
{
    for (float& s : m.size)
        if (!(std::fabs(s) > 1e-30f))
            s = 1.0f;
}

void keeplayer(LwObject& obj, lwimagemap& m)
{
    if (!m.ordinal)
        m.ordinal = copys0(reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>("") + 1);
    lwimagemap* at = m.ordinal ? append(obj.imaps, obj.imapcount) : nullptr;
    if (!at) {
        std::free(m.ordinal);
        std::free(m.uvmap);
        return;
    }
    sanesizes(m);
    *at = m;
}

}  // namespace

void takeblock(LwObject& obj, int32_t surface, const uint8_t* d, size_t len, bool lwo3, bool colour)
{
    blockread b;
    b.colour = colour;
    b.m.surface = surface;
    bool first = true;
    eachpart(d, d + len, lwo3, [&](uint32_t id, const uint8_t* q, size_t n) {
        if (first) {
            first = false;
            if (id == ID_IMAP)
                takeheader(b, q, n, lwo3);
            return;
        }
        if (b.imap)
            takeattribute(b.m, id, q, n, lwo3);
    });
    if (b.imap && b.colour) {
        keeplayer(obj, b.m);
        return;
    }
    std::free(b.m.ordinal);
    std::free(b.m.uvmap);
}

// ---------------------------------------------------------------- LWOB

void takelwobtexture(LwObject& obj, int32_t surface, lwobtexture& t, uint32_t id, const uint8_t* d, size_t len)
{
    const uint8_t* const end = d + len;
    if (id == ID_CTEX) {
        t.imap = -1;
        static const char* const kinds[] = {"Planar Image Map", "Cylindrical Image Map", "Spherical Image Map",
                                            "Cubic Image Map"};
        static const uint8_t projections[] = {PROJ_PLANAR, PROJ_CYLINDRICAL, PROJ_SPHERICAL, PROJ_CUBIC};
        for (int k = 0; k < 4; k++) {
            const size_t n = std::strlen(kinds[k]);
            if (len > n && std::memcmp(d, kinds[k], n) == 0 && d[n] == 0) {
                lwimagemap m;
                m.surface = surface;
                m.projection = projections[k];
                char ordinal[16];
                std::snprintf(ordinal, sizeof ordinal, "%010d", t.count++);
                m.ordinal = copys0(reinterpret_cast<const uint8_t*>(ordinal),
                                   reinterpret_cast<const uint8_t*>(ordinal) + sizeof ordinal);
                const int32_t before = obj.imapcount;
                keeplayer(obj, m);
                t.imap = obj.imapcount > before ? before : -1;
            }
        }
        return;
    }
    // Another channel's texture (DTEX, TTEX, ...) ends the colour layer: its T... are not ours.
    static const uint32_t others[] = {idof("DTEX"), idof("STEX"), idof("RTEX"), idof("TTEX"), idof("LTEX"),
                                      idof("BTEX")};
    if (std::find(std::begin(others), std::end(others), id) != std::end(others))
        t.imap = -1;
    if (t.imap < 0)
        return;
    lwimagemap& m = obj.imaps[t.imap];
    switch (id) {
    case ID_TIMG: {
        static const char none[] = "(none)";
        if (len >= sizeof none && std::memcmp(d, none, sizeof none) == 0)
            break;
        lwclip c;
        c.index = LWOBCLIPS + uint32_t(obj.clipcount);
        c.name = copys0(d, end);
        if (!c.name || !*c.name) {
            std::free(c.name);
            break;
        }
        if (lwclip* at = append(obj.clips, obj.clipcount)) {
            *at = c;
            m.clip = c.index;
        } else {
            std::free(c.name);
        }
        break;
    }
    case ID_TFLG:
        if (len >= 2) {
            const uint32_t f = be16(d);
            m.axis = f & 1 ? 0 : f & 2 ? 1 : f & 4 ? 2 : m.axis;
            m.world = (f & 8) != 0;
            m.negative = (f & 16) != 0;
        }
        break;
    case ID_TSIZ: takevec(m.size, d, len); sanesizes(m); break;
    case ID_TCTR: takevec(m.centre, d, len); break;
    case ID_TWRP:
        if (len >= 4) {
            // LightWave 5: 0 black, 1 clamp, 2 repeat, 3 mirror.
            static const uint8_t modes[] = {WRAP_RESET, WRAP_EDGE, WRAP_REPEAT, WRAP_MIRROR};
            m.wrapu = modes[std::min<uint32_t>(be16(d), 3)];
            m.wrapv = modes[std::min<uint32_t>(be16(d + 2), 3)];
        }
        break;
    case ID_TFP0:
        if (len >= 4 && (m.projection == PROJ_CYLINDRICAL || m.projection == PROJ_SPHERICAL))
            takefloat(&m.wrapsu, d, 0.0f, MOSTWRAPS);
        break;
    case ID_TFP1:
        if (len >= 4 && (m.projection == PROJ_CYLINDRICAL || m.projection == PROJ_SPHERICAL))
            takefloat(&m.wrapsv, d, 0.0f, MOSTWRAPS);
        break;
    case ID_TOPC:
        if (len >= 4)
            takefloat(&m.opacity, d, 0.0f, 1.0f);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- UV maps

int32_t uvmapnumber(LwObject& obj, const uint8_t* name, const uint8_t* end)
{
    if (!obj.uvs) {
        obj.uvs = static_cast<uvread*>(std::calloc(1, sizeof(uvread)));
        if (!obj.uvs)
            return -1;
    }
    uvread& u = *obj.uvs;
    const size_t n = strnlen(reinterpret_cast<const char*>(name), size_t(end - name));
    for (int32_t k = 0; k < u.count; k++)
        if (std::strlen(u.names[k]) == n && std::memcmp(u.names[k], name, n) == 0)
            return k;
    if (!grow(u.names, u.cap, u.count))
        return -1;
    char* s = copys0(name, end);
    if (!s)
        return -1;
    u.names[u.count] = s;
    return u.count++;
}

bool txuvheader(const uint8_t*& p, const uint8_t* end, int32_t* map, LwObject& obj)
{
    if (end - p < 8 || be32(p) != ID_TXUV || be16(p + 4) != 2)
        return false;
    p += 6;
    const uint8_t* name = p;
    p += s0len(p, end);
    *map = uvmapnumber(obj, name, p);
    return *map >= 0;
}

bool adduvcorner(LwObject& obj, const uvcorner& c)
{
    uvread& u = *obj.uvs;
    if (!growsize(u.corners, u.capcorners, u.ncorners))
        return false;
    u.corners[u.ncorners++] = c;
    return true;
}

void takevmap(LwObject& obj, const uint8_t* d, size_t len, uint32_t base, uint32_t points)
{
    const uint8_t* p = d;
    const uint8_t* const end = d + len;
    int32_t map;
    if (!txuvheader(p, end, &map, obj))
        return;
    uvread& u = *obj.uvs;
    for (;;) {
        uint32_t point;
        if (!readvx(p, end, &point) || end - p < 8)
            return;
        const float fu = readf4(p), fv = readf4(p + 4);
        p += 8;
        if (point >= points)
            continue;
        if (!growsize(u.points, u.cappoints, u.npoints))
            return;
        u.points[u.npoints++] = {uint32_t(map), base + point, fu, fv};
    }
}

void orderimagemaps(LwObject& obj)
{
    std::stable_sort(obj.imaps, obj.imaps + obj.imapcount, [](const lwimagemap& a, const lwimagemap& b) {
        if (a.surface != b.surface)
            return a.surface < b.surface;
        return std::strcmp(a.ordinal, b.ordinal) < 0;
    });
}

void freeuvread(LwObject& obj)
{
    if (!obj.uvs)
        return;
    for (int32_t k = 0; k < obj.uvs->count; k++)
        std::free(obj.uvs->names[k]);
    std::free(obj.uvs->names);
    std::free(obj.uvs->points);
    std::free(obj.uvs->corners);
    std::free(obj.uvs);
    obj.uvs = nullptr;
}
