// pngout.cpp - 8-bit palette and RGBA PNG files through libpng.
#include "tools/pngout.h"

#include <cerrno>
#include <cstdio>

#include <png.h>

// libpng reports errors by longjmp back into these functions. Everything that lives across
// the setjmp is plain data set up before it, so the jump skips no destructor.

struct PngImage {
    // Borrowed, not owned: rows run top to bottom with no padding between them.
    const uint8_t* pixels;
    int32_t width, height;
    int colourtype;              // PNG_COLOR_TYPE_PALETTE or PNG_COLOR_TYPE_RGBA
    // 1 for palette indices, 4 for RGBA; it must agree with colourtype, since the row stride is
    // worked out from it.
    size_t pixelbytes;
    const png_color* colours;    // 256 of them for a palette image
    int level;                   // zlib's compression level, -1 for libpng's own choice
    int filters;                 // the filters allowed, 0 for libpng's own choice
};

// libpng's own messages would be a second line on standard error beside the caller's, which
// names the file and the reason; an error only jumps back.
[[noreturn]] static void quieterror(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

static void quietwarning(png_structp, png_const_charp) {}

static bool writefile(FILE* f, const PngImage& im)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quieterror, quietwarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        const int err = errno;           // the failed write's reason, for the caller to tell
        png_destroy_write_struct(&png, &info);
        errno = err;
        return false;
    }
    png_init_io(png, f);
    if (im.level >= 0)
        png_set_compression_level(png, im.level);
    if (im.filters)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, im.filters);
    png_set_IHDR(png, info, static_cast<png_uint_32>(im.width), static_cast<png_uint_32>(im.height), 8,
                 im.colourtype, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (im.colours)
        png_set_PLTE(png, info, im.colours, 256);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(im.width) * im.pixelbytes;
    for (int32_t y = 0; y < im.height; y++)
        png_write_row(png, im.pixels + static_cast<size_t>(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(f) == 0;
}

bool writepng8(FILE* f, const uint8_t* pixels, int32_t width, int32_t height, const uint32_t* palette)
{
    // A negative size must stop here: cast to png_uint_32, -1 would become 4294967295.
    if (!f || !pixels || !palette || width <= 0 || height <= 0)
        return false;
    png_color colours[256];
    for (int i = 0; i < 256; i++) {
        // The casts keep the low byte of each shift: 0x123456 gives red 0x12, green 0x34 (from
        // 0x1234) and blue 0x56.
        colours[i].red = static_cast<png_byte>(palette[i] >> 16);
        colours[i].green = static_cast<png_byte>(palette[i] >> 8);
        colours[i].blue = static_cast<png_byte>(palette[i]);
    }
    // colours is a local array that PngImage merely points to, which works because writefile is
    // done with it before this returns.
    return writefile(f, PngImage{pixels, width, height, PNG_COLOR_TYPE_PALETTE, 1, colours, -1, 0});
}

// Thumbnails are written for speed: a light compression and the one filter that follows the
// rows take half the time of libpng's default for a fifth more bytes.
bool writepngrgba(FILE* f, const uint8_t* rgba, int32_t width, int32_t height)
{
    if (!f || !rgba || width <= 0 || height <= 0)
        return false;
    return writefile(f, PngImage{rgba, width, height, PNG_COLOR_TYPE_RGBA, 4, nullptr, 3, PNG_FILTER_UP});
}

// What a read is for: the colour type it accepts, and the palette when that type has one.
struct PngRead {
    int colourtype;
    // Sizes the buffer libpng fills, so a value too small for colourtype would let rows run past
    // its end.
    size_t pixelbytes;
    std::vector<uint32_t>* palette;
};

// Frees nothing on false, as readfile owns the structs; a libpng error in here jumps straight to
// readfile's setjmp.
static bool readheader(png_structp png, png_infop info, const PngRead& want)
{
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    // No conversions are requested, so the file must already have the wanted layout. The size
    // limit also keeps both dimensions within int32_t.
    if (png_get_color_type(png, info) != want.colourtype || png_get_bit_depth(png, info) != 8 ||
        w == 0 || h == 0 || w > 65536 || h > 65536)
        return false;
    if (!want.palette)
        return true;
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &colours, &count))
        return false;
    // A PLTE chunk may hold fewer than 256 colours; with 16, entries 16 to 255 stay black and any
    // byte index still finds an entry.
    want.palette->assign(256, 0);
    for (int i = 0; i < count && i < 256; i++)
        (*want.palette)[i] = static_cast<uint32_t>(colours[i].red) << 16 |
                             static_cast<uint32_t>(colours[i].green) << 8 | colours[i].blue;
    return true;
}

// On failure width and height are untouched, but pixels and the palette may already have been
// overwritten.
static bool readfile(FILE* f, const PngRead& want, std::vector<uint8_t>& pixels, int32_t& width,
                     int32_t& height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    if (!readheader(png, info, want)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    const size_t stride = static_cast<size_t>(w) * want.pixelbytes;
    pixels.assign(stride * h, 0);
    // Gives 7 for an Adam7 file and 1 otherwise, and must come before png_read_update_info. Each
    // pass visits every row and fills in only its own pixels, so the buffer has to persist between
    // passes.
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    for (int pass = 0; pass < passes; pass++)
        for (png_uint_32 y = 0; y < h; y++)
            png_read_row(png, pixels.data() + static_cast<size_t>(y) * stride, nullptr);
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

static bool readpath(const std::string& path, const PngRead& want, std::vector<uint8_t>& pixels,
                     int32_t& width, int32_t& height)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // libpng's jumps end inside readfile, so its errors come back as false and the file is still
    // closed.
    bool ok = readfile(f, want, pixels, width, height);
    std::fclose(f);
    return ok;
}

bool readpng8(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
              int32_t& height, std::vector<uint32_t>& palette)
{
    return readpath(path, PngRead{PNG_COLOR_TYPE_PALETTE, 1, &palette}, pixels, width, height);
}

bool readpngrgba(const std::string& path, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height)
{
    return readpath(path, PngRead{PNG_COLOR_TYPE_RGBA, 4, nullptr}, rgba, width, height);
}
