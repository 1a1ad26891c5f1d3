// surfaces.h - the surfaces' properties, read from the SURF chunks of every generation into the object's surface table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/lwobject.h"

// The kinds of SURF a file holds: LWOB's and LWO2's chunk with sub-chunks of 2-byte lengths
// (LWO2's with a source name after the name), and LWO3's nested FORM SURF with sub-chunks of
// 4-byte lengths and its node graph.
enum surfkind : uint8_t { SURF_LWOB, SURF_LWO2, SURF_LWO3 };

// Where the SURF chunks of a file lie, noted as the reader walks the chunks: they are read
// after the walk, once every surface name is known.
struct surfchunk {
    uint64_t at;                 // the file offset of its data (after a FORM's type)
    uint32_t bytes;
    surfkind kind;
};
struct surfacelist {
    surfchunk* chunks = nullptr;
    size_t count = 0;
    size_t cap = 0;
};

// False when there is no memory to note it.
bool notesurface(surfacelist& list, uint64_t at, uint64_t bytes, surfkind kind);
void freesurfacelist(surfacelist& list);

// Reads the noted chunks from the file and gives each surface of obj's table that a chunk
// names its properties; a chunk naming no surface of the table is passed over. Null, or
// `message` when the memory to read them cannot be had.
const char* readsurfaces(FILE* file, LwObject& obj, const surfacelist& list, const char* message);

// One SURF chunk's data into the table: the surface it names, if any, gets its properties.
// Every read stays inside [data, data + bytes). False when its name's index cannot be had.
bool takesurface(LwObject& obj, const uint8_t* data, size_t bytes, surfkind kind);
