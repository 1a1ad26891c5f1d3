// summary.cpp - after the table: stages against their floor, each pass against the floor, growth.
#include "bench/summary.h"

#include <cmath>
#include <limits>

#include "bench/cases.h"
#include "bench/reading.h"
#include "bench/textured.h"
#include "bench/thumbnail.h"

// Keeps the benchmark library's results while its own table is printed, then turns them into
// tables of floors, stages, cases and growth. ReportRuns fills byname with one Measured a name;
// the print functions rebuild those names from the lists of cases, stages and floors and look them
// up, so both sides must spell a name alike. A figure that was not stored travels as NaN through
// ratios and exponents and ends as a dash, so a filtered run still gives a summary. printsummary
// has to come after the runs are reported.
void Collector::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
        // A failed run stores nothing, so a name that only ever failed is not found later and its
        // figures print as dashes.
        if (r.error_occurred)
            continue;
        // With repetitions the library also reports a mean, a deviation and the like; the median
        // alone is taken, as one disturbed repetition hardly moves it.
        const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
        if (r.run_type == Run::RT_Aggregate && !median)
            continue;
        // function_name is the name as registered, without what the library appends for settings
        // such as the minimum time, so the names built for the lookups match it.
        Measured& m = byname[r.run_name.function_name];
        // A single run does not replace a median already held. Among single runs the last one
        // reported wins.
        if (m.median && !median)
            continue;
        m.median = median;
        // The adjusted time is per iteration in the run's own unit, and the multiplier is how many
        // of that unit make a second: 25 ms gives 25 / 1000 = 0.025 s.
        m.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        m.counters.clear();
        for (const auto& [key, counter] : r.counters)
            m.counters[key] = counter.value;
    }
}

const Measured* Collector::find(const std::string& name) const
{
    auto it = byname.find(name);
    return it == byname.end() ? nullptr : &it->second;
}

double Collector::seconds(const std::string& name) const
{
    const Measured* m = find(name);
    return m ? m->seconds : std::numeric_limits<double>::quiet_NaN();
}

double Collector::counter(const std::string& name, const char* key) const
{
    const Measured* m = find(name);
    if (!m)
        return std::numeric_limits<double>::quiet_NaN();
    auto it = m->counters.find(key);
    return it == m->counters.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

double growthexponent(const std::vector<double>& x, const std::vector<double>& t)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t n = std::min(x.size(), t.size());
    if (n < 2)
        return nan;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; i++) {
        const double lx = std::log(x[i]), ly = std::log(t[i]);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    // For x = {1, 100} and t = {1, 10} den is 21.2 and the numerator 10.6, which gives 0.5: time
    // grows as the square root. When all x are equal den is 0 and there is no slope.
    const double den = n * sxx - sx * sx;
    return den > 0 ? (n * sxy - sx * sy) / den : nan;
}

// ---------------------------------------------------------------- printing

// A figure that is not there (filtered out, failed) prints as a dash.
std::string num(double v, const char* format)
{
    if (!std::isfinite(v))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

namespace {

// Decimals shrink as the figure grows: 0.25 s prints as 250, 0.0123 s as 12.3 and 0.0045 s as
// 4.500. NaN fails both comparisons and num makes it a dash.
std::string ms(double s) { return num(s * 1e3, s * 1e3 >= 100 ? "%.0f" : s * 1e3 >= 10 ? "%.1f" : "%.3f"); }
std::string us(double s) { return num(s * 1e6, s * 1e6 >= 100 ? "%.0f" : "%.1f"); }
std::string ratio(double r) { return num(r, "%.2f"); }

double floorseconds(const Collector& runs, Size s)
{
    return runs.seconds(floorname(FLOORALL, s));
}

bool anyfound(const Collector& runs, const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (runs.find(n))
            return true;
    return false;
}

// The floor's parts at one size, in the columns' order.
std::vector<std::string> floornames(Size s)
{
    std::vector<std::string> names;
    // printfloors prints these in this order under a fixed heading, so a new floor part needs a
    // heading column too.
    for (int p = 0; p < FLOORPARTS; p++)
        names.push_back(floorname(FloorPart(p), s));
    return names;
}

// Every case, each figure on one thread and on all.
std::vector<std::string> allcasenames()
{
    std::vector<std::string> names;
    for (const Case& c : allcases())
        for (Figure f : {RENDER, PASS})
            for (Threads t : {ONE, ALL})
                names.push_back(casename(f, c, t));
    return names;
}

void printfloors(const Collector& runs, FILE* out)
{
    bool some = false;
    for (Size s : SIZES)
        some = some || anyfound(runs, floornames(s));
    if (!some)
        return;
    std::fprintf(out, "\nFloor, one thread (us): memset of chunkybuf1 and of zbuf, copies of 8 and 32 bits a pixel;"
                      " floor = memset8 + memset16 + copy32\n\n");
    std::fprintf(out, "| size | memset8 | memset16 | copy8 | copy32 | floor |\n|---|---|---|---|---|---|\n");
    for (Size s : SIZES) {
        const std::vector<std::string> row = floornames(s);
        if (!anyfound(runs, row))
            continue;
        std::fprintf(out, "| %s", sizename(s).c_str());
        for (const std::string& name : row)
            std::fprintf(out, " | %s", us(runs.seconds(name)).c_str());
        std::fprintf(out, " |\n");
    }
}

void printstages(const Collector& runs, FILE* out)
{
    std::vector<std::string> names;
    for (Size s : SIZES)
        for (int st = 0; st < STAGES; st++)
            for (Threads t : {ONE, ALL})
                names.push_back(stagename(Stage(st), s, t));
    if (!anyfound(runs, names))
        return;
    std::fprintf(out, "\nStages against the floor of their bytes (us; target: at most 1.5 x the floor)\n\n");
    std::fprintf(out, "| size | stage | floor | floor us | one thread | / floor | all threads | / floor |\n"
                      "|---|---|---|---|---|---|---|---|\n");
    for (Size s : SIZES)
        for (int st = 0; st < STAGES; st++) {
            // STAGEFLOOR picks the floor part a stage is held against. Both thread columns divide
            // by this same one-thread time, so the ratio for all threads can drop below 1.
            const double f = runs.seconds(floorname(STAGEFLOOR[st], s));
            const double one = runs.seconds(stagename(Stage(st), s, ONE));
            const double all = runs.seconds(stagename(Stage(st), s, ALL));
            if (!std::isfinite(one) && !std::isfinite(all))
                continue;
            std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s |\n", sizename(s).c_str(),
                         STAGENAMES[st], FLOORNAMES[STAGEFLOOR[st]], us(f).c_str(), us(one).c_str(),
                         ratio(one / f).c_str(), us(all).c_str(), ratio(all / f).c_str());
        }
}

void printcases(const Collector& runs, FILE* out)
{
    if (!anyfound(runs, allcasenames()))
        return;
    std::fprintf(out, "\nCases (ms; pass / floor = whole pass over the floor of its size; memory in MB:"
                      " the program's blocks with the screen and the 32-bit frame, and the peak resident size)\n\n");
    std::fprintf(out, "| style | clear | dots | size | triangles | cover | render one | render all |"
                      " pass one | pass all | pass/floor one | pass/floor all | threads | memory | peak |\n"
                      "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : allcases()) {
        const std::string r1 = casename(RENDER, c, ONE), rn = casename(RENDER, c, ALL);
        const std::string p1 = casename(PASS, c, ONE), pn = casename(PASS, c, ALL);
        if (!anyfound(runs, {r1, rn, p1, pn}))
            continue;
        const double fl = floorseconds(runs, c.size);
        // The counters come from one run of the case, the first present in the order pass one,
        // pass all, render one, render all. The threads column differs: it reads rn and is a dash
        // when that run is missing.
        const std::string any = runs.find(p1) ? p1 : runs.find(pn) ? pn : runs.find(r1) ? r1 : rn;
        std::fprintf(out, "| %d | %d | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                     c.style, c.clear, c.dots, sizename(c.size).c_str(),
                     num(runs.counter(any, "tris"), "%.0f").c_str(),
                     num(runs.counter(any, "cover"), "%.3f").c_str(), ms(runs.seconds(r1)).c_str(),
                     ms(runs.seconds(rn)).c_str(), ms(runs.seconds(p1)).c_str(),
                     ms(runs.seconds(pn)).c_str(), ratio(runs.seconds(p1) / fl).c_str(),
                     ratio(runs.seconds(pn) / fl).c_str(),
                     num(runs.counter(rn, "threads"), "%.0f").c_str(),
                     num(runs.counter(any, "mem_MB"), "%.1f").c_str(),
                     num(runs.counter(any, "peak_MB"), "%.1f").c_str());
    }
}

// The exponent of time against pixels over the sizes at one torus, or against triangles over
// the tori at one size; 1 is linear.
double pixelexponent(const Collector& runs, Case c, Figure f, Threads t)
{
    // Sizes without a time are left out of the fit; with fewer than two left, growthexponent
    // returns NaN.
    std::vector<double> x, y;
    for (Size s : SIZES) {
        c.size = s;
        const double v = runs.seconds(casename(f, c, t));
        if (std::isfinite(v)) {
            x.push_back(double(s.w) * s.h);
            y.push_back(v);
        }
    }
    return growthexponent(x, y);
}

double triangleexponent(const Collector& runs, Case c, Figure f, Threads t)
{
    std::vector<double> x, y;
    for (int tris : TORI) {
        c.tris = tris;
        const std::string name = casename(f, c, t);
        const double v = runs.seconds(name);
        // The x value is the triangle count the run reported, not the number asked for, since a
        // torus only has about that many. Requiring both figures keeps x and y paired.
        const double n = runs.counter(name, "tris");
        if (std::isfinite(v) && std::isfinite(n)) {
            x.push_back(n);
            y.push_back(v);
        }
    }
    return growthexponent(x, y);
}

void printgrowth(const Collector& runs, FILE* out)
{
    if (!anyfound(runs, allcasenames()))
        return;
    std::fprintf(out, "\nGrowth: exponent of time against pixels (over the four sizes, at each torus) and against"
                      " triangles (over the three tori, at each size); 1 is linear\n\n");
    std::fprintf(out, "| style | clear | dots | figure | threads |");
    for (int tris : TORI)
        std::fprintf(out, " px @%s |", toriname(tris).c_str());
    for (Size s : SIZES)
        std::fprintf(out, " tri @%s |", sizename(s).c_str());
    std::fprintf(out, " largest |\n|---|---|---|---|---|");
    // The first five columns are closed above; this adds a separator for each torus, each size and
    // the largest: 3 + 4 + 1 = 8 with the counts the heading names.
    for (size_t i = 0; i < std::size(TORI) + std::size(SIZES) + 1; i++)
        std::fprintf(out, "---|");
    std::fprintf(out, "\n");
    for (const Case& c : allcases()) {
        // The case at the first size and torus stands for its whole group, as the loops below put
        // in the tori and sizes themselves. Only widths are compared, so no other entry of SIZES
        // may share the first one's width.
        if (c.size.w != SIZES[0].w || c.tris != TORI[0])
            continue;                    // one row per style, clear style and dots
        for (Figure f : {RENDER, PASS})
            for (Threads t : {ONE, ALL}) {
                std::vector<double> e;
                for (int tris : TORI) {
                    Case k = c;
                    k.tris = tris;
                    // pixelexponent walks the sizes itself, so only the torus is set here; the
                    // next loop does the reverse. The order in e must follow the heading: tori,
                    // then sizes.
                    e.push_back(pixelexponent(runs, k, f, t));
                }
                for (Size s : SIZES) {
                    Case k = c;
                    k.size = s;
                    e.push_back(triangleexponent(runs, k, f, t));
                }
                // Starting at minus infinity lets a negative exponent be the largest. NaN
                // exponents are passed over, and if nothing else is left the row is dropped.
                double largest = -std::numeric_limits<double>::infinity();
                bool some = false;
                for (double v : e)
                    if (std::isfinite(v)) {
                        largest = std::max(largest, v);
                        some = true;
                    }
                if (!some)
                    continue;
                std::fprintf(out, "| %d | %d | %d | %s | %s |", c.style, c.clear, c.dots,
                             f == RENDER ? "render" : "pass", t == ONE ? "one" : "all");
                for (double v : e)
                    std::fprintf(out, " %s |", ratio(v).c_str());
                std::fprintf(out, " %s |\n", ratio(largest).c_str());
            }
    }
}

} // namespace

void printsummary(const Collector& runs, FILE* out)
{
    std::fprintf(out, "\n==== kelmo-bench summary ====\n");
    printfloors(runs, out);
    printstages(runs, out);
    printcases(runs, out);
    printgrowth(runs, out);
    printtextured(runs, out);
    printthumbnails(runs, out);
    printreading(runs, out);
    std::fflush(out);
}
