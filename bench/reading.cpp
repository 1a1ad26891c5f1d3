// reading.cpp - a large object read and prepared, its file's bytes, the importer, its memory.
#include "bench/reading.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "bench/summary.h"
#include "core/objreader.h"
#include "core/subdivide.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "raster/polys.h"
#include "tests/support/freshprogram.h"

namespace {

struct Object {
    const char* name;
    int tris;
    int surfaces = 1;            // more: a ring of polygons after another in each, each described
    int cagelevel = -1;          // 0 or more: the torus's quads as a cage (PTCH), refined so often
    bool quads = false;          // the torus's quads as plain polygons
};
// The tori of one surface, and the million triangles again in thousands of surfaces: what
// reading the surfaces costs. A cage of 100,000 quads refined twice (1.6 million quads)
// against a plain file of that size: what the refinement costs.
const Object OBJECTS[] = {{"1m", MILLION},
                          {"4m", BIGTORUS},
                          {"1m-4096surfaces", MILLION, 4096},
                          {"cage100k-level2", 200000, 1, 2},
                          {"1.6m-quads", 3200000, 1, -1, true}};

// Targets: read and prepared in at most a tenth of the importer's time and twice the time of
// the file's bytes; held in at most 1.5 times what the object's arrays must hold.
constexpr double OFIMPORTER = 0.1;
constexpr double OFBYTES = 2.0;
constexpr double OFNEED = 1.5;

// Registration and printreading both build their names here, so a word for what must be the same
// on both sides or the table will not find its run. Example: "1m" and "bytes" give read/1m/bytes.
std::string readname(const Object& o, const char* what)
{
    return std::string("read/") + o.name + "/" + what;
}

std::string memoryname(const Object& o)
{
    return std::string("memory/") + o.name;
}

// The torus of many surfaces, or the cage, or the plain torus of the cage's refined size,
// made by mkobj the first time it is asked for.
bool surfacestorus(const Object& o, std::string& path, std::string& error)
{
    const std::string dir = scene_bindir() + "/bench-tori";
    path = dir + "/torus" + std::to_string(o.tris) + "-" + std::to_string(o.surfaces) + "surfaces" +
           (o.cagelevel >= 0 ? "-cage" : o.quads ? "-quads" : "") + ".lwo";
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    mkdir(dir.c_str(), 0755);
    const std::string cmd = "'" + scene_bindir() + "/mkobj' --lwo2 --surfaces " + std::to_string(o.surfaces) +
                            (o.cagelevel >= 0 ? " --cage" : o.quads ? " --quads" : "") + " --torus " + std::to_string(o.tris) + " '" + path +
                            "' >/dev/null";
    if (std::system(cmd.c_str()) == 0)
        return true;
    error = "cannot make " + path;
    return false;
}

bool objectpath(benchmark::State& st, const Object& o, std::string& path)
{
    std::string error;
    const bool made = o.surfaces > 1 || o.cagelevel >= 0 || (o.tris != MILLION && o.tris != BIGTORUS);
    if (made ? surfacestorus(o, path, error) : torusfile(o.tris, path, error))
        return true;
    st.SkipWithError(error.c_str());
    return false;
}

// The object read, the dot made and the object prepared, as start-up does them.
bool readandprepare(const std::string& path)
{
    // A start-up step may end the program by throwing PlatformExit. Caught here, it becomes a
    // plain false and costs one benchmark, not the whole run.
    try {
        FILE* f = OpenFile(path.c_str(), "rb");
        if (!f)
            return false;
        readobject(f);
        dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
        prepareobject();
        return dot != nullptr;
    } catch (const PlatformExit&) {
        return false;
    }
}

void objectcounters(benchmark::State& st)
{
    // A point takes 12 bytes and a polygon word 4, so a pntssize of 6,000,000 is 500,000 points.
    // The sizes are globals of the loaded object, so callers must ask before they reset the
    // program.
    st.counters["points"] = pntssize / 12;
    st.counters["words"] = polssize / 4;
}

void runread(benchmark::State& st, Object o, bool one)
{
    std::string path;
    if (!objectpath(st, o, path))
        return;
    scene_release();
    st.counters["threads"] = bench_setthreads(one ? 1 : 0);
    for (auto _ : st) {
        st.PauseTiming();
        resetprogram();
        if (o.cagelevel >= 0)
            subdivlevel = o.cagelevel;
        st.ResumeTiming();
        if (!readandprepare(path)) {
            st.SkipWithError(("cannot read " + path).c_str());
            break;
        }
    }
    objectcounters(st);
    resetprogram();
    heap_trim();
}

// The whole file read into a block of its size, as any reader must have its bytes.
void runbytes(benchmark::State& st, Object o)
{
    std::string path;
    if (!objectpath(st, o, path))
        return;
    for (auto _ : st) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fseek(f, 0, SEEK_END) != 0) {
            st.SkipWithError(("cannot open " + path).c_str());
            break;
        }
        const long size = std::ftell(f);
        std::rewind(f);
        void* bytes = std::malloc(size_t(size));
        // A failed malloc leaves got at 0, so it is reported by the same size check below as a
        // short read.
        const size_t got = bytes ? std::fread(bytes, 1, size_t(size), f) : 0;
        std::fclose(f);
        // Makes the block count as used, so that the compiler cannot drop the work done on it.
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
        if (got != size_t(size)) {
            st.SkipWithError(("cannot read " + path).c_str());
            break;
        }
        st.counters["MB"] = double(size) / 1e6;
    }
}

// kelmo-importtime's imports of the file, in a process of its own: the median of three.
void runimporter(benchmark::State& st, Object o)
{
    std::string path;
    if (!objectpath(st, o, path))
        return;
    // The importer's program is expected beside mkobj in the binary directory. The quotes keep a
    // path with spaces in one piece for the shell.
    const std::string cmd = "'" + scene_bindir() + "/kelmo-importtime' '" + path + "' 3";
    for (auto _ : st) {
        std::vector<double> ms;
        double vertices = 0, faces = 0;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, p)) {
                double t;
                // Only lines with all three numbers count, so any other output is passed over. If
                // none match, ms stays empty and the benchmark is skipped with an error.
                if (std::sscanf(line, "import %lf %lf %lf", &t, &vertices, &faces) == 3)
                    ms.push_back(t);
            }
            pclose(p);
        }
        if (ms.empty()) {
            st.SkipWithError(("kelmo-importtime failed on " + path).c_str());
            break;
        }
        std::sort(ms.begin(), ms.end());
        // Three times sort into places 0, 1 and 2, and 3 / 2 = 1 takes the middle one.
        // SetIterationTime wants seconds, hence the division, and it works together with
        // UseManualTime at registration.
        st.SetIterationTime(ms[ms.size() / 2] / 1e3);
        st.counters["vertices"] = vertices;
        st.counters["faces"] = faces;
    }
}

size_t residentbytes()
{
    size_t pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // The second field of statm counts resident pages, taken here as 4096 bytes each. A file that
    // cannot be read gives 0.
    return resident * 4096;
}

// The object's blocks (pnts, pols, the five working arrays and the lights the Gouraud mode
// keeps) against the bytes they must hold: 12 a point in pnts and in each of the four point
// arrays, 4 a point for lwofis and for the lights, and pols' words. Also the growth of the
// resident size over the reading and a frame in each style, which takes in the display, the
// threads' stacks and the frame's pools where they were not in use before.
void runmemory(benchmark::State& st, Object o)
{
    std::string path;
    if (!objectpath(st, o, path))
        return;
    for (auto _ : st) {
        // The object must be the only thing the program holds, or the live bytes counted below
        // would include an earlier scene.
        scene_release();
        bench_setthreads(0);
        const size_t before = residentbytes();
        if (!readandprepare(path)) {
            st.SkipWithError(("cannot read " + path).c_str());
            break;
        }
        // Counted before opendisplay, so that no display buffer is taken for part of the object.
        // The dot was allocated along with it but does not belong to it, so its bytes come off.
        const size_t blocks = headless_live_bytes() - DOTBYTES;
        width = 640;
        height = 480;
        ModeID = MODEID_WINDOW;
        try {
            opendisplay();
            // Every style draws once, so that whatever a style allocates on first use is there
            // when the held and resident bytes are taken.
            for (int style = 0; style < FRAMEFUNCS; style++) {
                objstyle = style;
                renderframe();
            }
        } catch (const PlatformExit&) {
            st.SkipWithError("the display did not open");
            break;
        }
        // Five arrays of 12 bytes a point are pntssize * 5, and two of 4 bytes a point are
        // pntssize / 3 * 2. With 500,000 points that is 30,000,000 + 4,000,000 bytes, to which the
        // polygon words are added.
        const double need = double(pntssize) * 5 + double(pntssize) / 3 * 2 + double(polssize);
        const double held = double(blocks) + double(polysheldbytes());
        st.counters["need_MB"] = need / 1e6;
        st.counters["held_MB"] = held / 1e6;
        st.counters["held_need"] = held / need;
        st.counters["resident_MB"] = double(residentbytes() - before) / 1e6;
        objectcounters(st);
        resetprogram();
        heap_trim();
    }
}

std::string verdict(double ratio, double target)
{
    // A missing or zero time can make the ratio NaN or infinite; the table then shows a dash and
    // no judgement.
    if (!std::isfinite(ratio))
        return "-";
    // A ratio equal to the target still meets it. A ratio of 0.25 against 0.1 prints "short by
    // 2.50x".
    return ratio <= target ? "met" : "short by " + num(ratio / target, "%.2f") + "x";
}

}  // namespace

void registerreading()
{
    for (const Object& o : OBJECTS) {
        // MinTime set on a benchmark takes precedence over --benchmark_min_time, so these slow
        // reads run for half a second whatever the default for the other cases is.
        for (bool one : {true, false})
            benchmark::RegisterBenchmark(readname(o, one ? "one" : "all").c_str(), runread, o, one)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.5);
        benchmark::RegisterBenchmark(readname(o, "bytes").c_str(), runbytes, o)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
        // One iteration is enough, since it already holds three imports.
        benchmark::RegisterBenchmark(readname(o, "importer").c_str(), runimporter, o)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(memoryname(o).c_str(), runmemory, o)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

void printreading(const Collector& runs, FILE* out)
{
    bool some = false;
    for (const Object& o : OBJECTS)
        for (const char* what : {"one", "all", "bytes", "importer"})
            some = some || runs.find(readname(o, what));
    // With a filter that leaves out all of these runs, the heading is not printed either; an
    // object without any run gets no row.
    if (some) {
        std::fprintf(out, "\nReading and preparing (ms; targets: at most %.1f x the importer and %.0f x the"
                          " file's bytes read from the page cache)\n\n", OFIMPORTER, OFBYTES);
        std::fprintf(out, "| object | points | Kelmo one thread | Kelmo all | file's bytes | / bytes | verdict |"
                          " importer | / importer | verdict |\n|---|---|---|---|---|---|---|---|---|---|\n");
        for (const Object& o : OBJECTS) {
            if (!runs.find(readname(o, "one")) && !runs.find(readname(o, "all")) && !runs.find(readname(o, "bytes")) &&
                !runs.find(readname(o, "importer")))
                continue;
            const double one = runs.seconds(readname(o, "one")), all = runs.seconds(readname(o, "all"));
            const double bytes = runs.seconds(readname(o, "bytes"));
            const double importer = runs.seconds(readname(o, "importer"));
            // fmin returns the other value when one is NaN, so a run with only one of the two
            // thread settings can still be judged.
            const double best = std::fmin(one, all);
            std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", o.name,
                         num(runs.counter(readname(o, "all"), "points"), "%.0f").c_str(),
                         num(one * 1e3, "%.1f").c_str(), num(all * 1e3, "%.1f").c_str(),
                         num(bytes * 1e3, "%.1f").c_str(), num(best / bytes, "%.2f").c_str(),
                         verdict(best / bytes, OFBYTES).c_str(), num(importer * 1e3, "%.1f").c_str(),
                         num(best / importer, "%.3f").c_str(), verdict(best / importer, OFIMPORTER).c_str());
        }
    }
    some = false;
    for (const Object& o : OBJECTS)
        some = some || runs.find(memoryname(o));
    if (!some)
        return;
    std::fprintf(out, "\nMemory held for the object (MB; target: at most %.1f x what its points, records and"
                      " per-point arrays need)\n\n", OFNEED);
    std::fprintf(out, "| object | need | held | / need | verdict | resident growth, with a frame of each style |\n"
                      "|---|---|---|---|---|---|\n");
    for (const Object& o : OBJECTS) {
        // The memory table stands on its own: it is printed even when no read benchmark ran, and
        // the other way round.
        const std::string name = memoryname(o);
        if (!runs.find(name))
            continue;
        const double ratio = runs.counter(name, "held_need");
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", o.name, num(runs.counter(name, "need_MB"), "%.1f").c_str(),
                     num(runs.counter(name, "held_MB"), "%.1f").c_str(), num(ratio, "%.2f").c_str(),
                     verdict(ratio, OFNEED).c_str(), num(runs.counter(name, "resident_MB"), "%.1f").c_str());
    }
}
