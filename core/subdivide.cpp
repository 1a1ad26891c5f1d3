// subdivide.cpp - subdivision cages (LWO2 PTCH and SUBD polygons) refined into the smooth surface's quads.
#include "core/subdivide.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <opensubdiv/far/error.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "core/objfile.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "geometry/object.h"
#include "platform/platform.h"

int32_t subdivlevel = SUBDIVDEFAULT;
bool subdivasked = false;

namespace {

using namespace OpenSubdiv;

constexpr int64_t QUADWORDS = recordwords(4);

// The library's own complaints go to standard output unless told otherwise; a refusal is
// told by what Create gives back, and the program's standard output stays its own.
void quieterror(Far::ErrorType, const char*) {}
void quietwarning(const char*) {}

struct vertex {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const vertex& v, float w)
    {
        p[0] += w * v.p[0];
        p[1] += w * v.p[1];
        p[2] += w * v.p[2];
    }
};

int64_t cagewords(const lwcage& cage)
{
    return cage.pols && cage.polssize > 0 ? cage.polssize / int32_t(WORDBYTES) : 0;
}

uint32_t cagepoints(const lwcage& cage)
{
    return cage.pnts && cage.pntssize > 0 ? uint32_t(size_t(cage.pntssize) / POINTBYTES) : 0;
}

// One layer's share of the cage: its points and its words.
struct span {
    uint32_t firstpoint, points;
    int64_t firstword, words;
};

// The layers as they lie when they cover the points and the words one after the other, as
// the readers leave them; else the whole cage as one.
std::vector<span> spansof(const lwcage& cage)
{
    const uint32_t points = cagepoints(cage);
    const int64_t words = cagewords(cage);
    std::vector<span> spans;
    uint32_t p = 0;
    int64_t w = 0;
    for (int32_t k = 0; k < cage.layercount && cage.layers; k++) {
        const lwlayer& l = cage.layers[k];
        if (l.firstpoint != p || l.firstword != w || l.points > points - p || l.words < 0 || l.words > words - w)
            return {span{0, points, 0, words}};
        spans.push_back(span{l.firstpoint, l.points, l.firstword, l.words});
        p += l.points;
        w += l.words;
    }
    if (p != points || w != words)
        return {span{0, points, 0, words}};
    // A layer's records name its own points (an LWO2 index counts from its layer's first);
    // where one does not, the layers cannot be refined one by one.
    for (const span& s : spans) {
        bool own = true;
        eachrecord(cage.pols, s.firstword + s.words, s.firstword, s.firstword + s.words,
                   [&](int64_t, uint32_t n, const uint32_t* idx) {
                       for (uint32_t k = 0; k < n; k++)
                           own = own && idx[k] >= s.firstpoint && idx[k] - s.firstpoint < s.points;
                   });
        if (!own)
            return {span{0, points, 0, words}};
    }
    return spans;
}

// Whether the record is one of the cage's that can be refined: marked, its points in its
// layer's range, none twice (the refiner takes no face that meets itself).
bool refinable(const span& s, const uint32_t* idx, uint32_t n, std::vector<uint32_t>& stamp, uint32_t face)
{
    if (!(idx[n] & CAGEWORD))
        return false;
    for (uint32_t k = 0; k < n; k++)
        if (idx[k] < s.firstpoint || idx[k] - s.firstpoint >= s.points)
            return false;
    for (uint32_t k = 0; k < n; k++) {
        uint32_t& st = stamp[idx[k] - s.firstpoint];
        if (st == face)
            return false;
        st = face;
    }
    return true;
}

// What one layer becomes: its points (those the cage alone used are gone, the refined ones
// after the rest) and its records.
struct layerout {
    std::vector<float> points;
    std::vector<uint32_t> words;
};

// The layer's points and records as they stand, moved to `base`.
void plainlayer(const lwcage& cage, const span& s, uint32_t base, layerout& out)
{
    out.points.assign(cage.pnts + size_t(s.firstpoint) * 3, cage.pnts + size_t(s.firstpoint + s.points) * 3);
    out.words.assign(cage.pols + s.firstword, cage.pols + s.firstword + s.words);
    uint32_t* const list = out.words.data();
    eachrecord(list, s.words, 0, s.words, [&](int64_t at, uint32_t n, const uint32_t*) {
        for (uint32_t k = 1; k <= n; k++)
            list[at + k] = list[at + k] - s.firstpoint + base;
        list[at + n + 1] &= ~CAGEWORD;
    });
}

enum class refined { NOCAGE, DONE, REFUSED };

// A layer without cage records, or whose cage the refiner refuses, is taken as it stands.
refined refinelayer(const lwcage& cage, const span& s, int32_t level, uint32_t base, layerout& out)
{
    const uint32_t* const list = cage.pols + s.firstword;
    const int64_t words = s.words;
    std::vector<uint32_t> stamp(s.points, UINT32_MAX);
    std::vector<uint8_t> cageface;           // a record at a time, in list order
    std::vector<uint8_t> use(s.points, 0);   // 1: a face's, 2: the cage's
    std::vector<int> counts, indices;
    uint32_t face = 0;
    eachrecord(list, words, 0, words, [&](int64_t, uint32_t n, const uint32_t* idx) {
        const bool c = refinable(s, idx, n, stamp, face++);
        cageface.push_back(c);
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t v = idx[k] - s.firstpoint;
            if (v < s.points)
                use[v] |= c ? 2 : 1;
        }
        if (c) {
            counts.push_back(int(n));
            for (uint32_t k = 0; k < n; k++)
                indices.push_back(int(idx[k] - s.firstpoint));
        }
    });
    if (counts.empty())
        return refined::NOCAGE;

    // The cage's points in the refiner's numbering, and where the kept points go.
    std::vector<int> local(s.points, -1);
    std::vector<uint32_t> kept(s.points, UINT32_MAX);
    int cagecount = 0;
    uint32_t keptcount = 0;
    for (uint32_t v = 0; v < s.points; v++) {
        if (use[v] & 2)
            local[v] = cagecount++;
        if (use[v] != 2)
            kept[v] = keptcount++;
    }
    for (int& i : indices)
        i = local[size_t(i)];

    Far::TopologyDescriptor desc;
    desc.numVertices = cagecount;
    desc.numFaces = int(counts.size());
    desc.numVertsPerFace = counts.data();
    desc.vertIndicesPerFace = indices.data();
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, Sdc::Options())));
    if (!refiner)
        return refined::REFUSED;
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(level));
    // The quads of a face follow one another, a face's after the one's before it: n of them
    // at the first level, four times as many at each level after.
    const int perside = 1 << (2 * (level - 1));
    int64_t quads = 0;
    for (int n : counts)
        quads += int64_t(n) * perside;
    if (refiner->GetMaxLevel() != level || quads != refiner->GetLevel(level).GetNumFaces())
        return refined::REFUSED;

    std::vector<vertex> from(static_cast<size_t>(cagecount)), to;
    for (uint32_t v = 0; v < s.points; v++)
        if (local[v] >= 0)
            std::memcpy(from[size_t(local[v])].p, cage.pnts + size_t(s.firstpoint + v) * 3, sizeof(vertex));
    Far::PrimvarRefiner primvar(*refiner);
    for (int l = 1; l <= level; l++) {
        to.resize(size_t(refiner->GetLevel(l).GetNumVertices()));
        primvar.Interpolate(l, from, to);
        std::swap(from, to);
    }
    const Far::TopologyLevel& last = refiner->GetLevel(level);

    out.points.reserve((size_t(keptcount) + from.size()) * 3);
    for (uint32_t v = 0; v < s.points; v++)
        if (kept[v] != UINT32_MAX)
            out.points.insert(out.points.end(), cage.pnts + size_t(s.firstpoint + v) * 3,
                              cage.pnts + size_t(s.firstpoint + v + 1) * 3);
    for (const vertex& v : from)
        out.points.insert(out.points.end(), v.p, v.p + 3);

    // Each cage face's quads, in the order of their faces, where its record stood.
    const uint32_t firstrefined = base + keptcount;
    int next = 0;
    size_t r = 0;
    eachrecord(list, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t* idx) {
        const uint32_t surface = idx[n] & ~CAGEWORD;
        if (!cageface[r++]) {
            out.words.push_back(n);
            for (uint32_t k = 0; k < n; k++)
                out.words.push_back(base + kept[idx[k] - s.firstpoint]);
            out.words.push_back(surface);
            return;
        }
        (void)at;
        for (int q = 0; q < int(n) * perside; q++, next++) {
            const Far::ConstIndexArray fv = last.GetFaceVertices(next);
            out.words.push_back(uint32_t(fv.size()));
            for (int k = 0; k < fv.size(); k++)
                out.words.push_back(firstrefined + uint32_t(fv[k]));
            out.words.push_back(surface);
        }
    });
    return refined::DONE;
}

}  // namespace

void freecage(lwcage*& cage)
{
    if (!cage)
        return;
    FreeVec(cage->pnts);
    FreeVec(cage->pols);
    std::free(cage->layers);
    delete cage;
    cage = nullptr;
}

lwcage* copycage(const lwcage& cage)
{
    lwcage* copy = new (std::nothrow) lwcage(cage);
    if (!copy)
        return nullptr;
    const size_t pntsbytes = cage.pnts && cage.pntssize > 0 ? size_t(cage.pntssize) : 0;
    const size_t polsbytes = cage.pols && cage.polssize > 0 ? size_t(cage.polssize) : 0;
    const size_t layerbytes = cage.layers && cage.layercount > 0 ? size_t(cage.layercount) * sizeof(lwlayer) : 0;
    copy->pnts = pntsbytes ? static_cast<float*>(AllocVec(pntsbytes)) : nullptr;
    copy->pols = polsbytes ? static_cast<uint32_t*>(AllocVec(polsbytes)) : nullptr;
    copy->layers = layerbytes ? static_cast<lwlayer*>(std::malloc(layerbytes)) : nullptr;
    if ((pntsbytes && !copy->pnts) || (polsbytes && !copy->pols) || (layerbytes && !copy->layers)) {
        freecage(copy);
        return nullptr;
    }
    if (pntsbytes)
        std::memcpy(copy->pnts, cage.pnts, pntsbytes);
    if (polsbytes)
        std::memcpy(copy->pols, cage.pols, polsbytes);
    if (layerbytes)
        std::memcpy(copy->layers, cage.layers, layerbytes);
    return copy;
}

refinedsize refinedbound(const lwcage& cage, int32_t level)
{
    const int64_t words = cagewords(cage);
    int64_t faces = 0, corners = 0, facewords = 0;
    eachrecord(cage.pols, words, 0, words, [&](int64_t, uint32_t n, const uint32_t* idx) {
        if (idx[n] & CAGEWORD) {
            faces++;
            corners += n;
        } else {
            facewords += recordwords(n);
        }
    });
    refinedsize size{cagepoints(cage), words};
    if (level <= 0 || faces == 0)
        return size;
    // Catmull-Clark on any cage: every face gives a point, every edge one, every point one;
    // the faces after the first step are quads, one a corner. An edge has a corner at least.
    int64_t v = std::min<int64_t>(cagepoints(cage), corners), e = corners, f = faces, c = corners;
    for (int32_t l = 1; l <= level; l++) {
        const int64_t nv = v + e + f, ne = 2 * e + c, nf = c;
        v = nv, e = ne, f = nf, c = 4 * nf;
    }
    size.points = int64_t(cagepoints(cage)) + v;
    size.words = facewords + f * QUADWORDS;
    return size;
}

bool refinedfits(const lwcage& cage, int32_t level)
{
    const refinedsize size = refinedbound(cage, level);
    return size.points <= MOSTREFINEDPOINTS && size.words <= int64_t(MAXCHUNKBYTES / WORDBYTES);
}

const char* refinecage(const lwcage& cage, int32_t level, LwObject& obj)
{
    static const bool quiet = (Far::SetErrorCallback(quieterror), Far::SetWarningCallback(quietwarning), true);
    (void)quiet;
    const char* const nopols = "Couldn't allocate POLS chunk memory\n";
    if (level < 0 || level > SUBDIVMOST || !refinedfits(cage, level))
        return "Subdivision level too high for this object\n";
    std::vector<span> spans;
    std::vector<layerout> outs;
    bool refused = false;
    try {
        spans = spansof(cage);
        outs.resize(spans.size());
        uint32_t base = 0;
        for (size_t k = 0; k < spans.size(); k++) {
            const refined r = level == 0 ? refined::NOCAGE : refinelayer(cage, spans[k], level, base, outs[k]);
            if (r != refined::DONE) {
                refused = refused || r == refined::REFUSED;
                outs[k] = layerout{};
                plainlayer(cage, spans[k], base, outs[k]);
            }
            base += uint32_t(outs[k].points.size() / 3);
        }
    } catch (const std::bad_alloc&) {
        return nopols;
    }
    if (refused)
        std::fprintf(stderr, "kelmo: a cage the subdivision could not take is drawn as it stands\n");

    size_t points = 0, words = 0;
    for (const layerout& o : outs) {
        points += o.points.size() / 3;
        words += o.words.size();
    }
    obj.pnts = static_cast<float*>(AllocVec(std::max<size_t>(points, 1) * POINTBYTES));
    obj.pols = static_cast<uint32_t*>(AllocVec(std::max<size_t>(words, 1) * WORDBYTES));
    obj.layers = static_cast<lwlayer*>(std::calloc(spans.size(), sizeof(lwlayer)));
    obj.grid = new (std::nothrow) polsgridtable;
    if (!obj.pnts || !obj.pols || !obj.layers || !obj.grid)
        return !obj.pnts ? "Couldn't allocate PNTS chunk memory\n" : nopols;
    size_t p = 0, w = 0;
    for (size_t k = 0; k < spans.size(); k++) {
        lwlayer l = spans.size() == size_t(cage.layercount) ? cage.layers[k] : lwlayer{};
        l.firstpoint = uint32_t(p / 3);
        l.points = uint32_t(outs[k].points.size() / 3);
        l.firstword = int64_t(w);
        l.words = int64_t(outs[k].words.size());
        obj.layers[k] = l;
        std::copy(outs[k].points.begin(), outs[k].points.end(), obj.pnts + p);
        std::copy(outs[k].words.begin(), outs[k].words.end(), obj.pols + w);
        p += outs[k].points.size();
        w += outs[k].words.size();
    }
    obj.layercount = int32_t(spans.size());
    obj.pntssize = int32_t(points * POINTBYTES);
    obj.polssize = int32_t(words * WORDBYTES);
    findpolsgrid(*obj.grid, obj.pols, int64_t(words));
    return nullptr;
}

const char* subdivide(LwObject& obj, int32_t level, bool asked)
{
    const int64_t words = obj.pols && obj.polssize > 0 ? obj.polssize / int32_t(WORDBYTES) : 0;
    bool anycage = false;
    eachrecord(obj.pols, words, 0, words, [&](int64_t, uint32_t n, const uint32_t* idx) {
        anycage = anycage || (idx[n] & CAGEWORD);
    });
    if (!anycage)
        return nullptr;
    lwcage view{obj.pnts, obj.pntssize, obj.pols, obj.polssize, obj.layers, obj.layercount, 0};
    int32_t at = std::clamp(level, 0, SUBDIVMOST);
    while (at > 0 && !refinedfits(view, at))
        at--;
    if (at < level && asked)
        return "Subdivision level too high for this object\n";
    if (at < level)
        std::fprintf(stderr, "kelmo: subdivision level %d would pass %lld points: level %d is drawn\n", int(level),
                     static_cast<long long>(MOSTREFINEDPOINTS), int(at));
    lwcage* cage = new (std::nothrow) lwcage(view);
    if (!cage)
        return "Couldn't allocate POLS chunk memory\n";
    LwObject fresh;
    if (const char* failed = refinecage(view, at, fresh)) {
        freeobject(fresh);
        cage->pnts = nullptr, cage->pols = nullptr, cage->layers = nullptr;
        freecage(cage);
        return failed;
    }
    cage->level = at;
    // The corners' texture coordinates follow the records of the list as it was read; the
    // refined list has others, so its surfaces show their colours (the coordinates are not
    // refined with the points).
    std::free(obj.texcoords);
    obj.texcoords = nullptr;
    for (int32_t s = 0; s < obj.surfacecount; s++)
        obj.surfaces[s].imap = -1;
    delete obj.grid;
    obj.pnts = fresh.pnts, obj.pntssize = fresh.pntssize;
    obj.pols = fresh.pols, obj.polssize = fresh.polssize;
    obj.layers = fresh.layers, obj.layercount = fresh.layercount;
    obj.grid = fresh.grid;
    obj.cage = cage;
    fresh = LwObject{};
    return nullptr;
}

bool resubdivide(int32_t level, const char** why)
{
    if (!lwobj.cage) {
        *why = "no cage";
        return false;
    }
    if (level < 0 || level > SUBDIVMOST || !refinedfits(*lwobj.cage, level)) {
        *why = "too large";
        return false;
    }
    LwObject fresh;
    const char* failed = refinecage(*lwobj.cage, level, fresh);
    if (!failed)
        failed = readyobject(fresh);
    if (failed) {
        freeobject(fresh);
        std::fprintf(stderr, "kelmo: subdivision level %d: %s", int(level), failed);
        *why = "no memory";
        return false;
    }
    installrefined(fresh, level);
    return true;
}

void installrefined(LwObject& fresh, int32_t level)
{
    // The surfaces and names go with the refined object; the old one takes nothing with it.
    fresh.surfaces = lwobj.surfaces, fresh.surfacecount = lwobj.surfacecount;
    fresh.names = lwobj.names, fresh.cage = lwobj.cage;
    lwobj.surfaces = nullptr, lwobj.surfacecount = 0, lwobj.names = nullptr, lwobj.cage = nullptr;
    fresh.cage->level = level;
    installobject(fresh);
    prepareobject();
}
