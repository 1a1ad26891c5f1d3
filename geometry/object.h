// object.h - the prepared object's flat arrays, the sine table, the dot sprite, and preparation.
#pragma once

#include <cstdint>

extern float* lwopoints2;            // model-space points, 3 floats each
extern float* lwopoints3;            // projected points of the frame: sx, sy, d
extern float* lwonormals2;           // model-space point normals, length 123
extern float* lwonormals3;           // normals rotated for the frame
extern float* lwofis;                // per-point light cache, -1.0 = not yet this frame

constexpr int dotshift = 5;
constexpr int DOTSIDE = 1 << (dotshift + 1);     // 64
constexpr int DOTBYTES = DOTSIDE * DOTSIDE;      // 4096
extern uint8_t* dot;                 // the dot sprite, DOTSIDE rows of DOTSIDE bytes

constexpr int SINTABSIZE = 6144;     // one and a half turns, 4096 entries a turn
extern float sintab[SINTABSIZE];

// The object's extent along x, y and z in the file's units, as read: the sides of its
// bounding box before the preparation centres and scales it. 0 without points.
extern float objectsize[3];

// Centres, scales (farthest point at 110) and mirrors the object in x, derives the point
// normals, builds sintab and dot. Runs once, after loading.
void prepareobject();
void makesintab();
void makedot();
// out = (P2 - P1) x (P0 - P1)... that is b x a with a = P0 - P1, b = P2 - P1; tri is P0, P1, P2
// one after another, or the three points are given apart.
void facenormal(const float* tri, float* out);
void facenormal(const float* p0, const float* p1, const float* p2, float* out);
void setlength(float* v, float length);
