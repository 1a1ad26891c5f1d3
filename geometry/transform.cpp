// transform.cpp - rotation, projection, normal rotation and the light functions.
#include "geometry/transform.h"

float cosx = 1.0f, sinx = 0.0f, cosy = 1.0f, siny = 0.0f, cosz = 1.0f, sinz = 0.0f;
float lightdir[3] = {-1.0f, -1.0f, 3.0f};
float light[3] = {-1.0f, -1.0f, 3.0f};

void setrotation(double, double, double) {}
void rotatepoint(const float*, float*) {}
void rotatepoint_d(const double*, double*) {}
void transformpoints() {}
void rotatenormals() {}
void rotatelight() {}
void resetlwofis() {}
float facelight(const float*, const float*, const float*) { return 25.0f; }
float vertexlight(const float*) { return 25.0f; }
