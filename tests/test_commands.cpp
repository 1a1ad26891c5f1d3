// test_commands.cpp - every key and mouse command: its change, its limits and its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/screenmode.h"
#include "geometry/transform.h"
#include "platform/headless/headless.h"
#include "tests/support/display.h"
#include "tests/support/support.h"

namespace {

// The two ends of the 32-bit range, used as starting values to show that a step neither overflows
// nor passes a limit there.
constexpr int32_t I32MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t I32MIN = std::numeric_limits<int32_t>::min();
const char* const UNTOUCHED = "(untouched)";

// One field of the program, integer or double, read and written as a double (every integer
// used below is exact in a double).
struct Field {
    // Exactly one of the two pointers is set, and a null i means the field is a double. I() and
    // D() keep to this.
    int32_t* i;
    double* d;
    double get() const { return i ? *i : *d; }
    void set(double v) const
    {
        if (i)
            *i = static_cast<int32_t>(v);
        else
            *d = v;
    }
};
Field I(int32_t& v) { return {&v, nullptr}; }
Field D(double& v) { return {nullptr, &v}; }
Field Q() { return {&quitflag, nullptr}; }
Field M() { return {&moderequest, nullptr}; }

// The cast to unsigned char comes first, because a signed char above 0x7F would otherwise widen to
// a code of the form 0xFFxx.
IntuiMessage key(char c) { return {IDCMP_VANILLAKEY, static_cast<uint16_t>(static_cast<unsigned char>(c)), 0, 0}; }
IntuiMessage raw(uint16_t code) { return {IDCMP_RAWKEY, code, 0, 0}; }
IntuiMessage button(uint16_t code) { return {IDCMP_MOUSEBUTTONS, code, 0, 0}; }
// The movement travels as signed 16-bit steps in the last two members, so one message can carry at
// most -32768 to 32767 on each axis.
IntuiMessage move(int16_t dx, int16_t dy) { return {IDCMP_MOUSEMOVE, 0, dx, dy}; }

// A fresh program whose message is a marker, so that "posts nothing" can be seen.
void freshprogram()
{
    // The reset has to come first, so that the marker and the zero timer are what the command
    // finds.
    resetprogram();
    std::strcpy(messagetext, UNTOUCHED);
    messagetimer = 0.0;
}

void handle(const IntuiMessage& msg)
{
    handlemessage(&msg);
}

// Everything a command may change, as text, to see that a message changed nothing.
std::string state()
{
    char s[1400];
    std::snprintf(s, sizeof s,
                  "%a %a %a %a %d %d %d %d %d %d %d %s %u %d %d | %d %d %d %d %d %d %d | "
                  "%a %a %a %a %a %a | %s %a",
                  rgamma, ggamma, bgamma, rotate, objstyle, clearstyle, fps, dots, dotlum, dotluminblur,
                  internalc2p, envmapfilename, ModeID, width, height, flipped, doubleside, lightrotate,
                  mousex, mousey, quitflag, moderequest, light[0], light[1], light[2], lightdir[0],
                  lightdir[1], lightdir[2], messagetext, messagetimer);
    return s;
}

// The fixed values, such as clear style 2 and other.chunky, differ from what the tests start with
// or open, so finding them afterwards proves that the file was read. The mode is cast because its
// line is written with %d.
std::string varsfile(double r, double g, double b, int32_t style, uint32_t modeid, int32_t w, int32_t h)
{
    char s[600];
    std::snprintf(s, sizeof s,
                  "gammas: %f %f %f\nrotate: 0.500000\nobj style: %d\nclear style: 2\nfps: 0\n"
                  "dots: 1\ndot lum: 1024\ndot lum in blur: 512\ninternal c2p enabled: 1\n"
                  "envmap filename: other.chunky\nModeID: %d\nwidth: %d\nheight: %d\n"
                  "*** Please don't edit this file! ***",
                  r, g, b, style, static_cast<int32_t>(modeid), w, h);
    return s;
}

// The variable must be set, since a std::string cannot be made from a null pointer. The tests that
// use this path call scratchdir() first.
std::string envpath()
{
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kelmo/Kelmo.vars";
}

// The same condition holds as for envpath(), with the directory for settings that "S" and "W" use.
std::string envarcpath()
{
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/kelmo/Kelmo.vars";
}

} // namespace

// Key or button, the field it changes from its starting value to its new value, and the
// message posted (null: none).
TEST(Commands, EachCommandChangesItsFieldAndPostsItsMessage)
{
    struct Case {
        IntuiMessage msg;
        Field field;
        double before;
        double after;
        const char* message;
        int32_t clear = 0;       // clear style when the command comes
    };
    const Case cases[] = {
        // quitting and the mode request post nothing
        {key(0x1B), Q(), 0, 1, nullptr},
        {key('q'), Q(), 0, 1, nullptr},
        {key('x'), Q(), 0, 1, nullptr},
        {button(SELECTDOWN), Q(), 0, 1, nullptr},
        {{IDCMP_CLOSEWINDOW, 0, 0, 0}, Q(), 0, 1, nullptr},
        {key('m'), M(), 0, 1, nullptr},
        // gammas, kept within 0.02 and 3.0
        {key('0'), D(rgamma), 2.5, 1.0, "R-gamma:1.00 G-gamma:1.00 B-gamma:1.00"},
        {key('1'), D(rgamma), 1.0, 0.9, "R-gamma:0.90 G-gamma:1.00 B-gamma:1.00"},
        {key('1'), D(rgamma), 0.05, 0.02, "R-gamma:0.02 G-gamma:1.00 B-gamma:1.00"},
        {key('2'), D(ggamma), 0.05, 0.02, "R-gamma:1.00 G-gamma:0.02 B-gamma:1.00"},
        {key('3'), D(bgamma), 1.0, 0.9, "R-gamma:1.00 G-gamma:1.00 B-gamma:0.90"},
        {key('4'), D(rgamma), 2.95, 3.0, "R-gamma:3.00 G-gamma:1.00 B-gamma:1.00"},
        {key('5'), D(ggamma), 2.95, 3.0, "R-gamma:1.00 G-gamma:3.00 B-gamma:1.00"},
        {key('6'), D(bgamma), 1.0, 1.1, "R-gamma:1.00 G-gamma:1.00 B-gamma:1.10"},
        {key('6'), D(bgamma), 7.0, 3.0, "R-gamma:1.00 G-gamma:1.00 B-gamma:3.00"},
        // from beyond the range a step is limited only at the end it heads for
        {key('1'), D(rgamma), 5.0, 4.9, "R-gamma:4.90 G-gamma:1.00 B-gamma:1.00"},
        {key('4'), D(rgamma), 5.0, 3.0, "R-gamma:3.00 G-gamma:1.00 B-gamma:1.00"},
        {key('5'), D(ggamma), -1.0, -0.9, "R-gamma:1.00 G-gamma:-0.90 B-gamma:1.00"},
        {key('2'), D(ggamma), -1.0, 0.02, "R-gamma:1.00 G-gamma:0.02 B-gamma:1.00"},
        // clear style cycle
        {key('b'), I(clearstyle), 0, 1, "blurmode: 1"},
        {key('b'), I(clearstyle), 1, 2, "blurmode: 2"},
        {key('b'), I(clearstyle), 2, 3, "blurmode: 3"},
        {key('b'), I(clearstyle), 3, 0, "blurmode: 0"},
        {key('b'), I(clearstyle), I32MAX, 0, "blurmode: 0"},
        {key('b'), I(clearstyle), -5, -4, "blurmode: -4"},
        // switches: 0 becomes 1, anything else 0
        {key('c'), I(internalc2p), 0, 1, "internal c2p enabled"},
        {key('c'), I(internalc2p), 5, 0, "system c2p enabled"},
        {key('d'), I(doubleside), 0, 1, "doubleside on"},
        {key('d'), I(doubleside), 1, 0, "doubleside off"},
        {key('f'), I(fps), 1, 0, "fps-counter disabled"},
        {key('f'), I(fps), 0, 1, "fps-counter enabled"},
        {key('f'), I(fps), -1, 0, "fps-counter disabled"},
        {key('i'), I(flipped), 0, 1, "polygons flipped"},
        {key('i'), I(flipped), 1, 0, "polygons flipped back"},
        {key('l'), I(lightrotate), 0, 1, "lightsource rotating mode on"},
        {key('l'), I(lightrotate), 1, 0, "lightsource rotating mode off"},
        {key('p'), I(dots), 0, 1, "dots enabled"},
        {key('p'), I(dots), 1, 0, "dots disabled"},
        // render modes
        {key('e'), I(objstyle), 3, 0, "hmm... little effect :)"},
        {key('u'), I(objstyle), 3, 7, "mode: surfaces"},
        {button(MENUDOWN), I(objstyle), 0, 1, "mode: envmap"},
        {button(MENUDOWN), I(objstyle), 1, 2, "mode: texturemap"},
        {button(MENUDOWN), I(objstyle), 2, 3, "mode: lightsourced"},
        {button(MENUDOWN), I(objstyle), 3, 4, "mode: fake (gouraud) phong"},
        {button(MENUDOWN), I(objstyle), 4, 5, "mode: Z-light"},
        {button(MENUDOWN), I(objstyle), 5, 6, "mode: dots"},
        {button(MENUDOWN), I(objstyle), 6, 7, "mode: surfaces"},
        {button(MENUDOWN), I(objstyle), 7, 1, "mode: envmap"},
        {button(MENUDOWN), I(objstyle), 8, 1, "mode: envmap"},
        {button(MENUDOWN), I(objstyle), I32MAX, 1, "mode: envmap"},
        {button(MENUDOWN), I(objstyle), -1, 0, "mode: effekt bazmeg :)"},
        {button(MENUDOWN), I(objstyle), -3, -2, nullptr},
        // rotation speed, kept within -4.0 and 4.0
        {key('r'), D(rotate), 2.5, 0.0, "rotate off"},
        {raw(RAWKEY_RIGHT), D(rotate), 0.0, 0.1, "rotate=0.1"},
        {raw(RAWKEY_RIGHT), D(rotate), 3.95, 4.0, "rotate=4.0"},
        {raw(RAWKEY_LEFT), D(rotate), 0.5, 0.4, "rotate=0.4"},
        {raw(RAWKEY_LEFT), D(rotate), -4.0, -4.0, "rotate=-4.0"},
        {raw(RAWKEY_LEFT), D(rotate), 10.0, 9.9, "rotate=9.9"},
        {raw(RAWKEY_RIGHT), D(rotate), 10.0, 4.0, "rotate=4.0"},
        {raw(RAWKEY_RIGHT), D(rotate), -10.0, -9.9, "rotate=-9.9"},
        // dot brightness: dot lum while the clear style is 0, dot lum in blur otherwise
        {raw(RAWKEY_UP), I(dotlum), 130560, 131072, "dotlum=4.000000"},
        {raw(RAWKEY_UP), I(dotlum), 131000, 131072, "dotlum=4.000000"},
        {raw(RAWKEY_UP), I(dotlum), I32MAX, 131072, "dotlum=4.000000"},
        {raw(RAWKEY_DOWN), I(dotlum), 25600, 24576, "dotlum=0.750000"},
        {raw(RAWKEY_DOWN), I(dotlum), 512, 0, "dotlum=0.000000"},
        {raw(RAWKEY_DOWN), I(dotlum), I32MIN, 0, "dotlum=0.000000"},
        {raw(RAWKEY_UP), I(dotluminblur), 32700, 32768, "dotlum=1.000000", 2},
        {raw(RAWKEY_UP), I(dotluminblur), 16128, 16384, "dotlum=0.500000", 1},
        {raw(RAWKEY_DOWN), I(dotluminblur), 100, 0, "dotlum=0.000000", 3},
        {raw(RAWKEY_DOWN), I(dotlum), 200000, 198976, "dotlum=6.072266"},
        {raw(RAWKEY_UP), I(dotlum), -4096, -3072, "dotlum=-0.093750"},
        {raw(RAWKEY_DOWN), I(dotluminblur), 40000, 39744, "dotlum=1.212891", 2},
        // mouse movement sums, wrapping at the 32-bit limits
        {move(-5, 7), I(mousex), 100, 95, nullptr},
        {move(-5, 7), I(mousey), 100, 107, nullptr},
        {move(1, 0), I(mousex), I32MAX, I32MIN, nullptr},
        {move(0, -32768), I(mousey), I32MIN, I32MAX - 32767.0, nullptr},
    };
    for (const Case& c : cases) {
        char trace[120];
        std::snprintf(trace, sizeof trace, "class %#x code %#x from %g", c.msg.Class, c.msg.Code, c.before);
        SCOPED_TRACE(trace);
        freshprogram();
        clearstyle = c.clear;
        c.field.set(c.before);
        handle(c.msg);
        if (c.field.d)
            EXPECT_DOUBLE_EQ(c.field.get(), c.after);
        else
            EXPECT_EQ(c.field.get(), c.after);
        EXPECT_STREQ(messagetext, c.message ? c.message : UNTOUCHED);
        EXPECT_EQ(messagetimer, c.message ? 2.0 : 0.0);
    }
}

TEST(Commands, LimitsHoldExactlyAtTheLimit)
{
    freshprogram();
    // The sum of 3.95 and 0.1 passes the limit, and the result must be the limit itself. This is
    // why the comparison is exact here, while the table allows a small rounding difference.
    rotate = 3.95;
    handle(raw(RAWKEY_RIGHT));
    EXPECT_EQ(rotate, 4.0);
    rgamma = 0.05;
    handle(key('1'));
    EXPECT_EQ(rgamma, 0.02);
    ggamma = 2.95;
    handle(key('5'));
    EXPECT_EQ(ggamma, 3.0);

    // Values that are not finite (a vars file puts them back to their start values, but the
    // commands do not count on it): a step puts them at the limit it heads for.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    bgamma = nan;
    handle(key('3'));
    EXPECT_EQ(bgamma, 0.02);
    bgamma = nan;
    handle(key('6'));
    EXPECT_EQ(bgamma, 3.0);
    // Infinity less 0.1 is still infinity, so a plain step would never bring it back. The finite
    // 5.0 in the table moves only to 4.9, but this value must go straight to 0.02.
    bgamma = inf;
    handle(key('3'));
    EXPECT_EQ(bgamma, 0.02);
    rotate = nan;
    handle(raw(RAWKEY_LEFT));
    EXPECT_EQ(rotate, -4.0);
    // The same case at the other end: -10.0 steps to -9.9, but minus infinity goes to the upper
    // limit that the key heads for.
    rotate = -inf;
    handle(raw(RAWKEY_RIGHT));
    EXPECT_EQ(rotate, 4.0);
}

TEST(Commands, MessagesThatAreNoCommandsChangeNothing)
{
    // These are near misses. Capitals differ from small letters, 0x1A is one below Esc, and 0x171
    // has the code of "q" in its low byte, so a code cut to eight bits would quit. Releases of
    // keys and buttons do nothing, and a "q" counts only in a message of the right class.
    const IntuiMessage ignored[] = {
        key('a'), key('z'), key('y'), key('Q'), key('B'), key('7'), key(0x1A), key(0x7F),
        {IDCMP_VANILLAKEY, 0xE9, 0, 0}, {IDCMP_VANILLAKEY, 0x171, 0, 0},
        raw(0x50), raw(RAWKEY_UP | IECODE_UP_PREFIX), raw(RAWKEY_RIGHT | IECODE_UP_PREFIX), raw('q'),
        button(SELECTUP), button(MENUUP), button(MIDDLEDOWN), button(MIDDLEUP),
        {0x00004000, 'q', 3, 4}, {IDCMP_DELTAMOVE, 0, 3, 4},
    };
    for (const IntuiMessage& m : ignored) {
        SCOPED_TRACE(std::to_string(m.Class) + " " + std::to_string(m.Code));
        freshprogram();
        // Taken after the reset, so it contains the marker text and zero timer. A command that
        // only posts a message would therefore be noticed as well.
        std::string before = state();
        handle(m);
        EXPECT_EQ(state(), before);
    }
}

TEST(Commands, TheCursorKeysChangeOnlyTheBrightnessOfTheClearStyle)
{
    freshprogram();
    // Any style other than 0 selects the blur brightness, so the first key moves 2560 to 2816 and
    // leaves the plain one at its start value of 25600.
    clearstyle = 2;
    handle(raw(RAWKEY_UP));
    EXPECT_EQ(dotluminblur, 2560 + 256);
    EXPECT_EQ(dotlum, 25600);
    clearstyle = 0;
    handle(raw(RAWKEY_DOWN));
    // The earlier step must survive the second key, which now changes only the plain brightness,
    // to 24576.
    EXPECT_EQ(dotluminblur, 2560 + 256);
    EXPECT_EQ(dotlum, 25600 - 1024);
}

TEST(Commands, FlippingTurnsTheLightAroundAndBackAgain)
{
    freshprogram();
    // The arrays are globals that the command changes in place, so the starting values have to be
    // copied before the first key.
    const float l0[3] = {light[0], light[1], light[2]};
    const float d0[3] = {lightdir[0], lightdir[1], lightdir[2]};
    handle(key('i'));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(light[i], -l0[i]);
        EXPECT_EQ(lightdir[i], -d0[i]);
    }
    handle(key('i'));
    EXPECT_EQ(flipped, 0);
    // Changing a sign loses no precision, so after two flips the values must equal the first ones
    // exactly.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(light[i], l0[i]);
        EXPECT_EQ(lightdir[i], d0[i]);
    }
}

TEST(Commands, TheEffectThenTheRightButtonGivesTheEnvMap)
{
    freshprogram();
    // Mode 0 is left out of the button's cycle from 6 to 1, so this checks the way back from it
    // into the cycle.
    handle(key('e'));
    EXPECT_EQ(objstyle, 0);
    handle(button(MENUDOWN));
    EXPECT_EQ(objstyle, 1);
    EXPECT_STREQ(messagetext, "mode: envmap");
}

TEST(Commands, GammaKeysReloadThePalette)
{
    freshprogram();
    // The palette is read back from the headless display, so one has to be open before the keys
    // are sent.
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    rgamma = 1.9;
    handle(key('4'));
    // The key raises red gamma from 1.9 to 2.0. Entry 64 then has a red of 255 * (64 / 255) ^ (1 /
    // 2) = 127.7, cut to 0x7F, while green and blue stay at 0x40 with gamma 1.0.
    EXPECT_EQ(headless_palette()[64], 0x7F4040u);
    handle(key('0'));
    EXPECT_EQ(headless_palette()[64], 0x404040u);
}

// ------------------------------------------------------------------ the vars file

TEST(Commands, SavingWritesTheFileAndSaysWhere)
{
    // The scratch directory comes first, because the paths looked at below are built from the
    // environment and must lead into it.
    scratchdir();
    freshprogram();
    objstyle = 4;
    handle(key('s'));
    EXPECT_STREQ(messagetext, "saving vars to ENV:Kelmo.vars");
    EXPECT_TRUE(std::filesystem::exists(envpath()));
    // Small "s" must leave the second place alone. This has to be checked before "S" is sent,
    // which writes both files.
    EXPECT_FALSE(std::filesystem::exists(envarcpath()));

    handle(key('S'));
    EXPECT_STREQ(messagetext, "saving vars to ENVARC:Kelmo.vars");
    std::vector<uint8_t> env = readfile(envpath());
    // Both files must have the same bytes. The search below then shows that they hold the changed
    // mode and not the start value.
    EXPECT_EQ(readfile(envarcpath()), env);
    std::string text(env.begin(), env.end());
    EXPECT_NE(text.find("obj style: 4\n"), std::string::npos) << text;
}

// A save that fails says so, names the file, and gives the reason on standard error; "S"
// still writes ENV: when ENVARC: fails, and the other way round.
TEST(Commands, SavesThatFailSaySo)
{
    struct Case {
        char key;
        bool envbroken;
        bool arcbroken;
        const char* message;
        // Each failed file gives one line, so when both fail there are two lines, although the
        // message on the screen has room for only one name and gives that of ENV:.
        int lines;               // on standard error
    };
    const Case cases[] = {
        {'s', true, false, "couldn't save vars to ENV:Kelmo.vars", 1},
        {'S', true, false, "couldn't save vars to ENV:Kelmo.vars", 1},
        {'S', false, true, "couldn't save vars to ENVARC:Kelmo.vars", 1},
        {'S', true, true, "couldn't save vars to ENV:Kelmo.vars", 2},
        {'S', false, false, "saving vars to ENVARC:Kelmo.vars", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.envbroken ? " ENV: broken" : "") + (c.arcbroken ? " ENVARC: broken" : ""));
        // Each case needs a directory of its own, because a plain file left as "run" or "config"
        // would make the next case fail too.
        std::string dir = scratchdir();
        freshprogram();
        // A file where the settings directory should be: no directory can be made there.
        if (c.envbroken)
            writetext(dir + "/run", "not a directory");
        if (c.arcbroken)
            writetext(dir + "/config", "not a directory");
        // Only the command runs inside the capture, so the lines counted below are those it wrote
        // to standard error.
        RunResult r = runcaptured([&] { handle(key(c.key)); });
        EXPECT_STREQ(messagetext, c.message);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
        if (c.envbroken) {
            EXPECT_NE(r.err.find("kelmo: " + dir + "/run/kelmo/Kelmo.vars: Not a directory\n"), std::string::npos) << r.err;
        } else {
            EXPECT_TRUE(std::filesystem::exists(envpath()));
        }
        // This includes the case where ENV: is broken: the second file must exist even though the
        // message reports a failure.
        if (c.key == 'S' && !c.arcbroken) {
            EXPECT_TRUE(std::filesystem::exists(envarcpath()));
        }
    }
}

// The frame buffers keep the open display's size to the end of the pass; the loaded mode
// and size are asked for then (the main loop's tests see the display opened at them).
TEST(Commands, LoadingKeepsTheOpenDisplayToTheEndOfThePass)
{
    struct Case {
        char key;
        const char* message;
        bool arc;
        DisplayMode loaded;
        // 1 if the loaded mode or size differs from the open 320 by 256 window. The last case
        // loads exactly that display and must ask for nothing.
        int request;
    };
    const Case cases[] = {
        {'w', "loading vars from ENV:Kelmo.vars", false, {MODEID_FULLSCREEN, 640, 480}, 1},
        {'W', "loading vars from ENVARC:Kelmo.vars", true, {MODEID_FULLSCREEN, 640, 480}, 1},
        {'w', "loading vars from ENV:Kelmo.vars", false, {MODEID_WINDOW, 320, 200}, 1},
        {'w', "loading vars from ENV:Kelmo.vars", false, {MODEID_WINDOW, 320, 256}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + " " + std::to_string(c.loaded.width));
        std::string dir = scratchdir();
        freshprogram();
        std::string path = c.arc ? envarcpath() : envpath();
        // The test writes the file itself and not through a save command, so it has to make the
        // folders first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writetext(path, varsfile(2.0, 1.0, 1.0, 5, c.loaded.modeid, c.loaded.width, c.loaded.height));
        // The display must be open before the load, so that the loaded size can be compared with
        // it and the palette has somewhere to go.
        ASSERT_EQ(opentestdisplay(320, 256).code, -1);
        handle(key(c.key));
        EXPECT_STREQ(messagetext, c.message);
        EXPECT_EQ(objstyle, 5);
        EXPECT_EQ(clearstyle, 2);
        EXPECT_EQ(rgamma, 2.0);
        // The gammas do not wait for the end of the pass: red gamma 2.0 is already in the palette,
        // giving 0x7F for entry 64.
        EXPECT_EQ(headless_palette()[64], 0x7F4040u);
        EXPECT_EQ(ModeID, MODEID_WINDOW);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 256);
        EXPECT_EQ(screen->Width, 320);
        EXPECT_EQ(displayrequest, c.request);
        // Without a request the requested mode and size are not looked at, as nothing has been
        // asked for.
        if (c.request) {
            EXPECT_EQ(requesteddisplay.modeid, c.loaded.modeid);
            EXPECT_EQ(requesteddisplay.width, c.loaded.width);
            EXPECT_EQ(requesteddisplay.height, c.loaded.height);
        }
        // The texture path is stored for the next "t" and the next start; nothing is reread.
        EXPECT_STREQ(envmapfilename, "other.chunky");
    }
}

TEST(Commands, LoadingAMissingFileStillSaysSo)
{
    scratchdir();
    freshprogram();
    // 3 is not the default mode, which is 1, so keeping it shows that a missing file leaves the
    // settings alone and does not reset them.
    objstyle = 3;
    handle(key('w'));
    EXPECT_STREQ(messagetext, "loading vars from ENV:Kelmo.vars");
    EXPECT_EQ(objstyle, 3);
}

TEST(Commands, ResettingRestoresTheDefaultsAndThePalette)
{
    freshprogram();
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    rgamma = 2.0;
    objstyle = 5;
    dotlum = 7;
    // The reset leaves out the texture's path and the display size, so this name and the width of
    // 320 must still be there after the key.
    std::strcpy(envmapfilename, "mine.chunky");
    handle(key('R'));
    EXPECT_STREQ(messagetext, "resetting variables to default");
    EXPECT_EQ(messagetimer, 2.0);
    EXPECT_EQ(rgamma, 1.0);
    EXPECT_EQ(objstyle, 1);
    EXPECT_EQ(dotlum, 25600);
    EXPECT_EQ(headless_palette()[64], 0x404040u);
    EXPECT_STREQ(envmapfilename, "mine.chunky");
    EXPECT_EQ(width, 320);
}

// ------------------------------------------------------------------ the texture

TEST(Commands, ANewTextureIsLoadedOrTheOldOneKept)
{
    std::string dir = scratchdir();
    freshprogram();
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    ASSERT_NE(envmapbuf, nullptr);
    // The old texture is filled with 0x77, so that old bytes left behind a short file could be
    // told from the zeros that must follow it.
    std::memset(envmapbuf, 0x77, ENVMAPSIZE);
    writefile(dir + "/tex.chunky", std::vector<uint8_t>(1000, 0x55));

    headless_answer_file(dir, "tex.chunky");
    RunResult r = runcaptured([] { handle(key('t')); });
    EXPECT_EQ(r.code, -1);
    EXPECT_STREQ(messagetext, "new texture loaded");
    EXPECT_EQ(envmapbuf[0], 0x55);
    EXPECT_EQ(envmapbuf[999], 0x55);
    EXPECT_EQ(envmapbuf[1000], 0);          // what the short file lacks, as at a start
    EXPECT_EQ(envmapbuf[ENVMAPSIZE - 1], 0);

    headless_answer_file(dir, "missing.chunky");
    r = runcaptured([] { handle(key('t')); });
    EXPECT_EQ(r.code, -1);
    EXPECT_STREQ(messagetext, "envmap file open error");
    // The file could not be opened, so the texture loaded before must still be in the buffer.
    EXPECT_EQ(envmapbuf[0], 0x55);

    // Cancel keeps the texture and the path and posts nothing.
    std::strcpy(messagetext, UNTOUCHED);
    // The last argument stands for Cancel. A name is given along with it, to check that it is not
    // taken.
    headless_answer_file(dir, "Kelmo_envmap.chunky", false);
    r = runcaptured([] { handle(key('t')); });
    EXPECT_STREQ(messagetext, UNTOUCHED);
    EXPECT_EQ(r.out, "");
    // This covers the failed load as well: neither missing.chunky nor the cancelled name may
    // replace the path of the texture in use.
    EXPECT_EQ(std::string(envmapfilename), dir + "/tex.chunky");
    EXPECT_EQ(envmapbuf[0], 0x55);
}
