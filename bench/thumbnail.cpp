// thumbnail.cpp - the thumbnailer measured as the file manager runs it: a process per preview.
#include "bench/thumbnail.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "bench/summary.h"

// Times kelmo-render as a child process, from spawn to exit, for each torus, picture size and
// thread setting, and prints those times against TARGET. registerthumbnails must be called before
// the benchmarks run, and printthumbnails once their results are in the Collector. The two meet
// through thumbname, which gives both the same key, such as thumbnail/256/60k/one. environ is
// passed on so that the child gets this process's environment.
extern char** environ;

namespace {

const int THUMBSIZES[] = {128, 256, 512};
const char* const THUMBTORI[] = {"10k", "60k", "131k", "1m"};
const char* const THUMBTHREADS[] = {"one", "all"};
constexpr double TARGET = 0.100;

std::string thumbname(int size, const char* tori, const char* threads)
{
    return std::string("thumbnail/") + std::to_string(size) + "/" + tori + "/" + threads;
}

bool objectfile(const std::string& tori, std::string& path, std::string& error)
{
    // A label that is none of the first three gets the million-triangle torus, so a new entry in
    // THUMBTORI needs a branch of its own here.
    return torusfile(tori == "10k" ? 10000 : tori == "60k" ? 60000 : tori == "131k" ? 131000 : MILLION, path, error);
}

// Spawns the command and waits for it; its exit code, or -1.
int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // argv borrows the strings in args. The first has to be a path, since posix_spawn does not
    // search PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Waiting also reaps the child; one ended by a signal has no exit code and counts as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void runthumbnail(benchmark::State& st, int size, std::string tori, bool one)
{
    std::string object, error;
    if (!objectfile(tori, object, error)) {
        st.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::string> args = {scene_bindir() + "/kelmo-render", "--thumbnail", std::to_string(size),
                                     object, scene_bindir() + "/bench-thumbnail.png", "--texture",
                                     scene_srcdir() + "/data/Kelmo_envmap.chunky"};
    args.insert(args.end(), {"--threads", one ? "1" : "0"});
    // One untimed run shows that the command works before any time is taken.
    if (run(args) != 0) {
        st.SkipWithError(("kelmo-render failed on " + object).c_str());
        return;
    }
    for (auto _ : st)
        if (run(args) != 0)
            st.SkipWithError("kelmo-render failed");
}

}  // namespace

void registerthumbnails()
{
    // Real time is needed because the work happens in the child: this process uses hardly any CPU
    // time while it waits. threads is compared as a pointer, which holds because it is taken from
    // THUMBTHREADS itself.
    for (const char* tori : THUMBTORI)
        for (int size : THUMBSIZES)
            for (const char* threads : THUMBTHREADS)
                benchmark::RegisterBenchmark(thumbname(size, tori, threads).c_str(), runthumbnail, size,
                                             std::string(tori), threads == THUMBTHREADS[0])
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(0.5);
}

void printthumbnails(const Collector& runs, FILE* out)
{
    bool some = false;
    for (const char* tori : THUMBTORI)
        for (int size : THUMBSIZES)
            for (const char* threads : THUMBTHREADS)
                some = some || runs.find(thumbname(size, tori, threads));
    if (!some)
        return;
    std::fprintf(out, "\nThumbnails: kelmo-render --thumbnail as a process, start to end (ms; target %.0f ms)\n\n",
                 TARGET * 1e3);
    std::fprintf(out, "| object | size | one thread (the default) | / target | every core | / target |\n"
                      "|---|---|---|---|---|---|\n");
    for (const char* tori : THUMBTORI)
        for (int size : THUMBSIZES) {
            const Measured* one = runs.find(thumbname(size, tori, "one"));
            const Measured* all = runs.find(thumbname(size, tori, "all"));
            if (!one && !all)
                continue;
            // Times are in seconds, as TARGET is: 0.125 s prints as 125.0 and 1.25.
            const double t1 = one ? one->seconds : NAN, tn = all ? all->seconds : NAN;
            std::fprintf(out, "| %s | %d | %s | %s | %s | %s |\n", tori, size, num(t1 * 1e3, "%.1f").c_str(),
                         num(t1 / TARGET, "%.2f").c_str(), num(tn * 1e3, "%.1f").c_str(),
                         num(tn / TARGET, "%.2f").c_str());
        }
}
