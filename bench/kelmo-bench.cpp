// kelmo-bench.cpp - frame, pass and stage times of the real program, headless, with its memory floor.
//
//   kelmo-bench [--quick] [Google Benchmark flags]
//
// Every case runs the program's own code on a torus made by mkobj: renderframe alone, and a
// whole pass as the viewer makes it. The floor of each size is measured in the same run, and
// a summary after the table gives each pass against it, the peak memory and how time grows
// with pixels and triangles. --benchmark_out=FILE writes everything as JSON as well.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/reading.h"
#include "bench/scene.h"
#include "bench/summary.h"
#include "bench/textured.h"
#include "bench/thumbnail.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/output.h"
#include "display/palette.h"
#include "geometry/clear.h"
#include "platform/common/present.h"
#include "raster/fade.h"

#ifndef KELMO_BINARY_DIR
#define KELMO_BINARY_DIR ""
#endif
#ifndef KELMO_SOURCE_DIR
#define KELMO_SOURCE_DIR "."
#endif

// ---------------------------------------------------------------- names

std::string sizename(Size s)
{
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

std::string toriname(int tris)
{
    if (tris % 1000000 == 0)
        return std::to_string(tris / 1000000) + "m";
    return tris % 1000 == 0 ? std::to_string(tris / 1000) + "k" : std::to_string(tris);
}

static const char* threadsname(Threads t)
{
    return t == ONE ? "one" : "all";
}

std::string framename(Figure f, int style, int clear, int dots, Size s, const std::string& object, Threads t)
{
    return std::string(f == RENDER ? "render" : "pass") + "/style" + std::to_string(style) + "/clear" +
           std::to_string(clear) + "/dots" + std::to_string(dots) + "/" + sizename(s) + "/" + object + "/" +
           threadsname(t);
}

std::string casename(Figure f, const Case& c, Threads t)
{
    return framename(f, c.style, c.clear, c.dots, c.size, toriname(c.tris), t);
}

std::string floorname(FloorPart p, Size s)
{
    return std::string("floor/") + FLOORNAMES[p] + "/" + sizename(s);
}

std::string stagename(Stage st, Size s, Threads t)
{
    return std::string("part/") + STAGENAMES[st] + "/" + sizename(s) + "/" + threadsname(t);
}

// Torus outermost, then size, so that the object and the display change as seldom as can be.
std::vector<Case> allcases()
{
    std::vector<Case> cases;
    for (int tris : TORI)
        for (Size s : SIZES)
            for (const rendermode& m : rendermodes) {
                if (!(m.needs & NEEDS_OBJECT) && tris != TORI[0])
                    continue;
                for (int clear : CLEARS)
                    for (int d = 0; d < 2; d++) {
                        if (d && !m.polygons())
                            continue;
                        cases.push_back(Case{m.style, clear, d, s, tris});
                    }
            }
    for (Size s : BIGSIZES)
        for (int style : polygonstyles())
            cases.push_back(Case{style, 0, 0, s, MILLION});
    return cases;
}

// ---------------------------------------------------------------- cases

static bool use(benchmark::State& st, int tris, Size s)
{
    std::string error;
    if (scene_use(tris, s.w, s.h, error))
        return true;
    st.SkipWithError(error.c_str());
    return false;
}

static int setthreads(Threads t)
{
    return bench_setthreads(t == ONE ? 1 : 0);
}

static void memorycounters(benchmark::State& st, bool peakvalid)
{
    st.counters["mem_MB"] = static_cast<double>(scene_bytes()) / 1e6;
    if (peakvalid)
        st.counters["peak_MB"] = static_cast<double>(peak_bytes()) / 1e6;
}

// Every case starts from black pictures and draws views 0, 1, 2, ... 15, 0, ... after two
// untimed passes (views 14 and 15) that bring the buffers into the caches.
static void runcase(benchmark::State& st, Case c, Figure f, Threads t)
{
    if (use(st, c.tris, c.size))
        runframes(st, c.style, c.clear, c.dots, f, t);
}

void runframes(benchmark::State& st, int style, int clear, int dotson, Figure f, Threads t)
{
    const int threads = setthreads(t);
    const bool peakvalid = peak_reset();
    scene_style(style, clear, dotson);
    scene_blank();
    void (*const step)() = f == RENDER ? scene_render : scene_pass;
    for (unsigned k = 14; k < 16; k++) {
        scene_view(k);
        step();
    }
    unsigned k = 0;
    for (auto _ : st) {
        scene_view(k++);
        step();
    }
    st.counters["threads"] = threads;
    st.counters["tris"] = static_cast<double>(scene.triangles);
    st.counters["cover"] = scene_cover();
    memorycounters(st, peakvalid);
}

// The plain passes of the floor, on one thread: what the bytes of one frame cost at least.
static void memset8() { std::memset(chunkybuf1, 0, scene.pixels); }
static void memset16() { std::memset(zbuf, 0, scene.pixels * 2); }
static void copy8() { std::memcpy(chunkybuf1, chunkybuf2, scene.pixels); }
static void copy32(const uint32_t* from) { std::memcpy(scene.frame32, from, scene.pixels * 4); }

static void floorpass(FloorPart p, const uint32_t* from)
{
    switch (p) {
    case MEMSET8: memset8(); break;
    case MEMSET16: memset16(); break;
    case COPY8: copy8(); break;
    case COPY32: copy32(from); break;
    default:
        memset8();
        memset16();
        copy32(from);
        break;
    }
    benchmark::ClobberMemory();
}

// Bytes written plus bytes read, for the bytes-per-second column.
static double floorbytes(FloorPart p, size_t n)
{
    const double px = static_cast<double>(n);
    const double bytes[FLOORPARTS] = {px, 2 * px, 2 * px, 8 * px, 11 * px};
    return bytes[p];
}

static void runfloor(benchmark::State& st, FloorPart p, Size s)
{
    if (!use(st, TORI[0], s))
        return;
    {
        // The frame a copy reads: held only here, so that it is in no case's peak memory.
        std::vector<uint32_t> from(scene.pixels);
        for (size_t i = 0; i < from.size(); i++)
            from[i] = static_cast<uint32_t>(i * 2654435761u);
        floorpass(p, from.data());
        for (auto _ : st)
            floorpass(p, from.data());
    }
    heap_trim();
    st.SetBytesProcessed(static_cast<int64_t>(floorbytes(p, scene.pixels) * static_cast<double>(st.iterations())));
}

// The palette of gammas 1.5, 1.0 and 0.7, as the SDL backend would hold it.
static const uint32_t* bentcolours()
{
    static uint32_t colours[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; i++)
            colours[i] = 0xFF000000u | static_cast<uint32_t>(gammavalue(i, 1.5)) << 16 |
                         static_cast<uint32_t>(gammavalue(i, 1.0)) << 8 |
                         static_cast<uint32_t>(gammavalue(i, 0.7));
        made = true;
    }
    return colours;
}

static void stagepass(Stage s)
{
    switch (s) {
    case CLEAR0:
    case CLEAR1:
    case CLEAR2:
    case CLEAR3:
    case SURFACES1:
    case SURFACES2:
    case SURFACES3:
        applyclearstyle();
        break;
    case ZCLEAR:
        clearzbuf();
        break;
    case CHUNKYWRITE:
        presentframe();
        break;
    case CONVERT:
        convertpicture(screen->bitmap->Planes, scene.frame32, scene.pixels, scene.colours);
        break;
    default:
        convertpicture(screen->bitmap->Planes, scene.frame32, scene.pixels, bentcolours());
        break;
    }
    benchmark::ClobberMemory();
}

static double stagebytes(Stage s, size_t n)
{
    const double px = static_cast<double>(n);
    const double bytes[STAGES] = {px, 2 * px, 2 * px, 2 * px, 2 * px, 2 * px, 5 * px, 5 * px, 2 * px, 2 * px, 2 * px};
    return bytes[s];
}

// A stage on a picture that has something in it, so that fade and blur work on real values.
static void runstage(benchmark::State& st, Stage s, Size size, Threads t)
{
    if (!use(st, TORI[0], size))
        return;
    const int threads = setthreads(t);
    const bool surfaces = s >= SURFACES1 && s <= SURFACES3;
    scene_style(surfaces ? SURFACESTYLE : rendermodes[LIGHTSOURCEDSTYLE].style, 0, 0);
    scene_blank();
    scene_pass();
    scene_pass();
    clearstyle = s <= CLEAR3 ? static_cast<int>(s - CLEAR0) : surfaces ? static_cast<int>(s - SURFACES1) + 1 : 0;
    stagepass(s);
    for (auto _ : st)
        stagepass(s);
    st.SetBytesProcessed(static_cast<int64_t>(stagebytes(s, scene.pixels) * static_cast<double>(st.iterations())));
    st.counters["threads"] = threads;
}

// ---------------------------------------------------------------- registration

static void registerall()
{
    for (Size s : SIZES) {
        for (int p = 0; p < FLOORPARTS; p++)
            benchmark::RegisterBenchmark(floorname(FloorPart(p), s).c_str(), runfloor, FloorPart(p), s)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        for (int st = 0; st < STAGES; st++)
            for (Threads t : {ONE, ALL})
                benchmark::RegisterBenchmark(stagename(Stage(st), s, t).c_str(), runstage, Stage(st), s, t)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
    }
    for (const Case& c : allcases())
        for (Figure f : {RENDER, PASS})
            for (Threads t : {ONE, ALL})
                benchmark::RegisterBenchmark(casename(f, c, t).c_str(), runcase, c, f, t)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    registertextured();
    registerthumbnails();
    registerreading();
}

// ---------------------------------------------------------------- main

static std::string selfdir()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string p = path;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

static bool given(const std::vector<std::string>& args, const char* flag)
{
    for (const std::string& a : args)
        if (a.compare(0, std::strlen(flag), flag) == 0)
            return true;
    return false;
}

// As Google Benchmark decides it for its own console: by the flag, else on a terminal only.
static bool colour(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a.compare(0, 18, "--benchmark_color=") == 0) {
            const std::string v = a.substr(18);
            if (v != "auto")
                return v == "true" || v == "yes" || v == "1";
        }
    return isatty(STDOUT_FILENO) && std::getenv("TERM") && std::strcmp(std::getenv("TERM"), "dumb") != 0;
}

// Our own options become Google Benchmark flags: a short default time per case, so that the
// whole matrix takes a few minutes, and --quick for the 1920x1080 cases with 10k triangles.
static std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    bool quick = false;
    for (size_t i = 1; i < args.size();) {
        if (args[i] == "--quick") {
            quick = true;
            args.erase(args.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    if (!given(args, "--benchmark_min_time"))
        args.push_back("--benchmark_min_time=0.05");
    if (quick && !given(args, "--benchmark_filter"))
        args.push_back("--benchmark_filter=/1920x1080/(10k/|one|all|real_time)");
    return args;
}

int main(int argc, char** argv)
{
    // Big blocks are fresh pages whenever they are taken, as in a program that has just
    // started, however many times the benchmark has taken and given back blocks before.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::vector<std::string> store = arguments(argc, argv);
    std::vector<char*> args;
    for (std::string& a : store)
        args.push_back(a.data());
    args.push_back(nullptr);
    int n = static_cast<int>(store.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;

    const std::string bindir = std::strlen(KELMO_BINARY_DIR) ? KELMO_BINARY_DIR : selfdir();
    scene_paths(bindir, KELMO_SOURCE_DIR);
    registerall();
    Collector collector(colour(store));
    stolenshare();
    benchmark::RunSpecifiedBenchmarks(&collector);
    const double stolen = stolenshare();
    printsummary(collector, stdout);
    std::printf("\nCPU time the host took from this machine during the run: %s%% of its busy time\n",
                num(stolen * 100.0, "%.1f").c_str());
    scene_release();
    benchmark::Shutdown();
    return 0;
}
