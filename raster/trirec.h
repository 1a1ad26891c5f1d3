// trirec.h - the triangle record a polygon drawer hands to a filler.
#pragma once

struct trirec {
    float x0, y0, d0;
    float x1, y1, d1;
    float x2, y2, d2;
    float light0, light1, light2;
    float u0, v0, u1, v1, u2, v2;
};
