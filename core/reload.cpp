// reload.cpp - another object while the viewer runs: read whole beside the shown one, then put in its place.
#include "core/reload.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "display/colormap.h"
#include "display/display.h"
#include "display/palette.h"
#include "geometry/object.h"
#include "platform/platform.h"

char droppedfile[1024] = "";
char browsefrom[1024] = "";

namespace {

constexpr size_t PATHBYTES = sizeof shownobject;

// Where the file name starts in a path.
const char* filepart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The drawer of a path, as AddPart joins it again with a name: "" for none, "/" for the root.
std::string drawerpart(const char* path)
{
    const char* name = filepart(path);
    if (name == path)
        return "";
    if (name == path + 1)
        return "/";
    return std::string(path, size_t(name - path - 1));
}

// The file's name and a fatal message without its newline, "knot.lwo: File open error",
// shown for two seconds; the reason on standard error. A name too long for the message
// line is cut, on a whole UTF-8 character, so that the message still shows whole.
void showfailure(const char* file, const char* message)
{
    const size_t said = std::strcspn(message, "\n");
    const size_t room = sizeof messagetext - 1 - std::min(said, sizeof messagetext - 8) - 2;
    size_t n = std::strlen(file);
    const char* cut = "";
    if (n > room) {
        n = room - 3;
        while (n > 0 && (static_cast<unsigned char>(file[n]) & 0xC0) == 0x80)
            n--;
        cut = "...";
    }
    postmessage("%.*s%s: %.*s", int(n), file, cut, int(said), message);
    tellfailure(message);
}

// The file opened and read into obj; null, or the message of what failed.
const char* readfile(const char* path, LwObject& obj)
{
    const char* why = nullptr;
    FILE* file = OpenRegularFile(path, &why);
    if (!file) {
        exitreason(path, "%s", why ? why : "cannot be opened");
        return "File open error\n";
    }
    return readobjectinto(file, obj, path);
}

bool isobjectname(const char* name)
{
    const size_t n = std::strlen(name);
    for (const char* suffix : {".lwo", ".lwob"}) {
        const size_t k = std::strlen(suffix);
        if (n > k && strcasecmp(name + n - k, suffix) == 0)
            return true;
    }
    return false;
}

// The file requester's order: without regard to case, and with it where that is all.
bool namebefore(const std::string& a, const std::string& b)
{
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

void takeobjectname(const char* name, void* arg)
{
    if (isobjectname(name))
        static_cast<std::vector<std::string>*>(arg)->push_back(name);
}

// The name that follows `from` among the sorted names in the direction of step, wrapping
// round at the ends; from itself when it is the only one.
const std::string& neighbour(const std::vector<std::string>& names, const std::string& from, int step)
{
    if (step > 0) {
        auto next = std::upper_bound(names.begin(), names.end(), from, namebefore);
        return next == names.end() ? names.front() : *next;
    }
    auto at = std::lower_bound(names.begin(), names.end(), from, namebefore);
    return at == names.begin() ? names.back() : *(at - 1);
}

} // namespace

bool openobject(const char* path)
{
    requesteropens();                    // a long read does not eat the message's two seconds
    std::snprintf(objectname, sizeof objectname, "%s", path);
    LwObject fresh;
    const char* failed = readfile(path, fresh);
    if (failed) {
        freeobject(fresh);
        showfailure(filepart(path), failed);
        std::strcpy(objectname, shownobject);
        requestercloses();
        return false;
    }
    installobject(fresh);
    prepareobject();
    // The colour map is the new object's now: the surfaces style shows it at once.
    if (colourpicture())
        loadpalette();
    std::strcpy(shownobject, objectname);
    std::strcpy(browsefrom, shownobject);
    // A picture that was not had says so, in place of the object's name (stderr has both).
    if (imagenotice[0])
        postmessage("%s", imagenotice);
    else
        postmessage("%s", filepart(shownobject));
    showtitle();
    requestercloses();
    return true;
}

void openobjectrequester()
{
    const std::string drawer = drawerpart(shownobject);
    requesteropens();
    const bool ok = askobjectfile(drawer.empty() ? nullptr : drawer.c_str());
    requestercloses();
    if (ok && objpath[0])
        openobject(objpath);
}

void browseobjects(int step)
{
    const char* from = browsefrom[0] ? browsefrom : shownobject;
    const std::string drawer = drawerpart(from);
    std::vector<std::string> names;
    if (!ExamineDrawer(drawer.c_str(), takeobjectname, &names)) {
        const char* folder = drawer.empty() ? "." : drawer.c_str();
        exitreason(folder, "%s", std::strerror(errno));
        showfailure(folder, "File open error\n");
        return;
    }
    if (names.empty()) {
        postmessage("no object in this folder");
        return;
    }
    std::sort(names.begin(), names.end(), namebefore);
    const std::string& name = neighbour(names, filepart(from), step);
    char path[PATHBYTES];
    std::snprintf(path, sizeof path, "%s", drawer.c_str());
    if (drawer.size() >= sizeof path || !AddPart(path, name.c_str(), sizeof path)) {
        exitreason(name.c_str(), "the path is too long");
        showfailure(name.c_str(), "File open error\n");
        return;
    }
    std::strcpy(browsefrom, path);
    openobject(path);
}

void opendroppedfile(const char* path)
{
    if (!path)
        return;
    if (std::strlen(path) >= sizeof droppedfile) {
        exitreason(nullptr, "%.60s...: %s", path, std::strerror(ENAMETOOLONG));
        showfailure(filepart(path), "File open error\n");
        return;
    }
    std::strcpy(droppedfile, path);
    openobject(droppedfile);
}
