// summary.h - the runs as they are reported, kept for the summary printed after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct Measured {
    double seconds = 0.0;                // real time per iteration
    std::map<std::string, double> counters;
    bool median = false;                 // the median of repetitions, not one run
};

// Shows the usual table and keeps every run by its name (the median where repetitions ran).
class Collector : public benchmark::ConsoleReporter {
public:
    explicit Collector(bool colour)
        : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    const Measured* find(const std::string& name) const;
    // The run's seconds and a counter of it; NaN where there is no such run or counter.
    double seconds(const std::string& name) const;
    double counter(const std::string& name, const char* key) const;

private:
    std::map<std::string, Measured> byname;
};

// Least-squares slope of log t against log x; 0 points or one x: nan.
double growthexponent(const std::vector<double>& x, const std::vector<double>& t);

// v in the printf format; a figure that is not there (NaN, infinite) is a dash.
std::string num(double v, const char* format);

void printsummary(const Collector& runs, FILE* out);
