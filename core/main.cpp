// main.cpp - the C run-time's entry, handing straight over to the program's own.
#include "core/main_68k.h"

int main(int argc, char** argv)
{
    kelmo_main(argc, argv);
}
