// subdivide.cpp - subdivision cages (LWO2 PTCH and SUBD polygons) refined into the smooth surface's quads.
#include "core/subdivide.h"

#include <algorithm>
#include <atomic>
#include <iterator>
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
#include "core/texcoords.h"
#include "geometry/object.h"
#include "geometry/pointparts.h"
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

// A UV pair refined over the surface, as the points are.
struct uvvalue {
    float uv[2];
    void Clear() { uv[0] = uv[1] = 0.0f; }
    void AddWithWeight(const uvvalue& v, float w)
    {
        uv[0] += w * v.uv[0];
        uv[1] += w * v.uv[1];
    }
};

// How a UV map runs over a cage polygon's refined quads: linearly over the polygon, as
// LightWave's subpatches have placed them by default (docs/IMAGEMAPS.md). The last level's own
// step (laststep below) is written for this choice alone.
constexpr Sdc::Options::FVarLinearInterpolation UVINTERPOLATION = Sdc::Options::FVAR_LINEAR_ALL;

const cagewear* wearof(const lwcage& cage, uint32_t surface)
{
    if (cage.wearcount <= 0 || !cage.wears)
        return nullptr;
    const cagewear& w = cage.wears[surface < uint32_t(cage.wearcount) ? surface : 0];
    return w.textured ? &w : nullptr;
}

// Whether every level of the cage's refinement is smooth: a closed manifold cage without
// creases stays one, so each refined point is the plain Catmull-Clark mix of its parents'.
bool smoothcage(const Far::TopologyLevel& l)
{
    for (int e = 0; e < l.GetNumEdges(); e++)
        if (l.IsEdgeNonManifold(e) || l.IsEdgeBoundary(e) || l.GetEdgeSharpness(e) != 0.0f ||
            l.GetEdgeFaces(e).size() != 2)
            return false;
    for (int v = 0; v < l.GetNumVertices(); v++)
        if (l.IsVertexNonManifold(v) || l.GetVertexRule(v) != Sdc::Crease::RULE_SMOOTH ||
            l.GetVertexFaces(v).size() != l.GetVertexEdges(v).size())
            return false;
    for (int f = 0; f < l.GetNumFaces(); f++)
        if (l.IsFaceHole(f))
            return false;
    return true;
}

// fn(from, to) over ranges of n items side by side.
template <class Fn> void overitems(size_t n, const Fn& fn)
{
    overpoints(int32_t(n), [&](int32_t from, int32_t to) { fn(size_t(from), size_t(to)); });
}

void add(float* to, const float* from, float weight)
{
    to[0] += weight * from[0];
    to[1] += weight * from[1];
    to[2] += weight * from[2];
}

// The next level's points of a smooth level `l` whose points are `src`, each at at(i) (3
// floats), i in the library's numbering: vertex children first, then face children, then
// edge children, each with the very sums its PrimvarRefiner takes, in their order.
template <class At> void lastpoints(const Far::TopologyLevel& l, const vertex* src, const At& at)
{
    const size_t nv = size_t(l.GetNumVertices()), nf = size_t(l.GetNumFaces()), ne = size_t(l.GetNumEdges());
    overitems(nf, [&](size_t from, size_t to) {
        for (size_t f = from; f < to; f++) {
            const Far::ConstIndexArray fv = l.GetFaceVertices(int(f));
            const float weight = 1.0f / float(fv.size());
            float* c = at(nv + f);
            c[0] = c[1] = c[2] = 0.0f;
            for (int i = 0; i < fv.size(); i++)
                add(c, src[fv[i]].p, weight);
        }
    });
    overitems(ne, [&](size_t from, size_t to) {
        for (size_t e = from; e < to; e++) {
            const Far::ConstIndexArray ev = l.GetEdgeVertices(int(e)), ef = l.GetEdgeFaces(int(e));
            float* c = at(nv + nf + e);
            c[0] = c[1] = c[2] = 0.0f;
            add(c, src[ev[0]].p, 0.25f);
            add(c, src[ev[1]].p, 0.25f);
            for (int i = 0; i < ef.size(); i++)
                add(c, at(nv + size_t(ef[i])), 0.25f);
        }
    });
    overitems(nv, [&](size_t from, size_t to) {
        for (size_t v = from; v < to; v++) {
            const Far::ConstIndexArray vf = l.GetVertexFaces(int(v)), ve = l.GetVertexEdges(int(v));
            const int valence = vf.size();
            const float vweight = float(valence - 2) / float(valence);
            const float fweight = 1.0f / float(valence * valence);
            float* c = at(v);
            c[0] = c[1] = c[2] = 0.0f;
            for (int i = 0; i < valence; i++)
                add(c, at(nv + size_t(vf[i])), fweight);
            for (int i = 0; i < ve.size(); i++) {
                const Far::ConstIndexArray ev = l.GetEdgeVertices(ve[i]);
                add(c, src[ev[0] == int(v) ? ev[1] : ev[0]].p, fweight);
            }
            add(c, src[v].p, vweight);
        }
    });
}

// A large closed smooth cage is refined in pieces side by side, the library making each
// piece's topology on its own thread: a piece is a run of consecutive cage faces with a halo
// of the faces that share a point with them, refined by a refiner of its own, of which only
// what descends from the piece's own faces is kept. Its points are the whole cage's to the
// bit: what a face refines into, at any level, depends only on the faces around its points
// (the ring a face's limit surface depends on), all of them in the piece and, around its
// own points, complete, so they are smooth inner points there as in the whole cage; and the
// piece keeps its faces in the cage's order, so around each of them the library meets the
// faces and edges in the same order, from the same first face, and sums alike. The points
// are numbered as the whole cage's refiner numbers them (vertex children, face children,
// edge children; a face's children after the faces before it, an edge's two after the edges
// before it; the cage's edges in the order its faces first meet them), so the object is the
// one the whole cage's refinement gives; each point is written by the one piece whose own
// face is the first around what it descends from.

// The pieces are cut small, several a thread: the threads that are done take the pieces of
// one that is late, and a small piece's refiner has its blocks from its thread's own heap,
// where a large one's would be fresh pages mapped and faulted in, every thread queueing on
// the one address space. Below PIECEFACES a piece's halo, refined with it and thrown away,
// costs more than the piece saves; where the halos together would pass the cage's faces,
// the cage is cut into fewer pieces.
constexpr int32_t PIECEFACES = SMALLPARTS ? 4 : 512;
constexpr int PIECESATHREAD = 8;
constexpr int MAXPIECES = 1024;

// The cage as one, for its pieces: the faces around each point, and each corner's edge (the
// one leaving its point) with the face across it.
struct cageshape {
    int32_t points = 0, faces = 0, edges = 0;
    const int* counts = nullptr;
    const int* indices = nullptr;
    std::vector<int32_t> faceat;       // a face's first corner, faces + 1
    std::vector<int32_t> aroundat;     // a point's first entry in around, points + 1
    std::vector<int32_t> around;       // the faces around each point, in face order
    std::vector<int32_t> across;       // a corner's edge: the face on its other side
    std::vector<int32_t> twin;         // that face's corner of the same edge
    std::vector<int32_t> edge;         // a corner's edge, in the whole cage's numbering
};

// The faces around points and the edges between faces, or false where an edge is not shared
// by exactly two faces that run it in turn (an open or non-manifold cage, kept whole).
bool shapeof(cageshape& c)
{
    const int32_t nf = c.faces;
    c.faceat.assign(size_t(nf) + 1, 0);
    for (int32_t f = 0; f < nf; f++)
        c.faceat[size_t(f) + 1] = c.faceat[size_t(f)] + c.counts[f];
    const int32_t corners = c.faceat.back();
    c.aroundat.assign(size_t(c.points) + 1, 0);
    for (int32_t k = 0; k < corners; k++)
        c.aroundat[size_t(c.indices[k]) + 1]++;
    for (int32_t v = 0; v < c.points; v++)
        c.aroundat[size_t(v) + 1] += c.aroundat[size_t(v)];
    c.around.resize(size_t(corners));
    {
        std::vector<int32_t> fill(c.aroundat.begin(), c.aroundat.end() - 1);
        for (int32_t f = 0; f < nf; f++)
            for (int32_t k = c.faceat[size_t(f)]; k < c.faceat[size_t(f) + 1]; k++)
                c.around[size_t(fill[size_t(c.indices[k])]++)] = f;
    }
    c.across.assign(size_t(corners), -1);
    c.twin.assign(size_t(corners), -1);
    c.edge.assign(size_t(corners), -1);
    std::vector<int32_t> introduced(size_t(nf) + 1, 0);
    std::atomic<bool> bad{false};
    overitems(size_t(nf), [&](size_t from, size_t to) {
        bool wrong = false;
        for (size_t f = from; f < to && !wrong; f++) {
            const int32_t at = c.faceat[f], n = c.counts[f];
            int32_t made = 0;
            for (int32_t j = 0; j < n; j++) {
                const int a = c.indices[at + j], b = c.indices[at + (j + 1) % n];
                int found = 0;
                for (int32_t i = c.aroundat[size_t(a)]; i < c.aroundat[size_t(a) + 1]; i++) {
                    const int32_t g = c.around[size_t(i)], gat = c.faceat[size_t(g)], gn = c.counts[g];
                    for (int32_t k = 0; k < gn; k++) {
                        if (c.indices[gat + k] != a)
                            continue;
                        const int32_t before = k ? k - 1 : gn - 1;
                        wrong = wrong || (g != int32_t(f) && c.indices[gat + (k + 1) % gn] == b);
                        if (c.indices[gat + before] == b) {
                            found++;
                            c.across[size_t(at + j)] = g;
                            c.twin[size_t(at + j)] = gat + before;
                        }
                    }
                }
                wrong = wrong || found != 1 || c.across[size_t(at + j)] == int32_t(f);
                made += c.across[size_t(at + j)] > int32_t(f);
            }
            introduced[f + 1] = made;
        }
        if (wrong)
            bad = true;
    });
    if (bad)
        return false;
    for (int32_t f = 0; f < nf; f++)
        introduced[size_t(f) + 1] += introduced[size_t(f)];
    c.edges = introduced.back();
    // An edge is numbered where the faces first meet it, its other corner takes its number.
    overitems(size_t(nf), [&](size_t from, size_t to) {
        for (size_t f = from; f < to; f++) {
            int32_t e = introduced[f];
            for (int32_t k = c.faceat[f]; k < c.faceat[f + 1]; k++)
                if (c.across[size_t(k)] > int32_t(f))
                    c.edge[size_t(k)] = e++;
        }
    });
    overitems(size_t(nf), [&](size_t from, size_t to) {
        for (size_t f = from; f < to; f++)
            for (int32_t k = c.faceat[f]; k < c.faceat[f + 1]; k++)
                if (c.across[size_t(k)] < int32_t(f))
                    c.edge[size_t(k)] = c.edge[size_t(c.twin[size_t(k)])];
    });
    return true;
}

// How many components the whole cage has at a level, and where a face's children begin.
struct levelcount {
    int64_t vertices, faces, edges, corners;
};

struct cagepiece {
    int32_t first = 0, last = 0;           // its own faces, in the cage's numbering
    int32_t ownat = 0;                     // the first own face's place among its faces
    std::vector<int32_t> faces;            // its faces, own and halo, in the cage's order
    std::vector<int32_t> firstface;        // a face's first child face at level m, faces + 1
    std::unique_ptr<Far::TopologyRefiner> refiner;
    std::vector<vertex> points;            // level m's points
    // Level m's vertices, faces and edges in the whole cage's numbering (-1: a halo edge's
    // children, never kept), and whether this piece writes their children.
    std::vector<int32_t> gv, gf, ge;
    std::vector<uint8_t> ov, of, oe;
};

// The piece's faces: its own and those that share a point with one of them, in the cage's
// order.
void halo(const cageshape& c, cagepiece& p)
{
    std::vector<int32_t> near;
    for (int32_t f = p.first; f < p.last; f++)
        for (int32_t k = c.faceat[size_t(f)]; k < c.faceat[size_t(f) + 1]; k++) {
            const int v = c.indices[k];
            for (int32_t i = c.aroundat[size_t(v)]; i < c.aroundat[size_t(v) + 1]; i++) {
                const int32_t g = c.around[size_t(i)];
                if (g < p.first || g >= p.last)
                    near.push_back(g);
            }
        }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    const auto split = std::lower_bound(near.begin(), near.end(), p.first);
    p.faces.assign(near.begin(), split);
    p.ownat = int32_t(p.faces.size());
    for (int32_t f = p.first; f < p.last; f++)
        p.faces.push_back(f);
    p.faces.insert(p.faces.end(), split, near.end());
}

// Whether the own faces' points and edges are smooth in the piece, where every face around
// them is: what smoothcage asks of the whole cage, asked where the piece answers for it.
bool ownsmooth(const Far::TopologyLevel& l, const cagepiece& p)
{
    for (int32_t f = p.ownat; f < p.ownat + (p.last - p.first); f++) {
        if (l.IsFaceHole(f))
            return false;
        for (int e : l.GetFaceEdges(f))
            if (l.IsEdgeNonManifold(e) || l.IsEdgeBoundary(e) || l.GetEdgeSharpness(e) != 0.0f ||
                l.GetEdgeFaces(e).size() != 2)
                return false;
        for (int v : l.GetFaceVertices(f))
            if (l.IsVertexNonManifold(v) || l.GetVertexRule(v) != Sdc::Crease::RULE_SMOOTH ||
                l.GetVertexFaces(v).size() != l.GetVertexEdges(v).size())
                return false;
    }
    return true;
}

// The piece refined to level m, its level m's points made and numbered; false where the
// library refuses it or finds its own faces not smooth.
bool refinepiece(const cageshape& c, const vertex* cagepoints, int32_t m, cagepiece& p)
{
    std::vector<int> pointsof;
    for (int32_t f : p.faces)
        pointsof.insert(pointsof.end(), c.indices + c.faceat[size_t(f)], c.indices + c.faceat[size_t(f) + 1]);
    std::vector<int> counts(p.faces.size()), indices(pointsof);
    std::sort(pointsof.begin(), pointsof.end());
    pointsof.erase(std::unique(pointsof.begin(), pointsof.end()), pointsof.end());
    for (size_t f = 0; f < p.faces.size(); f++)
        counts[f] = c.counts[p.faces[f]];
    for (int& i : indices)
        i = int(std::lower_bound(pointsof.begin(), pointsof.end(), i) - pointsof.begin());
    Far::TopologyDescriptor desc;
    desc.numVertices = int(pointsof.size());
    desc.numFaces = int(counts.size());
    desc.numVertsPerFace = counts.data();
    desc.vertIndicesPerFace = indices.data();
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    p.refiner.reset(Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, Sdc::Options())));
    if (!p.refiner || !ownsmooth(p.refiner->GetLevel(0), p))
        return false;
    if (m > 0) {
        Far::TopologyRefiner::UniformOptions uniform(m);
        uniform.fullTopologyInLastLevel = true;
        p.refiner->RefineUniform(uniform);
    }
    if (p.refiner->GetMaxLevel() != m)
        return false;

    // Level 0 in the cage's numbering; an edge whose two faces are both here runs as the
    // cage's does (its first face is here too), a halo edge of one face is left unnumbered.
    const Far::TopologyLevel& l0 = p.refiner->GetLevel(0);
    p.gv.assign(pointsof.begin(), pointsof.end());
    p.gf.assign(p.faces.begin(), p.faces.end());
    p.ge.assign(size_t(l0.GetNumEdges()), -1);
    p.ov.assign(p.gv.size(), 0);
    p.of.assign(p.gf.size(), 0);
    p.oe.assign(p.ge.size(), 0);
    auto own = [&](int32_t f) { return f >= p.first && f < p.last; };
    for (size_t v = 0; v < p.gv.size(); v++)
        p.ov[v] = own(c.around[size_t(c.aroundat[size_t(p.gv[v])])]);
    for (size_t f = 0; f < p.gf.size(); f++) {
        p.of[f] = own(p.gf[f]);
        const Far::ConstIndexArray fe = l0.GetFaceEdges(int(f));
        for (int j = 0; j < fe.size(); j++) {
            const int32_t k = c.faceat[size_t(p.gf[f])] + j;
            if (l0.GetEdgeFaces(fe[j]).size() == 2) {
                p.ge[size_t(fe[j])] = c.edge[size_t(k)];
                p.oe[size_t(fe[j])] = own(std::min(p.gf[f], c.across[size_t(k)]));
            }
        }
    }
    // Each level's children numbered from their parents'.
    levelcount n{c.points, c.faces, c.edges, c.faceat.back()};
    for (int32_t lv = 0; lv < m; lv++) {
        const Far::TopologyLevel& l = p.refiner->GetLevel(lv);
        const Far::TopologyLevel& k = p.refiner->GetLevel(lv + 1);
        std::vector<int32_t> gv(size_t(k.GetNumVertices()), -1), gf(size_t(k.GetNumFaces()), -1),
            ge(size_t(k.GetNumEdges()), -1);
        std::vector<uint8_t> ov(gv.size(), 0), of(gf.size(), 0), oe(ge.size(), 0);
        for (int v = 0; v < l.GetNumVertices(); v++) {
            const int child = l.GetVertexChildVertex(v);
            gv[size_t(child)] = p.gv[size_t(v)];
            ov[size_t(child)] = p.ov[size_t(v)];
        }
        for (int f = 0; f < l.GetNumFaces(); f++) {
            const int64_t at = lv == 0 ? c.faceat[size_t(p.gf[size_t(f)])] : int64_t(4) * p.gf[size_t(f)];
            const uint8_t o = p.of[size_t(f)];
            const int child = l.GetFaceChildVertex(f);
            gv[size_t(child)] = int32_t(n.vertices + p.gf[size_t(f)]);
            ov[size_t(child)] = o;
            const Far::ConstIndexArray cf = l.GetFaceChildFaces(f), ce = l.GetFaceChildEdges(f);
            for (int j = 0; j < cf.size(); j++) {
                gf[size_t(cf[j])] = int32_t(at + j), of[size_t(cf[j])] = o;
                ge[size_t(ce[j])] = int32_t(at + j), oe[size_t(ce[j])] = o;
            }
        }
        for (int e = 0; e < l.GetNumEdges(); e++) {
            if (p.ge[size_t(e)] < 0)
                continue;
            const uint8_t o = p.oe[size_t(e)];
            const int child = l.GetEdgeChildVertex(e);
            gv[size_t(child)] = int32_t(n.vertices + n.faces + p.ge[size_t(e)]);
            ov[size_t(child)] = o;
            const Far::ConstIndexArray ce = l.GetEdgeChildEdges(e);
            for (int j = 0; j < 2; j++)
                ge[size_t(ce[j])] = int32_t(n.corners + 2 * int64_t(p.ge[size_t(e)]) + j), oe[size_t(ce[j])] = o;
        }
        n = levelcount{n.vertices + n.faces + n.edges, n.corners, n.corners + 2 * n.edges, 4 * n.corners};
        p.gv.swap(gv), p.gf.swap(gf), p.ge.swap(ge);
        p.ov.swap(ov), p.of.swap(of), p.oe.swap(oe);
    }
    // An own face's refined faces lie in its own run of level m's faces.
    const Far::TopologyLevel& last = p.refiner->GetLevel(m);
    p.firstface.assign(p.faces.size() + 1, 0);
    for (size_t f = 0; f < p.faces.size(); f++)
        p.firstface[f + 1] = p.firstface[f] + (m == 0 ? 1 : counts[f] << (2 * (m - 1)));
    if (p.firstface.back() != last.GetNumFaces())
        return false;

    p.points.resize(pointsof.size());
    for (size_t v = 0; v < pointsof.size(); v++)
        p.points[v] = cagepoints[size_t(pointsof[v])];
    Far::PrimvarRefiner primvar(*p.refiner);
    std::vector<vertex> to;
    for (int32_t lv = 1; lv <= m; lv++) {
        to.resize(size_t(p.refiner->GetLevel(lv).GetNumVertices()));
        primvar.Interpolate(lv, p.points, to);
        std::swap(p.points, to);
    }
    return true;
}

// fn(part) for parts 0 .. parts - 1, side by side.
template <class Fn> void eachof(int parts, const Fn& fn)
{
    auto job = [](int part, int, void* arg) { (*static_cast<const Fn*>(arg))(part); };
    platform_parallel(parts, job, const_cast<Fn*>(&fn));
}

// The whole cage's counts at level m.
levelcount countsat(const cageshape& c, int32_t m)
{
    levelcount n{c.points, c.faces, c.edges, c.faceat.back()};
    for (int32_t l = 0; l < m; l++)
        n = levelcount{n.vertices + n.faces + n.edges, n.corners, n.corners + 2 * n.edges, 4 * n.corners};
    return n;
}

// One layer's refinement, between its making and its writing into the object.
struct layerwork {
    span s{};
    uint32_t base = 0;                   // its first point in the object
    bool refined = false;
    // Its records, in list order: where each begins in the layer's words, whether it is a
    // refined cage polygon, where its words go and its first face at level m.
    std::vector<int64_t> at;
    std::vector<uint8_t> cageface;
    std::vector<int64_t> outat;          // records + 1
    std::vector<int32_t> firstface;      // records + 1
    std::vector<uint32_t> kept;          // a point's place among the kept ones, or UINT32_MAX
    uint32_t keptcount = 0;
    std::unique_ptr<Far::TopologyRefiner> refiner;
    // A closed smooth cage refined in pieces (else empty, and the refiner is the whole
    // cage's), and each record's cage face (-1: not a refined one).
    std::vector<cagepiece> pieces;
    std::vector<int32_t> faceof;
    int64_t mvertices = 0, mfaces = 0;   // level m's vertices and faces in the whole cage
    int m = 0;                           // the last level the refiner made
    bool laststep = false;               // level m + 1, the one asked, is made here
    std::vector<vertex> points;          // level m's points
    bool uv = false;                     // a face-varying channel of UVs
    std::vector<uvvalue> uvs;            // level m's UV values
    uint32_t refinedcount = 0;           // the refined points written
    uint32_t points_out() const { return keptcount + refinedcount; }
};

// The layer's records as they stand, to be written moved to its base.
void plainwork(const lwcage& cage, layerwork& w)
{
    const uint32_t* const list = cage.pols + w.s.firstword;
    w.refined = false;
    w.at.clear();
    w.cageface.clear();
    w.outat.assign(1, 0);
    w.firstface.assign(1, 0);
    eachrecord(list, w.s.words, 0, w.s.words, [&](int64_t at, uint32_t n, const uint32_t*) {
        w.at.push_back(at);
        w.cageface.push_back(0);
        w.outat.push_back(w.outat.back() + recordwords(n));
        w.firstface.push_back(0);
    });
    w.kept.resize(w.s.points);
    for (uint32_t v = 0; v < w.s.points; v++)
        w.kept[v] = v;
    w.keptcount = w.s.points;
    w.refinedcount = 0;
    w.refiner.reset();
    w.pieces.clear();
    w.faceof.clear();
}

enum class refined { NOCAGE, DONE, REFUSED };

// The cage's corners' UVs as face-varying values: the corners of one point with the same
// (u, v) in the same map share a value, so a VMAD corner of its own stays a seam. Faces that
// wear no UV map get values of their own group, which no UV face's interpolation reads.
std::vector<int> fvarvalues(const lwcage& cage, const layerwork& w, const std::vector<int>& indices,
                            std::vector<uvvalue>& values)
{
    struct key {
        int vertex, group;
        uint32_t u, v;
        int corner;
    };
    const uint32_t* const list = cage.pols + w.s.firstword;
    std::vector<key> keys;
    keys.reserve(indices.size());
    int corner = 0;
    for (size_t r = 0; r < w.at.size(); r++) {
        if (!w.cageface[r])
            continue;
        const int64_t at = w.at[r];
        const uint32_t n = reccount(list, at);
        const cagewear* wear = wearof(cage, recindices(list, at)[n] & ~CAGEWORD);
        const int group = wear && wear->uvgroup >= 0 ? wear->uvgroup : -1;
        const float* tc = cage.texcoords + 2 * (w.s.firstword + at + 1);
        for (uint32_t k = 0; k < n; k++, corner++) {
            uint32_t u = 0, v = 0;
            if (group >= 0) {
                std::memcpy(&u, tc + 2 * k, 4);
                std::memcpy(&v, tc + 2 * k + 1, 4);
            }
            keys.push_back({indices[size_t(corner)], group, u, v, corner});
        }
    }
    std::sort(keys.begin(), keys.end(), [](const key& a, const key& b) {
        return a.vertex != b.vertex ? a.vertex < b.vertex
             : a.group != b.group   ? a.group < b.group
             : a.u != b.u           ? a.u < b.u
             : a.v != b.v           ? a.v < b.v
                                    : a.corner < b.corner;
    });
    std::vector<int> valueof(keys.size());
    values.clear();
    for (size_t k = 0; k < keys.size(); k++) {
        const key& c = keys[k];
        if (k == 0 || c.vertex != keys[k - 1].vertex || c.group != keys[k - 1].group || c.u != keys[k - 1].u ||
            c.v != keys[k - 1].v) {
            uvvalue uv;
            std::memcpy(&uv.uv[0], &c.u, 4);
            std::memcpy(&uv.uv[1], &c.v, 4);
            values.push_back(uv);
        }
        valueof[size_t(c.corner)] = int(values.size() - 1);
    }
    return valueof;
}

// The layer's cage refined in pieces to level m = level - 1, or false (w as it was) where it
// is too small for them, not closed, smooth and manifold, or its faces lie so scattered that
// the halos would cost more than the pieces.
bool inpieces(const lwcage& cage, int32_t level, const std::vector<int>& counts, const std::vector<int>& indices,
              const std::vector<int>& local, layerwork& w)
{
    const int32_t faces = int32_t(counts.size());
    const int threads = platform_threads();
    int parts = std::min({threads * PIECESATHREAD, int(faces / PIECEFACES), MAXPIECES});
    if (threads < 2 || parts < 2)
        return false;
    cageshape c;
    c.points = int32_t(std::count_if(local.begin(), local.end(), [](int i) { return i >= 0; }));
    c.faces = faces;
    c.counts = counts.data();
    c.indices = indices.data();
    if (!shapeof(c))
        return false;
    std::vector<cagepiece> pieces;
    std::atomic<bool> failed{false};
    for (;; parts /= 2) {
        if (parts < 2)
            return false;
        pieces = std::vector<cagepiece>(static_cast<size_t>(parts));
        for (int k = 0; k < parts; k++) {
            pieces[size_t(k)].first = int32_t(int64_t(faces) * k / parts);
            pieces[size_t(k)].last = int32_t(int64_t(faces) * (k + 1) / parts);
        }
        eachof(parts, [&](int k) {
            try {
                halo(c, pieces[size_t(k)]);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        });
        if (failed)
            return false;
        int64_t halos = 0;
        for (const cagepiece& p : pieces)
            halos += int64_t(p.faces.size()) - (p.last - p.first);
        if (halos <= faces)
            break;
    }
    std::vector<vertex> points(size_t(c.points));
    for (uint32_t v = 0; v < w.s.points; v++)
        if (local[v] >= 0)
            std::memcpy(points[size_t(local[v])].p, cage.pnts + size_t(w.s.firstpoint + v) * 3, sizeof(vertex));
    eachof(parts, [&](int k) {
        try {
            if (!refinepiece(c, points.data(), level - 1, pieces[size_t(k)]))
                failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed)
        return false;
    const levelcount n = countsat(c, level - 1);
    w.mvertices = n.vertices;
    w.mfaces = n.faces;
    w.refinedcount = uint32_t(n.vertices + n.faces + n.edges);
    w.pieces = std::move(pieces);
    return true;
}

// The layer's cage refined as one by the library to level m, the level before the last where
// the cage is smooth: its level m's points, and its UVs'.
refined refinewhole(const lwcage& cage, int32_t level, const std::vector<int>& counts, const std::vector<int>& indices,
                    const std::vector<int>& local, bool uv, layerwork& w)
{
    const span& s = w.s;
    const int cagecount = int(std::count_if(local.begin(), local.end(), [](int i) { return i >= 0; }));
    std::vector<int> valueof;
    std::vector<uvvalue> values;
    if (uv)
        valueof = fvarvalues(cage, w, indices, values);
    Far::TopologyDescriptor desc;
    desc.numVertices = cagecount;
    desc.numFaces = int(counts.size());
    desc.numVertsPerFace = counts.data();
    desc.vertIndicesPerFace = indices.data();
    Far::TopologyDescriptor::FVarChannel channel;
    if (uv) {
        channel.numValues = int(values.size());
        channel.valueIndices = valueof.data();
        desc.numFVarChannels = 1;
        desc.fvarChannels = &channel;
    }
    Sdc::Options options;
    options.SetFVarLinearInterpolation(UVINTERPOLATION);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    w.refiner.reset(Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options)));
    if (!w.refiner)
        return refined::REFUSED;
    // A smooth cage's last level is made here, its points side by side, from the level
    // before with its whole topology: the library's own last level would cost as much again.
    w.laststep = smoothcage(w.refiner->GetLevel(0));
    w.m = w.laststep ? level - 1 : level;
    if (w.m > 0) {
        Far::TopologyRefiner::UniformOptions uniform(w.m);
        uniform.fullTopologyInLastLevel = w.laststep;
        w.refiner->RefineUniform(uniform);
    }
    // The faces of a polygon follow one another, a polygon's after the one's before it: one
    // at level 0, n at the first level, four times as many at each level after.
    const auto facesat = [](int n, int l) { return l == 0 ? 1 : n << (2 * (l - 1)); };
    int64_t faces = 0;
    for (int n : counts)
        faces += facesat(n, w.m);
    if (w.refiner->GetMaxLevel() != w.m || faces != w.refiner->GetLevel(w.m).GetNumFaces())
        return refined::REFUSED;

    std::vector<vertex> to;
    w.points.resize(size_t(cagecount));
    for (uint32_t v = 0; v < s.points; v++)
        if (local[v] >= 0)
            std::memcpy(w.points[size_t(local[v])].p, cage.pnts + size_t(s.firstpoint + v) * 3, sizeof(vertex));
    Far::PrimvarRefiner primvar(*w.refiner);
    for (int l = 1; l <= w.m; l++) {
        to.resize(size_t(w.refiner->GetLevel(l).GetNumVertices()));
        primvar.Interpolate(l, w.points, to);
        std::swap(w.points, to);
    }
    w.uv = uv;
    if (uv) {
        std::vector<uvvalue> next;
        for (int l = 1; l <= w.m; l++) {
            next.resize(size_t(w.refiner->GetLevel(l).GetNumFVarValues(0)));
            primvar.InterpolateFaceVarying(l, values, next, 0);
            std::swap(values, next);
        }
        w.uvs = std::move(values);
    }
    const Far::TopologyLevel& last = w.refiner->GetLevel(w.m);
    w.mvertices = last.GetNumVertices();
    w.mfaces = last.GetNumFaces();
    w.refinedcount = w.laststep ? uint32_t(last.GetNumVertices() + last.GetNumFaces() + last.GetNumEdges())
                                : uint32_t(last.GetNumVertices());
    return refined::DONE;
}

// A layer without cage records, or whose cage the refiner refuses, is taken as it stands.
refined refinelayer(const lwcage& cage, int32_t level, layerwork& w)
{
    const span& s = w.s;
    const uint32_t* const list = cage.pols + s.firstword;
    const int64_t words = s.words;
    std::vector<uint32_t> stamp(s.points, UINT32_MAX);
    std::vector<uint8_t> use(s.points, 0);   // 1: a face's, 2: the cage's
    std::vector<int> counts, indices;
    uint32_t face = 0;
    eachrecord(list, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t* idx) {
        const bool c = refinable(s, idx, n, stamp, face++);
        w.at.push_back(at);
        w.cageface.push_back(c);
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
    w.kept.assign(s.points, UINT32_MAX);
    int cagecount = 0;
    for (uint32_t v = 0; v < s.points; v++) {
        if (use[v] & 2)
            local[v] = cagecount++;
        if (use[v] != 2)
            w.kept[v] = w.keptcount++;
    }
    for (int& i : indices)
        i = local[size_t(i)];

    bool uv = false;
    for (size_t r = 0; r < w.at.size() && cage.texcoords; r++)
        if (w.cageface[r]) {
            const uint32_t n = reccount(list, w.at[r]);
            const cagewear* wear = wearof(cage, recindices(list, w.at[r])[n] & ~CAGEWORD);
            uv = uv || (wear && wear->uvgroup >= 0);
        }
    // A large closed smooth cage is refined in pieces, unless a UV map is refined over it (its
    // values are numbered over the whole cage, which the pieces do not follow); else as one.
    if (!uv && level >= 1 && inpieces(cage, level, counts, indices, local, w)) {
        w.uv = false;
        w.laststep = true;
        w.m = level - 1;
        w.faceof.assign(w.at.size(), -1);
        int32_t next = 0;
        for (size_t r = 0; r < w.at.size(); r++)
            if (w.cageface[r])
                w.faceof[r] = next++;
    } else if (const refined r = refinewhole(cage, level, counts, indices, local, uv, w); r != refined::DONE) {
        return r;
    }

    // Where each record's words go, and its first face at level m.
    const auto facesat = [](int n, int l) { return l == 0 ? 1 : n << (2 * (l - 1)); };
    w.outat.assign(1, 0);
    w.firstface.assign(1, 0);
    for (size_t r = 0; r < w.at.size(); r++) {
        const uint32_t n = reccount(list, w.at[r]);
        int64_t out = recordwords(n), f = 0;
        if (w.cageface[r]) {
            f = facesat(int(n), w.m);
            const int64_t quads = !w.laststep ? f : w.m == 0 ? int64_t(n) : f * 4;
            out = quads * QUADWORDS;
        }
        w.outat.push_back(w.outat.back() + out);
        w.firstface.push_back(int32_t(w.firstface.back() + f));
    }
    w.refined = true;
    return refined::DONE;
}

// A piece's share of the last level's points: those it writes straight at their places in
// `out`, the others (its halo's, which another piece writes) in a block of its own, which
// the points it writes read where they need them.
void piecepoints(const layerwork& w, const cagepiece& p, float* out)
{
    const Far::TopologyLevel& l = p.refiner->GetLevel(w.m);
    const size_t nv = size_t(l.GetNumVertices()), nf = size_t(l.GetNumFaces()), ne = size_t(l.GetNumEdges());
    constexpr uint32_t OWN = 0x80000000u;
    std::vector<uint32_t> place(nv + nf + ne);
    uint32_t others = 0;
    const uint32_t mv = uint32_t(w.mvertices), mf = uint32_t(w.mfaces);
    for (size_t v = 0; v < nv; v++)
        place[v] = p.ov[v] ? OWN | uint32_t(p.gv[v]) : others++;
    for (size_t f = 0; f < nf; f++)
        place[nv + f] = p.of[f] ? OWN | (mv + uint32_t(p.gf[f])) : others++;
    for (size_t e = 0; e < ne; e++)
        place[nv + nf + e] = p.oe[e] ? OWN | (mv + mf + uint32_t(p.ge[e])) : others++;
    std::vector<float> halo(size_t(others) * 3);
    lastpoints(l, p.points.data(), [&](size_t i) {
        const uint32_t at = place[i];
        return at & OWN ? out + size_t(at & ~OWN) * 3 : halo.data() + size_t(at) * 3;
    });
}

uvvalue mix(const uvvalue* a, int n)
{
    uvvalue c;
    c.Clear();
    const float weight = 1.0f / float(n);
    for (int i = 0; i < n; i++)
        c.AddWithWeight(a[i], weight);
    return c;
}

// The records of records [from, to) of the layer written at `words` (and their texture
// coordinates at `tc`, when there), its refined points already in `pnts`.
void writerecords(const lwcage& cage, const layerwork& w, size_t from, size_t to, uint32_t* words, float* tc,
                  const float* pnts)
{
    const uint32_t* const list = cage.pols + w.s.firstword;
    const uint32_t firstrefined = w.base + w.keptcount;
    const uint32_t nv = uint32_t(w.mvertices), nf = uint32_t(w.mfaces);
    for (size_t r = from; r < to; r++) {
        const int64_t at = w.at[r];
        const uint32_t n = reccount(list, at);
        const uint32_t* idx = recindices(list, at);
        const uint32_t surface = idx[n] & ~CAGEWORD;
        uint32_t* out = words + w.outat[r];
        float* outtc = tc ? tc + 2 * w.outat[r] : nullptr;
        if (!w.cageface[r]) {
            out[0] = n;
            for (uint32_t k = 0; k < n; k++) {
                const uint32_t v = idx[k] - w.s.firstpoint;
                out[1 + k] = w.base + (v < w.s.points ? w.kept[v] : v);
            }
            out[n + 1] = surface;
            if (outtc)
                std::memcpy(outtc, cage.texcoords + 2 * (w.s.firstword + at), size_t(recordwords(n)) * 2 * sizeof(float));
            continue;
        }
        const cagewear* wear = tc ? wearof(cage, surface) : nullptr;
        const bool uv = wear && wear->uvgroup >= 0 && w.uv;
        // One quad out: its corners in level m + 1's (or m's) numbering, its UV values.
        auto quad = [&](const uint32_t* corners, const uvvalue* uvs) {
            out[0] = 4;
            for (int k = 0; k < 4; k++)
                out[1 + k] = firstrefined + corners[k];
            out[5] = surface;
            if (outtc) {
                std::fill(outtc, outtc + 2 * QUADWORDS, 0.0f);
                if (uv) {
                    for (int k = 0; k < 4; k++) {
                        outtc[2 + 2 * k] = uvs[k].uv[0];
                        outtc[3 + 2 * k] = uvs[k].uv[1];
                    }
                } else if (wear) {
                    const uint32_t at4[4] = {out[1], out[2], out[3], out[4]};
                    projectrecord(wear->layer, pnts, at4, 4, outtc + 2);
                }
                outtc += 2 * QUADWORDS;
            }
            out += QUADWORDS;
        };
        // Its faces at level m, and their parts' numbers in the whole cage's level m.
        const Far::TopologyLevel* l = nullptr;
        const cagepiece* p = nullptr;
        int32_t g0 = w.firstface[r], g1 = w.firstface[r + 1];
        if (w.pieces.empty()) {
            l = &w.refiner->GetLevel(w.m);
        } else {
            const int32_t f = w.faceof[r];
            p = &*(std::upper_bound(w.pieces.begin(), w.pieces.end(), f,
                                    [](int32_t f, const cagepiece& q) { return f < q.first; }) - 1);
            l = &p->refiner->GetLevel(w.m);
            const int32_t lf = p->ownat + (f - p->first);
            g0 = p->firstface[size_t(lf)], g1 = p->firstface[size_t(lf) + 1];
        }
        const auto vof = [p](int v) { return uint32_t(p ? p->gv[size_t(v)] : v); };
        const auto fof = [p](int f) { return uint32_t(p ? p->gf[size_t(f)] : f); };
        const auto eof = [p](int e) { return uint32_t(p ? p->ge[size_t(e)] : e); };
        for (int32_t g = g0; g < g1; g++) {
            const Far::ConstIndexArray fv = l->GetFaceVertices(g);
            const Far::ConstIndexArray fvv = uv ? l->GetFaceFVarValues(g, 0) : Far::ConstIndexArray();
            if (!w.laststep) {
                uint32_t corners[4];
                uvvalue uvs[4];
                for (int k = 0; k < 4 && k < fv.size(); k++) {
                    corners[k] = vof(fv[k]);
                    if (uv)
                        uvs[k] = w.uvs[size_t(fvv[k])];
                }
                quad(corners, uvs);
                continue;
            }
            // A face of level m split at its centre: child j holds the child of corner j, of
            // the edge after it, of the face and of the edge before it; a quad's children are
            // turned to begin at corner j's place, as the library turns them.
            const Far::ConstIndexArray fe = l->GetFaceEdges(g);
            const int fn = fv.size();
            uvvalue centre;
            uvvalue corner[64];
            if (uv) {
                for (int k = 0; k < fn && k < 64; k++)
                    corner[k] = w.uvs[size_t(fvv[k])];
                centre = mix(corner, std::min(fn, 64));
            }
            for (int j = 0; j < fn; j++) {
                const int jp = j ? j - 1 : fn - 1, jn = j + 1 < fn ? j + 1 : 0;
                const uint32_t want[4] = {vof(fv[j]), nv + nf + eof(fe[j]), nv + fof(g), nv + nf + eof(fe[jp])};
                uvvalue wantuv[4];
                if (uv && fn <= 64) {
                    const uvvalue after[2] = {corner[j], corner[jn]}, before[2] = {corner[jp], corner[j]};
                    wantuv[0] = mix(&corner[j], 1);
                    wantuv[1] = mix(after, 2);
                    wantuv[2] = centre;
                    wantuv[3] = mix(before, 2);
                }
                const int turn = fn == 4 ? j : 0;
                uint32_t corners[4];
                uvvalue uvs[4];
                for (int k = 0; k < 4; k++) {
                    corners[(k + turn) & 3] = want[k];
                    uvs[(k + turn) & 3] = wantuv[k];
                }
                quad(corners, uvs);
            }
        }
    }
}

}  // namespace

void freecage(lwcage*& cage)
{
    if (!cage)
        return;
    FreeVec(cage->pnts);
    FreeVec(cage->pols);
    std::free(cage->layers);
    std::free(cage->texcoords);
    std::free(cage->wears);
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
    // Two floats a word of the records, as the object's own.
    const size_t tcbytes = cage.texcoords ? polsbytes / sizeof(uint32_t) * 2 * sizeof(float) : 0;
    const size_t wearbytes = cage.wears && cage.wearcount > 0 ? size_t(cage.wearcount) * sizeof(cagewear) : 0;
    copy->pnts = pntsbytes ? static_cast<float*>(AllocVec(pntsbytes)) : nullptr;
    copy->pols = polsbytes ? static_cast<uint32_t*>(AllocVec(polsbytes)) : nullptr;
    copy->layers = layerbytes ? static_cast<lwlayer*>(std::malloc(layerbytes)) : nullptr;
    copy->texcoords = tcbytes ? static_cast<float*>(std::malloc(tcbytes)) : nullptr;
    copy->wears = wearbytes ? static_cast<cagewear*>(std::malloc(wearbytes)) : nullptr;
    if ((pntsbytes && !copy->pnts) || (polsbytes && !copy->pols) || (layerbytes && !copy->layers) ||
        (tcbytes && !copy->texcoords) || (wearbytes && !copy->wears)) {
        freecage(copy);
        return nullptr;
    }
    if (pntsbytes)
        std::memcpy(copy->pnts, cage.pnts, pntsbytes);
    if (polsbytes)
        std::memcpy(copy->pols, cage.pols, polsbytes);
    if (layerbytes)
        std::memcpy(copy->layers, cage.layers, layerbytes);
    if (tcbytes)
        std::memcpy(copy->texcoords, cage.texcoords, tcbytes);
    if (wearbytes)
        std::memcpy(copy->wears, cage.wears, wearbytes);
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
    std::vector<layerwork> works;
    bool refused = false;
    size_t points = 0, words = 0;
    try {
        const std::vector<span> spans = spansof(cage);
        works.resize(spans.size());
        for (size_t k = 0; k < spans.size(); k++) {
            layerwork& w = works[k];
            w.s = spans[k];
            w.base = uint32_t(points);
            const refined r = level == 0 ? refined::NOCAGE : refinelayer(cage, level, w);
            if (r != refined::DONE) {
                refused = refused || r == refined::REFUSED;
                plainwork(cage, w);
            }
            points += w.points_out();
            words += size_t(w.outat.back());
        }
    } catch (const std::bad_alloc&) {
        return nopols;
    }
    if (refused)
        std::fprintf(stderr, "kelmo: a cage the subdivision could not take is drawn as it stands\n");

    obj.pnts = static_cast<float*>(AllocVec(std::max<size_t>(points, 1) * POINTBYTES));
    obj.pols = static_cast<uint32_t*>(AllocVec(std::max<size_t>(words, 1) * WORDBYTES));
    obj.layers = static_cast<lwlayer*>(std::calloc(works.size(), sizeof(lwlayer)));
    obj.grid = new (std::nothrow) polsgridtable;
    if (cage.texcoords)
        obj.texcoords = static_cast<float*>(std::malloc(std::max<size_t>(words, 1) * 2 * sizeof(float)));
    if (!obj.pnts || !obj.pols || !obj.layers || !obj.grid || (cage.texcoords && !obj.texcoords))
        return !obj.pnts ? "Couldn't allocate PNTS chunk memory\n" : nopols;
    size_t w0 = 0;
    for (size_t k = 0; k < works.size(); k++) {
        const layerwork& w = works[k];
        lwlayer l = works.size() == size_t(cage.layercount) ? cage.layers[k] : lwlayer{};
        l.firstpoint = w.base;
        l.points = w.points_out();
        l.firstword = int64_t(w0);
        l.words = w.outat.back();
        obj.layers[k] = l;
        float* const to = obj.pnts + size_t(w.base) * 3;
        for (uint32_t v = 0; v < w.s.points; v++)
            if (w.kept[v] != UINT32_MAX)
                std::memcpy(to + size_t(w.kept[v]) * 3, cage.pnts + size_t(w.s.firstpoint + v) * 3, POINTBYTES);
        float* const refinedto = to + size_t(w.keptcount) * 3;
        if (!w.pieces.empty()) {
            std::atomic<bool> failed{false};
            eachof(int(w.pieces.size()), [&](int k) {
                try {
                    piecepoints(w, w.pieces[size_t(k)], refinedto);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            });
            if (failed)
                return "Couldn't allocate PNTS chunk memory\n";
        } else if (w.refined && w.laststep) {
            lastpoints(w.refiner->GetLevel(w.m), w.points.data(), [&](size_t i) { return refinedto + 3 * i; });
        } else if (w.refined) {
            overitems(w.points.size(), [&](size_t from, size_t upto) {
                std::memcpy(refinedto + from * 3, w.points.data() + from, (upto - from) * POINTBYTES);
            });
        }
        overitems(w.at.size(), [&](size_t from, size_t upto) {
            writerecords(cage, w, from, upto, obj.pols + w0, obj.texcoords ? obj.texcoords + 2 * w0 : nullptr,
                         obj.pnts);
        });
        w0 += size_t(w.outat.back());
    }
    obj.layercount = int32_t(works.size());
    obj.pntssize = int32_t(points * POINTBYTES);
    obj.polssize = int32_t(words * WORDBYTES);
    findpolsgrid(*obj.grid, obj.pols, int64_t(words));
    // The pieces' refiners are let go side by side too: on one thread their freeing would
    // take as long as their making side by side.
    for (layerwork& w : works)
        eachof(int(w.pieces.size()), [&](int k) { w.pieces[size_t(k)] = cagepiece{}; });
    return nullptr;
}

namespace {

// What surface s wears, as the cage keeps it: the layer without its names, and the UV map's
// number among the surfaces, the first surface that wears that map giving it.
cagewear wearing(const LwObject& obj, int32_t s)
{
    cagewear w;
    const int32_t i = obj.surfaces[s].imap;
    if (i < 0 || i >= obj.imapcount)
        return w;
    w.textured = true;
    w.layer = obj.imaps[i];
    w.layer.ordinal = nullptr;
    w.layer.uvmap = nullptr;
    const char* const map = obj.imaps[i].uvmap;
    if (obj.imaps[i].projection != PROJ_UV)
        return w;
    for (int32_t t = 0; t <= s; t++) {
        const int32_t j = obj.surfaces[t].imap;
        if (j >= 0 && j < obj.imapcount && obj.imaps[j].projection == PROJ_UV &&
            (map ? obj.imaps[j].uvmap && std::strcmp(obj.imaps[j].uvmap, map) == 0 : !obj.imaps[j].uvmap)) {
            w.uvgroup = t;
            break;
        }
    }
    return w;
}

}  // namespace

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
    // The cage keeps the corners' coordinates of the list as read and what each surface
    // wears, so that every level is placed from them.
    view.texcoords = obj.texcoords;
    if (obj.texcoords && obj.surfacecount > 0) {
        view.wears = static_cast<cagewear*>(std::calloc(size_t(obj.surfacecount), sizeof(cagewear)));
        if (!view.wears)
            return "Couldn't allocate POLS chunk memory\n";
        view.wearcount = obj.surfacecount;
        for (int32_t s = 0; s < obj.surfacecount; s++)
            view.wears[s] = wearing(obj, s);
    }
    lwcage* cage = new (std::nothrow) lwcage(view);
    if (!cage) {
        std::free(view.wears);
        return "Couldn't allocate POLS chunk memory\n";
    }
    LwObject fresh;
    if (const char* failed = refinecage(view, at, fresh)) {
        freeobject(fresh);
        cage->pnts = nullptr, cage->pols = nullptr, cage->layers = nullptr, cage->texcoords = nullptr;
        freecage(cage);
        return failed;
    }
    cage->level = at;
    obj.texcoords = fresh.texcoords;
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
    fresh.clips = lwobj.clips, fresh.clipcount = lwobj.clipcount;
    fresh.imaps = lwobj.imaps, fresh.imapcount = lwobj.imapcount;
    fresh.images = lwobj.images, fresh.imagecount = lwobj.imagecount;
    fresh.composites = lwobj.composites, fresh.compositecount = lwobj.compositecount;
    lwobj.surfaces = nullptr, lwobj.surfacecount = 0, lwobj.names = nullptr, lwobj.cage = nullptr;
    lwobj.clips = nullptr, lwobj.clipcount = 0, lwobj.imaps = nullptr, lwobj.imapcount = 0;
    lwobj.images = nullptr, lwobj.imagecount = 0, lwobj.composites = nullptr, lwobj.compositecount = 0;
    fresh.cage->level = level;
    installobject(fresh);
    prepareobject();
}
