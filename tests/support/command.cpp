// command.cpp - running programs through the shell for the tests, their output kept.
#include "tests/support/command.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/support.h"

// Inside single quotes the shell takes every character literally except the quote itself, so each
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty
// string becomes '', which still counts as an argument.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CommandResult runcommand(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& args, const std::string& env)
{
    // env stays unquoted so that the shell reads it as an assignment for this command; && keeps
    // the program from running elsewhere when cd fails.
    std::string cmd = "cd " + quoted(dir) + " && " + env + (env.empty() ? "" : " ") + quoted(program);
    for (const std::string& a : args)
        cmd += " " + quoted(a);
    cmd += " >" + quoted(dir + "/stdout") + " 2>" + quoted(dir + "/stderr") + " </dev/null";
    CommandResult r;
    int status = std::system(cmd.c_str());
    // Otherwise code keeps its initial -1.
    if (status != -1 && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    std::vector<uint8_t> out = readfile(dir + "/stdout"), err = readfile(dir + "/stderr");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

std::string builtfile(const std::string& name)
{
    std::string path = KELMO_BINARY_DIR;
    path += "/";
    path += name;
    return path;
}

std::string renderprogram()
{
    return builtfile("kelmo-render");
}

bool onpath(const std::string& name)
{
    // Only the exit status matters; shell builtins count as found too.
    return std::system(("command -v " + quoted(name) + " >/dev/null 2>&1").c_str()) == 0;
}
