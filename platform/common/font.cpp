// font.cpp - the glyphs of the 8x8 font, drawn as pictures and packed into bytes at compile time.
#include "platform/common/font.h"

#include <array>
#include <cstddef>

namespace {

// Characters 32 to 126, eight to a band; each glyph is five columns wide and sits in columns
// 1 to 5 of its cell, so neighbouring characters keep two blank columns between them and
// boxed JAM2 text reads as separate letters. Capitals and digits stand on row 6, the
// baseline; row 7 is left to descenders. Lines starting with ':' only name the band.
constexpr char glyphart[] = R"font(
:      !     "     #     $     %     &     '
..... ..#.. .#.#. .#.#. ..#.. ##... .##.. ..#..
..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#..
..... ..#.. .#.#. ##### #.#.. ...#. #.#.. .#...
..... ..#.. ..... .#.#. .###. ..#.. .#... .....
..... ..#.. ..... ##### ..#.# .#... #.#.# .....
..... ..... ..... .#.#. ####. #..## #..#. .....
..... ..#.. ..... .#.#. ..#.. ...## .##.# .....
..... ..... ..... ..... ..... ..... ..... .....
:(     )     *     +     ,     -     .     /
...#. .#... ..... ..... ..... ..... ..... .....
..#.. ..#.. ..#.. ..#.. ..... ..... ..... ....#
.#... ...#. #.#.# ..#.. ..... ..... ..... ...#.
.#... ...#. .###. ##### ..... ##### ..... ..#..
.#... ...#. #.#.# ..#.. ..... ..... ..... .#...
..#.. ..#.. ..#.. ..#.. ..##. ..... .##.. #....
...#. .#... ..... ..... ..#.. ..... .##.. .....
..... ..... ..... ..... .#... ..... ..... .....
:0     1     2     3     4     5     6     7
.###. ..#.. .###. ##### ...#. ##### ..##. #####
#...# .##.. #...# ...#. ..##. #.... .#... ....#
#..## ..#.. ....# ..#.. .#.#. ####. #.... ...#.
#.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#..
##..# ..#.. ..#.. ....# ##### ....# #...# .#...
#...# ..#.. .#... #...# ...#. #...# #...# .#...
.###. .###. ##### .###. ...#. .###. .###. .#...
..... ..... ..... ..... ..... ..... ..... .....
:8     9     :     ;     <     =     >     ?
.###. .###. ..... ..... ...#. ..... .#... .###.
#...# #...# .##.. .##.. ..#.. ..... ..#.. #...#
#...# #...# .##.. .##.. .#... ##### ...#. ....#
.###. .#### ..... ..... #.... ..... ....# ...#.
#...# ....# .##.. .##.. .#... ##### ...#. ..#..
#...# ...#. .##.. ..#.. ..#.. ..... ..#.. .....
.###. .##.. ..... .#... ...#. ..... .#... ..#..
..... ..... ..... ..... ..... ..... ..... .....
:@     A     B     C     D     E     F     G
.###. .###. ####. .###. ###.. ##### ##### .###.
#...# #...# #...# #...# #..#. #.... #.... #...#
....# #...# #...# #.... #...# #.... #.... #....
.##.# ##### ####. #.... #...# ####. ####. #.###
#.#.# #...# #...# #.... #...# #.... #.... #...#
#.#.# #...# #...# #...# #..#. #.... #.... #...#
.###. #...# ####. .###. ###.. ##### #.... .####
..... ..... ..... ..... ..... ..... ..... .....
:H     I     J     K     L     M     N     O
#...# .###. ..### #...# #.... #...# #...# .###.
#...# ..#.. ...#. #..#. #.... ##.## #...# #...#
#...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...#
##### ..#.. ...#. ##... #.... #.#.# #.#.# #...#
#...# ..#.. ...#. #.#.. #.... #...# #..## #...#
#...# ..#.. #..#. #..#. #.... #...# #...# #...#
#...# .###. .##.. #...# ##### #...# #...# .###.
..... ..... ..... ..... ..... ..... ..... .....
:P     Q     R     S     T     U     V     W
####. .###. ####. .#### ##### #...# #...# #...#
#...# #...# #...# #.... ..#.. #...# #...# #...#
#...# #...# #...# #.... ..#.. #...# #...# #...#
####. #...# ####. .###. ..#.. #...# #...# #.#.#
#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.#
#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.#
#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#.
..... ..... ..... ..... ..... ..... ..... .....
:X     Y     Z     [     \     ]     ^     _
#...# #...# ##### .###. ..... .###. ..#.. .....
#...# #...# ....# .#... #.... ...#. .#.#. .....
.#.#. .#.#. ...#. .#... .#... ...#. #...# .....
..#.. ..#.. ..#.. .#... ..#.. ...#. ..... .....
.#.#. ..#.. .#... .#... ...#. ...#. ..... .....
#...# ..#.. #.... .#... ....# ...#. ..... .....
#...# ..#.. ##### .###. ..... .###. ..... .....
..... ..... ..... ..... ..... ..... ..... #####
:`     a     b     c     d     e     f     g
.#... ..... #.... ..... ....# ..... ..##. .....
..#.. ..... #.... ..... ....# ..... .#..# .....
...#. .###. #.##. .###. .##.# .###. .#... .####
..... ....# ##..# #.... #..## #...# ###.. #...#
..... .#### #...# #.... #...# ##### .#... #...#
..... #...# #...# #...# #...# #.... .#... .####
..... .#### ####. .###. .#### .###. .#... ....#
..... ..... ..... ..... ..... ..... ..... .###.
:h     i     j     k     l     m     n     o
#.... ..#.. ...#. #.... .##.. ..... ..... .....
#.... ..... ..... #.... ..#.. ..... ..... .....
#.##. .##.. ..##. #..#. ..#.. ##.#. #.##. .###.
##..# ..#.. ...#. #.#.. ..#.. #.#.# ##..# #...#
#...# ..#.. ...#. ##... ..#.. #.#.# #...# #...#
#...# ..#.. ...#. #.#.. ..#.. #...# #...# #...#
#...# .###. #..#. #..#. .###. #...# #...# .###.
..... ..... .##.. ..... ..... ..... ..... .....
:p     q     r     s     t     u     v     w
..... ..... ..... ..... .#... ..... ..... .....
..... ..... ..... ..... .#... ..... ..... .....
####. .#### #.##. .#### ###.. #...# #...# #...#
#...# #...# ##..# #.... .#... #...# #...# #...#
#...# #...# #.... .###. .#... #...# #...# #.#.#
####. .#### #.... ....# .#..# #..## .#.#. #.#.#
#.... ....# #.... ####. ..##. .##.# ..#.. .#.#.
#.... ....# ..... ..... ..... ..... ..... .....
:x     y     z     {     |     }     ~
..... ..... ..... ...#. ..#.. .#... .....
..... ..... ..... ..#.. ..#.. ..#.. .....
#...# #...# ##### ..#.. ..#.. ..#.. .#...
.#.#. #...# ...#. .#... ..#.. ...#. #.#.#
..#.. #...# ..#.. ..#.. ..#.. ..#.. ...#.
.#.#. .#### .#... ..#.. ..#.. ..#.. .....
#...# ....# ##### ...#. ..#.. .#... .....
..... .###. ..... ..... ..... ..... .....
)font";

constexpr int FIRSTGLYPH = 32;
constexpr int LASTGLYPH = 126;
constexpr int GLYPHCOUNT = LASTGLYPH - FIRSTGLYPH + 1;
constexpr int ARTWIDTH = 5;              // columns drawn per glyph in the pictures above
constexpr int BANDGLYPHS = 8;

using glyphtable = std::array<uint8_t, GLYPHCOUNT * FONTCELL>;

// Walks the pictures band by band; picture column c of a glyph becomes bit 6 - c of its row.
constexpr glyphtable packglyphs()
{
    glyphtable table{};
    int band = 0;
    int row = 0;
    size_t i = 0;
    while (glyphart[i]) {
        size_t end = i;
        while (glyphart[end] && glyphart[end] != '\n')
            end++;
        bool art = end > i && (glyphart[i] == '.' || glyphart[i] == '#');
        if (art) {
            for (int g = 0; g < BANDGLYPHS; g++) {
                int index = band * BANDGLYPHS + g;
                size_t start = i + static_cast<size_t>(g) * (ARTWIDTH + 1);
                if (index >= GLYPHCOUNT || start + ARTWIDTH > end)
                    break;
                uint8_t bits = 0;
                for (int c = 0; c < ARTWIDTH; c++)
                    if (glyphart[start + static_cast<size_t>(c)] == '#')
                        bits = static_cast<uint8_t>(bits | (0x40 >> c));
                table[static_cast<size_t>(index * FONTCELL + row)] = bits;
            }
            if (++row == FONTCELL) {
                row = 0;
                band++;
            }
        }
        i = glyphart[end] ? end + 1 : end;
    }
    return table;
}

constexpr glyphtable glyphs = packglyphs();

// Outline of a box, for characters the font has no picture of.
constexpr uint8_t box[FONTCELL] = {0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};

static_assert(glyphs[('A' - FIRSTGLYPH) * FONTCELL] == 0x38, "glyph pictures out of step");
static_assert(glyphs[('~' - FIRSTGLYPH) * FONTCELL + 3] == 0x54, "glyph pictures out of step");

} // namespace

namespace {

// The plain letter of each of U+00A0 to U+017F (Latin-1's upper half and Latin Extended-A):
// the letter without its accent, the first letter of a ligature, '?' for a sign the font
// has no likeness of. One cell per character, so that a text's cells are its characters.
constexpr char latin[] =
    " !cL?Y|S\"ca<--r-o+23'uP.,1o>????"        // U+00A0 to U+00BF
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"          // U+00C0 to U+00DF
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty"          // U+00E0 to U+00FF
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"          // U+0100 to U+011F
    "GgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"          // U+0120 to U+013F
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSs"          // U+0140 to U+015F
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";         // U+0160 to U+017F
constexpr uint32_t LATINFIRST = 0xA0;
static_assert(sizeof latin - 1 == 0x180 - LATINFIRST, "one plain letter per character");
static_assert(latin[0xDF - LATINFIRST] == 's' && latin[0x141 - LATINFIRST] == 'L' &&
              latin[0xE9 - LATINFIRST] == 'e' && latin[0x17E - LATINFIRST] == 'z', "letters out of step");

// Spaces, dashes, quotes and marks of the general punctuation, U+2000 to U+203F.
constexpr char punctuation[] =
    "                "                          // U+2000 to U+200F
    "------|_'','\"\"\"\""                          // U+2010 to U+201F
    "++*>....        "                          // U+2020 to U+202F
    "%%'\"\"`\"\"^<>*!?-_";                         // U+2030 to U+203F
constexpr uint32_t PUNCTFIRST = 0x2000;
static_assert(sizeof punctuation - 1 == 0x40, "one plain sign per character");

char plainletter(uint32_t cp)
{
    if (cp >= LATINFIRST && cp < LATINFIRST + sizeof latin - 1)
        return latin[cp - LATINFIRST];
    if (cp >= PUNCTFIRST && cp < PUNCTFIRST + sizeof punctuation - 1)
        return punctuation[cp - PUNCTFIRST];
    return '?';
}

// Accents written after their letter (a file name in decomposed form): the letter alone shows.
bool combining(uint32_t cp)
{
    return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE20 && cp <= 0xFE2F);
}

// One well-formed UTF-8 character of two to four bytes at s: its length, or 0 where none
// starts (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
size_t decodeutf8(const unsigned char* s, size_t n, uint32_t* cp)
{
    const unsigned b = s[0];
    const size_t len = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || len > n)
        return 0;
    uint32_t v = b & (0x7Fu >> len);
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (s[i] & 0x3Fu);
    }
    static constexpr uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

} // namespace

size_t fontnext(const char* text, size_t bytes, size_t* at, unsigned char* shown)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*at < bytes) {
        const size_t start = *at;
        const unsigned char b = s[start];
        if (b < 0x80) {
            *at = start + 1;
            *shown = b;
            return start;
        }
        uint32_t cp = 0;
        const size_t len = decodeutf8(s + start, bytes - start, &cp);
        *at = start + (len ? len : 1);
        if (len && combining(cp))
            continue;
        *shown = static_cast<unsigned char>(len ? plainletter(cp) : '?');
        return start;
    }
    return bytes;
}

size_t fontcells(const char* text, size_t bytes)
{
    size_t cells = 0, at = 0;
    unsigned char shown = 0;
    while (fontnext(text, bytes, &at, &shown) < bytes)
        cells++;
    return cells;
}

const uint8_t* fontglyph(unsigned char c)
{
    if (c < FIRSTGLYPH || c > LASTGLYPH)
        return box;
    return &glyphs[static_cast<size_t>(c - FIRSTGLYPH) * FONTCELL];
}
