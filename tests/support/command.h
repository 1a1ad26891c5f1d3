// command.h - running the built programs (kelmo-render, cmake, the desktop tools) from tests.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
    int code = -1;               // exit code; -1 if the command did not end normally
    std::string out, err;
};

// The text quoted for the shell.
std::string quoted(const std::string& s);
// Runs the program with the arguments in dir, standard input empty, standard output and
// error kept apart (in dir/stdout and dir/stderr). env is put before the command as it is
// ("DESTDIR=/x"), unquoted.
CommandResult runcommand(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& args, const std::string& env = "");
// A file of this build's folder, and its kelmo-render.
std::string builtfile(const std::string& name);
std::string renderprogram();
// Whether a program of this name is on PATH.
bool onpath(const std::string& name);
