// readat.cpp - large reads of a file cut into parts read side by side on the worker threads.
//
// Copying a file's bytes out of the page cache is the largest part of reading a large
// object, and one thread copies far slower than the memory allows; the pages of a fresh
// block are also taken in by the copy, which then happens on every thread at once.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/common/parts.h"
#include "platform/platform.h"

namespace {

// Parts fall on whole pages. Below PARTBYTES a part is not worth a thread of its own: each
// part is a system call, and a byte copied out of the page cache is counted as a quarter of
// a plain pass's. The fuzz build reads parts of a single page.
constexpr size_t PARTUNIT = 4096;
constexpr size_t PARTBYTES = SMALLPARTS ? PARTUNIT : 4 * PARTWORTH;
constexpr int MOSTPARTS = 256;

struct readjob {
    int fd;
    uint64_t offset;
    uint8_t* to;
    size_t bytes;
    void (*after)(uint8_t*, size_t);
    size_t got[MOSTPARTS];
};

// Up to n bytes at `at`, fewer only at the end of the file or on an error.
size_t readall(int fd, uint8_t* to, size_t n, uint64_t at)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, to + got, n - got, off_t(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += size_t(r);
    }
    return got;
}

void readpart(int part, int parts, void* arg)
{
    readjob& j = *static_cast<readjob*>(arg);
    const size_t from = partedge(j.bytes, part, parts, PARTUNIT);
    const size_t to = partedge(j.bytes, part + 1, parts, PARTUNIT);
    j.got[part] = readall(j.fd, j.to + from, to - from, j.offset + from);
    if (j.after)
        j.after(j.to + from, j.got[part]);
}

size_t readhere(FILE* file, void* to, size_t bytes, void (*after)(uint8_t*, size_t))
{
    const size_t got = std::fread(to, 1, bytes, file);
    if (after)
        after(static_cast<uint8_t*>(to), got);
    return got;
}

}  // namespace

size_t ReadFileAt(FILE* file, uint64_t offset, void* to, size_t bytes, void (*after)(uint8_t* data, size_t bytes))
{
    const int parts = std::min(partcount(bytes / PARTBYTES), MOSTPARTS);
    const int fd = fileno(file);
    // A pipe cannot be read at a place: it is read on as it stands.
    if (parts < 2 || fd < 0 || lseek(fd, 0, SEEK_CUR) < 0)
        return readhere(file, to, bytes, after);
    readjob job{fd, offset, static_cast<uint8_t*>(to), bytes, after, {}};
    platform_parallel(parts, readpart, &job);
    size_t got = 0;
    for (int k = 0; k < parts; k++) {
        got += job.got[k];
        if (got < partedge(bytes, k + 1, parts, PARTUNIT))
            break;
    }
    // The file's own buffer and place were passed by: it stands after the bytes read.
    std::fseek(file, long(offset + got), SEEK_SET);
    return got;
}
