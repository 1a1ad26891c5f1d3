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

#define VARS_ENV "ENV:Kelmo.vars"
#define VARS_ENVARC "ENVARC:Kelmo.vars"
#define ENVMAP_DEFAULT "Kelmo_envmap.chunky"

// 1 if the file could be opened (whatever it held), 0 if not.
int loadvars(const char* path);
void savevars(const char* path);
void resetvars();
