// lwobject.cpp - the shown object: installed whole, freed whole.
#include "core/lwobject.h"

#include <cstdlib>
#include <new>

#include "core/imapread.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/subdivide.h"
#include "display/colormap.h"
#include "geometry/object.h"
#include "geometry/smoothing.h"
#include "platform/platform.h"

const char* const DEFAULTSURFACE = "Default";

LwObject lwobj;
uint64_t objectgeneration = 0;

namespace {

template <class T> void release(T*& block)
{
    FreeVec(block);
    block = nullptr;
}

template <class T> void cfree(T*& block)
{
    std::free(block);
    block = nullptr;
}

void freegrid(LwObject& obj)
{
    delete obj.grid;
    obj.grid = nullptr;
}

}  // namespace

void freeimagemaps(LwObject& obj)
{
    for (int32_t k = 0; k < obj.clipcount; k++)
        std::free(obj.clips[k].name);
    for (int32_t k = 0; k < obj.imapcount; k++) {
        std::free(obj.imaps[k].ordinal);
        std::free(obj.imaps[k].uvmap);
    }
    for (int32_t k = 0; k < obj.imagecount; k++)
        std::free(obj.images[k].rgba);
    for (int32_t k = 0; k < obj.compositecount; k++)
        std::free(obj.composites[k].rgba);
    cfree(obj.clips);
    cfree(obj.imaps);
    cfree(obj.images);
    cfree(obj.composites);
    cfree(obj.texcoords);
    freeuvread(obj);
    obj.clipcount = obj.imapcount = obj.imagecount = obj.compositecount = 0;
}

namespace {

// What the object holds beside pnts, pols and the working arrays.
void freetables(LwObject& obj)
{
    freeimagemaps(obj);
    freegrid(obj);
    freecage(obj.cage);
    cfree(obj.layers);
    cfree(obj.surfaces);
    cfree(obj.names);
    obj.layercount = obj.surfacecount = 0;
}

void freeworkarrays(LwObject& obj)
{
    release(obj.lwofis);
    release(obj.lwonormals3);
    release(obj.lwonormals2);
    release(obj.lwopoints3);
    release(obj.lwopoints2);
}

// The program's names for the shown object's blocks.
void pointnames(const LwObject& obj)
{
    pnts = obj.pnts;
    pntssize = obj.pntssize;
    pols = obj.pols;
    polssize = obj.polssize;
    polsgrid = obj.grid;
    lwopoints2 = obj.lwopoints2;
    lwopoints3 = obj.lwopoints3;
    lwonormals2 = obj.lwonormals2;
    lwonormals3 = obj.lwonormals3;
    lwofis = obj.lwofis;
}

// A list the reader did not read (one made by hand) gets its grid here; without memory for
// one the drawing and the preparation walk the list without it.
void ensuregrid(LwObject& obj)
{
    const int64_t words = obj.pols && obj.polssize > 0 ? obj.polssize / 4 : 0;
    if (obj.grid && obj.grid->list == obj.pols && obj.grid->words == words)
        return;
    if (!obj.grid)
        obj.grid = new (std::nothrow) polsgridtable;
    if (obj.grid)
        findpolsgrid(*obj.grid, obj.pols, words);
}

}  // namespace

void installobject(LwObject& obj)
{
    LwObject old = lwobj;
    objectgeneration++;
    lwobj = obj;
    obj = LwObject{};
    ensuregrid(lwobj);
    // A list made by hand has no tables: the default surface and one layer (without memory
    // for them, no surface table: surfaceof gives the default all the same).
    if (!lwobj.surfaces)
        plainsurfaces(lwobj);
    if (!lwobj.layers)
        onelayer(lwobj);
    pointnames(lwobj);
    forgetshading();
    buildcolormap();
    freeobject(old);
}

void freeobject(LwObject& obj)
{
    freeworkarrays(obj);
    freetables(obj);
    release(obj.pols);
    release(obj.pnts);
    obj.pntssize = obj.polssize = 0;
}

void releaseworkarrays()
{
    forgetshading();
    freeworkarrays(lwobj);
    freetables(lwobj);
    pointnames(lwobj);
}

void forgetobject()
{
    objectgeneration++;
    forgetshading();
    freeobject(lwobj);
    pointnames(lwobj);
}

lwsurface defaultsurface(const char* name)
{
    lwsurface s{};
    s.name = name;
    s.colour[0] = s.colour[1] = s.colour[2] = 200.0f / 255.0f;
    s.diffuse = 1.0f;
    s.luminosity = 0.0f;
    s.specular = 0.0f;
    s.glossiness = 0.4f;
    s.transparency = 0.0f;
    s.smoothangle = 0.0f;
    s.doublesided = false;
    s.described = false;
    s.imap = -1;
    return s;
}

const lwsurface& surfaceof(const LwObject& obj, int32_t index)
{
    static const lwsurface plain = defaultsurface(DEFAULTSURFACE);
    return index >= 0 && index < obj.surfacecount ? obj.surfaces[index] : plain;
}

bool plainsurfaces(LwObject& obj)
{
    cfree(obj.surfaces);
    obj.surfaces = static_cast<lwsurface*>(std::malloc(sizeof(lwsurface)));
    if (!obj.surfaces)
        return false;
    obj.surfaces[0] = defaultsurface(DEFAULTSURFACE);
    obj.surfacecount = 1;
    return true;
}

bool onelayer(LwObject& obj)
{
    cfree(obj.layers);
    obj.layers = static_cast<lwlayer*>(std::malloc(sizeof(lwlayer)));
    if (!obj.layers)
        return false;
    obj.layers[0] = lwlayer{};
    obj.layers[0].points = uint32_t(obj.pntssize > 0 ? obj.pntssize / 12 : 0);
    obj.layers[0].words = obj.polssize > 0 ? obj.polssize / 4 : 0;
    obj.layercount = 1;
    return true;
}

void abandonobject()
{
    objectgeneration++;
    forgetshading();
    freecolormap();
    // The cage's points and records were AllocVec blocks too.
    if (lwobj.cage) {
        lwobj.cage->pnts = nullptr;
        lwobj.cage->pols = nullptr;
    }
    freetables(lwobj);
    lwobj = LwObject{};
    pointnames(lwobj);
}
