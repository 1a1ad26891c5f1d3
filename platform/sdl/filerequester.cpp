// filerequester.cpp - the file requester: a drawer's entries, the drawer, file and pattern fields, and only a file as its answer.
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/common/font.h"
#include "platform/sdl/filechoice.h"
#include "platform/sdl/modal.h"
#include "platform/sdl/sdlstate.h"

namespace {

using namespace ui;

// Lets the user browse drawers and hands back the drawer and name of one regular file.
// AllocFileRequest makes a request with its own text buffers; AslRequest fills a FileForm from
// them, runs it modally, and writes them back only when the form ends CONFIRMED. Inside the form
// the list follows the drawer field: entering a drawer, or pressing Enter in the drawer or pattern
// field, reads the entries again. The entries and the list's row count have to change together,
// which is what reread() sees to.
constexpr int FILEW = LARGESTW;
constexpr int FILEH = LARGESTH;
constexpr int LISTTOP = 20;
constexpr int LISTROWS = 16;
constexpr int FIELDX = 72;
enum { PARENT = OTHER };

// From the top: the list, the pattern (when asked for), the drawer and the file fields, the
// note line and the buttons.
struct FileForm : Form {
    // These are positions in fields, so the order here and the order in which the constructor
    // fills fields must stay the same.
    enum { FILEFIELD, DRAWER, PATTERN };
    Field file, drawer, pattern;
    List entrylist = List::across(LISTTOP, FILEW, LISTROWS);
    std::vector<Entry> entries;
    bool unreadable = false;
    Button ok{"OK", {8, FILEH - 20, 64, 14}, OK};
    Button parent{"Parent", {FILEW / 2 - 32, FILEH - 20, 64, 14}, PARENT};
    Button cancel{"Cancel", {FILEW - 72, FILEH - 20, 64, 14}, CANCEL};

    FileForm(const char* t, bool patterns, const char* drawertext, const char* filetext)
    {
        title = t;
        int y = FILEH - 34 - 3 * 16;
        for (Field* f : {&pattern, &drawer, &file}) {
            f->box = SDL_Rect{FIELDX, y, FILEW - FIELDX - 8, 12};
            if (f != &pattern || patterns)
                y += 16;
        }
        // With a pattern the three boxes stand at FILEH - 82, - 66 and - 50. Without one the loop
        // leaves drawer and file at - 82 and - 66, so both move down 16 and end up where they are
        // in the other layout.
        if (!patterns) {
            drawer.box.y += 16;
            file.box.y += 16;
        }
        file.label = "File";
        drawer.label = "Drawer";
        pattern.label = "Pattern";
        pattern.shown = patterns;
        file.text = filetext;
        drawer.text = drawertext;
        pattern.text = "*";
        fields = {&file, &drawer, &pattern};
        list = &entrylist;
        buttons = {&ok, &parent, &cancel};
        notebox = SDL_Rect{8, FILEH - 32, FILEW - 16, FONTCELL};
        reread();
    }

    void reread()
    {
        // A hidden pattern field must not filter, so "*" is used whatever its text. After a failed
        // read entries may still hold "..", which keeps the way up open.
        unreadable = !readdrawer(drawer.text, pattern.shown ? pattern.text : "*", entries);
        entrylist.reset(static_cast<int>(entries.size()));
    }

    void enterdrawer(const std::string& d)
    {
        // A path longer than the field can hold leaves the drawer and its list as they were.
        if (d.size() > drawer.max)
            return;
        drawer.text = d;
        reread();
    }

    Result confirm() override
    {
        const FileAnswer a = answerfields(drawer.text, file.text);
        switch (a.what) {
        case Named::file:
            // The split parts go back into the fields because AslRequest reads its answer from
            // there: "/tmp/a.txt" typed as the file becomes drawer "/tmp" and file "a.txt".
            drawer.text = a.drawer;
            file.text = a.file;
            return CONFIRMED;
        case Named::drawer:
            file.text.clear();
            enterdrawer(a.drawer);
            focusfield(FILEFIELD);
            return GOING;
        case Named::nothing: note = "Choose a file, or Cancel"; break;
        case Named::missing: note = std::strerror(a.error); break;
        case Named::notafile: note = "Not a plain file"; break;
        case Named::toolong: note = "The path is too long"; break;
        }
        return GOING;
    }

    Result enter(int field) override
    {
        if (field == FILEFIELD)
            return confirm();
        reread();
        focusfield(FILEFIELD);
        return GOING;
    }

    // A drawer is entered, a file fills the file field.
    Result picked(int i, bool twice) override
    {
        const Entry& e = entries[static_cast<size_t>(i)];
        if (e.dir) {
            // ".." is worked out on the text, so "a/b" becomes "a" and not "a/b/..". The new path
            // is complete before enterdrawer() refills entries, which e refers into; e must not be
            // used after that.
            enterdrawer(e.name == ".." ? parentof(drawer.text) : joinpath(drawer.text, e.name));
            return GOING;
        }
        file.text = e.name;
        return twice ? confirm() : GOING;
    }

    void moved() override
    {
        const Entry& e = entries[static_cast<size_t>(entrylist.cursor)];
        // Passing over a drawer keeps the file name already in the field.
        if (!e.dir)
            file.text = e.name;
    }

    void listback() override { enterdrawer(parentof(drawer.text)); }

    Result pressed(int action) override
    {
        if (action == PARENT)
            enterdrawer(parentof(drawer.text));
        return GOING;
    }

    void drawbody(Panel& p) override
    {
        for (int i = 0; i < entrylist.count; i++) {
            const Entry& e = entries[static_cast<size_t>(i)];
            entrylist.drawrow(p, i, e.dir ? e.name + "/" : e.name, e.dir ? DIRCOLOUR : TEXT);
        }
        // The message takes the row below the last entry, so it stays clear of a "..".
        if (unreadable)
            text(p, 14, LISTTOP + entrylist.count * ROW + 1, "(this drawer cannot be read)", 46, DIM);
    }
};

// The program holds the address of req, the first member.
struct SdlFileRequest {
    FileRequester req;
    char drawer[PATHFIELDMAX];
    char file[PATHFIELDMAX];
    char title[256];
    bool patterns;
    Panel panel;
};
// AslRequest and FreeAslRequest cast the address of req back to the whole request, which holds
// only while the struct is standard layout and req comes first.
static_assert(std::is_standard_layout_v<SdlFileRequest>);

// Cuts s to fit and always terminates: with size 4, "abcdef" becomes "abc". Null gives an empty
// string; size must be at least 1.
void copytext(char* out, size_t size, const char* s)
{
    size_t n = s ? strnlen(s, size - 1) : 0;
    if (n)
        std::memcpy(out, s, n);
    out[n] = 0;
}

} // namespace

FileRequester* AllocFileRequest(const FileRequestTags& tags)
{
    SdlFileRequest* r = new (std::nothrow) SdlFileRequest{};
    if (!r)
        return nullptr;
    copytext(r->title, sizeof r->title, tags.ASLFR_TitleText);
    copytext(r->drawer, sizeof r->drawer, tags.ASLFR_InitialDrawer);
    copytext(r->file, sizeof r->file, tags.ASLFR_InitialFile);
    r->patterns = tags.ASLFR_DoPatterns;
    // The program's pointers lead straight into the request's buffers, so a confirmed answer shows
    // through them without being set again, and they last no longer than the request.
    r->req.fr_Drawer = r->drawer;
    r->req.fr_File = r->file;
    r = withpanel(r, r->title[0] ? r->title : "Select a file", FILEW, FILEH);
    return r ? &r->req : nullptr;
}

// OK answers what the fields show; Cancel leaves the initial fields.
bool AslRequest(FileRequester* req)
{
    if (!req)
        return false;
    SdlFileRequest* r = reinterpret_cast<SdlFileRequest*>(req);
    // The form works on copies of the texts. Since a confirmed answer is stored in the same
    // buffers, a second call starts from the last one.
    FileForm f(r->title, r->patterns, r->drawer, r->file);
    if (runmodal(r->panel, f) != CONFIRMED)
        return false;
    copytext(r->drawer, sizeof r->drawer, f.drawer.text.c_str());
    copytext(r->file, sizeof r->file, f.file.text.c_str());
    return true;
}

void FreeAslRequest(FileRequester* req)
{
    freewithpanel(reinterpret_cast<SdlFileRequest*>(req));
}
