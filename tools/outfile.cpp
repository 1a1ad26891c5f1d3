// outfile.cpp - writing under a temporary name, renaming into place, removing what is left.
#include "tools/outfile.h"

#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary's name, where a signal handler can reach it without taking any lock.
char pending[4096];
volatile sig_atomic_t haspending = 0;

void forget()
{
    haspending = 0;
    pending[0] = 0;
}

// A name that exists but is not a regular file is opened as it is, without waiting: a pipe
// that nobody reads is refused (ENXIO) rather than held open for ever.
bool begininplace(OutFile& out, const std::string& path)
{
    out.path = path;
    out.file = nullptr;
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        out.file = fdopen(fd, "wb");
    if (!out.file) {
        const int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    out.direct = true;
    return true;
}

// The file a symbolic link leads to, or the path itself.
std::string target(const std::string& path)
{
    char followed[4096];
    return FollowLinks(path.c_str(), followed, sizeof followed) ? std::string(followed) : path;
}

}  // namespace

bool outbegin(OutFile& out, const std::string& named)
{
    const std::string path = target(named);
    struct stat st;
    out.direct = false;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return begininplace(out, path);
    if (path.empty() || path.size() + 8 > sizeof pending) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return false;
    }
    std::memcpy(pending, path.data(), path.size());
    std::memcpy(pending + path.size(), ".XXXXXX", 8);
    int fd = mkostemp(pending, O_CLOEXEC);
    if (fd < 0) {
        pending[0] = 0;
        return false;
    }
    haspending = 1;
    // mkostemp makes the file 0600; a picture is for others to read as any new file is.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0644 & ~mask);
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        const int err = errno;
        close(fd);
        outremovepending();
        errno = err;
        return false;
    }
    out.path = path;
    return true;
}

bool outcommit(OutFile& out, bool ok)
{
    if (!out.file)
        return false;
    ok = !std::ferror(out.file) && ok;
    int err = errno;
    if (std::fclose(out.file) != 0 && ok)
        ok = false, err = errno;
    out.file = nullptr;
    if (!out.direct) {
        if (ok && std::rename(pending, out.path.c_str()) != 0)
            ok = false, err = errno;
        if (!ok)
            unlink(pending);
        forget();
    }
    errno = err;
    return ok;
}

void outremovepending()
{
    if (haspending) {
        unlink(pending);
        haspending = 0;
    }
}
