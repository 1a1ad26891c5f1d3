// object.cpp - the object arrays and their one-time preparation.
#include "geometry/object.h"

float* lwopoints2 = nullptr;
float* lwopoints3 = nullptr;
float* lwonormals2 = nullptr;
float* lwonormals3 = nullptr;
float* lwofis = nullptr;
uint8_t* dot = nullptr;
float sintab[SINTABSIZE];

void prepareobject() {}
void makesintab() {}
void makedot() {}
void facenormal(const float*, float*) {}
void setlength(float*, float) {}
