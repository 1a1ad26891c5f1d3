// outfile.cpp - writing under a temporary name, renaming into place, removing what is left.
#include "tools/outfile.h"

#include "platform/platform.h"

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

// A name that exists but is not a regular file is opened as it is.
bool begininplace(OutFile& out, const std::string& path)
{
    out.file = std::fopen(path.c_str(), "wb");
    out.path = path;
    out.direct = out.file != nullptr;
    return out.direct;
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
    if (path.empty() || path.size() + 8 > sizeof pending)
        return false;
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
        close(fd);
        outremovepending();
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
    ok = std::fclose(out.file) == 0 && ok;
    out.file = nullptr;
    if (out.direct)
        return ok;
    ok = ok && std::rename(pending, out.path.c_str()) == 0;
    if (!ok)
        unlink(pending);
    forget();
    return ok;
}

void outremovepending()
{
    if (haspending) {
        unlink(pending);
        haspending = 0;
    }
}
