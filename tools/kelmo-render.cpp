// kelmo-render.cpp - renders frames of an object headless and writes the picture as a PNG.
//
// The object is loaded and prepared as the viewer does it, then the given number of passes
// run in the main loop's drawing rhythm (render, advance the auto-rotation, swap the
// buffers), and the last finished picture is written with the palette of the gammas.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/palette.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/platform.h"
#include "tools/pngout.h"

static const char usage[] =
    "usage: kelmo-render OBJECT OUT.png [--size WxH] [--style N] [--clear N] [--passes N]"
    " [--mouse X,Y] [--rotate R] [--dots] [--dotlum N] [--dotlumblur N] [--doubleside]"
    " [--flipped] [--lightrotate] [--gammas R,G,B] [--texture FILE] [--raw OUT.raw]"
    " [--threads N]\n";

static constexpr int32_t MAXSIDE = 16384;

// Settings that are not given keep the values the viewer starts with; the run-time flags
// are off and the mouse sums 0 unless given.
struct Options {
    std::string object;
    std::string png;
    std::string raw;
    std::string texture = envmapfilename;
    int32_t width = ::width;
    int32_t height = ::height;
    int32_t objstyle = ::objstyle;
    int32_t clearstyle = ::clearstyle;
    int32_t passes = 1;
    int32_t mousex = 0;
    int32_t mousey = 0;
    double rotate = ::rotate;
    int32_t dots = ::dots;
    int32_t dotlum = ::dotlum;
    int32_t dotluminblur = ::dotluminblur;
    int32_t doubleside = 0;
    int32_t flipped = 0;
    int32_t lightrotate = 0;
    double gammas[3] = {rgamma, ggamma, bgamma};
    int32_t threads = -1;        // -1: as KELMO_THREADS says; 0: one per core
};

// ---------------------------------------------------------------- options

// The whole text must be the number; end points past it to what may follow.
static bool parseint(const char* text, int32_t& out, const char** end = nullptr)
{
    errno = 0;
    char* stop = nullptr;
    long v = std::strtol(text, &stop, 10);
    if (stop == text || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    if (end)
        *end = stop;
    else if (*stop)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

static bool parsedouble(const char* text, double& out, const char** end = nullptr)
{
    errno = 0;
    char* stop = nullptr;
    double v = std::strtod(text, &stop);
    if (stop == text || errno == ERANGE)
        return false;
    if (end)
        *end = stop;
    else if (*stop)
        return false;
    out = v;
    return true;
}

// "AxB" or "A,B": two integers with the separator between them.
static bool parsepair(const char* text, char sep, int32_t& a, int32_t& b)
{
    const char* rest = nullptr;
    return parseint(text, a, &rest) && *rest == sep && parseint(rest + 1, b);
}

static bool parsegammas(const char* text, double* g)
{
    const char* rest = text;
    for (int c = 0; c < 3; c++) {
        if (!parsedouble(rest, g[c], &rest))
            return false;
        if (c < 2 && *rest++ != ',')
            return false;
    }
    return *rest == 0;
}

// Options that take a value; false for an unknown option, a missing or bad value.
static bool parsevalue(const std::string& opt, const char* val, Options& o)
{
    if (opt == "--size")
        return parsepair(val, 'x', o.width, o.height) && o.width >= 1 && o.height >= 1 &&
               o.width <= MAXSIDE && o.height <= MAXSIDE;
    if (opt == "--style")
        return parseint(val, o.objstyle);
    if (opt == "--clear")
        return parseint(val, o.clearstyle);
    if (opt == "--passes")
        return parseint(val, o.passes) && o.passes >= 1;
    if (opt == "--mouse")
        return parsepair(val, ',', o.mousex, o.mousey);
    if (opt == "--rotate")
        return parsedouble(val, o.rotate);
    if (opt == "--dotlum")
        return parseint(val, o.dotlum);
    if (opt == "--dotlumblur")
        return parseint(val, o.dotluminblur);
    if (opt == "--gammas")
        return parsegammas(val, o.gammas);
    if (opt == "--texture") {
        o.texture = val;
        return !o.texture.empty() && o.texture.size() < sizeof envmapfilename;
    }
    if (opt == "--threads")
        return parseint(val, o.threads) && o.threads >= 0;
    if (opt == "--raw") {
        o.raw = val;
        return !o.raw.empty();
    }
    return false;
}

static bool parseflag(const std::string& opt, Options& o)
{
    int32_t* flag = opt == "--dots"          ? &o.dots
                    : opt == "--doubleside"  ? &o.doubleside
                    : opt == "--flipped"     ? &o.flipped
                    : opt == "--lightrotate" ? &o.lightrotate
                                             : nullptr;
    if (flag)
        *flag = 1;
    return flag != nullptr;
}

static bool parseoptions(int argc, char** argv, Options& o)
{
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (parseflag(a, o))
                continue;
            if (i + 1 >= argc || !parsevalue(a, argv[i + 1], o))
                return false;
            i++;
        } else if (positional == 0) {
            o.object = a;
            positional++;
        } else if (positional == 1) {
            o.png = a;
            positional++;
        } else {
            return false;
        }
    }
    return positional == 2 && !o.object.empty() && !o.png.empty();
}

// ---------------------------------------------------------------- rendering

static void applyoptions(const Options& o)
{
    width = o.width;
    height = o.height;
    objstyle = o.objstyle;
    clearstyle = o.clearstyle;
    rotate = o.rotate;
    dots = o.dots;
    dotlum = o.dotlum;
    dotluminblur = o.dotluminblur;
    rgamma = o.gammas[0];
    ggamma = o.gammas[1];
    bgamma = o.gammas[2];
    std::snprintf(envmapfilename, sizeof envmapfilename, "%s", o.texture.c_str());
}

static void *allocorexit(size_t bytes, const char* message)
{
    void* block = AllocVec(bytes);
    if (!block)
        cleanup_exit(message);
    return block;
}

// The start-up's steps that matter here: object, texture, dot, preparation.
static void loadandprepare(const Options& o)
{
    readobject(openobjectfile(o.object.c_str()));
    envmapbuf = static_cast<uint8_t*>(
        allocorexit(ENVMAPSIZE, "Couldn't allocate envmap filebuffer memory\n"));
    readenvmapfileorexit();
    dot = static_cast<uint8_t*>(allocorexit(DOTBYTES, "Couldn't allocate 'dot' memory\n"));
    mousex = mousey = 0;
    rotangle = 0.0;
    prepareobject();
}

// The five frame buffers, zero-filled, as the display allocates them.
static void allocbuffers()
{
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    chunkybuf1 = static_cast<uint8_t*>(allocorexit(n, "Couldn't allocate *chunkybuf1 memory\n"));
    chunkybuf2 = static_cast<uint8_t*>(allocorexit(n, "Couldn't allocate *chunkybuf2 memory\n"));
    zbuf = static_cast<uint16_t*>(allocorexit(n * 2, "Couldn't allocate *zbuf memory\n"));
    planarbuf1 = static_cast<uint8_t*>(allocorexit(n, "Couldn't allocate *planarbuf1 memory\n"));
    planarbuf2 = static_cast<uint8_t*>(allocorexit(n, "Couldn't allocate *planarbuf2 memory\n"));
}

// The run-time flags, set as the commands would set them.
static void applyflags(const Options& o)
{
    mousex = o.mousex;
    mousey = o.mousey;
    doubleside = o.doubleside;
    lightrotate = o.lightrotate;
    if (o.flipped)
        flippolygons();
}

// The drawing part of a pass of the main loop; afterwards chunkybuf2 holds the picture.
static void runpasses(int32_t passes)
{
    for (int32_t i = 0; i < passes; i++) {
        renderframe();
        rotangle += rotate;
        std::swap(chunkybuf1, chunkybuf2);
        std::swap(planarbuf1, planarbuf2);
    }
}

static bool writeraw(const std::string& path, const uint8_t* pixels, size_t bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(pixels, 1, bytes, f) == bytes;
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

static void writepicture(const Options& o)
{
    fillpalette();
    uint32_t rgb[256];
    for (int i = 0; i < 256; i++)
        rgb[i] = (palettetable[1 + 3 * i] >> 24) << 16 | (palettetable[2 + 3 * i] >> 24) << 8 |
                 palettetable[3 + 3 * i] >> 24;
    if (!writepng8(o.png, chunkybuf2, width, height, rgb)) {
        std::fprintf(stderr, "kelmo-render: cannot write %s\n", o.png.c_str());
        cleanup_exit("picture write error\n");
    }
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!o.raw.empty() && !writeraw(o.raw, chunkybuf2, n)) {
        std::fprintf(stderr, "kelmo-render: cannot write %s\n", o.raw.c_str());
        cleanup_exit("picture write error\n");
    }
}

static void render(const Options& o)
{
    if (o.threads >= 0)
        platform_setthreads(o.threads);
    applyoptions(o);
    loadandprepare(o);
    allocbuffers();
    applyflags(o);
    runpasses(o.passes);
    writepicture(o);
    cleanup_exit(nullptr);
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    Options o;
    if (!parseoptions(argc, argv, o)) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        render(o);
    } catch (const PlatformExit& e) {
        return e.code;
    }
    return 0;
}
