// kelmo-render.cpp - renders an object headless: a picture, a file manager's thumbnail, or a turntable.
//
// The object is loaded and prepared as the viewer does it, then passes run in the main loop's
// drawing rhythm (render, advance the auto-rotation, swap the buffers). A picture is the last
// finished frame under the palette of the gammas; a thumbnail is one frame at a three-quarter
// view cut out on a transparent ground; a turntable is a whole turn, frame by frame, as an
// animated GIF or numbered PNGs. Every file appears whole under its name or not at all.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "raster/trisetup.h"
#include "tools/gifout.h"
#include "tools/outfile.h"
#include "tools/pngout.h"
#include "tools/thumbnail.h"

static const char usage[] =
    "usage: kelmo-render OBJECT OUT.png [--size WxH] [--style N] [--clear N] [--passes N]"
    " [--mouse X,Y] [--rotate R] [--dots] [--dotlum N] [--dotlumblur N] [--doubleside]"
    " [--flipped] [--lightrotate] [--gammas R,G,B] [--texture FILE] [--raw OUT.raw]"
    " [--threads N] [--zoom Z]\n"
    "       kelmo-render --turntable N OBJECT OUT.gif [--delay MS] [--quiet] [the options"
    " above but --passes, --rotate and --raw]\n"
    "       kelmo-render --turntable N OBJECT --frames-dir DIR [the same]\n"
    "       kelmo-render --thumbnail SIZE OBJECT OUT.png [--texture FILE] [--gammas R,G,B]"
    " [--threads N] [--time-limit SECONDS]\n";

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
    if (opt == "--zoom")
        return parsedouble(val, o.zoom) && o.zoom >= MINZOOM && o.zoom <= MAXZOOM;
    if (opt == "--texture") {
        o.texture = val;
        o.texturegiven = true;
        return !o.texture.empty() && o.texture.size() < sizeof envmapfilename;
    }
    if (opt == "--threads")
        return parseint(val, o.threads) && o.threads >= 0;
    if (opt == "--raw") {
        o.raw = val;
        return !o.raw.empty();
    }
    if (opt == "--thumbnail") {
        o.mode = Mode::THUMBNAIL;
        return parseint(val, o.thumbsize) && o.thumbsize >= 1 && o.thumbsize <= MAXTHUMBNAIL;
    }
    if (opt == "--turntable") {
        o.mode = Mode::TURNTABLE;
        return parseint(val, o.frames) && o.frames >= 1 && o.frames <= MAXFRAMES;
    }
    if (opt == "--delay")
        return parseint(val, o.delay) && o.delay >= 0 && o.delay <= MAXDELAY;
    if (opt == "--frames-dir") {
        o.framesdir = val;
        return !o.framesdir.empty();
    }
    if (opt == "--time-limit")
        return parseint(val, o.timelimit) && o.timelimit >= 1;
    return false;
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

static bool fitsmode(const Options& o)
{
    for (const std::string& g : o.given) {
        Fit fit{nullptr, true, false, true};
        for (const Fit& f : fits)
            if (g == f.opt)
                fit = f;
        const bool ok = o.mode == Mode::PICTURE     ? fit.picture
                        : o.mode == Mode::THUMBNAIL ? fit.thumbnail
                                                    : fit.turntable;
        if (!ok)
            return false;
    }
    return true;
}

// OBJECT and OUT, or OBJECT alone for a turntable into a folder of frames.
static bool takepositional(Options& o)
{
    const size_t want = isgiven(o, "--frames-dir") ? 1 : 2;
    if (o.positional.size() != want)
        return false;
    o.object = o.positional[0];
    if (want == 2)
        o.png = o.positional[1];
    return !o.object.empty() && (want == 1 || !o.png.empty());
}

static bool parseoptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            o.given.push_back(a);
            if (parseflag(a, o))
                continue;
            if (i + 1 >= argc || !parsevalue(a, argv[i + 1], o))
                return false;
            i++;
        } else {
            o.positional.push_back(a);
        }
    }
    return fitsmode(o) && takepositional(o);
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
    readobject(file);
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
    std::swap(chunkybuf1, chunkybuf2);
    std::swap(planarbuf1, planarbuf2);
}

static void runpasses(int32_t passes)
{
    for (int32_t i = 0; i < passes; i++) {
        drawpass();
        rotangle += rotate;
    }
}

// The palette of the gammas as 256 x 0xRRGGBB.
static void palettergb(uint32_t* rgb)
{
    fillpalette();
    palettecolours(rgb);
}

static bool writeraw(FILE* f, const uint8_t* pixels, size_t bytes)
{
    return std::fwrite(pixels, 1, bytes, f) == bytes;
}

// One output file, written by write(stream) under a temporary name; a failure ends the run,
// and a run that ends inside write leaves no temporary behind.
template <class Write> static void writeout(const std::string& path, Write write)
{
    OutFile out;
    if (!outbegin(out, path))
        fail("cannot write " + path, "picture write error\n");
    bool ok = false;
    try {
        ok = write(out.file);
    } catch (...) {
        outcommit(out, false);
        throw;
    }
    if (!outcommit(out, ok))
        fail("cannot write " + path, "picture write error\n");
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
// for ever or never end, and the length bounds the memory the object can take.
static FILE* openregular(const Options& o)
{
    const char* path = o.object.c_str();
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(o.object + ": " + std::strerror(errno), "File open error\n");
    struct stat st;
    const char* refused = fstat(fd, &st) != 0      ? "cannot be looked at"
                          : !S_ISREG(st.st_mode)      ? "is not a regular file"
                          : st.st_size > MAXTHUMBNAILINPUT ? "is larger than 128 MiB"
                                                           : nullptr;
    FILE* file = refused ? nullptr : fdopen(fd, "rb");
    if (!file) {
        close(fd);
        fail(o.object + " " + (refused ? refused : "cannot be read"), "File open error\n");
    }
    return file;
}

// The look of every thumbnail: the settings' first style (env map), a three-quarter view,
// the frame of thumbnailframe. One thread unless --threads says more: the file manager runs
// a thumbnailer for many files at once, and one frame of a large object gains nothing from
// more threads that could make up for starting them.
static void thumbnaillook(Options& o)
{
    o.mousex = THUMBNAILMOUSEX;
    o.mousey = THUMBNAILMOUSEY;
    thumbnailframe(o.thumbsize, o.width, o.height);
    if (o.threads < 0)
        o.threads = 1;
}

// The env-map style colours a pixel with the texel its normal points at; with no texel 0,
// colour 0 is left to the ground, and the frame itself tells what the object covers. The
// texels raised show 1/255 brighter than black.
static void liftblacktexels()
{
    for (int i = 0; i < ENVMAPSIZE; i++)
        envmapbuf[i] = std::max<uint8_t>(envmapbuf[i], 1);
}

static void thumbnail(Options o)
{
    starttimelimit(o.timelimit);
    thumbnaillook(o);
    setup(o, openregular(o));
    liftblacktexels();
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
        fail("cannot make the folder " + dir, "picture write error\n");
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

static void turntable(const Options& o)
{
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
