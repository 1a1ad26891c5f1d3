// requesters.cpp - the file and screen-mode requesters, drawn in a window of their own.
//
// Each requester is a small window in front of the others, drawn with the program's 8x8
// font at a whole-number scale and worked with keyboard and mouse. It is modal: while it is
// up it takes every key, and the events meant for the program's own window wait until it
// closes. OK or Enter puts what the fields show into the answer; Cancel or Esc leaves the
// answer at its initial values.
#include "platform/sdl/sdlstate.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/common/font.h"

namespace {

// Lets the user choose a file or a screen mode in a modal SDL window. Allocation builds a record
// with the answer and a hidden panel; AslRequest makes a fresh dialog from that record and hands
// both to runpanel, which shows the panel, passes events through handle to the dialog's virtual
// methods and redraws after changes. The dialog works on its own copies of the values, and they go
// back into the record only after CONFIRMED. The panel outlives each run, so one record can be
// asked repeatedly until FreeAslRequest closes the panel and deletes the record.
constexpr size_t FIELDMAX = 1024;    // answer strings, terminator included
constexpr int ROW = 10;              // text rows are 10 pixels apart
constexpr int GLYPHS = 96;           // characters 32 to 126, then the box
constexpr int FILEW = 400;           // the file requester's size before scaling
constexpr int FILEH = 264;

struct Rgb {
    Uint8 r, g, b;
};
constexpr Rgb BACK{44, 46, 56};
constexpr Rgb TEXT{226, 226, 226};
constexpr Rgb DIM{150, 152, 166};
constexpr Rgb TITLEBAR{70, 92, 150};
constexpr Rgb FIELDBACK{22, 22, 28};
constexpr Rgb CURSOR{224, 176, 64};
constexpr Rgb DIRCOLOUR{240, 210, 120};

// ---------------------------------------------------------------- window and drawing

struct Panel {
    // The panel owns these three. They are created in this order and destroyed in reverse by
    // closepanel.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* font = nullptr;
    // Window pixels per requester pixel: drawing is multiplied by it, mouse positions are divided
    // by it.
    int scale = 1;
};

// Without a started video system, or with a driver that sdlinvisibledriver picks out, no requester
// can be shown, and allocation then returns null.
bool displayup()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && !sdlinvisibledriver(driver);
}

// Draws the glyphs into one strip, a cell each, so that text can copy any character with a source
// rectangle. The pixels are opaque white on transparent: white takes on exactly the colour set by
// SDL_SetTextureColorMod, and the background behind the letters stays visible.
SDL_Texture* makefont(SDL_Renderer* renderer)
{
    std::vector<Uint32> pixels(GLYPHS * FONTCELL * FONTCELL, 0);
    for (int g = 0; g < GLYPHS; g++) {
        // Cells 0 to 94 hold characters 32 to 126; cell 95 holds glyph 0, which text uses for
        // everything else.
        const uint8_t* rows = fontglyph(static_cast<unsigned char>(g < GLYPHS - 1 ? g + 32 : 0));
        for (int y = 0; y < FONTCELL; y++)
            for (int x = 0; x < FONTCELL; x++)
                if (rows[y] & (0x80 >> x))
                    pixels[y * GLYPHS * FONTCELL + g * FONTCELL + x] = 0xFFFFFFFFu;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                       GLYPHS * FONTCELL, FONTCELL);
    if (!t)
        return nullptr;
    // The last argument is the length of one pixel row in bytes, at four bytes per ARGB pixel.
    SDL_UpdateTexture(t, nullptr, pixels.data(), GLYPHS * FONTCELL * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

void closepanel(Panel& p)
{
    // The texture belongs to the renderer and the renderer draws to the window, hence this order.
    // The null checks let openpanel call this after a failure halfway.
    if (p.font)
        SDL_DestroyTexture(p.font);
    if (p.renderer)
        SDL_DestroyRenderer(p.renderer);
    if (p.window)
        SDL_DestroyWindow(p.window);
    p = Panel{};
}

// The window is made hidden; it shows only while its requester runs.
bool openpanel(Panel& p, const char* title, int w, int h)
{
    if (!displayup())
        return false;
    // Both requesters take the file requester's scale: one step below the largest that fits,
    // so that it never fills the desktop.
    SDL_Rect usable{0, 0, FILEW, FILEH};
    SDL_GetDisplayUsableBounds(0, &usable);
    // A usable area of 1920 x 1080 gives min(1920 / 400, 1080 / 264) = 4, less one is 3, so the
    // file requester opens at 1200 x 792. Small desktops get 1, large ones at most 4.
    p.scale = std::clamp(std::min(usable.w / FILEW, usable.h / FILEH) - 1, 1, 4);
    p.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * p.scale,
                                h * p.scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (p.window) {
        // Any driver will do at first; the software renderer is the second try when SDL finds
        // none.
        p.renderer = SDL_CreateRenderer(p.window, -1, 0);
        if (!p.renderer)
            p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (p.renderer) {
        SDL_RenderSetScale(p.renderer, static_cast<float>(p.scale), static_cast<float>(p.scale));
        p.font = makefont(p.renderer);
    }
    // A null font covers each earlier failure too, since the font is made only once window and
    // renderer exist. This relies on p being empty on entry.
    if (!p.font) {
        closepanel(p);
        return false;
    }
    return true;
}

void fill(Panel& p, const SDL_Rect& r, Rgb c)
{
    SDL_SetRenderDrawColor(p.renderer, c.r, c.g, c.b, 255);
    SDL_RenderFillRect(p.renderer, &r);
}

void outline(Panel& p, const SDL_Rect& r, Rgb c)
{
    SDL_SetRenderDrawColor(p.renderer, c.r, c.g, c.b, 255);
    SDL_RenderDrawRect(p.renderer, &r);
}

// At most max characters of s with their cell tops at y.
void text(Panel& p, int x, int y, const std::string& s, size_t max, Rgb c)
{
    SDL_SetTextureColorMod(p.font, c.r, c.g, c.b);
    size_t n = std::min(s.size(), max);
    for (size_t i = 0; i < n; i++) {
        // Without the cast, bytes from 128 up could be negative where char is signed.
        unsigned char ch = static_cast<unsigned char>(s[i]);
        // 'A' is 65 and takes cell 33. Each byte is drawn by itself, so a two-byte UTF-8 character
        // takes two boxes.
        int g = ch >= 32 && ch <= 126 ? ch - 32 : GLYPHS - 1;
        SDL_Rect src{g * FONTCELL, 0, FONTCELL, FONTCELL};
        SDL_Rect dst{x + static_cast<int>(i) * FONTCELL, y, FONTCELL, FONTCELL};
        SDL_RenderCopy(p.renderer, p.font, &src, &dst);
    }
}

bool inside(const SDL_Rect& r, int x, int y)
{
    // The right and bottom edges are outside: a box at x 8, 64 wide, takes x from 8 to 71.
    // Neighbouring boxes never share a pixel.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// ---------------------------------------------------------------- pieces of a requester

struct Field {
    std::string label;
    std::string text;
    SDL_Rect box{};
    // Counted in bytes. One less than FIELDMAX, so a full field still fits its answer buffer with
    // the terminator.
    size_t max = FIELDMAX - 1;
    bool digits = false;
};

void typeinto(Field& f, const char* typed)
{
    for (const char* s = typed; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        // Bytes from 128 up are let through in plain fields, which is how UTF-8 text gets in;
        // control characters and 127 are not.
        bool ok = f.digits ? (c >= '0' && c <= '9') : (c >= 32 && c != 127);
        if (ok && f.text.size() < f.max)
            f.text.push_back(static_cast<char>(c));
    }
}

// Takes off the last character, the whole of it when it is UTF-8.
void backspace(Field& f)
{
    // UTF-8 continuation bytes have 10 as their top bits. For C3 A9 the loop removes A9 and the
    // step after it removes the lead byte C3; for plain ASCII the loop does nothing.
    while (!f.text.empty() && (static_cast<unsigned char>(f.text.back()) & 0xC0) == 0x80)
        f.text.pop_back();
    if (!f.text.empty())
        f.text.pop_back();
}

// The field's box with its label to the left; the end of a long text is what shows.
void drawfield(Panel& p, const Field& f, bool focused)
{
    // The label ends one cell before the box: "Drawer" beside a box at x 72 starts at 72 - 7 * 8 =
    // 16.
    text(p, f.box.x - static_cast<int>(f.label.size() + 1) * FONTCELL, f.box.y + 2, f.label,
         f.label.size(), DIM);
    fill(p, f.box, FIELDBACK);
    outline(p, f.box, focused ? CURSOR : DIM);
    // One cell is kept free for the margin and the cursor bar. A 320-wide box shows 39 characters,
    // so of a text of 50 the first 11 are cut off.
    size_t room = static_cast<size_t>(f.box.w / FONTCELL) - 1;
    size_t from = f.text.size() > room ? f.text.size() - room : 0;
    std::string shown = f.text.substr(from);
    text(p, f.box.x + 4, f.box.y + 2, shown, room, TEXT);
    if (focused) {
        // The bar follows the shown part, not the full text, so it stays in the box however long
        // the text gets.
        int cx = f.box.x + 4 + static_cast<int>(shown.size()) * FONTCELL;
        fill(p, SDL_Rect{cx, f.box.y + 2, 2, FONTCELL}, CURSOR);
    }
}

struct Button {
    // Not copied, so the string must outlive the button; the dialogs here pass literals.
    const char* label;
    SDL_Rect box;
};

void drawbutton(Panel& p, const Button& b)
{
    fill(p, b.box, TITLEBAR);
    outline(p, b.box, DIM);
    int len = static_cast<int>(std::strlen(b.label));
    // Centred: "Cancel" is 48 pixels wide, which leaves 8 on either side in a 64-wide button.
    text(p, b.box.x + (b.box.w - len * FONTCELL) / 2, b.box.y + 3, b.label, len, TEXT);
}

void drawtitle(Panel& p, int w, const std::string& title)
{
    fill(p, SDL_Rect{0, 0, w, 14}, TITLEBAR);
    // A 400-wide window has room for 49 characters, which end at x 398 when they start at 6.
    text(p, 6, 3, title, static_cast<size_t>(w / FONTCELL - 1), TEXT);
}

// The rows of a list across a w-wide window, the first at top: where a click picks a row.
constexpr SDL_Rect listarea(int top, int w, int rows)
{
    // Exactly the rows, without the margin of drawlistbox, so that a y inside it divides by ROW
    // into a valid row number.
    return SDL_Rect{8, top, w - 16, rows * ROW};
}

// The list's box, two pixels beyond its rows above and below.
void drawlistbox(Panel& p, const SDL_Rect& area, bool focused)
{
    const SDL_Rect box{area.x, area.y - 2, area.w, area.h + 4};
    fill(p, box, FIELDBACK);
    outline(p, box, focused ? CURSOR : DIM);
}

// One row of a list, at y; the chosen row has a bar behind it.
void drawlistrow(Panel& p, const SDL_Rect& area, int y, bool chosen, const std::string& s, size_t room, Rgb c)
{
    // Inset by two pixels, so that the bar leaves the list's outline visible. It must come before
    // the text, which is drawn over it.
    if (chosen)
        fill(p, SDL_Rect{area.x + 2, y, area.w - 4, ROW}, TITLEBAR);
    text(p, area.x + 6, y + 1, s, room, c);
}

// Anything but GOING ends the loop in runpanel.
enum Result { GOING, CONFIRMED, CANCELLED };

// What a requester does with the events of its window.
struct Dialog {
    // Positions arrive in requester pixels, already divided by the scale. key and click can end
    // the requester through their Result; typed and wheel can only change its state.
    virtual ~Dialog() = default;
    virtual void draw(Panel& p) = 0;
    virtual Result key(const SDL_Keysym& k) = 0;
    virtual void typed(const char* utf8) = 0;
    virtual Result click(int x, int y, int clicks) = 0;
    virtual void wheel(int rows) = 0;
};

// The program's window gives up the mouse while a requester is up, and gets it back after.
struct Grabs {
    // The state found by releasegrabs, kept until restoregrabs puts it back. grabbed is null when
    // no window held the input.
    SDL_bool relative = SDL_FALSE;
    int cursor = SDL_ENABLE;
    bool textinput = false;
    SDL_Window* grabbed = nullptr;
};

Grabs releasegrabs()
{
    Grabs g;
    // Everything is read before anything is changed, or the saved state would be the requester's
    // own.
    g.relative = SDL_GetRelativeMouseMode();
    g.cursor = SDL_ShowCursor(SDL_QUERY);
    g.textinput = SDL_IsTextInputActive();
    g.grabbed = SDL_GetGrabbedWindow();
    if (g.grabbed)
        SDL_SetWindowGrab(g.grabbed, SDL_FALSE);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
    // Characters reach the fields as SDL_TEXTINPUT events, which SDL sends only while text input
    // is on.
    SDL_StartTextInput();
    return g;
}

void restoregrabs(const Grabs& g)
{
    // Text input was switched on for the requester, so it is switched off only if the program had
    // it off.
    if (!g.textinput)
        SDL_StopTextInput();
    SDL_ShowCursor(g.cursor);
    SDL_SetRelativeMouseMode(g.relative);
    if (g.grabbed)
        SDL_SetWindowGrab(g.grabbed, SDL_TRUE);
}

// Window events of other windows and a quit request are kept for the program; input that
// arrived while the requester was up is dropped.
bool keepforlater(const SDL_Event& e, Uint32 mine)
{
    // The type is tested first because e.window is one member of a union and means something only
    // for window events.
    return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.windowID != mine);
}

void redraw(Panel& p, Dialog& d)
{
    SDL_SetRenderDrawColor(p.renderer, BACK.r, BACK.g, BACK.b, 255);
    SDL_RenderClear(p.renderer);
    d.draw(p);
    SDL_RenderPresent(p.renderer);
}

Result handle(const SDL_Event& e, Uint32 mine, int scale, Dialog& d, bool& dirty)
{
    // The cases that return leave this set and cause a redraw; those that break reach the reset at
    // the end, as nothing has changed. Window events count as changes too, which repaints the
    // panel after it was covered or exposed.
    dirty = true;
    switch (e.type) {
    case SDL_QUIT:
        return CANCELLED;
    case SDL_WINDOWEVENT:
        if (e.window.windowID == mine && e.window.event == SDL_WINDOWEVENT_CLOSE)
            return CANCELLED;
        return GOING;
    case SDL_KEYDOWN:
        return d.key(e.key.keysym);
    case SDL_TEXTINPUT:
        d.typed(e.text.text);
        return GOING;
    case SDL_MOUSEBUTTONDOWN:
        // Window pixels become requester pixels here: at scale 3, a click at x 100 is x 33 for the
        // dialog.
        if (e.button.windowID == mine && e.button.button == SDL_BUTTON_LEFT)
            return d.click(e.button.x / scale, e.button.y / scale, e.button.clicks);
        break;
    case SDL_MOUSEWHEEL:
        if (e.wheel.windowID == mine) {
            // SDL counts a turn away from the user as positive, while a positive row count here
            // moves down the list, hence the minus sign. A flipped wheel already has the opposite
            // sign.
            int rows = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
            d.wheel(rows * 3);
            return GOING;
        }
        break;
    default:
        break;
    }
    dirty = false;
    return GOING;
}

// Shows the panel and works the dialog until it is confirmed or cancelled.
Result runpanel(Panel& p, Dialog& d)
{
    // Paired with restoregrabs at the end. The loop is left by break rather than return, so the
    // pair holds on an error as well.
    Grabs grabs = releasegrabs();
    SDL_ShowWindow(p.window);
    SDL_RaiseWindow(p.window);
    SDL_SetWindowInputFocus(p.window);
    Uint32 mine = SDL_GetWindowID(p.window);
    // Kept events wait here instead of going straight back to the queue, where SDL_WaitEvent would
    // hand out the same ones again and again.
    std::vector<SDL_Event> later;
    Result r = GOING;
    redraw(p, d);
    while (r == GOING) {
        SDL_Event e;
        // Zero means that SDL failed while waiting; the requester then ends as if cancelled.
        if (!SDL_WaitEvent(&e)) {
            r = CANCELLED;
            break;
        }
        // A kept event is still handled below. A quit request therefore cancels the requester and
        // also reaches the program afterwards.
        if (keepforlater(e, mine))
            later.push_back(e);
        bool dirty = false;
        r = handle(e, mine, p.scale, d, dirty);
        if (r == GOING && dirty)
            redraw(p, d);
    }
    SDL_HideWindow(p.window);
    // Hiding the window makes events of its own. They are gathered now, so that the loop below
    // discards them together with leftover keys and clicks.
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (keepforlater(e, mine))
            later.push_back(e);
    // Pushed back only after the queue has been emptied, and in the order in which they arrived.
    for (SDL_Event& k : later)
        SDL_PushEvent(&k);
    restoregrabs(grabs);
    return r;
}

// ---------------------------------------------------------------- file requester

std::string joinpath(const std::string& drawer, const std::string& name)
{
    // An empty drawer is the current directory and gives the bare name. "work:" and "x" give
    // "work:x", "a/" and "x" give "a/x", "a" and "x" give "a/x".
    if (drawer.empty() || drawer.back() == '/' || drawer.back() == ':')
        return drawer + name;
    return drawer + "/" + name;
}

// Works on the text alone, without asking the file system. "a/b/" gives "a", "/usr" gives "/", and
// "a" gives the empty string, which stands for the current directory.
std::string parentof(std::string d)
{
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    // Above the current directory there is no name to cut off, so the path starts to climb with
    // "..".
    if (d.empty() || d == ".")
        return "..";
    if (d == "/")
        return d;
    size_t slash = d.rfind('/');
    std::string last = slash == std::string::npos ? d : d.substr(slash + 1);
    // Cutting a final ".." would go down again instead of up: the parent of "../.." is "../../..".
    if (last == "..")
        return d + "/..";
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : d.substr(0, slash);
}

bool isdirectory(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
    // examined counts as no directory.
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Entry {
    std::string name;
    bool dir;
};

// Drawers come before files, and names are compared without regard to case. Names that differ only
// in case fall back to a byte comparison, so the order does not depend on how the directory was
// read.
bool entrybefore(const Entry& a, const Entry& b)
{
    if (a.dir != b.dir)
        return a.dir;
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
}

constexpr int LISTTOP = 20;
constexpr int LISTROWS = 16;
constexpr int FIELDX = 72;
constexpr SDL_Rect FILELIST = listarea(LISTTOP, FILEW, LISTROWS);

struct FileDialog : Dialog {
    // The first three values are indexes into fields. LIST lies beyond that array, so focus must
    // be checked against it before fields[focus] is used.
    enum { FILEFIELD, DRAWER, PATTERN, LIST };
    std::string title;
    bool patterns = false;
    Field fields[3];
    int focus = FILEFIELD;
    std::vector<Entry> entries;
    bool unreadable = false;
    // The index of the entry in the first visible row.
    int top = 0;
    // The index of the chosen entry, or -1 for none, as after each reread.
    int cursor = -1;
    Button ok{"OK", {8, FILEH - 20, 64, 14}};
    Button parent{"Parent", {FILEW / 2 - 32, FILEH - 20, 64, 14}};
    Button cancel{"Cancel", {FILEW - 72, FILEH - 20, 64, 14}};

    FileDialog(const char* t, bool pat, const char* drawer, const char* file)
        : title(t), patterns(pat)
    {
        // From the top: the pattern (when asked for), the drawer, the file.
        const int order[3] = {PATTERN, DRAWER, FILEFIELD};
        const char* labels[3] = {"File", "Drawer", "Pattern"};
        // The rows start at 264 - 22 - 48 = 194. With a pattern field they lie at 194, 210 and
        // 226, clear of the list above and the buttons at 244.
        int y = FILEH - 22 - 3 * 16;
        for (int field : order) {
            fields[field].label = labels[field];
            fields[field].box = SDL_Rect{FIELDX, y, FILEW - FIELDX - 8, 12};
            if (field != PATTERN || patterns)
                y += 16;
        }
        // The hidden pattern field took no row, so drawer and file came out at 194 and 210. Moving
        // them down puts them at 210 and 226, where they are when the pattern shows.
        if (!patterns) {
            fields[DRAWER].box.y += 16;
            fields[FILEFIELD].box.y += 16;
        }
        fields[FILEFIELD].text = file;
        fields[DRAWER].text = drawer;
        fields[PATTERN].text = "*";
        // Must come last, because it reads the drawer and the pattern from the fields.
        reread();
    }

    Field& drawer() { return fields[DRAWER]; }
    Field& file() { return fields[FILEFIELD]; }

    void reread()
    {
        // Old indexes mean nothing in a new listing, so the view and the cursor start over with
        // it.
        entries.clear();
        top = 0;
        cursor = -1;
        const std::string& d = fields[DRAWER].text;
        if (d != "/")
            entries.push_back({"..", true});
        std::string pattern = patterns && !fields[PATTERN].text.empty() ? fields[PATTERN].text : "*";
        // A pattern that starts with a dot also brings in hidden names. Hidden drawers are then
        // listed whatever the rest of the pattern says.
        bool hidden = pattern[0] == '.';
        DIR* dir = opendir(d.empty() ? "." : d.c_str());
        // On failure the ".." entry is already in the list, except at "/", so the user can still
        // go up from a drawer that cannot be read.
        unreadable = dir == nullptr;
        if (!dir)
            return;
        // Sorting starts after "..", which keeps that entry on top.
        size_t first = entries.size();
        while (dirent* de = readdir(dir)) {
            std::string name = de->d_name;
            if (name == "." || name == ".." || (name[0] == '.' && !hidden))
                continue;
            bool isdir = isdirectory(joinpath(d, name));
            // Drawers are listed whatever the pattern, as they are the way to files further down.
            // FNM_PERIOD makes a leading dot match only a dot written in the pattern.
            if (isdir || fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
                entries.push_back({name, isdir});
        }
        closedir(dir);
        std::sort(entries.begin() + static_cast<long>(first), entries.end(), entrybefore);
    }

    void enter(const std::string& newdrawer)
    {
        // A path too long for the answer buffer is refused, and drawer and listing stay as they
        // were.
        if (newdrawer.size() > drawer().max)
            return;
        drawer().text = newdrawer;
        reread();
    }

    // A typed absolute path is split into its drawer and file.
    void splitfile()
    {
        std::string& f = file().text;
        size_t slash = f.rfind('/');
        if (f.empty() || f[0] != '/' || slash == std::string::npos)
            return;
        // "/tmp/a.txt" gives "/tmp" and "a.txt"; "/a.txt" gives "/" and "a.txt". The drawer is
        // taken first because f is the field itself and is overwritten next.
        drawer().text = slash == 0 ? "/" : f.substr(0, slash);
        f = f.substr(slash + 1);
    }

    Result confirm()
    {
        splitfile();
        std::string full = joinpath(drawer().text, file().text);
        // A directory name in the file field is entered rather than answered: "src" in the drawer
        // "proj" lists "proj/src" and empties the field. An empty file field confirms the drawer
        // alone.
        if (!file().text.empty() && isdirectory(full) && full.size() <= drawer().max) {
            drawer().text = full;
            file().text.clear();
            reread();
            focus = FILEFIELD;
            return GOING;
        }
        return CONFIRMED;
    }

    // Picking an entry: a drawer is entered, a file fills the file field.
    Result pick(int i, bool twice)
    {
        // Clicks below the last entry arrive here with an index that is too large and are ignored.
        if (i < 0 || i >= static_cast<int>(entries.size()))
            return GOING;
        cursor = i;
        const Entry& e = entries[static_cast<size_t>(i)];
        if (e.dir) {
            // Entering clears entries and leaves e dangling. The new path is a separate string
            // made beforehand, and e is not touched afterwards.
            enter(e.name == ".." ? parentof(drawer().text) : joinpath(drawer().text, e.name));
            return GOING;
        }
        file().text = e.name;
        return twice ? CONFIRMED : GOING;
    }

    void movecursor(int step)
    {
        int n = static_cast<int>(entries.size());
        if (n == 0)
            return;
        // With nothing chosen, a step down starts at the first entry and a step up at the last.
        // Otherwise large steps stop at the ends.
        cursor = std::clamp(cursor < 0 ? (step > 0 ? 0 : n - 1) : cursor + step, 0, n - 1);
        if (cursor < top)
            top = cursor;
        // Scrolls just far enough: a cursor at 21 with 16 rows makes the top entry 6.
        if (cursor >= top + LISTROWS)
            top = cursor - LISTROWS + 1;
        const Entry& e = entries[static_cast<size_t>(cursor)];
        // The name follows the cursor, so OK answers the highlighted file. On a drawer the field
        // keeps its text.
        if (!e.dir)
            file().text = e.name;
        focus = LIST;
    }

    void nextfocus(bool back)
    {
        const int order[4] = {FILEFIELD, DRAWER, PATTERN, LIST};
        int count = 4;
        int at = 0;
        while (order[at] != focus)
            at++;
        // Going back adds 3 modulo 4, which avoids a negative index. The pattern field is passed
        // over while it is not shown: from the drawer, Tab then goes to the list.
        do
            at = (at + (back ? count - 1 : 1)) % count;
        while (order[at] == PATTERN && !patterns);
        focus = order[at];
    }

    Result key(const SDL_Keysym& k) override
    {
        switch (k.sym) {
        case SDLK_ESCAPE:
            return CANCELLED;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Enter in the list acts like a double click: it enters a drawer or answers with a
            // file.
            if (focus == LIST)
                return cursor >= 0 ? pick(cursor, true) : GOING;
            // Here Enter applies the edited drawer or pattern to the listing. It takes another
            // Enter, now in the file field, to confirm.
            if (focus == DRAWER || focus == PATTERN) {
                reread();
                focus = FILEFIELD;
                return GOING;
            }
            return confirm();
        case SDLK_TAB:
            nextfocus((k.mod & KMOD_SHIFT) != 0);
            break;
        case SDLK_BACKSPACE:
            // With the list in focus there is no text to delete, so the key goes up one drawer.
            if (focus == LIST)
                enter(parentof(drawer().text));
            else
                backspace(fields[focus]);
            break;
        case SDLK_UP: movecursor(-1); break;
        case SDLK_DOWN: movecursor(1); break;
        case SDLK_PAGEUP: movecursor(-LISTROWS); break;
        case SDLK_PAGEDOWN: movecursor(LISTROWS); break;
        case SDLK_HOME: if (focus == LIST) movecursor(-static_cast<int>(entries.size())); break;
        case SDLK_END: if (focus == LIST) movecursor(static_cast<int>(entries.size())); break;
        default: break;
        }
        return GOING;
    }

    void typed(const char* utf8) override
    {
        // The list takes no text, so typing there goes on in the file field. This also keeps the
        // index below within fields.
        if (focus == LIST)
            focus = FILEFIELD;
        typeinto(fields[focus], utf8);
    }

    Result click(int x, int y, int clicks) override
    {
        if (inside(ok.box, x, y))
            return confirm();
        if (inside(cancel.box, x, y))
            return CANCELLED;
        if (inside(parent.box, x, y)) {
            enter(parentof(drawer().text));
            return GOING;
        }
        for (int i = 0; i < 3; i++)
            if ((i != PATTERN || patterns) && inside(fields[i].box, x, y))
                focus = i;
        if (inside(FILELIST, x, y)) {
            focus = LIST;
            // y 45 is (45 - 20) / 10 = row 2, counted from the first visible entry.
            return pick(top + (y - LISTTOP) / ROW, clicks >= 2);
        }
        return GOING;
    }

    void wheel(int rows) override
    {
        // The last full page: 40 entries allow a top of 24, and a list that fits does not scroll.
        // The cursor stays on its entry, which may leave the view.
        int most = std::max(0, static_cast<int>(entries.size()) - LISTROWS);
        top = std::clamp(top + rows, 0, most);
    }

    void draw(Panel& p) override
    {
        drawtitle(p, FILEW, title);
        drawlistbox(p, FILELIST, focus == LIST);
        size_t room = static_cast<size_t>((FILEW - 32) / FONTCELL);
        for (int row = 0; row < LISTROWS; row++) {
            int i = top + row;
            if (i >= static_cast<int>(entries.size()))
                break;
            const Entry& e = entries[static_cast<size_t>(i)];
            drawlistrow(p, FILELIST, LISTTOP + row * ROW, i == cursor, e.dir ? e.name + "/" : e.name, room,
                        e.dir ? DIRCOLOUR : TEXT);
        }
        // The message takes the row after the entries, since an unreadable drawer lists at most
        // "..".
        if (unreadable)
            text(p, 14, LISTTOP + static_cast<int>(entries.size()) * ROW + 1,
                 "(this drawer cannot be read)", room, DIM);
        for (int i = 0; i < 3; i++)
            if (i != PATTERN || patterns)
                drawfield(p, fields[i], focus == i);
        drawbutton(p, ok);
        drawbutton(p, parent);
        drawbutton(p, cancel);
    }
};

// ---------------------------------------------------------------- screen-mode requester

struct ModeChoice {
    uint32_t id;
    const char* name;
};
constexpr ModeChoice modechoices[] = {{MODEID_WINDOW, "Window"}, {MODEID_FULLSCREEN, "Full screen"}};
// Must match the length of modechoices, as it bounds the loops and the selection and sizes the
// list.
constexpr int NMODES = 2;

constexpr int MODEW = 240;
constexpr int MODEH = 108;
constexpr int MODETOP = 22;
constexpr SDL_Rect MODELIST = listarea(MODETOP, MODEW, NMODES);

struct ModeDialog : Dialog {
    // As in FileDialog, the last value is the list and no index into fields.
    enum { WIDTH, HEIGHT, MODES };
    Field fields[2];
    int focus = WIDTH;
    // Stays -1 when the initial id is neither of the choices; answer then leaves the id alone.
    int selected = -1;
    Button ok{"OK", {8, MODEH - 20, 64, 14}};
    Button cancel{"Cancel", {MODEW - 72, MODEH - 20, 64, 14}};

    ModeDialog(uint32_t id, int32_t w, int32_t h)
    {
        const char* labels[2] = {"Width", "Height"};
        for (int i = 0; i < 2; i++) {
            fields[i].label = labels[i];
            fields[i].box = SDL_Rect{72, MODETOP + NMODES * ROW + 12 + i * 16, 64, 12};
            // Five digits end at 99999, so a typed size fits an int32_t. A longer initial value
            // came from an int32_t and fits as well.
            fields[i].max = 5;
            fields[i].digits = true;
        }
        fields[WIDTH].text = w > 0 ? std::to_string(w) : "";
        fields[HEIGHT].text = h > 0 ? std::to_string(h) : "";
        for (int i = 0; i < NMODES; i++)
            if (modechoices[i].id == id)
                selected = i;
    }

    // An empty or zero size answers the size the requester started with.
    static int32_t sizeanswer(const Field& f, int32_t initial)
    {
        // std::stol throws on an empty string, so that case is answered before the call.
        long v = f.text.empty() ? 0 : std::stol(f.text);
        return v > 0 ? static_cast<int32_t>(v) : initial;
    }

    void answer(ScreenModeRequester* req) const
    {
        if (selected >= 0)
            req->sm_DisplayID = modechoices[selected].id;
        // The record still holds the initial size at this point, which is why it serves as the
        // fallback for its own new value.
        req->sm_DisplayWidth = sizeanswer(fields[WIDTH], req->sm_DisplayWidth);
        req->sm_DisplayHeight = sizeanswer(fields[HEIGHT], req->sm_DisplayHeight);
    }

    void select(int step)
    {
        // With nothing selected, a step in either direction picks the first choice.
        selected = std::clamp(selected < 0 ? 0 : selected + step, 0, NMODES - 1);
    }

    Result key(const SDL_Keysym& k) override
    {
        switch (k.sym) {
        case SDLK_ESCAPE:
            return CANCELLED;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return CONFIRMED;
        case SDLK_TAB:
            // Adding 2 modulo 3 is one step back: from the width field, Shift+Tab goes to the
            // list.
            focus = (focus + ((k.mod & KMOD_SHIFT) ? 2 : 1)) % 3;
            break;
        case SDLK_BACKSPACE:
            if (focus != MODES)
                backspace(fields[focus]);
            break;
        case SDLK_UP: select(-1); break;
        case SDLK_DOWN: select(1); break;
        default: break;
        }
        return GOING;
    }

    void typed(const char* utf8) override
    {
        if (focus == MODES)
            focus = WIDTH;
        typeinto(fields[focus], utf8);
    }

    Result click(int x, int y, int clicks) override
    {
        if (inside(ok.box, x, y))
            return CONFIRMED;
        if (inside(cancel.box, x, y))
            return CANCELLED;
        for (int i = 0; i < 2; i++)
            if (inside(fields[i].box, x, y))
                focus = i;
        if (inside(MODELIST, x, y)) {
            focus = MODES;
            // The list area is exactly two rows high, so y runs from 22 to 41 and the result is 0
            // or 1.
            selected = (y - MODETOP) / ROW;
            return clicks >= 2 ? CONFIRMED : GOING;
        }
        return GOING;
    }

    void wheel(int rows) override { select(rows > 0 ? 1 : -1); }

    void draw(Panel& p) override
    {
        drawtitle(p, MODEW, "Screen mode");
        drawlistbox(p, MODELIST, focus == MODES);
        for (int i = 0; i < NMODES; i++)
            drawlistrow(p, MODELIST, MODETOP + i * ROW, i == selected, modechoices[i].name, 28, TEXT);
        for (int i = 0; i < 2; i++)
            drawfield(p, fields[i], focus == i);
        drawbutton(p, ok);
        drawbutton(p, cancel);
    }
};

// ---------------------------------------------------------------- the requesters

// The program holds the address of req, the first member.
struct SdlFileRequest {
    FileRequester req;
    // The answer buffers live in the record and req points into them, so a confirmed answer is
    // visible to the program without new pointers.
    char drawer[FIELDMAX];
    char file[FIELDMAX];
    char title[256];
    bool patterns;
    Panel panel;
};
// Standard layout is what lets a pointer to the first member be cast back to the record, as
// AslRequest and FreeAslRequest do.
static_assert(std::is_standard_layout_v<SdlFileRequest>);

struct SdlModeRequest {
    ScreenModeRequester req;
    Panel panel;
};
static_assert(std::is_standard_layout_v<SdlModeRequest>);

void copytext(char* out, size_t size, const char* s)
{
    // Null becomes an empty string, and a text that is too long is cut to size - 1 bytes. The
    // result is always terminated.
    size_t n = s ? strnlen(s, size - 1) : 0;
    if (n)
        std::memcpy(out, s, n);
    out[n] = 0;
}

}  // namespace

FileRequester* AllocFileRequest(const FileRequestTags& tags)
{
    // The braces zero the record, so its panel starts with null pointers as openpanel needs. A
    // failed allocation gives null instead of an exception.
    SdlFileRequest* r = new (std::nothrow) SdlFileRequest{};
    if (!r)
        return nullptr;
    copytext(r->title, sizeof r->title, tags.ASLFR_TitleText);
    copytext(r->drawer, sizeof r->drawer, tags.ASLFR_InitialDrawer);
    copytext(r->file, sizeof r->file, tags.ASLFR_InitialFile);
    r->patterns = tags.ASLFR_DoPatterns;
    // These point into the record itself and are valid until FreeAslRequest. Their contents change
    // with each confirmed request.
    r->req.fr_Drawer = r->drawer;
    r->req.fr_File = r->file;
    if (!openpanel(r->panel, r->title[0] ? r->title : "Select a file", FILEW, FILEH)) {
        delete r;
        return nullptr;
    }
    return &r->req;
}

ScreenModeRequester* AllocScreenModeRequest(const ScreenModeTags& tags)
{
    SdlModeRequest* r = new (std::nothrow) SdlModeRequest{};
    if (!r)
        return nullptr;
    r->req = ScreenModeRequester{tags.ASLSM_InitialDisplayID, tags.ASLSM_InitialDisplayWidth,
                                 tags.ASLSM_InitialDisplayHeight};
    if (!openpanel(r->panel, "Screen mode", MODEW, MODEH)) {
        delete r;
        return nullptr;
    }
    return &r->req;
}

bool AslRequest(FileRequester* req)
{
    if (!req)
        return false;
    SdlFileRequest* r = reinterpret_cast<SdlFileRequest*>(req);
    // Starts from the record's present strings, so a second request opens with the answer of the
    // one before. The directory is read again each time.
    FileDialog d(r->title, r->patterns, r->drawer, r->file);
    if (runpanel(r->panel, d) != CONFIRMED)
        return false;
    // The fields keep to 1023 bytes, so nothing is cut here.
    copytext(r->drawer, sizeof r->drawer, d.drawer().text.c_str());
    copytext(r->file, sizeof r->file, d.file().text.c_str());
    return true;
}

bool AslRequest(ScreenModeRequester* req)
{
    if (!req)
        return false;
    SdlModeRequest* r = reinterpret_cast<SdlModeRequest*>(req);
    ModeDialog d(req->sm_DisplayID, req->sm_DisplayWidth, req->sm_DisplayHeight);
    if (runpanel(r->panel, d) != CONFIRMED)
        return false;
    // The one place where the mode answer is written, so a cancelled request leaves the program's
    // values untouched.
    d.answer(req);
    return true;
}

void FreeAslRequest(FileRequester* req)
{
    if (!req)
        return;
    SdlFileRequest* r = reinterpret_cast<SdlFileRequest*>(req);
    // The panel has no destructor, so its window must be closed before the record goes. Afterwards
    // req and the strings it points to are gone too.
    closepanel(r->panel);
    delete r;
}

void FreeAslRequest(ScreenModeRequester* req)
{
    if (!req)
        return;
    SdlModeRequest* r = reinterpret_cast<SdlModeRequest*>(req);
    closepanel(r->panel);
    delete r;
}
