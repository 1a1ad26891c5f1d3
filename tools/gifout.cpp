// gifout.cpp - the animated GIF through giflib: screen and palette, the loop block, one image per frame.
#include "tools/gifout.h"

#include <cstring>

#include <gif_lib.h>

namespace {

// giflib calls this for its output; a count short of the one asked for makes the giflib call that
// wrote fail, which is how a full disk reaches g.ok.
int writestream(GifFileType* gif, const GifByteType* bytes, int count)
{
    FILE* f = static_cast<FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(count), f));
}

// The application block that browsers read as "repeat for ever": NETSCAPE2.0, sub-block 1,
// repeat count 0.
bool putloop(GifFileType* gif)
{
    static const char app[] = "NETSCAPE2.0";
    const GifByteType repeat[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, app) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, repeat) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool putscreen(GifFileType* gif, int32_t width, int32_t height, const uint32_t* palette)
{
    GifColorType colours[256];
    // Each entry holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the casts drop
    // higher bits, so 0xFF123456 gives 0x12, 0x34, 0x56.
    for (int i = 0; i < 256; i++) {
        colours[i].Red = static_cast<GifByteType>(palette[i] >> 16);
        colours[i].Green = static_cast<GifByteType>(palette[i] >> 8);
        colours[i].Blue = static_cast<GifByteType>(palette[i]);
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        return false;
    // Must precede the screen descriptor, which writes the version header; the extension blocks
    // need GIF89.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed whether or not the call
    // succeeded.
    GifFreeMapObject(map);
    return ok;
}

}  // namespace

bool gifbegin(GifOut& g, FILE* f, int32_t width, int32_t height, const uint32_t* palette, int delay)
{
    g.ok = false;
    if (!f || width < 1 || height < 1 || width > 65535 || height > 65535 || delay < 0 || delay > 65535)
        return false;
    int error = 0;
    g.gif = EGifOpen(f, writestream, &error);
    if (!g.gif)
        return false;
    g.width = width;
    g.height = height;
    g.delay = delay;
    g.row.assign(static_cast<size_t>(width), 0);
    g.ok = putscreen(g.gif, width, height, palette) && putloop(g.gif);
    return g.ok;
}

bool gifframe(GifOut& g, const uint8_t* pixels)
{
    if (!g.gif || !g.ok)
        return false;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = g.delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType block[4];
    size_t n = EGifGCBToExtension(&control, block);
    // The control block applies to the image that follows it, so it goes first; the null map
    // selects the global palette.
    g.ok = EGifPutExtension(g.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), block) == GIF_OK &&
           EGifPutImageDesc(g.gif, 0, 0, g.width, g.height, false, nullptr) == GIF_OK;
    const size_t w = static_cast<size_t>(g.width);
    for (int32_t y = 0; g.ok && y < g.height; y++) {
        // EGifPutLine takes a writable row and may mask it in place, so the caller's const pixels
        // are copied first.
        std::memcpy(g.row.data(), pixels + static_cast<size_t>(y) * w, w);
        g.ok = EGifPutLine(g.gif, g.row.data(), g.width) == GIF_OK;
    }
    return g.ok;
}

// Closes even after a failed frame, but then returns false. The FILE stays open for the caller,
// and a second call returns false.
bool gifend(GifOut& g)
{
    if (!g.gif)
        return false;
    int error = 0;
    bool closed = EGifCloseFile(g.gif, &error) == GIF_OK;
    g.gif = nullptr;
    return closed && g.ok;
}
