// imagefind.h - the pictures of an object's clips found where LightWave users keep them, decoded once each.
#pragma once

#include <cstddef>
#include <string>

#include "core/lwobject.h"

// Finds and decodes the picture of every clip an enabled colour layer uses (each clip once,
// however many layers name it), then stacks each surface's layers (stackimages: its base
// layer in lwsurface::imap, the layers of its mapping baked over it). A clip that is not found, too large or not decoded
// leaves its layers out and prints one line on standard error naming the object, the clip
// and where it looked or why; the first such is put in `notice` (for the message line),
// which is left empty when every picture was had. `objectpath` null: the current drawer.
void loadimages(LwObject& obj, const char* objectpath, char* notice, size_t noticesize);

// Where the picture a clip names lies, for an object at objectpath: next to the object, in
// the content folder above it (the nearest folder that holds an Images drawer, or the parent
// of the Objects drawer the object lies in), then by the name's later parts down to its base
// name in each, without regard to case or to \ versus /; a drive ("C:") is left off. The
// host path of the file, or "" with `looked` telling where it looked.
std::string findimage(const char* objectpath, const char* name, std::string* looked);

// The most texels a side a picture may have.
constexpr int MOSTIMAGESIDE = 8192;
