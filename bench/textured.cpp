// textured.cpp - textured frames of style 7 and the Gouraud frames of style 4 on the same objects.
#include "bench/textured.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bench/scene.h"
#include "bench/summary.h"
#include "core/lwobject.h"
#include "geometry/frames.h"

namespace {

struct Textured {
    const char* name;
    const char* shape;           // mkobj's option
    int tris;
};
constexpr int SIDE = 2048;
const Textured OBJECTS[] = {{"1m-image2048", "--torus", MILLION}, {"sphere100k-image2048", "--sphere", 100000}};
constexpr Size TEXSIZES[] = {{1920, 1080}, {3840, 2160}};
constexpr int STYLES[] = {GOURAUDSTYLE, SURFACESTYLE};
// A textured frame takes at most this many times the Gouraud frame of the same object.
constexpr double TARGET = 1.5;

std::string texname(const Textured& o, int style, Size s, Figure f, Threads t)
{
    return framename(f, style, 0, 0, s, o.name, t);
}

// The object and its picture, made by mkobj the first time they are asked for.
bool texturedfile(const Textured& o, std::string& path, std::string& error)
{
    const std::string dir = scene_bindir() + "/bench-tori";
    path = dir + "/" + o.name + ".lwo";
    struct stat st;
    const std::string picture = dir + "/" + o.name + ".png";
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0 && stat(picture.c_str(), &st) == 0 && st.st_size > 0)
        return true;
    mkdir(dir.c_str(), 0755);
    const std::string cmd = "'" + scene_bindir() + "/mkobj' --lwo2 --image " + std::to_string(SIDE) + " " + o.shape +
                            " " + std::to_string(o.tris) + " '" + path + "' >/dev/null";
    if (std::system(cmd.c_str()) == 0)
        return true;
    error = "cannot make " + path + " with " + scene_bindir() + "/mkobj";
    return false;
}

void runtextured(benchmark::State& st, Textured o, int style, Size s, Figure f, Threads t)
{
    std::string path, error;
    if (!texturedfile(o, path, error) || !scene_useobject(path, s.w, s.h, error)) {
        st.SkipWithError(error.c_str());
        return;
    }
    // A picture not found or not decoded leaves the surface in its colour: no textured frame.
    bool worn = false;
    for (int32_t k = 0; k < lwobj.surfacecount; k++)
        worn = worn || lwobj.surfaces[k].imap >= 0;
    if (lwobj.imagecount < 1 || !worn) {
        st.SkipWithError((path + ": its picture was not had").c_str());
        return;
    }
    runframes(st, style, 0, 0, f, t);
    double texels = 0.0;
    for (int32_t k = 0; k < lwobj.imagecount; k++)
        texels += double(lwobj.images[k].width) * lwobj.images[k].height;
    st.counters["images"] = lwobj.imagecount;
    st.counters["images_MB"] = texels * 4.0 / 1e6;
}

}  // namespace

// Object outermost, then size, so that each object and display is set up once.
void registertextured()
{
    for (const Textured& o : OBJECTS)
        for (Size s : TEXSIZES)
            for (Figure f : {RENDER, PASS})
                for (Threads t : {ONE, ALL})
                    for (int style : STYLES)
                        benchmark::RegisterBenchmark(texname(o, style, s, f, t).c_str(), runtextured, o, style, s, f, t)
                            ->Unit(benchmark::kMillisecond)
                            ->UseRealTime();
}

void printtextured(const Collector& runs, FILE* out)
{
    bool some = false;
    for (const Textured& o : OBJECTS)
        for (Size s : TEXSIZES)
            some = some || runs.find(texname(o, SURFACESTYLE, s, RENDER, ONE)) ||
                   runs.find(texname(o, SURFACESTYLE, s, RENDER, ALL)) ||
                   runs.find(texname(o, SURFACESTYLE, s, PASS, ONE)) ||
                   runs.find(texname(o, SURFACESTYLE, s, PASS, ALL));
    if (!some)
        return;
    std::fprintf(out, "\nTextured frames: style 7 with a %d x %d picture over style 4 on the same object"
                      " (ms; target %.1f)\n\n", SIDE, SIDE, TARGET);
    std::fprintf(out, "| object | size | figure | style 4 one | style 7 one | 7 / 4 | style 4 all | style 7 all |"
                      " 7 / 4 | verdict |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Textured& o : OBJECTS)
        for (Size s : TEXSIZES)
            for (Figure f : {RENDER, PASS}) {
                double t4[2], t7[2];
                for (Threads t : {ONE, ALL}) {
                    t4[t] = runs.seconds(texname(o, GOURAUDSTYLE, s, f, t));
                    t7[t] = runs.seconds(texname(o, SURFACESTYLE, s, f, t));
                }
                if (!std::isfinite(t7[ONE]) && !std::isfinite(t7[ALL]))
                    continue;
                const double worst = std::fmax(t7[ONE] / t4[ONE], t7[ALL] / t4[ALL]);
                const std::string verdict = !std::isfinite(worst) ? "-"
                                            : worst <= TARGET     ? "met"
                                                                  : "short by " + num(worst / TARGET, "%.2f") + "x";
                std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", o.name, sizename(s).c_str(),
                             f == RENDER ? "render" : "pass", num(t4[ONE] * 1e3, "%.2f").c_str(),
                             num(t7[ONE] * 1e3, "%.2f").c_str(), num(t7[ONE] / t4[ONE], "%.2f").c_str(),
                             num(t4[ALL] * 1e3, "%.2f").c_str(), num(t7[ALL] * 1e3, "%.2f").c_str(),
                             num(t7[ALL] / t4[ALL], "%.2f").c_str(), verdict.c_str());
            }
}
