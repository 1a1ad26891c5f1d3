// paths.cpp - joining drawers and files, the ENV: and ENVARC: assigns, opening and replacing files.
//
// ENV: is the volatile settings directory, $XDG_RUNTIME_DIR/kelmo/ (or
// ${XDG_CONFIG_HOME:-$HOME/.config}/kelmo/env/ without a runtime directory); ENVARC: is the
// lasting one, ${XDG_CONFIG_HOME:-$HOME/.config}/kelmo/. Reading a missing ENV: file that
// ENVARC: holds first copies it over, as a fresh login would.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t PATHMAX = 4096;
constexpr char ENVNAME[] = "ENV:";
constexpr char ENVARCNAME[] = "ENVARC:";

bool startswith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Appends src to the string in out; false (out cut back to its old end) if it does not fit.
bool append(char* out, size_t outsize, const char* src)
{
    size_t have = std::strlen(out);
    size_t add = std::strlen(src);
    if (have + add >= outsize) {
        out[have] = 0;
        return false;
    }
    std::memcpy(out + have, src, add + 1);
    return true;
}

// An XDG variable counts only when it holds an absolute path.
const char* xdgdir(const char* var)
{
    const char* v = std::getenv(var);
    return v && v[0] == '/' ? v : nullptr;
}

const char* homedir()
{
    const char* h = std::getenv("HOME");
    if (h && h[0])
        return h;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] ? pw->pw_dir : nullptr;
}

// ${XDG_CONFIG_HOME:-$HOME/.config}/kelmo/
bool configdir(char* out, size_t outsize)
{
    out[0] = 0;
    if (const char* c = xdgdir("XDG_CONFIG_HOME"))
        return append(out, outsize, c) && append(out, outsize, "/kelmo/");
    const char* h = homedir();
    return h && append(out, outsize, h) && append(out, outsize, "/.config/kelmo/");
}

bool envdir(char* out, size_t outsize)
{
    out[0] = 0;
    if (const char* r = xdgdir("XDG_RUNTIME_DIR"))
        return append(out, outsize, r) && append(out, outsize, "/kelmo/");
    return configdir(out, outsize) && append(out, outsize, "env/");
}

bool isassign(const char* name)
{
    return startswith(name, ENVNAME) || startswith(name, ENVARCNAME);
}

// The directory part of path ("." when it has none, "/" for a file in the root).
void parentdir(const char* path, char* out)
{
    std::strcpy(out, path);
    char* last = std::strrchr(out, '/');
    if (!last)
        std::strcpy(out, ".");
    else if (last == out)
        out[1] = 0;
    else
        *last = 0;
}

bool isdir(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes every missing directory on the way to the file at path, mode 0700.
bool makedirs(const char* path)
{
    char dir[PATHMAX];
    if (std::strlen(path) >= sizeof dir)
        return false;
    parentdir(path, dir);
    for (size_t i = 1; dir[i]; i++) {
        if (dir[i] != '/')
            continue;
        dir[i] = 0;
        bool ok = isdir(dir) || mkdir(dir, 0700) == 0 || errno == EEXIST;
        dir[i] = '/';
        if (!ok)
            return false;
    }
    return isdir(dir) || mkdir(dir, 0700) == 0 || isdir(dir);
}

bool exists(const char* hostpath)
{
    struct stat st;
    return stat(hostpath, &st) == 0;
}

// A file being written under a temporary name beside its final one.
struct AtomicFile {
    char path[PATHMAX];
    char temp[PATHMAX];
    int fd = -1;
};

bool atomicbegin(AtomicFile& a, const char* hostpath)
{
    if (std::strlen(hostpath) >= sizeof a.path)
        return false;
    std::strcpy(a.path, hostpath);
    static unsigned serial;
    for (int tries = 0; tries < 100; tries++) {
        int n = std::snprintf(a.temp, sizeof a.temp, "%s.%ld.%u.tmp", hostpath,
                              static_cast<long>(getpid()), serial++);
        if (n < 0 || static_cast<size_t>(n) >= sizeof a.temp)
            return false;
        a.fd = open(a.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (a.fd >= 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool atomicwrite(AtomicFile& a, const void* data, size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t n = write(a.fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// The temporary is synced before the rename, so the name never points at half a file.
bool atomiccommit(AtomicFile& a, bool ok)
{
    ok = ok && fsync(a.fd) == 0;
    ok = close(a.fd) == 0 && ok;
    a.fd = -1;
    ok = ok && rename(a.temp, a.path) == 0;
    if (!ok) {
        unlink(a.temp);
        return false;
    }
    char dir[PATHMAX];
    parentdir(a.path, dir);
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// ENV:X is missing and ENVARC:X is there: copy it in, whole or not at all.
void copyfromarchive(const char* name)
{
    char arcname[PATHMAX] = "";
    if (!append(arcname, sizeof arcname, ENVARCNAME) ||
        !append(arcname, sizeof arcname, name + std::strlen(ENVNAME)))
        return;
    char src[PATHMAX], dest[PATHMAX];
    if (!ResolvePath(arcname, src, sizeof src) || !ResolvePath(name, dest, sizeof dest))
        return;
    FILE* in = std::fopen(src, "rb");
    if (!in)
        return;
    AtomicFile a;
    if (makedirs(dest) && atomicbegin(a, dest)) {
        char chunk[4096];
        bool ok = true;
        size_t n;
        while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            ok = atomicwrite(a, chunk, n);
        atomiccommit(a, ok && !std::ferror(in));
    }
    std::fclose(in);
}

bool forreading(const char* mode)
{
    return mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
}

}  // namespace

bool AddPart(char* buffer, const char* file, size_t size)
{
    size_t have = strnlen(buffer, size);
    if (have >= size)
        return false;
    bool slash = have > 0 && buffer[have - 1] != ':' && buffer[have - 1] != '/';
    size_t add = std::strlen(file);
    if (have + (slash ? 1 : 0) + add >= size)
        return false;
    if (slash)
        buffer[have++] = '/';
    std::memcpy(buffer + have, file, add + 1);
    return true;
}

bool ResolvePath(const char* name, char* out, size_t outsize)
{
    if (outsize == 0)
        return false;
    char dir[PATHMAX];
    const char* rest = name;
    dir[0] = 0;
    if (startswith(name, ENVARCNAME)) {
        if (!configdir(dir, sizeof dir))
            return false;
        rest = name + std::strlen(ENVARCNAME);
    } else if (startswith(name, ENVNAME)) {
        if (!envdir(dir, sizeof dir))
            return false;
        rest = name + std::strlen(ENVNAME);
    }
    out[0] = 0;
    if (!append(out, outsize, dir) || !append(out, outsize, rest)) {
        out[0] = 0;
        return false;
    }
    return true;
}

FILE* OpenFile(const char* name, const char* mode)
{
    char host[PATHMAX];
    if (!ResolvePath(name, host, sizeof host))
        return nullptr;
    if (isassign(name)) {
        if (forreading(mode)) {
            if (startswith(name, ENVNAME) && !exists(host))
                copyfromarchive(name);
        } else if (!makedirs(host)) {
            return nullptr;
        }
    }
    return std::fopen(host, mode);
}

bool WriteFileAtomic(const char* name, const void* data, size_t bytes)
{
    char host[PATHMAX];
    if (!ResolvePath(name, host, sizeof host))
        return false;
    if (isassign(name) && !makedirs(host))
        return false;
    AtomicFile a;
    if (!atomicbegin(a, host))
        return false;
    return atomiccommit(a, atomicwrite(a, data, bytes));
}
