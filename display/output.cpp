// output.cpp - the chunky write of the presented buffer.
#include "display/output.h"

void presentframe() {}
