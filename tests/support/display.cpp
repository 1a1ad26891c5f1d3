// display.cpp - reference pictures of text and the visible bitmap, for the display tests.
#include "tests/support/display.h"

#include "core/settings.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

// Text is drawn by the platform's own calls into a plain byte vector, one byte a pixel, to be
// compared with bytes copied from the headless backend. textpicture is overlaid on an all-zero
// picture; overlaid wraps the vector in a temporary bitmap and rastport. opentestdisplay sets the
// size and mode globals before it runs opendisplay.
std::vector<uint8_t> textpicture(int32_t w, int32_t h, const std::vector<Label>& labels)
{
    return overlaid(std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h), 0), w, h, labels);
}

std::vector<uint8_t> overlaid(std::vector<uint8_t> pixels, int32_t w, int32_t h, const std::vector<Label>& labels)
{
    // Must come before pixels.data() is taken, as growing may move the storage; added pixels are
    // 0.
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    BitMap bm{pixels.data(), w, h};
    RastPort rp;
    InitRastPort(&rp);
    rp.bitmap = &bm;
    SetAPen(&rp, 255);
    SetDrMd(&rp, JAM2);
    for (const Label& l : labels) {
        Move(&rp, l.x, l.y);
        Text(&rp, l.text.data(), l.text.size());
    }
    return pixels;
}

bool shows(const std::vector<uint8_t>& picture)
{
    for (uint8_t p : picture)
        if (p != 0)
            return true;
    return false;
}

std::vector<uint8_t> screenpicture()
{
    const uint8_t* bm = headless_bitmap();
    // Without a bitmap the picture is empty, and shows is false for it.
    if (!bm)
        return {};
    size_t n = static_cast<size_t>(headless_bitmap_width()) * static_cast<size_t>(headless_bitmap_height());
    return std::vector<uint8_t>(bm, bm + n);
}

RunResult opentestdisplay(int32_t w, int32_t h, uint32_t modeid)
{
    width = w;
    height = h;
    ModeID = modeid;
    return runcaptured([] { opendisplay(); });
}
