// cases.h - what the benchmark measures and the names its figures carry.
//
// Names, so that --benchmark_filter can pick any part:
//   render/style3/clear0/dots0/1920x1080/10k/one     renderframe alone, one thread
//   pass/style3/clear0/dots0/1920x1080/10k/all       a whole pass of the viewer, every core
//   floor/memset8/1920x1080 ... floor/all/1920x1080  the memory floor of that size
//   part/convert/1920x1080/one                       one stage of the pass on its own
#pragma once

#include <string>
#include <vector>

#include "geometry/frames.h"

struct Size {
    int w, h;
};
inline constexpr Size SIZES[] = {{320, 256}, {640, 480}, {1920, 1080}, {3840, 2160}};
inline constexpr int TORI[] = {1000, 10000, 60000};
inline constexpr int CLEARS[] = {0, 2};
// The million-triangle torus (LWO2, 500,000 points) at the two large sizes, the polygon
// styles with clear style 0 and the dots off, as the peer draws it.
inline constexpr Size BIGSIZES[] = {{1920, 1080}, {3840, 2160}};

// The effect figure draws no object: it is measured with the smallest torus only. It and the
// dots style ignore the dots switch, so they are measured with it off only.
struct Case {
    int style;
    int clear;
    int dots;
    Size size;
    int tris;
};

enum Figure { RENDER, PASS };
enum Threads { ONE, ALL };

// The passes that make the floor, and the stages measured against them.
enum FloorPart { MEMSET8, MEMSET16, COPY8, COPY32, FLOORALL, FLOORPARTS };
// convert runs on the viewer's default palette (a plain grey ramp), convertbent on one bent
// by gammas 1.5, 1.0 and 0.7, where no shortcut of the ramp applies.
// surfaces1 to surfaces3 are clear styles 1 to 3 on a picture of the surfaces style, whose
// fade and blur step levels within ramps.
enum Stage { CLEAR0, CLEAR1, CLEAR2, CLEAR3, ZCLEAR, CHUNKYWRITE, CONVERT, CONVERTBENT,
             SURFACES1, SURFACES2, SURFACES3, STAGES };

inline const char* const FLOORNAMES[FLOORPARTS] = {"memset8", "memset16", "copy8", "copy32", "all"};
inline const char* const STAGENAMES[STAGES] = {"clear0", "clear1", "clear2", "clear3",
                                               "zclear", "chunkywrite", "convert", "convertbent",
                                               "surfaces1", "surfaces2", "surfaces3"};
// What each stage is measured against: its own bytes written (and read) by the plain pass.
inline constexpr FloorPart STAGEFLOOR[STAGES] = {MEMSET8, COPY8, COPY8, COPY8,
                                                 MEMSET16, COPY8, COPY32, COPY32,
                                                 COPY8, COPY8, COPY8};

std::vector<Case> allcases();

std::string sizename(Size s);
std::string toriname(int tris);          // "1k", "10k", "60k", "1m"
std::string casename(Figure f, const Case& c, Threads t);
// A frame's name on any object: casename's, the object's name in place of the torus's.
std::string framename(Figure f, int style, int clear, int dots, Size s, const std::string& object, Threads t);
std::string floorname(FloorPart p, Size s);
std::string stagename(Stage st, Size s, Threads t);
