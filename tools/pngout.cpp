// pngout.cpp - 8-bit palette PNG files through libpng.
#include "tools/pngout.h"

#include <cstdio>

#include <png.h>

// libpng reports errors by longjmp back into these two functions. Everything that lives
// across the setjmp is plain data set up before it, so the jump skips no destructor.

static bool writefile(FILE* f, const uint8_t* pixels, int32_t width, int32_t height,
                      const png_color* colours)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; y++)
        png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writepng8(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height,
               const uint32_t* palette)
{
    if (!pixels || !palette || width <= 0 || height <= 0)
        return false;
    png_color colours[256];
    for (int i = 0; i < 256; i++) {
        colours[i].red = static_cast<png_byte>(palette[i] >> 16);
        colours[i].green = static_cast<png_byte>(palette[i] >> 8);
        colours[i].blue = static_cast<png_byte>(palette[i]);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = writefile(f, pixels, width, height, colours);
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

static bool readfile(FILE* f, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                     std::vector<uint32_t>& palette)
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
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8 ||
        !png_get_PLTE(png, info, &colours, &count) || w == 0 || h == 0 || w > 65536 || h > 65536) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    palette.assign(256, 0);
    for (int i = 0; i < count && i < 256; i++)
        palette[i] = static_cast<uint32_t>(colours[i].red) << 16 |
                     static_cast<uint32_t>(colours[i].green) << 8 | colours[i].blue;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    for (int pass = 0; pass < passes; pass++)
        for (png_uint_32 y = 0; y < h; y++)
            png_read_row(png, pixels.data() + static_cast<size_t>(y) * w, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool readpng8(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
              int32_t& height, std::vector<uint32_t>& palette)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = readfile(f, pixels, width, height, palette);
    std::fclose(f);
    return ok;
}
