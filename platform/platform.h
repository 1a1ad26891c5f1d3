// platform.h - the one door from the program to the host: libraries, arguments, files, memory, screen, input, timer, requesters.
//
// The calls keep the shape of the services the program was written against: a screen with
// screen buffers and a rastport, an input port drained message by message, a timer that
// tells the time since its last call, and file and screen-mode requesters whose answer
// fields are read however the requester was closed. Two backends provide them: platform/sdl
// for the real viewer and platform/headless for tests, benchmarks and kelmo-render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- libraries
// "graphics.library" and "intuition.library" bring up video and events, "lowlevel.library"
// the timer, "asl.library" the requesters. Null when the library cannot be opened.
struct Library;
Library* OpenLibrary(const char* name, uint32_t version);
void CloseLibrary(Library* lib);

// ---------------------------------------------------------------- process
// Ends the process with the code. The headless backend throws PlatformExit instead, so that
// a test can run the program's start-up and main loop in its own process and look after.
struct PlatformExit {
    int code;
};
[[noreturn]] void platform_exit(int code);

// Notes a platform call that matters for order checks ("OpenFile ENV:Kelmo.vars"). The
// headless backend keeps these in its event log; the SDL backend drops them.
void platform_event(const char* what);

// ---------------------------------------------------------------- arguments
// The command line is handed over once by the entry point. ReadArgs knows the one template
// the program uses, "FILE/A": exactly one argument, stored in array[0]. Null on failure.
struct RDArgs;
void platform_setargs(int argc, char** argv);
RDArgs* ReadArgs(const char* tmpl, const char** array, RDArgs* reuse);
void FreeArgs(RDArgs* args);

// ---------------------------------------------------------------- memory
// Zero-filled blocks; null when the block cannot be had (the headless backend can be told to
// fail a given allocation). FreeVec(nullptr) does nothing. Both may be called from any thread.
void* AllocVec(size_t bytes);
void FreeVec(void* block);

// ---------------------------------------------------------------- paths and files
// Joins a drawer and a file name in buffer (which holds the drawer): "/" is added unless the
// drawer is empty or ends in ":" or "/". Returns false, leaving the buffer as it was, when the
// result with its terminator would not fit in size bytes.
bool AddPart(char* buffer, const char* file, size_t size);

// Turns a program path into a host path: "ENV:" and "ENVARC:" become the settings
// directories, anything else is a host path already. False if out is too small (errno
// ENAMETOOLONG) or there is no home for the settings (ENOENT).
bool ResolvePath(const char* name, char* out, size_t outsize);

// fopen with the assigns resolved. Reading "ENV:X" that is missing while "ENVARC:X" exists
// first copies it into ENV:. Reading opens only a regular file, as OpenRegularFile (errno
// EISDIR for a directory, EINVAL for anything else that is no regular file). Null when the
// file cannot be opened, errno telling why. Every call is noted with platform_event
// ("OpenFile <name>", or "OpenFile <name> failed").
FILE* OpenFile(const char* name, const char* mode);

// OpenFile for reading a file that is taken whole: only a regular file opens. It is opened
// without waiting and looked at on what opened, so that a directory, a device or a pipe, or
// a name swapped for one, is refused and nothing blocks or reads without end. Null when
// refused or not opened, with *why the reason for a user ("Is a directory", "not a regular
// file", "No such file or directory"); *why is null when the file opened.
FILE* OpenRegularFile(const char* name, const char** why);
// The same for a path of the host as it is (no assigns, nothing logged): every file the
// programs read is opened by one of the two.
FILE* OpenRegularPath(const char* path, const char** why);

// fread of up to `bytes` bytes into `to` from where the file stands, which must be `offset`
// bytes into it, and the file left after what was read, as fread leaves it. A large read of
// a file that can be read at any place is cut into parts read side by side on the worker
// threads, with positioned reads; each part is handed to after(data, bytes) (when not null)
// on its thread once it is read (with the bytes it holds), so that the bytes can be worked
// on while they are at hand; parts start on whole multiples of 4096 bytes from `to`. The
// bytes read, counted from `offset` up to the first byte that could not be read: fewer than
// asked only where the file ends or a read fails.
size_t ReadFileAt(FILE* file, uint64_t offset, void* to, size_t bytes, void (*after)(uint8_t* data, size_t bytes));

// Replaces the file with the bytes, atomically: a temporary file in the same directory is
// written, flushed and renamed over the old one; the directory is made (0700) if missing. A
// symbolic link is written through, to its target, and the file keeps the mode it had.
// Temporaries that a killed save left beside the file are removed. On any failure the old
// file stays whole and false is returned, errno telling why. Noted with platform_event
// ("WriteFileAtomic <name>", or "... failed").
bool WriteFileAtomic(const char* name, const void* data, size_t bytes);

// The host path that path ends at once the symbolic links it names are followed (the path
// itself when it is none; a dangling link gives the file it would make), so that a file
// renamed into place replaces the link's target rather than the link. False (errno set) for
// a loop of links or a target that does not fit in outsize.
bool FollowLinks(const char* path, char* out, size_t outsize);

// Calls take(name, arg) for every regular file of the drawer (a host path; "" is the current
// drawer), symbolic links followed, in the order the directory gives them. False when the
// drawer cannot be read, errno telling why.
bool ExamineDrawer(const char* drawer, void (*take)(const char* name, void* arg), void* arg);

// The name of the drawer's entry that equals `name` without regard to case (the exact name
// first), a drawer when `wantdrawer`, else a regular file, symbolic links followed. False
// when there is none, it does not fit in outsize, or the drawer cannot be read.
bool MatchEntry(const char* drawer, const char* name, bool wantdrawer, char* out, size_t outsize);

// The user's pictures folder: XDG_PICTURES_DIR of the environment, else of user-dirs.dirs in
// ${XDG_CONFIG_HOME:-$HOME/.config} (as xdg-user-dir PICTURES reads it), the first that names
// a directory that exists by an absolute path; else "", the current directory. False when the
// folder's name does not fit in outsize.
bool PicturesDrawer(char* out, size_t outsize);

// Creates the file for writing, and only where nothing of that name exists yet (O_EXCL, mode
// 0644 less the umask; a symbolic link there counts as existing, dangling or not). Null when
// it cannot be made, errno EEXIST when the name is taken. Noted with platform_event
// ("CreateNewFile <name>", or "... failed").
FILE* CreateNewFile(const char* name);

// Opens for reading a file installed with the program (the default texture): name in
// share/kelmo beside the bin/ folder of the running executable, so that an installed tree
// works wherever it was put, else in the data folder the program was built for. Null when
// neither holds it.
FILE* OpenDataFile(const char* name);

// ---------------------------------------------------------------- timer
// Time since the previous call with the same context, unsigned 16.16 seconds, monotonic.
struct EClockVal {
    uint64_t last;      // backend's own clock reading at the previous call, 0 before the first
};
uint32_t ElapsedTime(EClockVal* ctx);

// ---------------------------------------------------------------- screen
// A bitmap is width x height palette indices, row stride BytesPerRow.
struct BitMap {
    uint8_t* Planes;
    int32_t BytesPerRow;
    int32_t Rows;
};

struct ViewPort;                 // what LoadRGB32 loads into; one per screen
struct ScreenBackend;            // the backend's own part of a screen

struct Screen {
    ViewPort* viewport;
    BitMap* bitmap;              // the screen's own bitmap, the one on display
    int32_t Width;
    int32_t Height;
    ScreenBackend* backend;
};

enum : uint32_t {
    OSCAN_TEXT = 1,
    MODEID_WINDOW = 0x00000000,
    MODEID_FULLSCREEN = 0x00001000,
};

struct TextAttr {
    const char* ta_Name;
    uint16_t ta_YSize;
    uint8_t ta_Style;
    uint8_t ta_Flags;
};
enum : uint8_t { FS_NORMAL = 0, FPF_ROMFONT = 1 };

// The attributes of a new screen, in the order the program passes them.
struct ScreenTags {
    uint32_t SA_DisplayID = 0;
    uint32_t SA_Overscan = OSCAN_TEXT;
    int32_t SA_Width = 0;
    int32_t SA_Height = 0;
    int32_t SA_Depth = 8;
    bool SA_AutoScroll = true;
    const uint16_t* SA_Pens = nullptr;      // terminated by 0xFFFF
    const char* SA_Title = nullptr;
    bool SA_ShowTitle = false;
    bool SA_Quiet = true;
    bool SA_Interleaved = true;
    const TextAttr* SA_Font = nullptr;
};
// Null when the mode is unknown, the size is below 1 or beyond what the host can show.
Screen* OpenScreenTags(const ScreenTags& tags);
// Whether a screen of this mode and size passes the test OpenScreenTags makes before it
// opens anything: the mode known, each side from 1 to what the host can show. A true answer
// does not promise the memory or the window that opening will need.
bool ScreenModeFits(uint32_t modeid, int32_t width, int32_t height);
void CloseScreen(Screen* screen);

// ---------------------------------------------------------------- window and input
enum : uint32_t {
    // The window was made another size by hand: MouseX and MouseY are its new width and
    // height in pixels. Only the last of several waiting is delivered. Delivered whatever
    // WA_IDCMP asks for, as the close request is.
    IDCMP_NEWSIZE = 0x00000002,
    // The window was uncovered or shown again and wants its picture drawn again; delivered
    // whatever WA_IDCMP asks for.
    IDCMP_REFRESHWINDOW = 0x00000004,
    IDCMP_MOUSEBUTTONS = 0x00000008,
    IDCMP_MOUSEMOVE = 0x00000010,
    IDCMP_CLOSEWINDOW = 0x00000200,
    IDCMP_RAWKEY = 0x00000400,
    IDCMP_DELTAMOVE = 0x00100000,
    IDCMP_VANILLAKEY = 0x00200000,
    // A file dropped on the window (the desktop's drag and drop): one message for each file,
    // IAddress its host path. Delivered whatever WA_IDCMP asks for, as the close request is.
    IDCMP_DROPFILE = 0x40000000,
};
// Raw keys: the cursor keys, Page Up, Page Down, Home, F1, F2 and F12 send their code when pressed and the
// code + IECODE_UP_PREFIX when released (held keys repeat the press). Each notch of the mouse
// wheel is one RAWKEY_WHEELUP (turned away from the user) or RAWKEY_WHEELDOWN, with no
// release; a wheel set to scroll the other way ("natural" scrolling) is turned back first.
enum : uint16_t {
    SELECTDOWN = 0x68, MENUDOWN = 0x69, MIDDLEDOWN = 0x6A,
    SELECTUP = 0xE8, MENUUP = 0xE9, MIDDLEUP = 0xEA,
    RAWKEY_UP = 0x4C, RAWKEY_DOWN = 0x4D, RAWKEY_RIGHT = 0x4E, RAWKEY_LEFT = 0x4F,
    RAWKEY_PAGEUP = 0x48, RAWKEY_PAGEDOWN = 0x49, RAWKEY_F12 = 0x6F,
    RAWKEY_F1 = 0x50, RAWKEY_F2 = 0x51, RAWKEY_HOME = 0x70,
    RAWKEY_WHEELUP = 0x7A, RAWKEY_WHEELDOWN = 0x7B,
    IECODE_UP_PREFIX = 0x80,
};

struct IntuiMessage {
    uint32_t Class;
    uint16_t Code;
    int16_t MouseX;              // with IDCMP_DELTAMOVE: the movement since the last report
    int16_t MouseY;
    // IDCMP_DROPFILE: the path, NUL-terminated, of any length; it belongs to the backend and
    // lasts until the message is replied, so the program copies what it keeps. Null in every
    // other message.
    const char* IAddress = nullptr;
};

struct MsgPort;
struct Window {
    MsgPort* UserPort;
    Screen* WScreen;
};

struct WindowTags {
    Screen* WA_CustomScreen = nullptr;
    bool WA_Activate = true;
    bool WA_ReportMouse = true;
    bool WA_Borderless = true;
    bool WA_RMBTrap = true;
    bool WA_NoCareRefresh = true;
    uint32_t WA_IDCMP = 0;
};
Window* OpenWindowTags(const WindowTags& tags);
void CloseWindow(Window* window);

// The next waiting message, or null when none waits. Every message taken is replied to.
IntuiMessage* GetMsg(MsgPort* port);
void ReplyMsg(IntuiMessage* msg);

// Waits until a message is at the port or about timeoutms milliseconds have passed, so that
// a program with nothing to draw gives the processor back. False, at once, where the backend
// does not wait: a full screen, which has the machine to itself, or the headless backend
// unless a test asks it to (headless_waits). True when it waited, whatever ended the wait.
bool WaitInput(Window* window, uint32_t timeoutms);
// Ends the WaitInput in progress, or the next one, at once, as a message would (none is
// delivered): for work that ends on another thread while the viewer waits. Safe from any
// thread, and while no window is open (the wake then waits for the next WaitInput).
void WakeInput();

// The window's title on the desktop, from now on (copied).
void SetWindowTitles(Window* window, const char* title);

// Makes the pointer invisible over the window (the image is zeroed pointer data).
void SetPointer(Window* window, const uint16_t* image, int32_t height, int32_t width,
                int32_t xoffset, int32_t yoffset);

// ---------------------------------------------------------------- screen buffers
enum : uint32_t { SB_SCREEN_BITMAP = 1 };
struct ScreenBuffer {
    BitMap* sb_BitMap;
    bool ownbitmap;              // slot 1 and 2 have bitmaps of their own
};
ScreenBuffer* AllocScreenBuffer(Screen* screen, BitMap* bitmap, uint32_t flags);
void ChangeScreenBuffer(Screen* screen, ScreenBuffer* sb);
void FreeScreenBuffer(Screen* screen, ScreenBuffer* sb);

// Waits for the next vertical blank (used only while the display is torn down).
void WaitTOF();

// ---------------------------------------------------------------- drawing
enum : uint8_t { JAM1 = 0, JAM2 = 1 };
struct RastPort {
    BitMap* bitmap = nullptr;
    int32_t cp_x = 0;
    int32_t cp_y = 0;
    uint8_t FgPen = 1;
    uint8_t BgPen = 0;
    uint8_t DrawMode = JAM2;
};
void InitRastPort(RastPort* rp);
void SetAPen(RastPort* rp, uint8_t pen);
void SetDrMd(RastPort* rp, uint8_t mode);
void Move(RastPort* rp, int32_t x, int32_t y);
// The 8x8 font: cell tops at cp_y - 6, each cell first filled with BgPen (JAM2), glyph in
// FgPen; clipped to the bitmap. Advances cp_x by 8 per character.
void Text(RastPort* rp, const char* string, size_t count);

// Copies the chunky array into the rastport's bitmap (bytes per row bpr), clipped to it.
void WriteChunkyPixels(RastPort* rp, int32_t xstart, int32_t ystart, int32_t xstop, int32_t ystop,
                       const uint8_t* array, int32_t bpr);

// 770 words: count and first colour, 256 x (r, g, b) with the value in the top byte, 0.
void LoadRGB32(ViewPort* vp, const uint32_t* table);

// Puts the screen's bitmap, through its palette, on the display. Called once per pass when
// the frame rastport is pointed back at screen buffer 0. Waits for the display's refresh
// only while SetVSync asked for it.
void PresentScreen(Screen* screen);

// Whether PresentScreen waits, once the picture is shown, for the display's next refresh:
// off at the start. It holds for the screen that is open and for those opened later. The
// SDL backend syncs OpenGL's buffer swap where it can, and otherwise waits out the rest of
// the display's refresh interval since the last picture; the headless backend only records
// it (headless_vsync, and "SetVSync on" / "SetVSync off" in its log).
void SetVSync(bool on);

// ---------------------------------------------------------------- workers
// Worker threads for the drawing inside a frame, started on first use, kept, and joined at
// exit. The number of threads starts as KELMO_THREADS says (a whole number; unset, empty or
// not a number is 0); 0 means one per core, 1 the caller alone; at most 256.
// platform_threads: how many threads platform_parallel uses now (at least 1).
int platform_threads();
// n threads from now on; 0 (or below) one per core.
void platform_setthreads(int n);
// Runs job(part, parts, arg) for every part from 0 to parts - 1, spread over the threads, the
// caller taking part, and returns when all are done. Parts are independent: no order between
// them is promised. A job that itself calls platform_parallel runs its parts on its own thread.
// The pool serves the thread the process started on (the frames' thread); called from any
// other thread, it runs every part on that thread, one after the other, and never waits for
// the pool nor keeps the frames waiting for it.
void platform_parallel(int parts, void (*job)(int part, int parts, void* arg), void* arg);

// ---------------------------------------------------------------- processor
// Where the program has vector code beside its plain code (both give the same bytes), which
// of them runs. Found once at start-up: the widest the processor has (VECTORS_AVX2 with
// AVX2 and FMA, else VECTORS_SSE2 on any x86-64), or VECTORS_PLAIN everywhere when
// KELMO_PLAIN is set to anything but "" or "0".
enum : int { VECTORS_PLAIN = 0, VECTORS_SSE2 = 1, VECTORS_AVX2 = 2 };
int platform_vectors();
// The code to run from now on, at most what the processor has; for tests that compare them.
// Not to be changed while a frame is drawn.
void platform_setvectors(int level);

// ---------------------------------------------------------------- requesters
enum : uint32_t { ASL_FileRequest = 0, ASL_ScreenModeRequest = 2 };

struct FileRequester {
    char* fr_Drawer;             // never null while the requester exists
    char* fr_File;
};
struct FileRequestTags {
    const char* ASLFR_TitleText = nullptr;
    bool ASLFR_DoPatterns = false;
    const char* ASLFR_InitialFile = nullptr;
    const char* ASLFR_InitialDrawer = nullptr;
};

struct ScreenModeRequester {
    uint32_t sm_DisplayID;
    int32_t sm_DisplayWidth;
    int32_t sm_DisplayHeight;
};
struct ScreenModeTags {
    bool ASLSM_DoWidth = true;
    bool ASLSM_DoHeight = true;
    bool ASLSM_DoOverscanType = true;
    uint32_t ASLSM_InitialDisplayID = 0;
    int32_t ASLSM_InitialDisplayWidth = 320;
    int32_t ASLSM_InitialDisplayHeight = 256;
};

// Null when the requester cannot be created (no display). AslRequest blocks until the
// requester closes and returns true for OK, false for Cancel. The answer fields are read
// either way: after OK they hold what the requester showed, after Cancel their initial values.
FileRequester* AllocFileRequest(const FileRequestTags& tags);
ScreenModeRequester* AllocScreenModeRequest(const ScreenModeTags& tags);
bool AslRequest(FileRequester* req);
bool AslRequest(ScreenModeRequester* req);
void FreeAslRequest(FileRequester* req);
void FreeAslRequest(ScreenModeRequester* req);
