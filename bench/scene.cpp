// scene.cpp - object, texture, display and frame buffers set up as the viewer's start-up does.
#include "bench/scene.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/output.h"
#include "display/overlay.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/common/present.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/freshprogram.h"

// Keeps one loaded scene, made of object, texture, display and 32-bit frame, and lets the
// benchmarks draw it headless. scene_use builds it or keeps the one that fits; scene_style,
// scene_blank and scene_view then set the program's globals, and scene_render or scene_pass draws
// a frame and swaps the buffers. scene_paths has to come first when the files are not in the
// current directory, and scene_release ends it. The rest reads memory peaks and stolen CPU time
// from the system.
Scene scene;

static std::string bindir = ".";
static std::string srcdir = ".";

void scene_paths(const std::string& bin, const std::string& src)
{
    bindir = bin;
    srcdir = src;
}

const std::string& scene_bindir() { return bindir; }
const std::string& scene_srcdir() { return srcdir; }

// ---------------------------------------------------------------- views

// Sixteen views on a cone of 30 degrees round the line of sight (42 mouse counts is about
// half a radian): the torus always shows the same share of the frame, about a third, as the
// peer's turning torus does, while every view puts its triangles somewhere else.
struct View {
    int32_t x, y;
};

static const View* views()
{
    static View table[16];
    static bool made = false;
    if (!made) {
        // View 0 is (0, 42), view 4 is (42, 0), and view 2 is (30, 30), since 42 * 0.7071 = 29.7
        // is rounded to the nearest count.
        for (int k = 0; k < 16; k++) {
            const double a = 2.0 * std::numbers::pi * k / 16.0;
            table[k] = View{static_cast<int32_t>(std::lround(42.0 * std::sin(a))),
                            static_cast<int32_t>(std::lround(42.0 * std::cos(a)))};
        }
        made = true;
    }
    return table;
}

void scene_view(unsigned k)
{
    // The mask wraps the number, so a caller can count on without end: 16 gives view 0 again.
    const View v = views()[k & 15];
    mousex = v.x;
    mousey = v.y;
    // Clears any turn that earlier passes added, so that the picture depends on k alone.
    rotangle = 0.0;
}

// ---------------------------------------------------------------- files

static bool exists(const std::string& path)
{
    struct stat st;
    // An empty file counts as missing, so a torus file left empty is made again.
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool torusfile(int n, std::string& path, std::string& error)
{
    // These two are only looked up, never made here. Smaller tori are made by mkobj on first use
    // and kept in bench-tori for later runs.
    if (n == MILLION || n == BIGTORUS) {
        path = bindir + (n == MILLION ? "/torus1m.lwo" : "/bigtorus.lwo");
        if (exists(path))
            return true;
        error = path + " is made when kelmo-bench is built";
        return false;
    }
    const std::string dir = bindir + "/bench-tori";
    path = dir + "/torus" + std::to_string(n) + ".lwo";
    if (exists(path))
        return true;
    // The result is not needed: the directory may exist already, and if it cannot be made, the
    // check after mkobj reports it.
    mkdir(dir.c_str(), 0755);
    const std::string cmd = "'" + bindir + "/mkobj' --torus " + std::to_string(n) + " '" + path + "'";
    if (std::system(cmd.c_str()) != 0 || !exists(path)) {
        error = "cannot make " + path + " with " + bindir + "/mkobj";
        return false;
    }
    return true;
}

// The sample texture when it is there, otherwise a checker of the same kind of contrast.
static void loadtexture()
{
    const std::string path = srcdir + "/data/" ENVMAP_DEFAULT;
    if (FILE* f = OpenFile(path.c_str(), "rb")) {
        readenvmap(f);
        return;
    }
    // Bit 5 of x ^ y flips every 32 pixels, which gives squares of 32 by 32. Their values are 60
    // to 91 or 200 to 231, so the sum always fits a byte.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            envmapbuf[y * 256 + x] = static_cast<uint8_t>(((x ^ y) & 0x20 ? 200 : 60) + ((x * y) & 31));
}

// ---------------------------------------------------------------- state

void heap_trim()
{
    // Gives free heap memory back to the system, so that one case's leftovers weigh less on the
    // resident size of the next.
    malloc_trim(0);
}

void scene_release()
{
    resetprogram();   // the headless reset frees every block the program held
    delete[] scene.frame32;
    // Must follow the delete, or the frame's pointer would be lost. Clearing tris, width and
    // height also stops scene_use from taking the released scene as ready.
    scene = Scene{};
    heap_trim();
}

static void countpolygons()
{
    scene.points = pntssize / 12;
    scene.triangles = 0;
    eachrecord(pols, polswords(), 0, polswords(), [](int64_t, uint32_t count, const uint32_t*) {
        if (count >= 3)
            scene.triangles += static_cast<long>(count - 2);
    });
}

static void *allocorexit(size_t bytes)
{
    // Failure leaves through cleanup_exit, as it would in the viewer, and reaches scene_use as a
    // PlatformExit.
    void* block = AllocVec(bytes);
    if (!block)
        cleanup_exit("benchmark: out of memory\n");
    return block;
}

// The start-up's steps: object, texture, dot, preparation, then the display.
static void startup(const std::string& object)
{
    FILE* file = OpenFile(object.c_str(), "rb");
    if (!file)
        cleanup_exit("File open error\n");
    readobject(file, object.c_str());
    envmapbuf = static_cast<uint8_t*>(allocorexit(ENVMAPSIZE));
    loadtexture();
    dot = static_cast<uint8_t*>(allocorexit(DOTBYTES));
    prepareobject();
    opendisplay();
}

static bool presentation(std::string& error)
{
    scene.pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // nothrow turns a failed allocation into an error text instead of an exception, and the () at
    // the end fills the frame with zeros.
    scene.frame32 = new (std::nothrow) uint32_t[scene.pixels]();
    if (!scene.frame32) {
        error = "no memory for the 32-bit frame";
        return false;
    }
    // As the SDL backend loads the palette: opaque, red in bits 16..23.
    const uint32_t* rgb = headless_palette();
    // A palette entry of 0x00808080 becomes 0xFF808080.
    for (int i = 0; i < 256; i++)
        scene.colours[i] = 0xFF000000u | rgb[i];
    return true;
}

bool scene_use(int tris, int w, int h, std::string& error)
{
    std::string object;
    if (scene.tris == tris && scene.width == w && scene.height == h && screen)
        return true;
    if (!torusfile(tris, object, error) || !scene_useobject(object, w, h, error))
        return false;
    scene.tris = tris;
    return true;
}

bool scene_useobject(const std::string& object, int w, int h, std::string& error)
{
    if (scene.object == object && scene.width == w && scene.height == h && screen)
        return true;
    scene_release();
    width = w;
    height = h;
    ModeID = MODEID_WINDOW;
    try {
        startup(object);
    } catch (const PlatformExit&) {
        error = "the program's start-up ended at " + std::to_string(w) + "x" + std::to_string(h);
        scene_release();
        return false;
    }
    if (!presentation(error)) {
        scene_release();
        return false;
    }
    countpolygons();
    scene.object = object;
    scene.width = w;
    scene.height = h;
    heap_trim();
    return true;
}

void scene_style(int style, int clear, int dotson)
{
    objstyle = style;
    clearstyle = clear;
    dots = dotson;
    // With no turn per pass, scene_pass leaves rotangle as scene_view set it.
    rotate = 0.0;
    fps = 1;
}

void scene_blank()
{
    // Needs a scene from scene_use. Both pictures, the depth buffer (two bytes a pixel) and the
    // screen are cleared, so a case cannot start from what the one before it drew.
    std::memset(chunkybuf1, 0, scene.pixels);
    std::memset(chunkybuf2, 0, scene.pixels);
    std::memset(zbuf, 0, scene.pixels * 2);
    std::memset(screen->bitmap->Planes, 0, scene.pixels);
    for (double& f : fpshistory)
        f = 0.0;
    postmessage("Kelmo");
    scene_view(0);
}

// ---------------------------------------------------------------- passes

void scene_render()
{
    renderframe();
    swapbuffers();
}

void scene_pass()
{
    renderframe();
    presentframe();
    drawmessage();
    drawfps();
    framerp.bitmap = screenbuffers[0]->sb_BitMap;
    PresentScreen(screen);
    // Converts the screen's own picture, so it comes after the frame and the text have been drawn.
    convertpicture(screen->bitmap->Planes, scene.frame32, scene.pixels, scene.colours);
    // Empties the window's queue, as messages must be replied to and would otherwise pile up over
    // thousands of passes.
    while (IntuiMessage* msg = GetMsg(window->UserPort))
        ReplyMsg(msg);
    rotangle += rotate;
    swapbuffers();
}

// ---------------------------------------------------------------- measures

double scene_cover()
{
    size_t lit = 0;
    // Counts every pixel that is not 0, whether the object or a clear style left it there.
    for (size_t i = 0; i < scene.pixels; i++)
        lit += chunkybuf2[i] != 0;
    return scene.pixels ? static_cast<double>(lit) / static_cast<double>(scene.pixels) : 0.0;
}

size_t scene_bytes()
{
    // Adds five bytes a pixel to the program's live blocks: 10,368,000 at 1920x1080.
    return headless_live_bytes() + scene.pixels + scene.pixels * sizeof(uint32_t);
}

bool peak_reset()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    // Writing 5 makes Linux set the peak resident size back to the current one. The text is
    // buffered and may only reach the kernel at fclose, so that result counts too.
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

size_t peak_bytes()
{
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        size_t kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1)
                break;
        std::fclose(f);
        if (kb)
            return kb * 1024;
    }
    // Used when VmHWM cannot be read; Linux gives ru_maxrss in kilobytes as well.
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<size_t>(ru.ru_maxrss) * 1024;
}

double stolenshare()
{
    static unsigned long long lastbusy = 0, laststeal = 0;
    unsigned long long v[8] = {};
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f)
        return std::nan("");
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7]);
    std::fclose(f);
    if (n != 8)
        return std::nan("");
    // user, nice, system, idle, iowait, irq, softirq, steal
    const unsigned long long busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7], steal = v[7];
    // Gives the share since the previous call, so the first call only sets the starting point. If
    // busy time grew by 1000 ticks and 20 of them were stolen, the result is 0.02; with no new
    // busy time it is NaN, which avoids dividing by zero.
    const double share = busy > lastbusy ? double(steal - laststeal) / double(busy - lastbusy) : std::nan("");
    lastbusy = busy;
    laststeal = steal;
    return share;
}

// ---------------------------------------------------------------- threads

int bench_setthreads(int n)
{
    // Returns the count the platform really uses, which is what the threads counter reports;
    // kelmo-bench passes 0 to ask for every core.
    platform_setthreads(n);
    return platform_threads();
}
