// picturefit.h - where the picture sits in a window, and the size its window first gets: whole-number scales, a fraction only where the picture does not fit.
//
// Plain arithmetic without SDL, so that the tests can check it on the headless backend.
#pragma once

#include <algorithm>
#include <cstdint>

struct PictureRect {
    int32_t x, y, w, h;
};

// The picture's place in an outw x outh output, centred on black. Scaled by the largest whole
// factor that fits, so that every picture pixel is the same number of output pixels; an
// output smaller than the picture on either side gets the largest rectangle of the picture's
// shape that it holds (at least 1 x 1). Nothing for an empty picture or output.
inline PictureRect picturerect(int32_t outw, int32_t outh, int32_t w, int32_t h)
{
    if (outw < 1 || outh < 1 || w < 1 || h < 1)
        return PictureRect{0, 0, 0, 0};
    const int64_t factor = std::min(outw / w, outh / h);
    int64_t dw = factor * w, dh = factor * h;
    if (factor < 1) {
        dw = outw;
        dh = outh;
        if (static_cast<int64_t>(outw) * h <= static_cast<int64_t>(outh) * w)
            dh = static_cast<int64_t>(outw) * h / w;
        else
            dw = static_cast<int64_t>(outh) * w / h;
        dw = std::max<int64_t>(dw, 1);
        dh = std::max<int64_t>(dh, 1);
    }
    return PictureRect{static_cast<int32_t>((outw - dw) / 2), static_cast<int32_t>((outh - dh) / 2),
                       static_cast<int32_t>(dw), static_cast<int32_t>(dh)};
}

// The size a window first gets for a w x h picture on a desktop whose usable area is
// areaw x areah: the picture at the largest whole factor the area holds, or, for a picture
// larger than the area, the largest size of its shape that fits in it. Exactly the picture's
// rectangle in an output of the area's size, so the new window has no bars.
inline PictureRect firstwindow(int32_t areaw, int32_t areah, int32_t w, int32_t h)
{
    const PictureRect r = picturerect(areaw, areah, w, h);
    return PictureRect{0, 0, r.w, r.h};
}
