// settings.cpp - the Settings fields, their reset values and the vars file.
//
// The vars file is one pattern per setting, written printf-style and read back scanf-style.
// Both directions are done here by hand rather than by the C library, so that the user's
// locale never turns the decimal point into a comma, a huge number saturates instead of
// wrapping, and the texture path can never run past its buffer.
#include "core/settings.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>

#include "platform/platform.h"

double rgamma = 1.0;
double ggamma = 1.0;
double bgamma = 1.0;
double rotate = 0.0;
int32_t objstyle = 1;
int32_t clearstyle = 0;
int32_t fps = 1;
int32_t dots = 0;
int32_t dotlum = 25600;
int32_t dotluminblur = 2560;
int32_t internalc2p = 0;
char envmapfilename[1024] = ENVMAP_DEFAULT;
uint32_t ModeID = 0;
int32_t width = 320;
int32_t height = 256;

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
// a stream has), so the next pattern starts there.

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

// Takes the next character into the token if it is one of set.
bool take(FILE* f, char* token, size_t& n, const char* set)
{
    int c = peek(f);
    if (c == EOF || n + 1 >= NUMBERMAX)
        return false;
    for (const char* s = set; *s; s++) {
        if (c == *s) {
            token[n++] = static_cast<char>(std::getc(f));
            return true;
        }
    }
    return false;
}

// The lower-case word, in any case.
bool takeword(FILE* f, char* token, size_t& n, const char* word)
{
    for (const char* w = word; *w; w++) {
        const char both[3] = {*w, static_cast<char>(*w - 'a' + 'A'), 0};
        if (!take(f, token, n, both))
            return false;
    }
    return true;
}

size_t takedigits(FILE* f, char* token, size_t& n)
{
    size_t count = 0;
    while (take(f, token, n, "0123456789"))
        count++;
    return count;
}

// The characters of a %lf: sign, digits with an optional point, an optional exponent; or
// inf, infinity, nan. False when what was taken is no number.
bool scannumber(FILE* f, char* token, size_t& n)
{
    take(f, token, n, "+-");
    int c = peek(f);
    if (c == 'i' || c == 'I') {
        if (!takeword(f, token, n, "inf"))
            return false;
        int more = peek(f);
        return (more != 'i' && more != 'I') || takeword(f, token, n, "inity");
    }
    if (c == 'n' || c == 'N')
        return takeword(f, token, n, "nan");
    size_t digits = takedigits(f, token, n);
    if (take(f, token, n, "."))
        digits += takedigits(f, token, n);
    if (digits == 0)
        return false;
    if (take(f, token, n, "eE")) {
        take(f, token, n, "+-");
        return takedigits(f, token, n) > 0;
    }
    return true;
}

bool readdouble(FILE* f, double* out)
{
    static locale_t clocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    skipspace(f);
    char token[NUMBERMAX];
    size_t n = 0;
    if (!scannumber(f, token, n) || !clocale)
        return false;
    token[n] = 0;
    *out = strtod_l(token, nullptr, clocale);
    return true;
}

// Beyond the 32-bit range the value stands at the nearest end of it.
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

// One word up to the next white space, as much of it as the texture path holds. A word that
// starts with a 0 byte would leave an empty path, which a save writes as nothing and the
// next load then fills from the following line: the word is taken, the path kept.
bool readword(FILE* f, char* out)
{
    skipspace(f);
    char word[sizeof envmapfilename];
    size_t n = 0;
    int c;
    while (n + 1 < sizeof word && (c = peek(f)) != EOF && !isspace_c(c))
        word[n++] = static_cast<char>(std::getc(f));
    if (n == 0)
        return false;
    word[n] = 0;
    if (word[0] != 0)
        std::memcpy(out, word, n + 1);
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
            ok = readword(f, static_cast<char*>(line.fields[field++]));
            p += 1;
        }
        if (!ok)
            return;
    }
}

}  // namespace

int loadvars(const char* path)
{
    FILE* f = OpenFile(path, "r");
    if (!f)
        return 0;
    for (const VarLine& line : varlines)
        scanline(f, line);
    std::fclose(f);
    return 1;
}

// The file is replaced whole or not at all: a full disk or a crash keeps the old one.
void savevars(const char* path)
{
    TextOut t;
    for (const VarLine& line : varlines)
        formatline(t, line);
    put(t, lastline, sizeof lastline - 1);
    if (t.ok)
        WriteFileAtomic(path, t.buf, t.n);
}

void resetvars()
{
    rgamma = ggamma = bgamma = 1.0;
    rotate = 0.0;
    internalc2p = 0;
    fps = 1;
    dotlum = 25600;
    dotluminblur = 2560;
    objstyle = 1;
    clearstyle = 0;
    dots = 0;
}
