// textured.h - style 7 on objects that wear a picture, against style 4 on the very same object.
//
//   render/style7/clear0/dots0/1920x1080/1m-image2048/one   and .../style4/... beside it
//   pass/style7/clear0/dots0/3840x2160/sphere100k-image2048/all
//
// The objects are made by mkobj --image on first use, in bench-tori/ beside the benchmark:
// the million-triangle torus, cylindrical about Y, and a sphere of 100,000 triangles,
// spherical about Y, each wearing a 2048 x 2048 coloured checker. Style 4 and style 7 of one
// size, figure and thread count run one after the other, so that their ratio is of the same
// moment of a shared machine.
#pragma once

#include <cstdio>

#include <benchmark/benchmark.h>

#include "bench/cases.h"

class Collector;

void registertextured();
// Style 7 over style 4 for each object, size, figure and thread count, against 1.5.
void printtextured(const Collector& runs, FILE* out);

// The frames of a case on the scene as it is (kelmo-bench.cpp): views, style, counters.
void runframes(benchmark::State& st, int style, int clear, int dots, Figure f, Threads t);
