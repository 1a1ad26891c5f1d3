// datafiles.cpp - finding the files installed with the program, beside its executable or where it was built to go.
//
// An installed tree may be moved (make install DESTDIR=..., a package unpacked elsewhere), so
// the folder beside the executable comes first; the folder compiled in serves a copy of the
// executable taken out of its tree. A program that runs from the folder it was built in has
// nothing installed beside it and takes the data of the source tree it was built from, so
// that build/kelmo works as the installed one does; a copy elsewhere never looks there.
#include "platform/common/datafiles.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

// Set by the build from the install layout: the data folder, and the way to it from bin/.
#ifndef KELMO_DATADIR
#define KELMO_DATADIR ""
#endif
#ifndef KELMO_BINTODATA
#define KELMO_BINTODATA "../share/kelmo"
#endif
// Set by the build: the folder the programs are built in, and the source tree's data/.
#ifndef KELMO_BUILDDIR
#define KELMO_BUILDDIR ""
#endif
#ifndef KELMO_SOURCEDATA
#define KELMO_SOURCEDATA ""
#endif

namespace {

constexpr size_t PATHMAX = 4096;

struct Places {
    bool own = true;             // this process's executable and the compiled-in folder
    char exepath[PATHMAX] = "";
    char datadir[PATHMAX] = "";
    char builddir[PATHMAX] = "";
    char sourcedata[PATHMAX] = "";
};

Places places;

void copyplace(char* to, const char* from)
{
    std::snprintf(to, PATHMAX, "%s", from ? from : "");
}

bool ownexepath(char* out)
{
    ssize_t n = readlink("/proc/self/exe", out, PATHMAX - 1);
    if (n <= 0)
        return false;
    out[n] = 0;
    return true;
}

bool isregular(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// dir + "/" + name into out when it fits and the file is there.
bool tryplace(const char* dir, size_t dirlength, const char* name, char* out, size_t outsize)
{
    if (dirlength == 0)
        return false;
    int n = std::snprintf(out, outsize, "%.*s/%s", static_cast<int>(dirlength), dir, name);
    if (n < 0 || static_cast<size_t>(n) >= outsize || !isregular(out)) {
        out[0] = 0;
        return false;
    }
    return true;
}

// <folder of exepath>/<KELMO_BINTODATA>/name
bool besideexe(const char* exepath, const char* name, char* out, size_t outsize)
{
    const char* slash = std::strrchr(exepath, '/');
    if (!slash)
        return false;
    char dir[PATHMAX];
    int n = std::snprintf(dir, sizeof dir, "%.*s/%s", static_cast<int>(slash - exepath), exepath,
                          KELMO_BINTODATA);
    return n > 0 && static_cast<size_t>(n) < sizeof dir &&
           tryplace(dir, static_cast<size_t>(n), name, out, outsize);
}

// Whether the executable at exepath lies in the folder builddir itself, both taken with their
// links resolved: a program in a subfolder of it or a copy elsewhere does not.
bool inbuilddir(const char* exepath, const char* builddir)
{
    const char* slash = std::strrchr(exepath, '/');
    if (!slash || !builddir[0])
        return false;
    char dir[PATHMAX];
    const int n = std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - exepath), exepath);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof dir)
        return false;
    char realexe[PATH_MAX], realbuild[PATH_MAX];
    return realpath(dir, realexe) && realpath(builddir, realbuild) &&
           std::strcmp(realexe, realbuild) == 0;
}

}  // namespace

void setdataplaces(const char* exepath, const char* datadir, const char* builddir,
                   const char* sourcedata)
{
    places.own = !exepath && !datadir;
    copyplace(places.exepath, exepath);
    copyplace(places.datadir, datadir);
    copyplace(places.builddir, builddir);
    copyplace(places.sourcedata, sourcedata);
}

bool finddatafile(const char* name, char* out, size_t outsize)
{
    if (outsize == 0)
        return false;
    out[0] = 0;
    char exe[PATHMAX];
    const char* exepath = places.exepath;
    const char* datadir = places.datadir;
    const char* builddir = places.builddir;
    const char* sourcedata = places.sourcedata;
    if (places.own) {
        exepath = ownexepath(exe) ? exe : "";
        datadir = KELMO_DATADIR;
        builddir = KELMO_BUILDDIR;
        sourcedata = KELMO_SOURCEDATA;
    }
    if (besideexe(exepath, name, out, outsize))
        return true;
    if (inbuilddir(exepath, builddir) && tryplace(sourcedata, std::strlen(sourcedata), name, out, outsize))
        return true;
    return tryplace(datadir, std::strlen(datadir), name, out, outsize);
}

FILE* OpenDataFile(const char* name)
{
    char path[PATHMAX];
    const char* why = nullptr;
    return finddatafile(name, path, sizeof path) ? OpenRegularPath(path, &why) : nullptr;
}
