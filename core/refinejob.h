// refinejob.h - the shown cage refined at another level on a thread of its own, swapped in between two frames.
//
// The level keys do not stop the frames: the refinement runs on a thread of its own, on its
// own copy of the cage, while the passes go on drawing the shown object; the main thread
// swaps the finished object in at the input step of a pass, as a reload is. One refinement
// runs at a time. Everything here is called on the main thread.
#pragma once

#include <cstdint>

// Refines the shown object's cage at `level` in the background and says so ("subdivision
// level 3: refining"). A refinement still running is cancelled, and this one starts once it
// has ended: the last level asked for wins. The caller has checked that the object has a
// cage and that the level fits (refinedfits).
void startrefine(int32_t level);

// The level being refined, started or waiting for the cancelled one to end; -1 for none.
int32_t refiningto();

// What is being refined is not wanted: the running refinement is cancelled (its result
// freed when it ends) and the level waiting after it forgotten.
void droprefine();

// At the input step of a pass: a refinement that has ended is swapped in, with its message
// ("subdivision level 3: 98304 triangles"), or said to have failed ("no memory"), or
// dropped when it was cancelled or another object is shown now; a level waiting for it is
// started. True when another object was swapped in.
bool takerefined();

// Waits until nothing is being refined any more, taking each result as takerefined does.
void finishrefine();

// Cancels and joins what runs, freeing all of it, nothing swapped in: the way out.
void stoprefine();

// "subdivision level N: T triangles", T of the shown object.
void saylevel(int32_t level);
