// fuzzsupport.cpp - quiet stdout read back from memory, memory files, findings and release checks for the fuzz targets.
#include "tests/fuzz/fuzzsupport.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/objreader.h"
#include "display/display.h"
#include "display/envmap.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "tests/support/support.h"

namespace {

// Empty until fuzzinit has made the scratch directory, so it doubles as the mark that the one-time
// set-up is done. It ends in "/", so a file name can be appended directly.
std::string dir;
// The descriptors fuzzinit found at the start of the current input; expectreleased compares a
// fresh list with it as text.
std::string basefds;

// The open descriptors, each with what it names.
std::string openfds()
{
    std::string list;
    if (DIR* d = opendir("/proc/self/fd")) {
        // The directory stream has a descriptor of its own, which goes away with closedir, so it
        // is left out of the list.
        const int self = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == self)
                continue;
            char target[512] = "";
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink writes no terminator, so the target is built from the returned length; a
            // link that cannot be read is listed as "?".
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            list += std::string(e->d_name) + " " + (n > 0 ? std::string(target, size_t(n)) : "?") + "\n";
        }
        closedir(d);
    }
    return list;
}

}  // namespace

void fuzzinit()
{
    // libFuzzer may have opened pipes to its symbolizer since the last input.
    if (!dir.empty()) {
        // Later inputs only renew the list: standard output already goes to the memory file and
        // the directory exists.
        basefds = openfds();
        return;
    }
    // Memory-backed, so that a run of millions of inputs wears no disk.
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/kelmo-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards tmpl holds the real name.
    if (!mkdtemp(tmpl.data()))
        finding("cannot make a scratch directory under %s", base);
    dir = tmpl + "/";
    // Runs on a normal exit only. finding ends in abort, which skips atexit handlers, so the
    // directory then stays.
    std::atexit([] { std::filesystem::remove_all(dir); });
    setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);

    int out = memfd_create("kelmo-stdout", 0);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
        finding("cannot put standard output into memory");
    // Descriptor 1 keeps the memory file alive. The spare one must be closed before the list is
    // taken, or it would count as open at the start.
    close(out);
    basefds = openfds();
}

const std::string& fuzzdir() { return dir; }

void beginoutput()
{
    // Text still buffered from earlier must go out before the cut, or it would turn up in the next
    // piece's output. Truncating does not move the offset, hence the seek: without it the next
    // write would leave a gap of zero bytes at the front.
    std::fflush(stdout);
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
        finding("cannot rewind standard output");
}

std::string endoutput()
{
    std::fflush(stdout);
    // Since beginoutput rewound the file, the offset after the flush is the number of bytes
    // printed. pread then reads from 0 without moving it.
    off_t size = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0 && pread(STDOUT_FILENO, out.data(), out.size(), 0) != size)
        finding("cannot read standard output back");
    return out;
}

FILE* memoryfile(const uint8_t* data, size_t size)
{
    int fd = memfd_create("kelmo-input", 0);
    if (fd < 0)
        return nullptr;
    size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again; with size 0 the loop is
    // skipped and the file is empty.
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return nullptr;
        }
        done += static_cast<size_t>(n);
    }
    // Writing left the offset at the end, and the stream would start reading there.
    lseek(fd, 0, SEEK_SET);
    FILE* f = fdopen(fd, "rb");
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only on failure is
    // it closed here.
    if (!f)
        close(fd);
    return f;
}

void writehostfile(const std::string& path, const uint8_t* data, size_t size)
{
    // fclose is checked too, because buffered bytes may fail to be written only then.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        finding("cannot write %s", path.c_str());
}

std::string readhostfile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

void finding(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("kelmo finding: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

bool endswithone(const std::string& out, const std::vector<const char*>& messages)
{
    for (const char* m : messages) {
        // The length test comes first, as out.size() - n would wrap for a message longer than the
        // output.
        const size_t n = std::strlen(m);
        if (out.size() >= n && out.compare(out.size() - n, n, m) == 0)
            return true;
    }
    return false;
}

void expectreleased()
{
    // Each of the two that is set counts as one block: 2 after a successful load, 0 if neither was
    // allocated.
    const long kept = (pnts ? 1 : 0) + (pols ? 1 : 0);
    if (headless_live_blocks() != kept)
        finding("%ld blocks held after the end, %ld expected", headless_live_blocks(), kept);
    if (headless_bad_frees() != 0)
        finding("%ld blocks freed that were not held", headless_bad_frees());
    if (headless_open_screens() || headless_open_windows() || headless_live_screenbuffers())
        finding("the display is still open after the end");
    if (screen || window || chunkybuf1 || chunkybuf2 || zbuf || planarbuf1 || planarbuf2)
        finding("a display reference is not null after the end");
    if (lwopoints2 || lwopoints3 || lwonormals2 || lwonormals3 || lwofis || envmapbuf || dot)
        finding("an object array is not null after the end");
    // The targets are compared as well as the numbers, so a descriptor closed and reused for
    // another file also shows.
    const std::string fds = openfds();
    if (fds != basefds)
        finding("open files after the end:\n%sbefore:\n%s", fds.c_str(), basefds.c_str());
}

void installobject()
{
    // A cube about the origin, every face wound the same way; the front face carries a
    // smaller detail square in its plane.
    const std::vector<float> xyz = {
        -1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1,
        -0.5f, -0.5f, -1, 0.5f, -0.5f, -1, 0.5f, 0.5f, -1, -0.5f, 0.5f, -1,
    };
    // A record is a point count, the point indices and a surface word. The first one's 0xFFFF is
    // -1 as a signed word: the negative surface announces a detail count, here 1, and the record
    // 4, 8, 9, 10, 11 with surface 2 follows.
    const std::vector<uint16_t> words = {
        4, 0, 1, 2, 3, 0xFFFF, 1, 4, 8, 9, 10, 11, 2,
        4, 5, 4, 7, 6, 1, 4, 4, 0, 3, 7, 1, 4, 1, 5, 6, 2, 1,
        4, 3, 2, 6, 7, 1, 4, 4, 5, 1, 0, 1,
    };
    const std::vector<uint8_t> file = Lwob().header().pntschunk(xyz).polschunk(words).done();
    FILE* f = memoryfile(file.data(), file.size());
    if (!f)
        finding("cannot make a memory file");
    Ending e = fuzzrun([f] { readobject(f); });
    if (e.code != -1)
        finding("the built-in object did not load: %s", e.out.c_str());
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
    if (!envmapbuf || !dot)
        finding("no memory for the texture or the dot");
    // The value keeps its low 8 bits: u = 255, v = 1 gives 258, stored as 2. Neighbours differ by
    // 1 along a row and by 3 down a column, modulo 256.
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            envmapbuf[v * 256 + u] = static_cast<uint8_t>(u + 3 * v);
    prepareobject();
}
