// filechoice.h - the file requester's paths without its window: joining, parents, a drawer's entries, and what a confirmed answer names.
//
// Only the C library and POSIX are used, so that the tests can check it on the headless backend.
#pragma once

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

inline constexpr size_t PATHFIELDMAX = 1024;     // an answer field, terminator included

// The join of the program's own AddPart: "/" unless the drawer is empty or ends in ":" or "/".
inline std::string joinpath(const std::string& drawer, const std::string& name)
{
    if (drawer.empty() || drawer.back() == '/' || drawer.back() == ':')
        return drawer + name;
    return drawer + "/" + name;
}

// The drawer above d, by its name alone: "" (the current drawer) is below "..", "/" has none.
inline std::string parentof(std::string d)
{
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (d.empty() || d == ".")
        return "..";
    if (d == "/")
        return d;
    size_t slash = d.rfind('/');
    std::string last = slash == std::string::npos ? d : d.substr(slash + 1);
    if (last == "..")
        return d + "/..";
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : d.substr(0, slash);
}

inline bool isdirectory(const std::string& path)
{
    struct stat st;
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Entry {
    std::string name;
    bool dir;
};

// Drawers first, then by name without regard to case (and with it, where that is all).
inline bool entrybefore(const Entry& a, const Entry& b)
{
    if (a.dir != b.dir)
        return a.dir;
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
}

// The drawer's entries as the requester lists them: ".." first (but in "/"), then the drawers
// and the files that the shell glob lets through, sorted. Names starting with "." show only
// when the pattern does. False when the drawer cannot be read (".." is still there).
inline bool readdrawer(const std::string& drawer, const std::string& glob, std::vector<Entry>& entries)
{
    entries.clear();
    if (drawer != "/")
        entries.push_back({"..", true});
    const std::string pattern = glob.empty() ? "*" : glob;
    const bool hidden = pattern[0] == '.';
    DIR* dir = opendir(drawer.empty() ? "." : drawer.c_str());
    if (!dir)
        return false;
    const size_t first = entries.size();
    while (dirent* de = readdir(dir)) {
        std::string name = de->d_name;
        if (name == "." || name == ".." || (name[0] == '.' && !hidden))
            continue;
        bool isdir = isdirectory(joinpath(drawer, name));
        if (isdir || fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
            entries.push_back({name, isdir});
    }
    closedir(dir);
    std::sort(entries.begin() + static_cast<long>(first), entries.end(), entrybefore);
    return true;
}

// What the drawer and file fields name when the user confirms them. Only a file is an answer
// that closes the requester; a drawer is entered instead, and the rest is refused with why.
enum class Named { file, drawer, nothing, missing, notafile, toolong };

struct FileAnswer {
    Named what;
    std::string drawer;          // the fields as they are to stand afterwards
    std::string file;
    int error;                   // errno for a name that could not be looked at
};

// An absolute path typed into the file field is split into its drawer and file first; a
// drawer it names becomes the drawer, with the file field emptied. So does a path that ends
// in "/", which names no file.
inline FileAnswer answerfields(std::string drawer, std::string file)
{
    const bool typed = !file.empty();
    const size_t slash = file.rfind('/');
    if (typed && file[0] == '/') {
        drawer = slash == 0 ? "/" : file.substr(0, slash);
        file = file.substr(slash + 1);
    } else if (typed && slash == file.size() - 1) {
        drawer = joinpath(drawer, file.substr(0, slash));
        file.clear();
    }
    if (file.empty() && !typed)
        return FileAnswer{Named::nothing, drawer, file, 0};
    const std::string full = file.empty() ? drawer : joinpath(drawer, file);
    struct stat st;
    if (stat(full.empty() ? "." : full.c_str(), &st) != 0)
        return FileAnswer{Named::missing, drawer, file, errno};
    if (S_ISDIR(st.st_mode)) {
        if (full.size() >= PATHFIELDMAX)
            return FileAnswer{Named::toolong, drawer, file, 0};
        return FileAnswer{Named::drawer, full, "", 0};
    }
    if (file.empty())
        return FileAnswer{Named::missing, drawer, file, ENOTDIR};
    if (!S_ISREG(st.st_mode))
        return FileAnswer{Named::notafile, drawer, file, 0};
    return FileAnswer{Named::file, drawer, file, 0};
}
