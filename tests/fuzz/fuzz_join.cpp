// fuzz_join.cpp - drawers and file names of any content and length: the join, the texture name built from a requester, the assigns.
//
// The input is two bytes of buffer size, then the drawer, a 0 byte, and the file name.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/settings.h"
#include "display/envmap.h"
#include "platform/headless/headless.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/support.h"

namespace {

// The rule itself: "/" between the two unless the drawer is empty or ends in ":" or "/".
std::string joined(const std::string& drawer, const std::string& file)
{
    bool slash = !drawer.empty() && drawer.back() != ':' && drawer.back() != '/';
    return drawer + (slash ? "/" : "") + file;
}

// AddPart in a heap block of exactly size bytes, so that a write past it is caught.
void checkaddpart(const std::string& drawer, const std::string& file, size_t size)
{
    std::unique_ptr<char[]> buf(new char[size ? size : 1]);
    // A drawer that does not fit fills the block without a terminator.
    const size_t n = std::min(drawer.size() + 1, size);
    std::memcpy(buf.get(), drawer.c_str(), n);
    const std::string before(buf.get(), n);
    const bool terminated = drawer.size() < size;
    const std::string want = joined(drawer, file);
    const bool fit = terminated && want.size() < size;

    const bool ok = AddPart(buf.get(), file.c_str(), size);
    if (ok != fit)
        finding("AddPart(\"%s\", \"%s\", %zu) gave %d", drawer.c_str(), file.c_str(), size, ok);
    if (ok && want != buf.get())
        finding("AddPart(\"%s\", \"%s\") made \"%s\"", drawer.c_str(), file.c_str(), buf.get());
    if (!ok && std::string(buf.get(), n) != before)
        finding("a failed AddPart(\"%s\", \"%s\", %zu) changed the buffer", drawer.c_str(), file.c_str(), size);
}

// The texture requester's answer becomes the texture path when it fits, and is printed.
void checkenvmapname(const std::string& drawer, const std::string& file)
{
    const char* previous = "previous/texture.chunky";
    std::strcpy(envmapfilename, previous);
    headless_answer_file(drawer, file);
    Ending e = fuzzrun([] { askenvmapfile(); });
    const std::string want = joined(drawer, file);
    const std::string expected = want.size() < sizeof envmapfilename ? want : previous;
    if (expected != envmapfilename)
        finding("the texture path became \"%s\"", envmapfilename);
    if (e.out != "envmap filename: " + expected + "\n")
        finding("the requester printed \"%s\"", e.out.c_str());
}

// "ENV:" and "ENVARC:" become the settings directories; anything else stays as it is.
void checkresolve(const std::string& name, size_t size)
{
    std::unique_ptr<char[]> out(new char[size ? size : 1]);
    const bool ok = ResolvePath(name.c_str(), out.get(), size);
    if (!ok)
        return;
    std::string want = name;
    const std::string env = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kelmo/";
    const std::string arc = std::string(std::getenv("XDG_CONFIG_HOME")) + "/kelmo/";
    if (name.rfind("ENVARC:", 0) == 0)
        want = arc + name.substr(7);
    else if (name.rfind("ENV:", 0) == 0)
        want = env + name.substr(4);
    if (want.size() >= size || want != out.get())
        finding("\"%s\" resolved to \"%s\" in %zu bytes", name.c_str(), out.get(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinit();
    if (size < 2)
        return 0;
    // Mostly small buffers, and now and then one near the program's own 1024.
    const size_t bufsize = data[0] & 0x80 ? 1000 + data[1] % 48 : data[1];
    const char* text = reinterpret_cast<const char*>(data + 2);
    const size_t rest = size - 2;
    const size_t cut = strnlen(text, rest);
    const std::string drawer(text, cut);
    const std::string file = cut < rest ? std::string(text + cut + 1, strnlen(text + cut + 1, rest - cut - 1)) : "";

    resetprogram();
    checkaddpart(drawer, file, bufsize);
    checkenvmapname(drawer, file);
    checkresolve(drawer, bufsize);
    checkresolve("ENV:" + file, bufsize + 16);
    checkresolve("ENVARC:" + file, bufsize + 16);
    return 0;
}
