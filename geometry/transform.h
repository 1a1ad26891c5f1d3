// transform.h - rotation, perspective projection, normals and the light functions.
#pragma once

#include <cstdint>

extern float cosx, sinx, cosy, siny, cosz, sinz;
extern float lightdir[3];            // base light direction, (-1, -1, 3) at start
extern float light[3];               // light vector read by facelight and vertexlight

// The projection is laid out for a screen of VIEWCOLUMNS x VIEWROWS and stretches with the
// screen's size; the eye stands EYE units in front of the origin, which is also the focal
// length. Each computation that projects keeps its own precision: the points are projected
// in single precision with the factors width / VIEWCOLUMNS and height / VIEWROWS, the dot
// figure in double precision dividing by VIEWCOLUMNS.
constexpr float EYE = 250.0f;
constexpr float VIEWCOLUMNS = 320.0f;
constexpr float VIEWROWS = 256.0f;
static_assert(1.0f / VIEWCOLUMNS == 0.003125f && 1.0f / VIEWROWS == 0.00390625f);

// Light values run from DARKEST (a face turned away, or edge-on) to 255 (palette indices).
constexpr float DARKEST = 25.0f;

void setrotation(double ax, double ay, double az);
void rotatepoint(const float* in, float* out);
void rotatepoint_d(const double* in, double* out);
void transformpoints();
void rotatenormals();
// n vectors rotated as the frame rotates the normals.
void rotatevectors(const float* in, float* out, int32_t n);
void rotatelight();
void resetlwofis();
// A projected value to a multiple of 0.001: 1000 v + 0.5 truncated toward zero (saturating).
float quantise(float v);
// Light values 25..255 (palette indices); a degenerate input gives 25.0.
float facelight(const float* a, const float* b, const float* c);
float vertexlight(const float* n);
// facelight of n <= 8 triangles at once, their points given coordinate by coordinate: the
// points of triangle l are (v[j][0][l], v[j][1][l], v[j][2][l]) for j = 0, 1, 2, each array
// readable for 8 entries. The same values, eight at a time where platform_vectors() allows.
void facelights(const float* const (*v)[3], int n, float* out);
// For each of n points: cache[k] where it is not -1.0, else vertexlight of normal k.
void vertexlights(const float* normals, const float* cache, float* out, int32_t n);
