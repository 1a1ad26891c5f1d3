// reading.h - how long a large object takes to be read and prepared, against the bytes of its
// file and against the Open Asset Import Library; and the memory held for it.
//
//   read/<object>/one, read/<object>/all    readobject and prepareobject, as start-up runs them
//   read/<object>/bytes                     the file's bytes read from the page cache
//   read/<object>/importer                  kelmo-importtime: Assimp::Importer::ReadFile
//   memory/<object>                         the object's blocks against what they must hold
//
// <object> is 1m or 4m: the tori of a million and four million triangles (LWO2) made when
// the benchmark is built. Every reading takes fresh pages for its blocks, as a program that
// has just started does: kelmo-bench holds malloc's mmap threshold at its start value, and so
// does kelmo-importtime.
#pragma once

#include <cstdio>

class Collector;

void registerreading();
// The readings against their targets (a tenth of the importer, twice the bytes), and the
// memory against its target (1.5 times what the object needs).
void printreading(const Collector& runs, FILE* out);
