// imagefind.cpp - the pictures of an object's clips found where LightWave users keep them, decoded once each.
#include "core/imagefind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/imagedecode.h"
#include "core/imagestack.h"
#include "platform/platform.h"

namespace {

// A picture file is read up to this many bytes; a larger one is taken as too large.
constexpr size_t MOSTFILEBYTES = size_t(512) << 20;
// Folders above the object looked at for the content folder.
constexpr int MOSTUP = 12;
constexpr size_t NAMEBYTES = 4096;

std::vector<std::string> parts(const std::string& path)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at)
            out.push_back(path.substr(at, end - at));
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    return out;
}

std::string joined(const std::string& drawer, const std::string& name)
{
    if (drawer.empty() || drawer == ".")
        return name;
    return drawer.back() == '/' ? drawer + name : drawer + "/" + name;
}

// The name as the host spells it under drawer, part by part, without regard to case; "" when
// some part is not there.
std::string resolve(const std::string& drawer, const std::vector<std::string>& rel, size_t from)
{
    std::string at = drawer;
    char found[NAMEBYTES];
    for (size_t k = from; k < rel.size(); k++) {
        const bool last = k + 1 == rel.size();
        if (rel[k] == ".")
            continue;
        if (rel[k] == "..") {
            // A folder the path named goes again; above the path's own, one more "..".
            const size_t slash = at.rfind('/');
            const std::string last = slash == std::string::npos ? at : at.substr(slash + 1);
            if (!last.empty() && last != "." && last != "..")
                at = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
            else
                at = joined(at.empty() ? "." : at, "..");
            continue;
        }
        if (!MatchEntry(at.empty() ? "." : at.c_str(), rel[k].c_str(), !last, found, sizeof found))
            return "";
        at = joined(at, found);
    }
    return at;
}

// The name with / for \, its drive left off; `absolute` when it is a path of the host from
// its root.
std::vector<std::string> plainname(const char* name, bool* absolute)
{
    std::string s(name);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    const size_t colon = s.find(':');
    if (colon != std::string::npos && s.find('/') > colon)
        s = s.substr(colon + 1);
    *absolute = colon == std::string::npos && !s.empty() && s[0] == '/';
    return parts(s);
}

// The folders above the object, nearest first ("" is the current drawer), each with the name
// of the folder below it on the way to the object where the path tells it.
struct above {
    std::string drawer;
    std::string child;
};

std::vector<above> folders(const std::string& objdir)
{
    std::vector<above> out;
    const bool rooted = !objdir.empty() && objdir[0] == '/';
    std::vector<std::string> p = parts(objdir);
    std::string child;
    for (int up = 0; up < MOSTUP; up++) {
        if (!p.empty() && p.back() != "..") {
            std::string d = rooted ? "/" : "";
            for (size_t k = 0; k < p.size(); k++)
                d += (k ? "/" : "") + p[k];
            out.push_back({d.empty() ? "." : d, child});
            child = p.back();
            p.pop_back();
            continue;
        }
        if (rooted) {
            out.push_back({"/", child});
            break;
        }
        std::string d;
        for (const std::string& s : p)
            d += s + "/";
        out.push_back({d.empty() ? "." : d.substr(0, d.size() - 1), child});
        child.clear();
        p.push_back("..");
    }
    return out;
}

std::string contentfolder(const std::string& objdir)
{
    char found[NAMEBYTES];
    for (const above& a : folders(objdir)) {
        if (strcasecmp(a.child.c_str(), "Objects") == 0 ||
            MatchEntry(a.drawer.c_str(), "Images", true, found, sizeof found))
            return a.drawer;
    }
    return "";
}

std::string drawerof(const char* objectpath)
{
    if (!objectpath)
        return ".";
    const char* slash = std::strrchr(objectpath, '/');
    if (!slash)
        return ".";
    if (slash == objectpath)
        return "/";
    return std::string(objectpath, size_t(slash - objectpath));
}

// The file's bytes; false with *why when it cannot be read or is too large.
bool readwhole(const std::string& path, std::vector<uint8_t>& bytes, const char** why)
{
    FILE* f = OpenRegularPath(path.c_str(), why);
    if (!f) {
        *why = *why ? *why : "cannot be opened";
        return false;
    }
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size() + got > MOSTFILEBYTES) {
            std::fclose(f);
            *why = "too large";
            return false;
        }
        bytes.insert(bytes.end(), buf, buf + got);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        *why = "cannot be read";
    return !failed;
}

// The clip's file: its own, or the one of the clip its XREF names (followed a few times).
const lwclip* clipnamed(const LwObject& obj, uint32_t index, int depth = 0)
{
    for (int32_t k = 0; k < obj.clipcount; k++) {
        if (obj.clips[k].index != index)
            continue;
        if (obj.clips[k].name || depth >= 8)
            return obj.clips[k].name ? &obj.clips[k] : nullptr;
        return clipnamed(obj, obj.clips[k].xref, depth + 1);
    }
    return nullptr;
}

void say(const char* objectpath, char* notice, size_t noticesize, const char* clip, const char* format,
         const std::string& detail)
{
    std::fprintf(stderr, "kelmo: %s: image \"%s\" ", objectpath ? objectpath : "object", clip);
    std::fprintf(stderr, format, detail.c_str());
    std::fputc('\n', stderr);
    if (notice && noticesize && !notice[0]) {
        const char* base = std::strrchr(clip, '/');
        const char* back = std::strrchr(clip, '\\');
        base = back > base ? back : base;
        std::snprintf(notice, noticesize, "image not shown: %s", base ? base + 1 : clip);
    }
}

// The clip's picture into obj.images; its index, or -1 (said on standard error).
int32_t loadclip(LwObject& obj, const lwclip& clip, const char* objectpath, char* notice, size_t noticesize)
{
    std::string looked;
    const std::string path = findimage(objectpath, clip.name, &looked);
    if (path.empty()) {
        say(objectpath, notice, noticesize, clip.name, "not found; looked %s", looked);
        return -1;
    }
    std::vector<uint8_t> bytes;
    const char* why = nullptr;
    lwimage img;
    if (readwhole(path, bytes, &why))
        why = decodeimage(bytes.data(), bytes.size(), &img);
    if (why) {
        say(objectpath, notice, noticesize, clip.name, "not shown: %s", path + ": " + why);
        return -1;
    }
    void* grown = std::realloc(obj.images, size_t(obj.imagecount + 1) * sizeof(lwimage));
    if (!grown) {
        std::free(img.rgba);
        say(objectpath, notice, noticesize, clip.name, "not shown: %s", path + ": out of memory");
        return -1;
    }
    obj.images = static_cast<lwimage*>(grown);
    obj.images[obj.imagecount] = img;
    return obj.imagecount++;
}

}  // namespace

std::string findimage(const char* objectpath, const char* name, std::string* looked)
{
    bool absolute;
    const std::vector<std::string> rel = plainname(name, &absolute);
    looked->clear();
    if (rel.empty())
        return "";
    if (absolute) {
        const std::string at = resolve("/", rel, 0);
        if (!at.empty())
            return at;
    }
    const std::string objdir = drawerof(objectpath);
    const std::string content = contentfolder(objdir);
    std::vector<std::string> where = {objdir};
    if (!content.empty() && content != objdir)
        where.push_back(content);
    // The whole name first in each folder, then its later parts, down to the base name.
    for (size_t from = 0; from < rel.size(); from++)
        for (const std::string& d : where) {
            const std::string at = resolve(d, rel, from);
            if (!at.empty())
                return at;
        }
    if (!content.empty()) {
        const std::string at = resolve(content, {"Images", rel.back()}, 0);
        if (!at.empty())
            return at;
    }
    *looked = "next to the object in " + objdir;
    if (!content.empty() && content != objdir)
        *looked += " and in the content folder " + content;
    *looked += ", by its name and its base name";
    return "";
}

void loadimages(LwObject& obj, const char* objectpath, char* notice, size_t noticesize)
{
    if (notice && noticesize)
        notice[0] = 0;
    for (int32_t k = 0; k < obj.clipcount; k++)
        obj.clips[k].image = -1;
    std::vector<char> tried(size_t(obj.clipcount), 0);
    for (int32_t i = 0; i < obj.imapcount; i++) {
        lwimagemap& m = obj.imaps[i];
        m.image = -1;
        if (!m.enabled || m.surface < 0 || m.surface >= obj.surfacecount)
            continue;
        const lwclip* c = clipnamed(obj, m.clip);
        if (!c)
            continue;
        lwclip& clip = obj.clips[c - obj.clips];
        if (!tried[size_t(c - obj.clips)]) {
            tried[size_t(c - obj.clips)] = 1;
            clip.image = loadclip(obj, clip, objectpath, notice, noticesize);
        }
        m.image = clip.image;
    }
    stackimages(obj, objectpath);
}
