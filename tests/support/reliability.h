// reliability.h - whole runs of the viewer in a private folder: an object, a texture, settings, and checks that an end gave everything back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/support.h"

// Values of vars-file lines by their labels: {"width", "-1"}.
using VarFields = std::vector<std::pair<std::string, std::string>>;

// The vars file as savevars writes it with the initial values, but for these fields.
std::string varswith(const VarFields& fields);

// A fresh program (resetprogram) in a scratch folder that holds object.lwo (a cube) and
// Kelmo_envmap.chunky. The first form is a first start, without a vars file; the second has
// ENV:Kelmo.vars naming the stage's texture, with these fields changed.
struct Stage {
    std::string dir;
    std::string object;
    std::string texture;
};
Stage stage();
Stage stage(const VarFields& fields);

// The viewer started on the stage's object from the stage's folder (where a texture path
// without a folder is looked for), until it ends.
RunResult runstage(const Stage& s);

// Descriptors the process has open now.
int openfiles();

// After an end: nothing held but the given number of blocks (pnts and pols stay to the end),
// nothing freed twice, the libraries, the display and every requester closed.
void expectallreleased(long blocks);
