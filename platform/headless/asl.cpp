// asl.cpp - the scripted file and screen-mode requesters of the in-memory backend.
#include "platform/headless/state.h"

#include <algorithm>
#include <new>

// One creation is used up from the "cannot be created" count; true when it must fail.
static bool unavailable()
{
    int& n = hs().unavailable;
    // A negative count is not run down, so creations keep failing until the count is set again or
    // the state is reset.
    if (n < 0)
        return true;
    if (n == 0)
        return false;
    // File and screen-mode creations draw on the same count: set to 2, it goes 2, 1, 0 over the
    // next two creations of either kind, and the third goes through.
    n--;
    return true;
}

// The request's pointers lead into the strings held by r, and assigning a string may move its
// text, so both are set again after each change. Pointers the caller copied out earlier may then
// be stale.
static void setfields(HeadlessFileReq* r, const std::string& drawer, const std::string& file)
{
    r->drawer = drawer;
    r->file = file;
    r->req.fr_Drawer = r->drawer.data();
    r->req.fr_File = r->file.data();
}

// Only addresses are compared and req is not read through, so a null or already freed pointer
// simply finds nothing.
static HeadlessFileReq* livefilereq(const FileRequester* req)
{
    for (HeadlessFileReq* r : hs().filereqs)
        if (&r->req == req)
            return r;
    return nullptr;
}

static bool livemodereq(const ScreenModeRequester* req)
{
    const auto& list = hs().modereqs;
    return req && std::find(list.begin(), list.end(), req) != list.end();
}

FileRequester* AllocFileRequest(const FileRequestTags& tags)
{
    HeadlessFileReq* r = unavailable() ? nullptr : new (std::nothrow) HeadlessFileReq{};
    if (!r) {
        hlog("AllocAslRequest file failed");
        return nullptr;
    }
    HeadlessFileRequest rec;
    rec.title = tags.ASLFR_TitleText ? tags.ASLFR_TitleText : "";
    rec.initialfile = tags.ASLFR_InitialFile ? tags.ASLFR_InitialFile : "";
    rec.initialdrawer = tags.ASLFR_InitialDrawer ? tags.ASLFR_InitialDrawer : "";
    rec.dopatterns = tags.ASLFR_DoPatterns;
    setfields(r, rec.initialdrawer, rec.initialfile);
    // This record outlives the requester: freeing takes the requester off filereqs but leaves the
    // record here.
    hs().filerequests.push_back(rec);
    hs().filereqs.push_back(r);
    hlog("AllocAslRequest file");
    return &r->req;
}

ScreenModeRequester* AllocScreenModeRequest(const ScreenModeTags& tags)
{
    ScreenModeRequester* r = unavailable() ? nullptr : new (std::nothrow) ScreenModeRequester{};
    if (!r) {
        hlog("AllocAslRequest screenmode failed");
        return nullptr;
    }
    *r = ScreenModeRequester{tags.ASLSM_InitialDisplayID, tags.ASLSM_InitialDisplayWidth,
                             tags.ASLSM_InitialDisplayHeight};
    hs().modereqs.push_back(r);
    hlog("AllocAslRequest screenmode");
    return r;
}

bool AslRequest(FileRequester* req)
{
    HeadlessState& s = hs();
    HeadlessFileReq* r = livefilereq(req);
    if (!r)
        return false;
    hlog("AslRequest file");
    // Time passes before the answer is looked up, so a cancel or an empty queue costs as much as a
    // pick.
    hrequestertime();
    if (s.nextfileanswer >= s.fileanswers.size())
        return false;
    const QueuedAnswer& a = s.fileanswers[s.nextfileanswer++];
    // A cancel uses up its answer too, but leaves the fields as they were, including those set by
    // an earlier accepted answer.
    if (a.ok)
        setfields(r, a.drawer, a.file);
    return a.ok;
}

bool AslRequest(ScreenModeRequester* req)
{
    HeadlessState& s = hs();
    if (!livemodereq(req))
        return false;
    hlog("AslRequest screenmode");
    hrequestertime();
    if (s.nextmodeanswer >= s.modeanswers.size())
        return false;
    const QueuedAnswer& a = s.modeanswers[s.nextmodeanswer++];
    if (a.ok)
        *req = ScreenModeRequester{a.modeid, a.width, a.height};
    return a.ok;
}

void FreeAslRequest(FileRequester* req)
{
    HeadlessFileReq* r = livefilereq(req);
    if (!r)
        return;
    auto& list = hs().filereqs;
    // Off the list before the delete, so that a second free finds nothing and a reset does not
    // delete it again.
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
    // The delete goes through r, the object that was allocated; req is only a member inside it.
    delete r;
    hlog("FreeAslRequest file");
}

void FreeAslRequest(ScreenModeRequester* req)
{
    if (!livemodereq(req))
        return;
    auto& list = hs().modereqs;
    list.erase(std::remove(list.begin(), list.end(), req), list.end());
    delete req;
    hlog("FreeAslRequest screenmode");
}

void hfreerequesters(HeadlessState& s)
{
    for (HeadlessFileReq* r : s.filereqs)
        delete r;
    for (ScreenModeRequester* r : s.modereqs)
        delete r;
    // The lists must not keep the deleted pointers, as the live checks and a later release go by
    // them.
    s.filereqs.clear();
    s.modereqs.clear();
}

void headless_answer_file(const std::string& drawer, const std::string& file, bool ok)
{
    hs().fileanswers.push_back(QueuedAnswer{0, 0, 0, drawer, file, ok});
}

void headless_answer_screenmode(uint32_t modeid, int32_t width, int32_t height, bool ok)
{
    hs().modeanswers.push_back(QueuedAnswer{modeid, width, height, "", "", ok});
}

void headless_requester_unavailable(int n) { hs().unavailable = n < 0 ? -1 : n; }

const std::vector<HeadlessFileRequest>& headless_file_requests() { return hs().filerequests; }
