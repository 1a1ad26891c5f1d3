// scene.h - the program's state as the viewer holds it, set up headless for the benchmark.
//
// One object and one display at a time: a scene is the torus of about `tris` triangles on a
// width x height screen, with the five frame buffers, the texture, the dot sprite and the
// 32-bit frame that the presentation fills. Changing either tears everything down first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Scene {
    std::string object;          // the file loaded (empty: none)
    int tris = 0;                // the torus asked of mkobj (0: none, or another object)
    int width = 0;
    int height = 0;
    long triangles = 0;          // triangles the object's polygons make
    long points = 0;
    size_t pixels = 0;
    uint32_t* frame32 = nullptr; // what the presentation converts the screen's bitmap into
    uint32_t colours[256] = {};  // the screen's palette as 0xAARRGGBB
};

extern Scene scene;

// Where the tori are kept and where mkobj and the texture are found.
void scene_paths(const std::string& bindir, const std::string& srcdir);
const std::string& scene_bindir();
const std::string& scene_srcdir();
// The torus of about n triangles, made by mkobj on first use and kept beside the benchmark
// in bench-tori/ (LWOB); the tori of a million and of four million triangles (LWO2) are made
// when the benchmark is built. False (with the reason in error) when it cannot be had.
constexpr int MILLION = 1000000;
constexpr int BIGTORUS = 4000000;
bool torusfile(int n, std::string& path, std::string& error);

// Makes the scene current; false (with the reason in error) when it cannot be had.
bool scene_use(int tris, int width, int height, std::string& error);
// The same with any object file, which is read with its path so that its pictures are found.
bool scene_useobject(const std::string& object, int width, int height, std::string& error);
// Everything released; safe when nothing is held.
void scene_release();

// The settings of a case; rotation by the mouse sums only, the fps meter on.
void scene_style(int objstyle, int clearstyle, int dots);
// Black pictures, cleared depths, the first message posted: every case starts alike.
void scene_blank();
// View k of the sixteen (k is taken modulo 16).
void scene_view(unsigned k);

// renderframe and the buffer swap, as kelmo-render runs them.
void scene_render();
// A whole pass of the viewer: render, chunky write, message and fps meter, the screen shown,
// the palette conversion of the presentation, the input drained, rotation and swap.
void scene_pass();

// Share of the last finished picture that is not black, as the peer measures its frames
// (with a clear style other than 0 the trails count too).
double scene_cover();
// Bytes the program and the presentation hold now: the program's blocks, the screen's
// bitmap and the 32-bit frame.
size_t scene_bytes();

// Gives the heap's free pages back, so that the resident size is what is held.
void heap_trim();

// Peak resident memory since the last reset; the reset is false where the kernel refuses it,
// and the peak is then the process's peak since its start.
bool peak_reset();
size_t peak_bytes();

// The CPU time the machine's host took from this machine since the last call, as a share of
// the time its processors were busy or taken (NaN where the kernel does not tell): on a
// shared virtual machine, what makes times of the same work differ from run to run.
double stolenshare();

// Sets the worker threads (0: one per core) and tells how many there are.
int bench_setthreads(int n);
