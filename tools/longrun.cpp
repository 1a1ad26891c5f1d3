// longrun.cpp - kelmo-longrun: the headless viewer for many passes, in every style and clear style, with screen-mode changes and texture reloads, and its resident memory.
//
// The run is cut into segments; each is a whole start of the viewer, from the command line
// to its normal end, and all of them run in this one process, so that whatever a segment
// leaves in the process's memory piles up. After each one the tool checks that the viewer
// gave back every block but the object's two and closed everything, and then lets the
// backend forget what it recorded for tests (its log, the requester answers, those two
// blocks), as a new process would. The resident memory after the first segment (everything
// touched once) is the start figure, the one after the last segment the end figure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/main_68k.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

struct Options {
    long passes = 10000;
    long reopens = 100;
    long segments = 10;
    long tolerance = 1024;           // kB of growth still taken as none
    std::string object = KELMO_SOURCE_DIR "/data/torus.lwo";
    std::string texture = KELMO_SOURCE_DIR "/data/Kelmo_envmap.chunky";
};

const char usage[] =
    "Usage: kelmo-longrun [--passes N] [--reopens N] [--segments N] [--tolerance KB]\n"
    "                     [--object FILE] [--texture FILE]\n"
    "Runs the headless viewer for N passes in every style and clear style, with N screen-mode\n"
    "changes and as many texture reloads, cut into segments that each start and end the\n"
    "viewer, and reports the resident memory after the first and after the last segment.\n"
    "The object and the texture are the source tree's data/torus.lwo and\n"
    "data/Kelmo_envmap.chunky unless given.\n"
    "Exit code 0 when it grew by at most the tolerance (default 1024 kB), 1 when it grew\n"
    "more, 2 when a segment did not end normally or the options are wrong.\n";

bool number(const char* s, long* out)
{
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!s[0] || *end || v < 0)
        return false;
    *out = v;
    return true;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = v != nullptr;
        if (a == "--passes" && ok)
            ok = number(v, &o.passes) && o.passes > 0;
        else if (a == "--reopens" && ok)
            ok = number(v, &o.reopens);
        else if (a == "--segments" && ok)
            ok = number(v, &o.segments) && o.segments > 0;
        else if (a == "--tolerance" && ok)
            ok = number(v, &o.tolerance);
        else if (a == "--object" && ok)
            o.object = v;
        else if (a == "--texture" && ok)
            o.texture = v;
        else
            ok = false;
        if (!ok)
            return false;
        i++;
    }
    return o.passes >= o.segments;
}

long residentkb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The sizes and modes the screen-mode changes go through in turn.
struct Mode {
    uint32_t id;
    int32_t w, h;
};
const Mode MODES[] = {
    {MODEID_WINDOW, 640, 480}, {MODEID_FULLSCREEN, 37, 23}, {MODEID_WINDOW, 800, 600},
    {MODEID_WINDOW, 1, 1}, {MODEID_FULLSCREEN, 161, 97}, {MODEID_WINDOW, 320, 256},
};

// Keys and clicks that change a switch back and forth, spread over every segment.
const char TOGGLES[] = {'p', 'd', 'i', 'l', 'f', 'c', 'p', 'l', 'i', 'd', 'f', 'c'};

struct Segment {
    long first;                      // the headless pass count when it starts
    long passes;
    long reopens;
};

// The whole script of one segment, queued before it starts. Passes are counted from the
// backend's start, so a segment's script begins where the last one ended.
void queuesegment(const Segment& s, const std::vector<std::string>& textures, long& nexttexture,
                  long& nextmode)
{
    auto at = [&](long p) { return s.first + p; };
    // From the defaults, then the effect figure; the saved settings of the next start are
    // those of this one.
    headless_queue_key(at(0), 'R');
    headless_queue_key(at(0), 'S');
    headless_queue_key(at(0), 'e');
    const long combos = 7 * 4;
    const long stride = s.passes / combos > 0 ? s.passes / combos : 1;
    for (long c = 1; c < combos && c * stride < s.passes - 1; c++) {
        headless_queue_key(at(c * stride), 'b');                // clear styles 0, 1, 2, 3, 0 ...
        if (c % 4 == 0)                                         // ... and the next style
            headless_queue_message(at(c * stride), IDCMP_MOUSEBUTTONS, MENUDOWN);
    }
    for (long p = 1; p < s.passes - 1; p++) {
        headless_queue_message(at(p), IDCMP_MOUSEMOVE, 0, int16_t(p % 7 - 3), int16_t(p % 5 - 2));
        if (p % 97 == 0)
            headless_queue_key(at(p), TOGGLES[(p / 97) % sizeof TOGGLES]);
        if (p % 211 == 0)
            headless_queue_message(at(p), IDCMP_RAWKEY, uint16_t(RAWKEY_UP + (p / 211) % 4));
    }
    headless_queue_key(at(s.passes / 2), 'w');
    // Screen-mode changes and texture reloads, evenly between the first and the last pass.
    for (long k = 0; k < s.reopens; k++) {
        const long p = 1 + (k * 2 + 1) * (s.passes - 2) / (2 * s.reopens);
        const Mode& m = MODES[nextmode++ % (sizeof MODES / sizeof MODES[0])];
        headless_answer_screenmode(m.id, m.w, m.h);
        headless_queue_key(at(p), 'm');
        const std::filesystem::path t = textures[size_t(nexttexture++) % textures.size()];
        headless_answer_file(t.parent_path().string(), t.filename().string());
        headless_queue_key(at(p), 't');
    }
    headless_queue_key(at(s.passes - 1), 'q');
}

// Program output goes to a file while the segments run; the report goes where stdout was.
struct Quiet {
    int saved = -1;
    bool begin(const std::string& path)
    {
        std::fflush(stdout);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        saved = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        return true;
    }
    void end()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
            saved = -1;
        }
    }
};

std::string tail(const std::string& path)
{
    std::ifstream f(path);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return all.size() > 400 ? all.substr(all.size() - 400) : all;
}

// One start of the viewer; its exit code.
int runviewer(const std::string& object)
{
    std::vector<std::string> store = {"kelmo", object};
    char* argv[] = {store[0].data(), store[1].data(), nullptr};
    try {
        kelmo_main(2, argv);
    } catch (const PlatformExit& e) {
        return e.code;
    }
    return -1;
}

// Two textures to reload in turn: the given one and its negative.
std::vector<std::string> maketextures(const std::string& given, const std::string& dir)
{
    std::ifstream in(given, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return {};
    const std::string a = dir + "/first.chunky", b = dir + "/second.chunky";
    std::ofstream(a, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    for (char& c : bytes)
        c = char(~c);
    std::ofstream(b, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return {a, b};
}

// What a normal end leaves: the object's two blocks, which live until the process ends.
bool allreleased()
{
    return headless_live_blocks() == 2 && headless_bad_frees() == 0 && headless_open_screens() == 0 &&
           headless_open_windows() == 0 && headless_live_screenbuffers() == 0 &&
           headless_open_libraries() == 0;
}

// The backend as in a process just started; the object blocks go with it.
void newprocess()
{
    headless_reset();
    headless_clock_step(0.001);
    abandonobject();
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string object = std::filesystem::absolute(o.object).string();
    char tmpl[] = "/tmp/kelmo-longrun-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("kelmo-longrun: mkdtemp");
        return 2;
    }
    const std::string dir = tmpl;
    setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    const std::vector<std::string> textures = maketextures(o.texture, dir);
    if (textures.empty()) {
        std::fprintf(stderr, "kelmo-longrun: cannot read the texture %s\n", o.texture.c_str());
        std::filesystem::remove_all(dir);
        return 2;
    }

    newprocess();
    // The first start finds its settings: 320 x 256 in a window, the first texture.
    std::strcpy(envmapfilename, textures[0].c_str());
    savevars(VARS_ENV);

    const long cold = residentkb();
    long start = -1, end = -1, peak = 0, done = 0, reopened = 0, nexttexture = 1, nextmode = 0;
    int status = 0;
    const std::string outpath = dir + "/output.txt";
    for (long k = 0; k < o.segments && status == 0; k++) {
        Segment s{headless_passes(), o.passes / o.segments + (k < o.passes % o.segments ? 1 : 0),
                  o.reopens / o.segments + (k < o.reopens % o.segments ? 1 : 0)};
        queuesegment(s, textures, nexttexture, nextmode);
        Quiet quiet;
        if (!quiet.begin(outpath)) {
            status = 2;
            break;
        }
        const int code = runviewer(object);
        quiet.end();
        const long ran = headless_passes() - s.first;
        done += ran;
        reopened += s.reopens;
        const long held = headless_live_blocks();
        if (code != 0 || ran != s.passes || headless_pending_messages() != 0) {
            std::fprintf(stderr, "kelmo-longrun: segment %ld ended with code %d after %ld of %ld passes:\n%s\n",
                         k + 1, code, ran, s.passes, tail(outpath).c_str());
            status = 2;
        } else if (!allreleased()) {
            std::fprintf(stderr, "kelmo-longrun: segment %ld left %ld blocks held (2 expected), %ld bad frees, "
                         "%d screens, %d windows, %d libraries open\n",
                         k + 1, held, headless_bad_frees(), headless_open_screens(), headless_open_windows(),
                         headless_open_libraries());
            status = 1;
        }
        newprocess();
        const long rss = residentkb();
        peak = std::max(peak, rss);
        if (k == 0)
            start = rss;
        end = rss;
        std::printf("segment %ld: %ld passes, %ld screen-mode changes and texture reloads, "
                    "%ld blocks held at its end, resident %ld kB\n",
                    k + 1, ran, s.reopens, held, rss);
        std::fflush(stdout);
    }
    headless_reset();
    std::filesystem::remove_all(dir);
    if (status != 0)
        return status;

    const long growth = end - start;
    std::printf("%ld passes, %ld screen-mode changes, %ld texture reloads, %ld starts\n", done, reopened,
                reopened, o.segments);
    std::printf("resident memory: %ld kB before, %ld kB at the start (after the first segment), "
                "%ld kB at the end, %ld kB at most; growth %ld kB\n",
                cold, start, end, peak, growth);
    return growth > o.tolerance ? 1 : 0;
}
