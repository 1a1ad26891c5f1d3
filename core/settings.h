// settings.h - the user's lasting choices and the vars file that holds them.
#pragma once

#include <cstdint>

extern double rgamma;                // R-gamma, G-gamma, B-gamma
extern double ggamma;
extern double bgamma;
extern double rotate;                // added to rotangle once per pass
extern int32_t objstyle;             // render mode 0..6
extern int32_t clearstyle;           // post-effect 0..3
extern int32_t fps;                  // fps meter on if not 0
extern int32_t dots;                 // dot overlay in the polygon modes
extern int32_t dotlum;               // dot brightness, 32768 = 1.0, while clearstyle is 0
extern int32_t dotluminblur;         // dot brightness while clearstyle is not 0
extern int32_t internalc2p;          // "internal c2p enabled": kept and saved, changes nothing
extern char envmapfilename[1024];
extern uint32_t ModeID;
extern int32_t width;
extern int32_t height;

// The value each setting starts with before any vars file is read. resetvars puts back all
// of them but the texture path and the display's mode and size.
constexpr double START_GAMMA = 1.0;
constexpr double START_ROTATE = 0.0;
constexpr int32_t START_OBJSTYLE = 1;
constexpr int32_t START_CLEARSTYLE = 0;
constexpr int32_t START_FPS = 1;
constexpr int32_t START_DOTS = 0;
constexpr int32_t START_DOTLUM = 25600;
constexpr int32_t START_DOTLUMINBLUR = 2560;
constexpr int32_t START_INTERNALC2P = 0;
#define ENVMAP_DEFAULT "Kelmo_envmap.chunky"
constexpr uint32_t START_MODEID = 0;
constexpr int32_t START_WIDTH = 320;
constexpr int32_t START_HEIGHT = 256;

#define VARS_ENV "ENV:Kelmo.vars"
#define VARS_ENVARC "ENVARC:Kelmo.vars"

// 1 if the file could be opened (whatever it held), 0 if not. A mode or size the screen
// cannot open, and gammas or a rotation that are not finite, are put back to their start
// values, each with a line on standard error: such a file would otherwise stop or spoil
// every start.
int loadvars(const char* path);
// True when the file was replaced; false, with the reason on standard error, when not.
bool savevars(const char* path);
void resetvars();
// Every setting at its start value, the texture path and the display included: the state of
// a program that has just started.
void startvars();
