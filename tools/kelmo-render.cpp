// kelmo-render.cpp - renders an object headless: a picture, a file manager's thumbnail, or a turntable.
//
// The object is loaded and prepared as the viewer does it, then passes run in the main loop's
// drawing rhythm (render, advance the auto-rotation, swap the buffers). A picture is the last
// finished frame under the palette of the gammas; a thumbnail is one frame at a three-quarter
// view cut out on a transparent ground; a turntable is a whole turn, frame by frame, as an
// animated GIF or numbered PNGs. Every file appears whole under its name or not at all.
// Thumbnails and turntables draw the surfaces style, in the object's own colours, unless a
// turntable's --style says otherwise.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "core/subdivide.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/palette.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/platform.h"
#include "raster/trisetup.h"
#include "tools/gifout.h"
#include "tools/outfile.h"
#include "tools/pngout.h"
#include "tools/thumbnail.h"

static const char usagelines[] =
    "usage: kelmo-render OBJECT OUT.png [--size WxH] [--style N] [--clear N] [--passes N]"
    " [--mouse X,Y] [--rotate R] [--dots] [--dotlum N] [--dotlumblur N] [--doubleside]"
    " [--flipped] [--lightrotate] [--gammas R,G,B] [--texture FILE] [--raw OUT.raw]"
    " [--threads N] [--zoom Z] [--subdivide N]\n"
    "       kelmo-render --turntable N OBJECT OUT.gif [--delay MS] [--quiet] [the options"
    " above but --passes, --rotate and --raw]\n"
    "       kelmo-render --turntable N OBJECT --frames-dir DIR [the same]\n"
    "       kelmo-render --thumbnail SIZE OBJECT OUT.png [--texture FILE] [--gammas R,G,B]"
    " [--threads N] [--time-limit SECONDS]\n";

static std::string usage()
{
    return usagelines + ("       --style N: " + stylelist()) + "\n";
}

static constexpr int32_t MAXSIDE = 16384;
static_assert(MAXSIDE <= MAXRASTERSIDE);
static constexpr int32_t MAXFRAMES = 100000;
static constexpr int32_t MAXDELAY = 655350;            // ms: 65535 hundredths, GIF's largest
static constexpr int32_t MAXTHUMBNAIL = 1024;          // the largest size the file managers ask
// A thumbnail reads at most this much: what a file can make the reader and the preparation
// allocate grows with its length, and the file manager runs us on whatever it lists.
static constexpr off_t MAXTHUMBNAILINPUT = 128 << 20;
static constexpr int32_t THUMBNAILSECONDS = 10;
// The thumbnail's pose: 63 counts turn the object by 45 degrees about the vertical axis, 42
// tilt its top 30 degrees towards the viewer.
static constexpr int32_t THUMBNAILMOUSEX = 63;
static constexpr int32_t THUMBNAILMOUSEY = 42;
static constexpr double TWOPI = 6.283185307179586;

enum class Mode { PICTURE, THUMBNAIL, TURNTABLE };

// Settings that are not given keep the values the viewer starts with; the run-time flags
// are off and the mouse sums 0 unless given.
struct Options {
    Mode mode = Mode::PICTURE;
    std::string object;
    std::string png;             // the picture, thumbnail or GIF written
    std::string raw;
    std::string framesdir;
    std::string texture = envmapfilename;
    bool texturegiven = false;
    int32_t thumbsize = 0;
    int32_t frames = 0;
    int32_t delay = 40;          // ms a turntable frame
    int32_t timelimit = THUMBNAILSECONDS;
    bool quiet = false;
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
    double zoom = 1.0;           // as the viewer's wheel: 0.1 to 10
    double gammas[3] = {rgamma, ggamma, bgamma};
    int32_t threads = -1;        // -1: as KELMO_THREADS says; 0: one per core
    int32_t subdivide = SUBDIVDEFAULT;
    std::vector<std::string> given;     // the options named on the command line
    std::vector<std::string> positional;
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

// What is wrong with an option's value, said in its one line on standard error; empty when
// the value was taken.
using Wrong = std::string;

static Wrong range(bool ok, const char* within)
{
    return ok ? Wrong() : Wrong("out of range (") + within + ")";
}

static Wrong wholenumber(const char* text, int32_t& out, bool ok(int32_t), const char* within)
{
    if (!parseint(text, out))
        return "not a whole number";
    return ok ? range(ok(out), within) : Wrong();
}

static Wrong name(const char* text, std::string& out, size_t room)
{
    out = text;
    if (out.empty())
        return "an empty name";
    return out.size() < room ? Wrong() : Wrong("a name too long");
}

// Options that take a value: what is wrong with it, or "no such option".
static Wrong parsevalue(const std::string& opt, const char* val, Options& o)
{
    if (opt == "--size") {
        if (!parsepair(val, 'x', o.width, o.height))
            return "not WIDTHxHEIGHT (as 320x256)";
        return range(o.width >= 1 && o.height >= 1 && o.width <= MAXSIDE && o.height <= MAXSIDE,
                     "1x1 to 16384x16384");
    }
    if (opt == "--style") {
        if (parseint(val, o.objstyle) && isstyle(o.objstyle))
            return Wrong();
        return "no such style (0 to " + std::to_string(FRAMEFUNCS - 1) + ")";
    }
    if (opt == "--clear")
        return wholenumber(val, o.clearstyle, [](int32_t v) { return v >= 0 && v <= 3; }, "0 to 3");
    if (opt == "--passes")
        return wholenumber(val, o.passes, [](int32_t v) { return v >= 1; }, "1 or more");
    if (opt == "--mouse")
        return parsepair(val, ',', o.mousex, o.mousey) ? Wrong() : Wrong("not X,Y (as 40,-25)");
    if (opt == "--rotate")
        return parsedouble(val, o.rotate) && std::isfinite(o.rotate) ? Wrong() : Wrong("not a number");
    if (opt == "--dotlum")
        return wholenumber(val, o.dotlum, nullptr, nullptr);
    if (opt == "--dotlumblur")
        return wholenumber(val, o.dotluminblur, nullptr, nullptr);
    if (opt == "--gammas")
        return parsegammas(val, o.gammas) ? Wrong() : Wrong("not R,G,B (as 1,1.2,0.8)");
    if (opt == "--zoom") {
        if (!parsedouble(val, o.zoom))
            return "not a number";
        return range(o.zoom >= MINZOOM && o.zoom <= MAXZOOM, "0.1 to 10");
    }
    if (opt == "--texture") {
        o.texturegiven = true;
        return name(val, o.texture, sizeof envmapfilename);
    }
    if (opt == "--threads")
        return wholenumber(val, o.threads, [](int32_t v) { return v >= 0; }, "0 for one a core, or more");
    if (opt == "--raw")
        return name(val, o.raw, SIZE_MAX);
    if (opt == "--subdivide")
        return wholenumber(val, o.subdivide, [](int32_t v) { return v >= 0 && v <= SUBDIVMOST; }, "0 to 6");
    if (opt == "--thumbnail") {
        o.mode = Mode::THUMBNAIL;
        return wholenumber(val, o.thumbsize, [](int32_t v) { return v >= 1 && v <= MAXTHUMBNAIL; },
                           "1 to 1024");
    }
    if (opt == "--turntable") {
        o.mode = Mode::TURNTABLE;
        return wholenumber(val, o.frames, [](int32_t v) { return v >= 1 && v <= MAXFRAMES; },
                           "1 to 100000");
    }
    if (opt == "--delay")
        return wholenumber(val, o.delay, [](int32_t v) { return v >= 0 && v <= MAXDELAY; },
                           "0 to 655350 ms");
    if (opt == "--frames-dir")
        return name(val, o.framesdir, SIZE_MAX);
    if (opt == "--time-limit")
        return wholenumber(val, o.timelimit, [](int32_t v) { return v >= 1; }, "1 second or more");
    return "no such option";
}

static bool parseflag(const std::string& opt, Options& o)
{
    if (opt == "--quiet") {
        o.quiet = true;
        return true;
    }
    int32_t* flag = opt == "--dots"          ? &o.dots
                    : opt == "--doubleside"  ? &o.doubleside
                    : opt == "--flipped"     ? &o.flipped
                    : opt == "--lightrotate" ? &o.lightrotate
                                             : nullptr;
    if (flag)
        *flag = 1;
    return flag != nullptr;
}

static bool isgiven(const Options& o, const char* opt)
{
    for (const std::string& g : o.given)
        if (g == opt)
            return true;
    return false;
}

// Which kinds of output an option goes with. A thumbnail has a look of its own and takes
// only the texture, the gammas, the threads and its time limit; a turntable sets the
// rotation itself. Options not listed go with pictures and turntables.
struct Fit {
    const char* opt;
    bool picture, thumbnail, turntable;
};
static const Fit fits[] = {
    {"--thumbnail", false, true, false},  {"--time-limit", false, true, false},
    {"--turntable", false, false, true},  {"--delay", false, false, true},
    {"--frames-dir", false, false, true}, {"--passes", true, false, false},
    {"--rotate", true, false, false},     {"--raw", true, false, false},
    {"--texture", true, true, true},      {"--threads", true, true, true},
    {"--gammas", true, true, true},       {"--quiet", true, true, true},
};

static Wrong fitsmode(const Options& o)
{
    const char* kind = o.mode == Mode::PICTURE     ? "a picture"
                       : o.mode == Mode::THUMBNAIL ? "--thumbnail"
                                                   : "--turntable";
    for (const std::string& g : o.given) {
        Fit fit{nullptr, true, false, true};
        for (const Fit& f : fits)
            if (g == f.opt)
                fit = f;
        const bool ok = o.mode == Mode::PICTURE     ? fit.picture
                        : o.mode == Mode::THUMBNAIL ? fit.thumbnail
                                                    : fit.turntable;
        if (!ok)
            return g + " does not go with " + kind;
    }
    return "";
}

// OBJECT and OUT, or OBJECT alone for a turntable into a folder of frames.
static Wrong takepositional(Options& o)
{
    const bool frames = isgiven(o, "--frames-dir");
    const size_t want = frames ? 1 : 2;
    const char* wanted = frames ? "OBJECT alone, the frames going into --frames-dir" : "OBJECT and OUT";
    if (o.positional.size() != want)
        return std::string("takes ") + wanted + ", given " + std::to_string(o.positional.size()) +
               " name" + (o.positional.size() == 1 ? "" : "s");
    o.object = o.positional[0];
    if (want == 2)
        o.png = o.positional[1];
    if (o.object.empty() || (want == 2 && o.png.empty()))
        return "an empty name for OBJECT or OUT";
    return "";
}

// What is wrong with the command line, in the line that says it; empty when all was taken.
static Wrong parseoptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            o.given.push_back(a);
            if (parseflag(a, o))
                continue;
            if (i + 1 >= argc) {
                const Wrong known = parsevalue(a, "", o);
                return a + (known == "no such option" ? ": no such option" : ": needs a value");
            }
            const Wrong wrong = parsevalue(a, argv[i + 1], o);
            if (!wrong.empty())
                return wrong == "no such option" ? a + ": " + wrong : a + " " + argv[i + 1] + ": " + wrong;
            i++;
        } else {
            o.positional.push_back(a);
        }
    }
    const Wrong wrong = fitsmode(o);
    return wrong.empty() ? takepositional(o) : wrong;
}

// ---------------------------------------------------------------- rendering

static void applyoptions(const Options& o)
{
    width = o.width;
    height = o.height;
    objstyle = o.objstyle;
    clearstyle = o.clearstyle;
    subdivlevel = o.subdivide;
    subdivasked = isgiven(o, "--subdivide");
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

static void fail(const std::string& what, const char* message)
{
    std::fprintf(stderr, "kelmo-render: %s\n", what.c_str());
    cleanup_exit(message);
}

// The named texture; where no --texture is given and the default name cannot be read, the
// texture installed with the program, as the viewer looks for it. A style that draws without
// the texture needs none: only a texture named with --texture must then be there.
static void loadtexture(const Options& o)
{
    if (!o.texturegiven && !styleusestexture(o.objstyle))
        return;
    const char* why = nullptr;
    if (readenvmapfile(&why))
        return;
    FILE* installed = o.texturegiven ? nullptr : OpenDataFile(ENVMAP_DEFAULT);
    if (!installed)
        readenvmapfileorexit();
    readenvmap(installed);
}

// The start-up's steps that matter here: object, texture, dot, preparation.
static void loadandprepare(FILE* file, const Options& o)
{
    readobject(file, o.object.c_str());
    envmapbuf = static_cast<uint8_t*>(
        allocorexit(ENVMAPSIZE, "Couldn't allocate envmap filebuffer memory\n"));
    loadtexture(o);
    dot = static_cast<uint8_t*>(allocorexit(DOTBYTES, "Couldn't allocate 'dot' memory\n"));
    mousex = mousey = 0;
    rotangle = 0.0;
    prepareobject();
}

static FILE* openobject(const Options& o)
{
    return openobjectfile(o.object.c_str());
}

static void allocbuffers()
{
    if (const char* failure = allocframebuffers())
        cleanup_exit(failure);
}

// The run-time flags, set as the commands would set them.
static void applyflags(const Options& o)
{
    mousex = o.mousex;
    mousey = o.mousey;
    doubleside = o.doubleside;
    lightrotate = o.lightrotate;
    zoom = o.zoom;
    if (o.flipped)
        flippolygons();
}

// Everything up to the first pass, from the open object file on.
static void setup(const Options& o, FILE* object)
{
    if (o.threads >= 0)
        platform_setthreads(o.threads);
    applyoptions(o);
    loadandprepare(object, o);
    allocbuffers();
    applyflags(o);
}

// The drawing part of a pass of the main loop; afterwards chunkybuf2 holds the picture.
static void drawpass()
{
    renderframe();
    swapbuffers();
}

static void runpasses(int32_t passes)
{
    for (int32_t i = 0; i < passes; i++) {
        drawpass();
        rotangle += rotate;
    }
}

// The palette of the gammas as 256 x 0xRRGGBB: the grey ramp, or the surfaces style's colour
// map of the object.
static void palettergb(uint32_t* rgb)
{
    fillpalette();
    palettecolours(rgb);
}

static bool writeraw(FILE* f, const uint8_t* pixels, size_t bytes)
{
    return std::fwrite(pixels, 1, bytes, f) == bytes;
}

// Why a write failed: the system's reason where a write or the file's closing failed, else
// what the encoder could not do.
static std::string writefailure(int err)
{
    return err ? std::strerror(err) : "the picture could not be encoded";
}

// One output file, written by write(stream) under a temporary name; a failure ends the run,
// naming the file and the reason, and a run that ends inside write leaves no temporary behind.
template <class Write> static void writeout(const std::string& path, Write write)
{
    OutFile out;
    if (!outbegin(out, path))
        fail("cannot write " + path + ": " + std::strerror(errno), "picture write error\n");
    bool ok = false;
    try {
        ok = write(out.file);
    } catch (...) {
        outcommit(out, false);
        throw;
    }
    // A failed write leaves its errno, and the stream's error flag says it was a write.
    const int err = !ok && std::ferror(out.file) ? errno : 0;
    if (!outcommit(out, ok))
        fail("cannot write " + path + ": " + writefailure(ok ? errno : err), "picture write error\n");
}

static void writepicture(const Options& o)
{
    uint32_t rgb[256];
    palettergb(rgb);
    writeout(o.png, [&](FILE* f) { return writepng8(f, chunkybuf2, width, height, rgb); });
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!o.raw.empty())
        writeout(o.raw, [&](FILE* f) { return writeraw(f, chunkybuf2, n); });
}

static void picture(const Options& o)
{
    setup(o, openobject(o));
    runpasses(o.passes);
    writepicture(o);
    cleanup_exit(nullptr);
}

// ---------------------------------------------------------------- thumbnail

// The file manager runs the thumbnailer on whatever it lists, and a hostile file must not
// hold it: past the time limit the run ends at once, taking its temporary file with it.
static void ontimelimit(int)
{
    outremovepending();
    static const char message[] = "kelmo-render: time limit reached\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(20);
}

static void starttimelimit(int32_t seconds)
{
    struct sigaction sa {};
    sa.sa_handler = ontimelimit;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    alarm(static_cast<unsigned>(seconds));
}

// Only a regular file of a bounded length is read: a fifo or a device could block the read
// for ever or never end (the viewer's opening refuses them), and the length bounds the
// memory the object can take. The file is named in what the reader says of it, as for a
// picture.
static FILE* openregular(const Options& o)
{
    FILE* file = openobject(o);
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || st.st_size > MAXTHUMBNAILINPUT) {
        const int err = errno;
        std::fclose(file);
        exitreason(o.object.c_str(), "%s", st.st_size > MAXTHUMBNAILINPUT ? "larger than the 128 MiB a thumbnail reads"
                                                                         : std::strerror(err));
        cleanup_exit("File open error\n");
    }
    return file;
}

// The look of every thumbnail: the surfaces style, so that the file manager shows the object
// in its author's colours, a three-quarter view, the frame of thumbnailframe. One thread
// unless --threads says more: the file manager runs a thumbnailer for many files at once,
// and one frame of a large object gains nothing from more threads that could make up for
// starting them.
static void thumbnaillook(Options& o)
{
    o.objstyle = SURFACESTYLE;
    o.mousex = THUMBNAILMOUSEX;
    o.mousey = THUMBNAILMOUSEY;
    thumbnailframe(o.thumbsize, o.width, o.height);
    if (o.threads < 0)
        o.threads = 1;
}

static void thumbnail(Options o)
{
    starttimelimit(o.timelimit);
    thumbnaillook(o);
    // Colour 0 is left to the ground: every surface has a ramp of its own after the grey
    // one, so even its unlit pixels are another index.
    setup(o, openregular(o));
    uint32_t rgb[256];
    palettergb(rgb);
    std::vector<uint8_t> rgba;
    // As the viewer draws it, with the back faces culled; an object that shows nothing so,
    // a single face seen from behind, is drawn again with both sides of every polygon.
    drawpass();
    if (!composethumbnail(chunkybuf2, width, height, rgb, o.thumbsize, rgba)) {
        doubleside = 1;
        drawpass();
    }
    if (rgba.empty() && !composethumbnail(chunkybuf2, width, height, rgb, o.thumbsize, rgba))
        fail(o.object + ": nothing of the object shows", "nothing drawn\n");
    writeout(o.png, [&](FILE* f) { return writepngrgba(f, rgba.data(), o.thumbsize, o.thumbsize); });
    cleanup_exit(nullptr);
}

// ---------------------------------------------------------------- turntable

// Frame k of n turns the object k / n of the way round: rotangle 2 pi / 0.004 is one turn.
static void turnto(int32_t k, int32_t n)
{
    rotangle = static_cast<double>(k) * TWOPI / (0.004 * static_cast<double>(n));
}

// Trails and blur carry the frames before into each one. A fade takes a byte from 255 to 0
// within 43 frames and the blurs no slower, so after 64 frames nothing older shows: whole
// turns of that many frames first make frame 0 carry the end of the turn, as a loop must.
static int32_t warmupframes(int32_t n)
{
    if (clearstyle == 0)
        return 0;
    return (64 + n - 1) / n * n;
}

struct Progress {
    bool on;
    bool terminal;
};

static void showprogress(const Progress& p, int32_t i, int32_t n)
{
    if (!p.on)
        return;
    std::fprintf(stderr, p.terminal ? "\rframe %d of %d" : "frame %d of %d\n", i, n);
    if (p.terminal && i == n)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// frame-0000.png, frame-0001.png, ... with as many digits as the last number needs, four at least.
static std::string framename(const std::string& dir, int32_t k, int32_t n)
{
    const size_t digits = std::max<size_t>(4, std::to_string(n - 1).size());
    std::string number = std::to_string(k);
    number.insert(0, digits - std::min(digits, number.size()), '0');
    return dir + "/frame-" + number + ".png";
}

static void makeframesdir(const std::string& dir)
{
    struct stat st;
    if (mkdir(dir.c_str(), 0777) != 0 && !(errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        fail("cannot make the folder " + dir + ": " + std::strerror(errno), "picture write error\n");
}

static void turntableframes(const Options& o, const uint32_t* rgb, GifOut* gif)
{
    const Progress progress{!o.quiet, isatty(STDERR_FILENO) != 0};
    const int32_t n = o.frames;
    for (int32_t k = 0, warm = warmupframes(n); k < warm; k++) {
        turnto(k % n, n);
        drawpass();
    }
    for (int32_t k = 0; k < n; k++) {
        turnto(k, n);
        drawpass();
        if (gif && !gifframe(*gif, chunkybuf2))
            return;
        if (!gif)
            writeout(framename(o.framesdir, k, n),
                     [&](FILE* f) { return writepng8(f, chunkybuf2, width, height, rgb); });
        showprogress(progress, k + 1, n);
    }
}

// A turntable shows the object in its own colours unless --style names another style.
static void turntable(Options o)
{
    if (!isgiven(o, "--style"))
        o.objstyle = SURFACESTYLE;
    setup(o, openobject(o));
    uint32_t rgb[256];
    palettergb(rgb);
    if (!o.framesdir.empty()) {
        makeframesdir(o.framesdir);
        turntableframes(o, rgb, nullptr);
    } else {
        // GIF counts hundredths of a second.
        const int delay = (o.delay + 5) / 10;
        writeout(o.png, [&](FILE* f) {
            GifOut gif;
            if (gifbegin(gif, f, width, height, rgb, delay))
                turntableframes(o, rgb, &gif);
            return gifend(gif);
        });
    }
    cleanup_exit(nullptr);
}

static void render(const Options& o)
{
    if (o.mode == Mode::THUMBNAIL)
        thumbnail(o);
    else if (o.mode == Mode::TURNTABLE)
        turntable(o);
    else
        picture(o);
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    Options o;
    const Wrong wrong = parseoptions(argc, argv, o);
    if (!wrong.empty()) {
        std::fprintf(stderr, "kelmo-render: %s\n", wrong.c_str());
        return 2;
    }
    try {
        render(o);
    } catch (const PlatformExit& e) {
        return e.code;
    }
    return 0;
}
