// imagestack.cpp - a surface's colour layers stacked: its base layer chosen, the layers of the base's mapping baked into one picture.
//
// Style 7 walks one picture per polygon in 256 colours, so a surface's several layers are
// shown by baking them, once per read, into one picture in the base layer's coordinates
// (docs/IMAGEMAPS.md): from the surface's colour up, each layer in the byte order of its
// ordinal by its OPAC type and opacity, the picture's alpha and NEGA. A surface that wears
// one layer alone keeps the clip's own picture, shared with every other layer of that clip.
#include "core/imagestack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool paints(const lwimagemap& m)
{
    return m.opacitytype != OPAC_ALPHA && m.opacitytype != OPAC_DISPLACEMENT;
}

// A layer that changes what is below it: enabled, of an opacity above 0, its picture had.
bool counts(const LwObject& obj, const lwimagemap& m)
{
    return m.enabled && m.opacity > 0.0f && m.image >= 0 && m.image < obj.imagecount && obj.images[m.image].rgba;
}

double channel(float c)
{
    return c >= 0.0f ? std::min(double(c), 1.0) : 0.0;
}

// The texel's colour, 0..1, turned negative where the layer says.
void colourof(const lwimagemap& m, const uint8_t* t, double* v)
{
    for (int k = 0; k < 3; k++)
        v[k] = m.negative ? 1.0 - t[k] / 255.0 : t[k] / 255.0;
}

const char* clipname(const LwObject& obj, int32_t image)
{
    for (int32_t k = 0; k < obj.clipcount; k++)
        if (obj.clips[k].image == image && obj.clips[k].name)
            return obj.clips[k].name;
    return "";
}

void leftout(const LwObject& obj, const char* objectpath, const lwimagemap& m, int32_t place, const char* why)
{
    const char* surface = obj.surfaces[m.surface].name;
    std::fprintf(stderr, "kelmo: %s: surface \"%s\": colour layer %d (image \"%s\") left out: %s\n",
                 objectpath ? objectpath : "object", surface ? surface : "", place, clipname(obj, m.image), why);
}

// Texel (x, y) of a w x h grid over the picture: the picture's nearest texel, the middles of
// the cells lining up.
const uint8_t* texelat(const lwimage& img, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int64_t sx = std::min<int64_t>((2 * int64_t(x) + 1) * img.width / (2 * int64_t(w)), img.width - 1);
    const int64_t sy = std::min<int64_t>((2 * int64_t(y) + 1) * img.height / (2 * int64_t(h)), img.height - 1);
    return img.rgba + 4 * (sy * img.width + sx);
}

// The layers (indices into obj.imaps, bottom first) baked over the surface's colour, on a grid
// of the largest of their sides; the composite's index, or -1 without memory.
int32_t bake(LwObject& obj, int32_t surface, const std::vector<int32_t>& layers)
{
    int32_t w = 1, h = 1;
    for (int32_t i : layers) {
        w = std::max(w, obj.images[obj.imaps[i].image].width);
        h = std::max(h, obj.images[obj.imaps[i].image].height);
    }
    w = std::min(w, MOSTSTACKSIDE);
    h = std::min(h, MOSTSTACKSIDE);
    void* grown = std::realloc(obj.composites, size_t(obj.compositecount + 1) * sizeof(lwimage));
    if (!grown)
        return -1;
    obj.composites = static_cast<lwimage*>(grown);
    uint8_t* rgba = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!rgba)
        return -1;
    double base[3];
    for (int k = 0; k < 3; k++)
        base[k] = channel(obj.surfaces[surface].colour[k]);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            double c[3] = {base[0], base[1], base[2]};
            double mask = 1.0;
            for (int32_t i : layers) {
                const lwimagemap& m = obj.imaps[i];
                const uint8_t* t = texelat(obj.images[m.image], x, y, w, h);
                if (m.opacitytype == OPAC_ALPHA) {
                    mask *= texelmask(m, t);
                    continue;
                }
                blendtexel(m, t, texelweight(m, t) * mask, c, c);
                mask = 1.0;
            }
            uint8_t* to = rgba + 4 * (size_t(y) * size_t(w) + size_t(x));
            for (int k = 0; k < 3; k++)
                to[k] = uint8_t(std::lround(std::clamp(c[k], 0.0, 1.0) * 255.0));
            to[3] = 255;
        }
    obj.composites[obj.compositecount] = lwimage{w, h, rgba};
    return obj.compositecount++;
}

// One surface's layers, bottom first (indices into obj.imaps): its base layer and stack.
void stacksurface(LwObject& obj, int32_t surface, const std::vector<int32_t>& all, const char* objectpath)
{
    int32_t base = -1;
    for (int32_t i : all)
        if (base < 0 && counts(obj, obj.imaps[i]) && paints(obj.imaps[i]))
            base = i;
    if (base < 0)
        return;
    obj.surfaces[surface].imap = base;
    std::vector<int32_t> baked;
    for (size_t place = 0; place < all.size(); place++) {
        const lwimagemap& m = obj.imaps[all[place]];
        if (!counts(obj, m))
            continue;
        if (m.opacitytype == OPAC_DISPLACEMENT)
            leftout(obj, objectpath, m, int32_t(place + 1), "texture displacement is not shown");
        else if (all[place] != base && !samemapping(m, obj.imaps[base]))
            leftout(obj, objectpath, m, int32_t(place + 1), "its mapping is not that of the surface's base layer");
        else
            baked.push_back(all[place]);
    }
    // An alpha layer at the top masks nothing.
    while (!baked.empty() && !paints(obj.imaps[baked.back()]))
        baked.pop_back();
    if (baked.size() > 1)
        obj.imaps[base].composite = bake(obj, surface, baked);
}

// Each surface's layers in the order they stand (the read has ordered them by ordinal).
void stackall(LwObject& obj, const char* objectpath)
{
    std::vector<int32_t> order;
    for (int32_t i = 0; i < obj.imapcount; i++)
        if (obj.imaps[i].surface >= 0 && obj.imaps[i].surface < obj.surfacecount)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return obj.imaps[a].surface < obj.imaps[b].surface; });
    std::vector<int32_t> all;
    for (size_t from = 0; from < order.size();) {
        const int32_t s = obj.imaps[order[from]].surface;
        size_t to = from;
        all.clear();
        while (to < order.size() && obj.imaps[order[to]].surface == s)
            all.push_back(order[to++]);
        stacksurface(obj, s, all, objectpath);
        from = to;
    }
}

}  // namespace

bool samemapping(const lwimagemap& a, const lwimagemap& b)
{
    if (a.projection != b.projection || a.wrapu != b.wrapu || a.wrapv != b.wrapv)
        return false;
    if (a.projection == PROJ_UV)
        return (!a.uvmap && !b.uvmap) || (a.uvmap && b.uvmap && std::strcmp(a.uvmap, b.uvmap) == 0);
    // World coordinates are the object's own in this viewer, so CSYS moves no texel.
    const bool round = a.projection == PROJ_CYLINDRICAL || a.projection == PROJ_SPHERICAL;
    const bool sized = a.projection != PROJ_SPHERICAL;
    const bool axial = a.projection == PROJ_PLANAR || round;
    return (!axial || a.axis == b.axis) && std::equal(a.centre, a.centre + 3, b.centre) &&
           std::equal(a.rotation, a.rotation + 3, b.rotation) && (!sized || std::equal(a.size, a.size + 3, b.size)) &&
           (!round || (a.wrapsu == b.wrapsu && a.wrapsv == b.wrapsv));
}

double texelweight(const lwimagemap& m, const uint8_t* texel)
{
    return std::clamp(double(m.opacity), 0.0, 1.0) * texel[3] / 255.0;
}

double texelmask(const lwimagemap& m, const uint8_t* texel)
{
    double v[3];
    colourof(m, texel, v);
    const double bright = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
    return 1.0 + texelweight(m, texel) * (bright - 1.0);
}

// Each type makes what the layer would show at full weight, and the weight takes the share of
// it over what is below; normal keeps its own form so that a lone layer's colours stay as they
// always were.
void blendtexel(const lwimagemap& m, const uint8_t* texel, double weight, const double* below, double* out)
{
    double v[3];
    colourof(m, texel, v);
    const double a = weight;
    double c[3];
    for (int k = 0; k < 3; k++) {
        const double b = below[k];
        switch (m.opacitytype) {
        case OPAC_ALPHA:
        case OPAC_DISPLACEMENT: c[k] = b; break;
        case OPAC_SUBTRACTIVE: c[k] = b - a * v[k]; break;
        case OPAC_DIFFERENCE: c[k] = (1.0 - a) * b + a * std::fabs(b - v[k]); break;
        case OPAC_MULTIPLY: c[k] = (1.0 - a) * b + a * (b * v[k]); break;
        case OPAC_DIVIDE: {
            // Over a black texel anything but black is as bright as it gets.
            const double q = v[k] > 0.0 ? std::min(b / v[k], 1.0) : (b > 0.0 ? 1.0 : 0.0);
            c[k] = (1.0 - a) * b + a * q;
            break;
        }
        case OPAC_ADDITIVE: c[k] = b + a * v[k]; break;
        default: c[k] = a * v[k] + (1.0 - a) * b; break;
        }
    }
    for (int k = 0; k < 3; k++)
        out[k] = std::clamp(c[k], 0.0, 1.0);
}

void stackimages(LwObject& obj, const char* objectpath)
{
    for (int32_t s = 0; s < obj.surfacecount; s++)
        obj.surfaces[s].imap = -1;
    for (int32_t k = 0; k < obj.compositecount; k++)
        std::free(obj.composites[k].rgba);
    std::free(obj.composites);
    obj.composites = nullptr;
    obj.compositecount = 0;
    for (int32_t i = 0; i < obj.imapcount; i++)
        obj.imaps[i].composite = -1;
    // Without memory for the lists the surfaces given so far keep their layers, the rest their colours.
    try {
        stackall(obj, objectpath);
    } catch (const std::bad_alloc&) {
    }
}
