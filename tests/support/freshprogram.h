// freshprogram.h - a fresh program state without GoogleTest, so the benchmark can share it.
#pragma once

// The headless backend reset and every program-wide variable back to its initial value,
// as in a process that has just started.
void resetprogram();
