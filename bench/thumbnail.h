// thumbnail.h - what a file manager pays for a preview: kelmo-render --thumbnail, start to end.
#pragma once

#include <cstdio>

class Collector;

// thumbnail/<size>/<torus>/<threads>: the whole process, spawned and waited for, at the sizes
// a file manager asks for, on tori of 10k and 60k triangles, the largest LWOB holds (131k)
// and one of a million triangles on 500,000 points (LWO2); on one thread, as the thumbnailer
// draws by default, and on one per core.
void registerthumbnails();
// The table of those, with each one against the target of 100 ms.
void printthumbnails(const Collector& runs, FILE* out);
