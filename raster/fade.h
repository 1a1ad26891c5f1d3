// fade.h - whole buffers cleared, faded or blurred, and the depth buffer cleared.
#pragma once

#include <cstddef>
#include <cstdint>

void clearbuf(void* buffer, int64_t bytes);
void fadebuf(const uint8_t* src, uint8_t* dst);
// shift 0 blurs in place of the source rows; shift 1 reads the source one row lower and
// writes the destination one row higher, so the picture rises by two rows (clear style 3).
void blurbuf(const uint8_t* src, uint8_t* dst, int shift = 0);
void clearzbuf();
