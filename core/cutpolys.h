// cutpolys.h - a freshly read object made ready to draw: hidden layers taken out, concave polygons cut into triangles.
#pragma once

#include "core/lwobject.h"

// Once, right after a read that succeeded and before the working arrays are had (the point
// count may shrink). It writes nothing but obj:
// - the points and records of every hidden layer (LAYERHIDDEN) are taken out; the layers
//   after them move down, their indices with them. The layer entries stay, a hidden one with
//   no points and no words where its points and records stood. A record of a shown layer
//   that names a hidden layer's point goes with that layer.
// - a record of 4 or more points whose fan from its first point does not turn the way the
//   polygon turns in its own plane becomes, where it stood, the triangles of an ear clipping
//   of it (records of 3 points, its surface word). Every other record is kept word for word,
//   and the pols block is only replaced when a polygon is cut.
// The grid, the layers' word ranges and the corners' texture coordinates (obj.texcoords,
// where there are any) follow the records. Null, or the message of a block
// that could not be had (obj then still holds what it held, whole).
const char* cutpolys(LwObject& obj);

// The two steps of cutpolys on their own, for a reader that has work between them (the
// subdivision of a cage comes after the hidden layers are out and before any cut).
const char* drophiddenlayers(LwObject& obj);
const char* cutconcavepolys(LwObject& obj);
