// thumbnail.cpp - the thumbnailer measured as the file manager runs it: a process per preview.
#include "bench/thumbnail.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "bench/summary.h"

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

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void putbe32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

// The bytes of chunk id of an LWOB file (empty when it has none).
std::vector<uint8_t> chunk(const std::vector<uint8_t>& file, const char* id)
{
    for (size_t at = 12; at + 8 <= file.size();) {
        const size_t n = be32(file, at + 4);
        if (at + 8 + n > file.size())
            break;
        if (std::equal(id, id + 4, file.begin() + static_cast<long>(at)))
            return std::vector<uint8_t>(file.begin() + static_cast<long>(at + 8),
                                        file.begin() + static_cast<long>(at + 8 + n));
        at += 8 + n + (n & 1);
    }
    return {};
}

// The largest torus with its polygon list written eight times: a million triangles on the
// points that 16-bit indices can reach.
bool millionfile(std::string& path, std::string& error)
{
    std::string torus;
    if (!torusfile(131000, torus, error))
        return false;
    path = scene_bindir() + "/bench-tori/torus131000x8.lwo";
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return true;
    std::ifstream in(torus, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> pnts = chunk(file, "PNTS"), pols = chunk(file, "POLS");
    std::vector<uint8_t> body = {'L', 'W', 'O', 'B', 'P', 'N', 'T', 'S'};
    putbe32(body, static_cast<uint32_t>(pnts.size()));
    body.insert(body.end(), pnts.begin(), pnts.end());
    body.insert(body.end(), {'P', 'O', 'L', 'S'});
    putbe32(body, static_cast<uint32_t>(pols.size() * 8));
    for (int k = 0; k < 8; k++)
        body.insert(body.end(), pols.begin(), pols.end());
    std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
    putbe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (pnts.empty() || pols.empty() || !f) {
        error = "cannot make " + path;
        return false;
    }
    return true;
}

bool objectfile(const std::string& tori, std::string& path, std::string& error)
{
    if (tori == "1m")
        return millionfile(path, error);
    return torusfile(tori == "10k" ? 10000 : tori == "60k" ? 60000 : 131000, path, error);
}

// Spawns the command and waits for it; its exit code, or -1.
int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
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
            const double t1 = one ? one->seconds : NAN, tn = all ? all->seconds : NAN;
            std::fprintf(out, "| %s | %d | %s | %s | %s | %s |\n", tori, size, num(t1 * 1e3, "%.1f").c_str(),
                         num(t1 / TARGET, "%.2f").c_str(), num(tn * 1e3, "%.1f").c_str(),
                         num(tn / TARGET, "%.2f").c_str());
        }
}
