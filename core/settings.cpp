// settings.cpp - the Settings fields, their reset values and the vars file.
//
// The vars file is one pattern per setting, written printf-style and read back scanf-style.
// The patterns are walked here by hand rather than handed to the C library whole, so that
// the user's locale never turns the decimal point into a comma, a huge integer saturates
// instead of wrapping, and the texture path is read to the end of its line and never past
// its buffer; a %lf is the C library's own, in the "C" locale.
#include "core/settings.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>

#include "core/subdivide.h"
#include "platform/platform.h"

double rgamma = START_GAMMA;
double ggamma = START_GAMMA;
double bgamma = START_GAMMA;
double rotate = START_ROTATE;
int32_t objstyle = START_OBJSTYLE;
int32_t clearstyle = START_CLEARSTYLE;
int32_t fps = START_FPS;
int32_t dots = START_DOTS;
int32_t dotlum = START_DOTLUM;
int32_t dotluminblur = START_DOTLUMINBLUR;
int32_t internalc2p = START_INTERNALC2P;
char envmapfilename[1024] = ENVMAP_DEFAULT;
uint32_t ModeID = START_MODEID;
int32_t width = START_WIDTH;
int32_t height = START_HEIGHT;

namespace {

// One line of the file: its pattern and the fields its conversions fill, in order. "%lf" is
// a double, "%d" a 32-bit integer (ModeID is read and written as a signed one), "%s" the
// texture path.
struct VarLine {
    const char* pattern;
    void* fields[3];
};

const VarLine varlines[] = {
    {"gammas: %lf %lf %lf\n", {&rgamma, &ggamma, &bgamma}},
    {"rotate: %lf\n", {&rotate}},
    {"obj style: %d\n", {&objstyle}},
    {"clear style: %d\n", {&clearstyle}},
    {"fps: %d\n", {&fps}},
    {"dots: %d\n", {&dots}},
    {"dot lum: %d\n", {&dotlum}},
    {"dot lum in blur: %d\n", {&dotluminblur}},
    {"internal c2p enabled: %d\n", {&internalc2p}},
    {"envmap filename: %s\n", {envmapfilename}},
    {"ModeID: %d\n", {&ModeID}},
    {"width: %d\n", {&width}},
    {"height: %d\n", {&height}},
};

// The subdivision level has a line of its own after the thirteen, written only when it is
// not the level a start takes: a file of start values stays the fourteen lines older
// versions write, and they read their thirteen patterns and pass over the rest.
const VarLine levelline = {"subdivision level: %d\n", {&subdivlevel}};

const char lastline[] = "*** Please don't edit this file! ***";

// Longest number the reader takes; far beyond anything the writer makes.
constexpr size_t NUMBERMAX = 400;

bool isspace_c(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isdigit_c(int c)
{
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------- writing

struct TextOut {
    char buf[4096];
    size_t n = 0;
    bool ok = true;
};

void put(TextOut& t, const char* s, size_t len)
{
    if (!t.ok || len > sizeof t.buf - t.n) {
        t.ok = false;
        return;
    }
    std::memcpy(t.buf + t.n, s, len);
    t.n += len;
}

// %lf prints six decimals; to_chars gives the same digits as printf, in any locale.
void putdouble(TextOut& t, double v)
{
    char num[NUMBERMAX];
    std::to_chars_result r = std::to_chars(num, num + sizeof num, v, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        t.ok = false;
    else
        put(t, num, static_cast<size_t>(r.ptr - num));
}

void putint(TextOut& t, int32_t v)
{
    char num[16];
    std::to_chars_result r = std::to_chars(num, num + sizeof num, v);
    put(t, num, static_cast<size_t>(r.ptr - num));
}

void formatline(TextOut& t, const VarLine& line)
{
    int field = 0;
    for (const char* p = line.pattern; *p; p++) {
        if (*p != '%') {
            put(t, p, 1);
        } else if (p[1] == 'l' && p[2] == 'f') {
            putdouble(t, *static_cast<const double*>(line.fields[field++]));
            p += 2;
        } else if (p[1] == 'd') {
            putint(t, *static_cast<const int32_t*>(line.fields[field++]));
            p += 1;
        } else if (p[1] == 's') {
            const char* s = static_cast<const char*>(line.fields[field++]);
            put(t, s, strnlen(s, sizeof envmapfilename));
            p += 1;
        }
    }
}

// ---------------------------------------------------------------- reading
//
// A failing directive gives back the character it failed on (one character of push-back, as
// a stream has), so the next pattern starts where the failing one stopped.

int peek(FILE* f)
{
    int c = std::getc(f);
    if (c != EOF)
        std::ungetc(c, f);
    return c;
}

void skipspace(FILE* f)
{
    while (isspace_c(peek(f)))
        std::getc(f);
}

bool literal(FILE* f, char want)
{
    int c = std::getc(f);
    if (c == static_cast<unsigned char>(want))
        return true;
    if (c != EOF)
        std::ungetc(c, f);
    return false;
}

// A %lf is read by the C library itself, so that every spelling it takes (hexadecimal, inf,
// nan) reads here too and consumes what it consumes there, in the "C" locale whatever the
// user's is.
bool readdouble(FILE* f, double* out)
{
    static const locale_t clocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!clocale)
        return false;
    const locale_t userlocale = uselocale(clocale);
    double v;
    const int got = std::fscanf(f, "%lf", &v);
    uselocale(userlocale);
    if (got != 1)
        return false;
    *out = v;
    return true;
}

// A %d: white space, a sign, decimal digits. Beyond the 32-bit range, which the C library
// leaves undefined, the value stands at the nearest end of it.
bool readint(FILE* f, int32_t* out)
{
    skipspace(f);
    bool negative = false;
    int c = peek(f);
    if (c == '+' || c == '-') {
        negative = c == '-';
        std::getc(f);
    }
    if (!isdigit_c(peek(f)))
        return false;
    int64_t v = 0;
    while (isdigit_c(c = peek(f))) {
        std::getc(f);
        v = v * 10 + (c - '0');
        if (v > static_cast<int64_t>(INT32_MAX) + 1)
            v = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        v = -v;
    *out = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return true;
}

// The texture path: the rest of its line without the white space around it, as much as the
// buffer holds, so that a drawer with a space in its name reads back whole. A path that
// starts with a 0 byte would leave an empty path, which a save writes as nothing and the
// next load then fills from the following line: it is taken, and the path kept.
bool readpath(FILE* f, char* out)
{
    skipspace(f);
    char path[sizeof envmapfilename];
    size_t n = 0;
    int c;
    while (n + 1 < sizeof path && (c = peek(f)) != EOF && c != '\n')
        path[n++] = static_cast<char>(std::getc(f));
    while (n > 0 && isspace_c(static_cast<unsigned char>(path[n - 1])))
        n--;
    if (n == 0)
        return false;
    path[n] = 0;
    if (path[0] == 0)
        return true;
    // A 0 byte ends the path as it ends the string a save writes back, so the white space
    // before it goes too and the path reads the same after a save.
    n = std::strlen(path);
    while (n > 0 && isspace_c(static_cast<unsigned char>(path[n - 1])))
        n--;
    path[n] = 0;
    std::memcpy(out, path, n + 1);
    return true;
}

// One scanf-style pass of the pattern over the stream; stops at the first directive that
// fails, keeping what the earlier ones stored.
void scanline(FILE* f, const VarLine& line)
{
    int field = 0;
    for (const char* p = line.pattern; *p; p++) {
        bool ok;
        if (isspace_c(*p)) {
            skipspace(f);
            ok = true;
        } else if (*p != '%') {
            ok = literal(f, *p);
        } else if (p[1] == 'l' && p[2] == 'f') {
            ok = readdouble(f, static_cast<double*>(line.fields[field++]));
            p += 2;
        } else if (p[1] == 'd') {
            ok = readint(f, static_cast<int32_t*>(line.fields[field++]));
            p += 1;
        } else {
            ok = readpath(f, static_cast<char*>(line.fields[field++]));
            p += 1;
        }
        if (!ok)
            return;
    }
}

// ---------------------------------------------------------------- values that cannot be used

// The vars file as the user finds it on disk, for the lines that say what was put back.
struct HostName {
    char path[4096];
    explicit HostName(const char* name)
    {
        if (!ResolvePath(name, path, sizeof path))
            std::snprintf(path, sizeof path, "%s", name);
    }
};

void replaced(const HostName& file, const char* label, const char* was, const char* now)
{
    std::fprintf(stderr, "kelmo: %s: %s %s cannot be used; the start value %s is used instead\n",
                 file.path, label, was, now);
}

// NaN gammas make the picture black and infinite ones yellow; a rotation that is not a
// number leaves every point undefined.
void finiteorstart(const HostName& file, double& v, const char* label, double start)
{
    if (std::isfinite(v))
        return;
    char was[32], now[32];
    std::snprintf(was, sizeof was, "%f", v);
    std::snprintf(now, sizeof now, "%f", start);
    replaced(file, label, was, now);
    v = start;
}

void intorstart(const HostName& file, int32_t& v, const char* label, int32_t start)
{
    char was[16], now[16];
    std::snprintf(was, sizeof was, "%d", static_cast<int>(v));
    std::snprintf(now, sizeof now, "%d", static_cast<int>(start));
    replaced(file, label, was, now);
    v = start;
}

// A mode or size the screen cannot open would end every start: the mode is tried at the
// start size, the width with the start height, then the height.
void openableorstart(const HostName& file)
{
    if (ScreenModeFits(ModeID, width, height))
        return;
    if (!ScreenModeFits(ModeID, START_WIDTH, START_HEIGHT)) {
        char was[16], now[16];
        std::snprintf(was, sizeof was, "0x%08x", static_cast<unsigned>(ModeID));
        std::snprintf(now, sizeof now, "0x%08x", static_cast<unsigned>(START_MODEID));
        replaced(file, "ModeID", was, now);
        ModeID = START_MODEID;
    }
    if (!ScreenModeFits(ModeID, width, START_HEIGHT))
        intorstart(file, width, "width", START_WIDTH);
    if (!ScreenModeFits(ModeID, width, height))
        intorstart(file, height, "height", START_HEIGHT);
}

void checkloaded(const char* path)
{
    const HostName file(path);
    finiteorstart(file, rgamma, "R-gamma", START_GAMMA);
    finiteorstart(file, ggamma, "G-gamma", START_GAMMA);
    finiteorstart(file, bgamma, "B-gamma", START_GAMMA);
    finiteorstart(file, rotate, "rotate", START_ROTATE);
    if (subdivlevel < 0 || subdivlevel > SUBDIVMOST)
        intorstart(file, subdivlevel, "subdivision level", SUBDIVDEFAULT);
    openableorstart(file);
}

}  // namespace

int loadvars(const char* path)
{
    const char* why = nullptr;
    FILE* f = OpenRegularFile(path, &why);
    if (!f) {
        // No settings yet is the first start; anything else in their place is told.
        if (errno != ENOENT)
            std::fprintf(stderr, "kelmo: %s: %s\n", HostName(path).path, why);
        return 0;
    }
    for (const VarLine& line : varlines)
        scanline(f, line);
    // A file without the line was saved at the start level.
    subdivlevel = SUBDIVDEFAULT;
    scanline(f, levelline);
    std::fclose(f);
    checkloaded(path);
    return 1;
}

// The file is replaced whole or not at all: a full disk or a crash keeps the old one.
bool savevars(const char* path)
{
    TextOut t;
    for (const VarLine& line : varlines)
        formatline(t, line);
    if (subdivlevel != SUBDIVDEFAULT)
        formatline(t, levelline);
    put(t, lastline, sizeof lastline - 1);
    if (!t.ok)
        errno = EOVERFLOW;           // no text that fits the buffer; not met in practice
    else if (WriteFileAtomic(path, t.buf, t.n))
        return true;
    std::fprintf(stderr, "kelmo: %s: %s\n", HostName(path).path, std::strerror(errno));
    return false;
}

void resetvars()
{
    rgamma = ggamma = bgamma = START_GAMMA;
    rotate = START_ROTATE;
    internalc2p = START_INTERNALC2P;
    fps = START_FPS;
    dotlum = START_DOTLUM;
    dotluminblur = START_DOTLUMINBLUR;
    objstyle = START_OBJSTYLE;
    clearstyle = START_CLEARSTYLE;
    dots = START_DOTS;
}

void startvars()
{
    resetvars();
    std::strcpy(envmapfilename, ENVMAP_DEFAULT);
    ModeID = START_MODEID;
    width = START_WIDTH;
    height = START_HEIGHT;
    subdivlevel = SUBDIVDEFAULT;
}
