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
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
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

// One directory there, made (mode 0700) if missing; errno says why not.
bool havedir(const char* dir)
{
    if (isdir(dir) || mkdir(dir, 0700) == 0 || isdir(dir))
        return true;
    if (errno == EEXIST)
        errno = ENOTDIR;             // something that is no directory stands in the way
    return false;
}

// Makes every missing directory on the way to the file at path, mode 0700.
bool makedirs(const char* path)
{
    char dir[PATHMAX];
    if (std::strlen(path) >= sizeof dir) {
        errno = ENAMETOOLONG;
        return false;
    }
    parentdir(path, dir);
    for (size_t i = 1; dir[i]; i++) {
        if (dir[i] != '/')
            continue;
        dir[i] = 0;
        bool ok = havedir(dir);
        dir[i] = '/';
        if (!ok)
            return false;
    }
    return havedir(dir);
}

bool exists(const char* hostpath)
{
    struct stat st;
    return stat(hostpath, &st) == 0;
}

// The file a path ends at once the symbolic links it names are followed, so that a save
// writes through a link to its target instead of replacing the link. False (errno set) for a
// loop of links or a target too long to hold.
bool linktarget(const char* path, char* out)
{
    if (std::strlen(path) >= PATHMAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(out, path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[PATHMAX];
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0)
            return false;
        link[n] = 0;
        char dir[PATHMAX];
        parentdir(out, dir);
        int len = link[0] == '/' ? std::snprintf(out, PATHMAX, "%s", link)
                                 : std::snprintf(out, PATHMAX, "%s/%s", dir, link);
        if (len < 0 || len >= static_cast<int>(PATHMAX)) {
            errno = ENAMETOOLONG;
            return false;
        }
    }
    errno = ELOOP;
    return false;
}

// "<file>.<pid>.<serial>.tmp": the temporary of a save of file by process pid.
bool temporaryof(const char* name, const char* file, long* pid)
{
    const size_t n = std::strlen(file);
    if (std::strncmp(name, file, n) != 0 || name[n] != '.')
        return false;
    const char* p = name + n + 1;
    char* end = nullptr;
    if (*p < '0' || *p > '9')
        return false;
    *pid = std::strtol(p, &end, 10);
    if (*end != '.' || end[1] < '0' || end[1] > '9')
        return false;
    std::strtoul(end + 1, &end, 10);
    return std::strcmp(end, ".tmp") == 0 && *pid > 0;
}

// A save cut short by a kill leaves its temporary behind; the next save of the file removes
// those whose process is gone (or is this one, which writes one file at a time).
void removestale(const char* path)
{
    char dir[PATHMAX];
    parentdir(path, dir);
    const char* slash = std::strrchr(path, '/');
    const char* file = slash ? slash + 1 : path;
    DIR* d = opendir(dir);
    if (!d)
        return;
    while (const dirent* e = readdir(d)) {
        long pid = 0;
        if (!temporaryof(e->d_name, file, &pid))
            continue;
        if (pid == static_cast<long>(getpid()) || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// A file being written under a temporary name beside its final one.
struct AtomicFile {
    char path[PATHMAX];
    char temp[PATHMAX];
    int fd = -1;
};

// The new file keeps the mode of the one it replaces.
void keepmode(const AtomicFile& a)
{
    struct stat st;
    if (stat(a.path, &st) == 0 && S_ISREG(st.st_mode))
        fchmod(a.fd, st.st_mode & 07777);
}

bool atomicbegin(AtomicFile& a, const char* hostpath)
{
    if (!linktarget(hostpath, a.path))
        return false;
    removestale(a.path);
    static unsigned serial;
    for (int tries = 0; tries < 100; tries++) {
        int n = std::snprintf(a.temp, sizeof a.temp, "%s.%ld.%u.tmp", a.path,
                              static_cast<long>(getpid()), serial++);
        if (n < 0 || static_cast<size_t>(n) >= sizeof a.temp) {
            errno = ENAMETOOLONG;
            return false;
        }
        a.fd = open(a.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (a.fd >= 0) {
            keepmode(a);
            return true;
        }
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
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// The temporary is synced before the rename, so the name never points at half a file. On
// failure errno tells the first thing that went wrong.
bool atomiccommit(AtomicFile& a, bool ok)
{
    int err = ok ? 0 : errno;
    if (ok && fsync(a.fd) != 0)
        ok = false, err = errno;
    if (close(a.fd) != 0 && ok)
        ok = false, err = errno;
    a.fd = -1;
    if (ok && rename(a.temp, a.path) != 0)
        ok = false, err = errno;
    if (!ok) {
        unlink(a.temp);
        errno = err;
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

FILE* openregularhost(const char* host, const char** why);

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
    const char* why = nullptr;
    FILE* in = openregularhost(src, &why);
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

// Notes the call in the backend's log: "OpenFile ENV:Kelmo.vars", with " failed" after it
// when it failed. errno is kept.
void logcall(const char* call, const char* name, bool ok)
{
    int err = errno;
    platform_event((std::string(call) + " " + name + (ok ? "" : " failed")).c_str());
    errno = err;
}

const char notregular[] = "not a regular file";

// Opened without waiting, so that a pipe with no writer or a device does not hold the open,
// and looked at on the descriptor that is then read: a name swapped for a pipe after any
// look at it is still refused. Null when refused, with errno and *why telling why.
FILE* openregularhost(const char* host, const char** why)
{
    const int fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;               // opens on Linux, and then every read of it fails
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    // A regular file is read as any other from here on.
    const int flags = err ? 0 : fcntl(fd, F_GETFL);
    if (!err && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        err = errno;
    FILE* f = err ? nullptr : fdopen(fd, "rb");
    if (!f) {
        err = err ? err : errno;
        close(fd);
        *why = err == EINVAL ? notregular : std::strerror(err);
        errno = err;
    }
    return f;
}

FILE* openhost(const char* name, const char* host, const char* mode, const char** why)
{
    if (isassign(name)) {
        if (forreading(mode)) {
            if (startswith(name, ENVNAME) && !exists(host))
                copyfromarchive(name);
        } else if (!makedirs(host)) {
            *why = std::strerror(errno);
            return nullptr;
        }
    }
    if (forreading(mode))
        return openregularhost(host, why);
    FILE* f = std::fopen(host, mode);
    if (!f)
        *why = std::strerror(errno);
    return f;
}

}  // namespace

bool FollowLinks(const char* path, char* out, size_t outsize)
{
    char target[PATHMAX];
    if (!linktarget(path, target))
        return false;
    if (std::strlen(target) >= outsize) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(out, target);
    return true;
}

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

// errno: ENOENT when there is no home for the settings, ENAMETOOLONG when out is too small.
bool ResolvePath(const char* name, char* out, size_t outsize)
{
    if (outsize == 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    char dir[PATHMAX];
    const char* rest = name;
    dir[0] = 0;
    if (startswith(name, ENVARCNAME)) {
        if (!configdir(dir, sizeof dir)) {
            errno = ENOENT;
            return false;
        }
        rest = name + std::strlen(ENVARCNAME);
    } else if (startswith(name, ENVNAME)) {
        if (!envdir(dir, sizeof dir)) {
            errno = ENOENT;
            return false;
        }
        rest = name + std::strlen(ENVNAME);
    }
    out[0] = 0;
    if (!append(out, outsize, dir) || !append(out, outsize, rest)) {
        out[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

static FILE* openfile(const char* name, const char* mode, const char** why)
{
    char host[PATHMAX];
    *why = nullptr;
    FILE* f = nullptr;
    if (!ResolvePath(name, host, sizeof host))
        *why = std::strerror(errno);
    else
        f = openhost(name, host, mode, why);
    logcall("OpenFile", name, f != nullptr);
    if (f)
        *why = nullptr;
    return f;
}

FILE* OpenFile(const char* name, const char* mode)
{
    const char* why = nullptr;
    return openfile(name, mode, &why);
}

FILE* OpenRegularFile(const char* name, const char** why)
{
    return openfile(name, "rb", why);
}

FILE* OpenRegularPath(const char* path, const char** why)
{
    *why = nullptr;
    return openregularhost(path, why);
}

static bool writeatomic(const char* name, const void* data, size_t bytes)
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

bool WriteFileAtomic(const char* name, const void* data, size_t bytes)
{
    bool ok = writeatomic(name, data, bytes);
    logcall("WriteFileAtomic", name, ok);
    return ok;
}

// ---------------------------------------------------------------- drawers and new files

bool ExamineDrawer(const char* drawer, void (*take)(const char* name, void* arg), void* arg)
{
    DIR* d = opendir(drawer && drawer[0] ? drawer : ".");
    if (!d)
        return false;
    while (const dirent* e = readdir(d)) {
        struct stat st;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            take(e->d_name, arg);
    }
    closedir(d);
    return true;
}

bool MatchEntry(const char* drawer, const char* name, bool wantdrawer, char* out, size_t outsize)
{
    DIR* d = opendir(drawer && drawer[0] ? drawer : ".");
    if (!d)
        return false;
    // The exact name wins over one that differs in case; among those, the directory's first.
    bool found = false, exact = false;
    while (const dirent* e = readdir(d)) {
        if (exact)
            break;
        const bool same = std::strcmp(e->d_name, name) == 0;
        if (!same && (found || strcasecmp(e->d_name, name) != 0))
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || (wantdrawer ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
            continue;
        if (std::strlen(e->d_name) + 1 > outsize)
            continue;
        std::strcpy(out, e->d_name);
        found = true;
        exact = same;
    }
    closedir(d);
    return found;
}

namespace {

// The value of a user-dirs.dirs line `NAME="VALUE"` as the shell reads it: a "$HOME" in
// front is the home folder, a backslash keeps the character after it. False for another
// line, or a value that does not fit.
bool userdirvalue(const char* line, const char* name, char* out, size_t outsize)
{
    while (*line == ' ' || *line == '\t')
        line++;
    const size_t n = std::strlen(name);
    if (std::strncmp(line, name, n) != 0 || line[n] != '=' || line[n + 1] != '"')
        return false;
    const char* p = line + n + 2;
    out[0] = 0;
    if (startswith(p, "$HOME") && (p[5] == '/' || p[5] == '"')) {
        const char* h = homedir();
        if (!h || !append(out, outsize, h))
            return false;
        p += 5;
    }
    size_t at = std::strlen(out);
    for (; *p && *p != '"'; p++) {
        if (*p == '\\' && p[1])
            p++;
        if (at + 1 >= outsize)
            return false;
        out[at++] = *p;
    }
    out[at] = 0;
    return *p == '"' && out[0] == '/';
}

// The folder into out when it is one; false when its name does not fit.
bool takedrawer(const char* dir, char* out, size_t outsize)
{
    if (std::strlen(dir) >= outsize)
        return false;
    std::strcpy(out, dir);
    return true;
}

}  // namespace

bool PicturesDrawer(char* out, size_t outsize)
{
    if (outsize == 0)
        return false;
    out[0] = 0;
    // Set in the environment, it overrides the file, as a session that exports it means.
    if (const char* e = xdgdir("XDG_PICTURES_DIR"); e && isdir(e))
        return takedrawer(e, out, outsize);
    char file[PATHMAX] = "";
    if (const char* c = xdgdir("XDG_CONFIG_HOME")) {
        if (!append(file, sizeof file, c) || !append(file, sizeof file, "/user-dirs.dirs"))
            return true;
    } else {
        const char* h = homedir();
        if (!h || !append(file, sizeof file, h) || !append(file, sizeof file, "/.config/user-dirs.dirs"))
            return true;
    }
    const char* why = nullptr;
    FILE* f = OpenRegularPath(file, &why);
    if (!f)
        return true;
    char line[PATHMAX];
    char value[PATHMAX] = "";
    char candidate[PATHMAX];
    // The last line that names the folder counts, as it would for the shell.
    while (std::fgets(line, sizeof line, f))
        if (userdirvalue(line, "XDG_PICTURES_DIR", candidate, sizeof candidate))
            std::strcpy(value, candidate);
    std::fclose(f);
    if (!value[0] || !isdir(value))
        return true;
    return takedrawer(value, out, outsize);
}

FILE* CreateNewFile(const char* name)
{
    char host[PATHMAX];
    FILE* f = nullptr;
    if (ResolvePath(name, host, sizeof host)) {
        const int fd = open(host, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            f = fdopen(fd, "wb");
            if (!f) {
                const int err = errno;
                close(fd);
                unlink(host);
                errno = err;
            }
        }
    }
    logcall("CreateNewFile", name, f != nullptr);
    return f;
}
