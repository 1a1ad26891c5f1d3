// font.cpp - the glyphs of the 8x8 font.
#include "platform/common/font.h"

const uint8_t* fontglyph(unsigned char)
{
    static const uint8_t box[8] = {0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};
    return box;
}
