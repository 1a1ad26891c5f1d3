// test_picturefit.cpp - where the viewer's window shows the picture, and the size the window first gets.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sdl/picturefit.h"

namespace {

struct FitCase {
    int32_t outw, outh, w, h;
    PictureRect want;
};

// A 400 x 300 picture unless the case says otherwise.
const FitCase fitcases[] = {
    {400, 300, 400, 300, {0, 0, 400, 300}},
    {1000, 700, 400, 300, {100, 50, 800, 600}},          // factor 2, centred
    {1240, 960, 400, 300, {20, 30, 1200, 900}},          // factor 3
    {800, 600, 400, 300, {0, 0, 800, 600}},              // factor 2 exactly fills it
    {799, 600, 400, 300, {199, 150, 400, 300}},          // one short of 2 across: factor 1
    {800, 599, 400, 300, {200, 149, 400, 300}},          // one short of 2 down
    {4000, 301, 400, 300, {1800, 0, 400, 300}},          // the short side decides
    // smaller than the picture: the largest rectangle of its shape, by a fraction
    {399, 300, 400, 300, {0, 0, 399, 299}},
    {300, 200, 400, 300, {17, 0, 266, 200}},
    {200, 300, 400, 300, {0, 75, 200, 150}},
    {1, 1, 16384, 16384, {0, 0, 1, 1}},
    {1, 1000, 16384, 1, {0, 499, 1, 1}},                 // never below 1 x 1
    {16384, 16384, 1, 1, {0, 0, 16384, 16384}},
    // nothing to show, or nowhere to show it
    {0, 300, 400, 300, {0, 0, 0, 0}},
    {400, 300, 0, 300, {0, 0, 0, 0}},
    {400, -1, 400, 300, {0, 0, 0, 0}},
};

TEST(PictureFit, WholeFactorsCentredAndFractionsOnlyBelowThePicturesSize)
{
    for (const FitCase& c : fitcases) {
        const PictureRect r = picturerect(c.outw, c.outh, c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.outw << "x" << c.outh);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

TEST(PictureFit, FirstWindowIsAWholeMultipleOrShrunkToTheDesktop)
{
    struct Case {
        int32_t areaw, areah, w, h, wantw, wanth;
    };
    const Case cases[] = {
        {1280, 1024, 320, 256, 1280, 1024},
        {1280, 1024, 400, 300, 1200, 900},
        {1280, 1024, 1280, 1024, 1280, 1024},
        {1280, 1024, 700, 600, 700, 600},                // factor 1: it fits as it is
        {1280, 1024, 2000, 1500, 1280, 960},             // larger than the desktop
        {1280, 1024, 1281, 10, 1280, 9},
        {1280, 1024, 99999, 1, 1280, 1},
    };
    for (const Case& c : cases) {
        const PictureRect r = firstwindow(c.areaw, c.areah, c.w, c.h);
        EXPECT_EQ(r.w, c.wantw) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.wanth) << c.w << "x" << c.h;
        EXPECT_LE(r.w, c.areaw);
        EXPECT_LE(r.h, c.areah);
    }
}

} // namespace
