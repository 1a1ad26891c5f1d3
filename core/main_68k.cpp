// main_68k.cpp - the program's entry point, its start-up and its single way out.
#include "core/main_68k.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/refinejob.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/screenmode.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/platform.h"

// Brings the program up step by step, hands control to the frame loop and gives back what is held
// when it ends. The start-up steps leave their results in globals, where a later step finds them.
// A step here that cannot go on ends in cleanup_exit, which does not return, so the code after it
// can count on success. Those same globals tell cleanup_exit what to release, null meaning not
// held. A reason stored by exitreason takes the place of the table's explanation for the next
// message.
__attribute__((used)) const char versiontag[] = "$VER: " KELMO_NAME " " KELMO_VERSION " (" KELMO_DATE ")";

Library* GfxBase = nullptr;
Library* IntuitionBase = nullptr;
Library* LowLevelBase = nullptr;
Library* AslBase = nullptr;
RDArgs* rdargs = nullptr;
char objpath[1024] = "";
char objectname[1024] = "";
char shownobject[1024] = "";
char exitreasontext[1400] = "";

namespace {

// The object file between its opening and the reader, which takes it over and closes it.
FILE* objectfile = nullptr;

const char usage[] =
    "Usage: kelmo FILE\n"
    "       kelmo -h | --help | --version\n"
    "Template: FILE/A\n"
    "\n"
    "Shows the LightWave object FILE (IFF FORM LWOB, LWO2 or LWO3) turning on screen, drawn\n"
    "in software in one of eight render modes. Without FILE a file requester asks for it.\n"
    "Settings are kept in ENV:Kelmo.vars and ENVARC:Kelmo.vars; the texture is\n"
    "Kelmo_envmap.chunky.\n"
    "\n"
    "The object turns as the mouse moves; cursor right makes it turn by itself.\n"
    "\n"
    "Mouse:\n"
    "  move               turn the object (the light instead, in light-rotating mode)\n"
    "  left button        quit\n"
    "  right button       next render mode\n"
    "  wheel              zoom in/out (by 1.1 a notch, 0.1 to 10 times)\n"
    "  a file dropped on the window   show that object\n"
    "Keys:\n"
    "  Esc, q, x          quit (the frame statistics are printed)\n"
    "  e                  the effect figure\n"
    "  u                  the surfaces: each polygon in its surface's colours\n"
    "  cursor left/right  rotation speed down/up\n"
    "  r                  stop the rotation\n"
    "  cursor up/down     dot brightness up/down\n"
    "  b                  next clear style: clear, fading trails, blur, rising blur\n"
    "  p                  dots on/off\n"
    "  d                  double-sided polygons on/off\n"
    "  i                  flip the polygons (inside out)\n"
    "  l                  rotating light on/off\n"
    "  f                  fps meter on/off\n"
    "  c                  internal c2p on/off (kept in the settings only)\n"
    "  0                  all gammas back to 1.0\n"
    "  1, 2, 3            red, green, blue gamma down\n"
    "  4, 5, 6            red, green, blue gamma up\n"
    "  m                  choose the screen mode and size\n"
    "  t                  choose the env-map texture\n"
    "  s                  save the settings to ENV:\n"
    "  S                  save the settings to ENV: and ENVARC:\n"
    "  w, W               load the settings from ENV:, ENVARC:\n"
    "  R                  reset the settings to their defaults\n"
    "  o                  open another object (the file requester)\n"
    "  Page Down/Up       the next/previous object in its folder (round at the ends)\n"
    "  F12                save the picture as kelmo-NNNN.png in the pictures folder\n"
    "  v                  wait for the display's refresh after each picture on/off\n";
static_assert(FRAMEFUNCS == 8, "the usage text counts the render modes in words");

// What the fatal messages that come with no reason of their own mean for the user, and
// whether they are about the object file.
struct Explanation {
    const char* message;
    bool aboutobject;
    const char* reason;
};

const Explanation explanations[] = {
    {"No filename given\n", false, "no object file was named (kelmo FILE) or chosen in the requester"},
    {"This is not a(n) LW object\n", true, "not a LightWave object"},
    {"nincs polygon az objektben!\n", true, "no polygon in the object"},
    {"Couldn't allocate PNTS chunk memory\n", true, "not enough memory for its points"},
    {"Couldn't allocate POLS chunk memory\n", true, "not enough memory for its polygons"},
    {"Couldn't allocate SRFS chunk memory\n", true, "not enough memory for its surfaces"},
    {"Couldn't allocate TAGS chunk memory\n", true, "not enough memory for its surfaces"},
    {"Couldn't allocate LAYR chunk memory\n", true, "not enough memory for its layers"},
    {"Couldn't allocate *lwopoints2 memory\n", true, "not enough memory for its points"},
    {"Couldn't allocate *lwopoints3 memory\n", true, "not enough memory for its points"},
    {"Couldn't allocate *lwonormals2 memory\n", true, "not enough memory for its points"},
    {"Couldn't allocate *lwonormals3 memory\n", true, "not enough memory for its points"},
    {"Couldn't allocate *lwofis memory\n", true, "not enough memory for its points"},
    {"Couldn't allocate envmap filebuffer memory\n", false, "not enough memory for the texture"},
    {"Couldn't allocate 'dot' memory\n", false, "not enough memory for the dot sprite"},
};

// The line on standard error after a fatal message. The libraries' messages have none here:
// the backend says on standard error why it has no display.
void explainexit(const char* message)
{
    // A stored reason tells of the actual failure, so it wins and the table is not searched.
    if (exitreasontext[0]) {
        std::fprintf(stderr, "%s\n", exitreasontext);
        return;
    }
    for (const Explanation& e : explanations) {
        if (std::strcmp(message, e.message) != 0)
            continue;
        // objectname is empty until openobjectfile has run; the line then goes out without a file
        // name.
        if (e.aboutobject && objectname[0])
            std::fprintf(stderr, "kelmo: %s: %s\n", objectname, e.reason);
        else
            std::fprintf(stderr, "kelmo: %s\n", e.reason);
        return;
    }
}

// Takes the pointer by reference so that the caller's own variable becomes null, and a second
// release of it does nothing.
template <class T> void release(T*& block)
{
    if (block) {
        FreeVec(block);
        block = nullptr;
    }
}

void closelibrary(Library*& base)
{
    if (base) {
        CloseLibrary(base);
        base = nullptr;
    }
}

// --help and --version answer at once, before anything is opened.
void answeroption(int argc, char** argv)
{
    // Only the first argument is compared; one that is neither option falls through and is left
    // for ReadArgs.
    if (argc < 2 || !argv[1])
        return;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(usage, stdout);
        cleanup_exit(nullptr);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        // Skips the six characters of "$VER: ", which leaves "Kelmo 0.67 (23-Feb-2005)".
        std::printf("%s\n", versiontag + 6);
        cleanup_exit(nullptr);
    }
}

Library* openlibrary(const char* name, uint32_t version, const char* message)
{
    Library* base = OpenLibrary(name, version);
    // The caller gets a base that is never null. If the third library fails, the first two are
    // already in their globals and cleanup_exit closes them.
    if (!base)
        cleanup_exit(message);
    return base;
}

void openlibraries()
{
    GfxBase = openlibrary("graphics.library", 39, "Couldn't open Gfx V39\n");
    IntuitionBase = openlibrary("intuition.library", 39, "Couldn't open Intuition V39\n");
    LowLevelBase = openlibrary("lowlevel.library", 39, "Couldn't open LowLevel V39\n");
    AslBase = openlibrary("asl.library", 38, "Couldn't open Asl V38\n");
}

const char* objectfilename(int argc)
{
    // An argc of 0 is a start from Workbench, with no command line to parse. Otherwise /A makes
    // the name required, so ReadArgs fails without one and the requester is the fallback. The name
    // returned belongs to rdargs, which therefore stays held until cleanup_exit.
    if (argc != 0) {
        const char* array[1] = {nullptr};
        rdargs = ReadArgs("FILE/A", array, nullptr);
        if (rdargs && array[0])
            return array[0];
    }
    // askobjectfile leaves objpath untouched when it gets no requester, so it is emptied here
    // first. The path decides below, not the return value.
    objpath[0] = 0;
    askobjectfile(nullptr);              // Cancel leaves the answer empty, or as it started
    if (!objpath[0])
        cleanup_exit("No filename given\n");
    return objpath;
}

void loadtexture()
{
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    if (!envmapbuf)
        cleanup_exit("Couldn't allocate envmap filebuffer memory\n");
    // The reason for a failed first attempt is not reported, since two more sources follow: the
    // installed texture, then the user's choice.
    const char* why = nullptr;
    if (readenvmapfile(&why))
        return;
    if (FILE* installed = OpenDataFile(ENVMAP_DEFAULT)) {   // the texture installed with the program
        readenvmap(installed);
        return;
    }
    askenvmapfile();
    readenvmapfileorexit();
}

} // namespace

bool askobjectfile(const char* drawer)
{
    FileRequestTags tags;
    tags.ASLFR_TitleText = "Select a LightWave Object";
    tags.ASLFR_DoPatterns = true;
    tags.ASLFR_InitialDrawer = drawer;
    FileRequester* req = AllocFileRequest(tags);
    if (!req)
        return false;
    const bool ok = AslRequest(req);
    // These strings belong to the requester, so the path is built in objpath before
    // FreeAslRequest.
    const char* answer = req->fr_Drawer ? req->fr_Drawer : "";
    const char* file = req->fr_File ? req->fr_File : "";
    objpath[0] = 0;
    // The drawer needs room for its terminator: 1023 characters fit, 1024 do not. When AddPart
    // cannot add the file name, the path is emptied, so that a bare drawer is not taken for an
    // object.
    if (std::strlen(answer) < sizeof objpath) {
        std::strcpy(objpath, answer);
        if (!AddPart(objpath, file, sizeof objpath))
            objpath[0] = 0;
    }
    FreeAslRequest(req);
    return ok;
}

void kelmo_main(int argc, char** argv)
{
    answeroption(argc, argv);
    std::strcpy(envmapfilename, ENVMAP_DEFAULT);
    quitflag = 0;
    moderequest = 0;
    displayrequest = 0;
    platform_setargs(argc, argv);

    openlibraries();
    objectfile = openobjectfile(objectfilename(argc));

    if (!loadvars(VARS_ENV))
        choosescreenmode();

    FILE* file = objectfile;
    objectfile = nullptr;
    readobject(file, objectname);
    std::strcpy(shownobject, objectname);

    loadtexture();
    dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
    if (!dot)
        cleanup_exit("Couldn't allocate 'dot' memory\n");
    prepareobject();
    if (!screen)
        opendisplay();
    mainloop();
}

FILE* openobjectfile(const char* name)
{
    std::snprintf(objectname, sizeof objectname, "%s", name);
    const char* why = nullptr;
    FILE* file = OpenRegularFile(name, &why);
    if (!file) {
        exitreason(name, "%s", why ? why : std::strerror(errno));
        cleanup_exit("File open error\n");
    }
    return file;
}

void cleanup_exit(const char* message)
{
    // A refinement in the background ends before anything it could reach is taken down.
    stoprefine();
    // Only when an end comes between opening the object file and reading it.
    if (objectfile) {
        std::fclose(objectfile);
        objectfile = nullptr;
    }

    releaseworkarrays();
    release(envmapbuf);
    if (rdargs) {
        FreeArgs(rdargs);
        rdargs = nullptr;
    }
    closedisplay();
    closelibrary(AslBase);
    closelibrary(LowLevelBase);
    closelibrary(IntuitionBase);
    closelibrary(GfxBase);
    release(dot);

    if (message)
        std::fputs(message, stdout);
    std::fflush(stdout);
    if (message)
        explainexit(message);
    exitreasontext[0] = 0;
    platform_exit(message ? 20 : 0);
}

// "kelmo: FILE: REASON", cut to the buffer.
static void vexitreason(const char* file, const char* format, va_list args)
{
    int n = file ? std::snprintf(exitreasontext, sizeof exitreasontext, "kelmo: %s: ", file)
                 : std::snprintf(exitreasontext, sizeof exitreasontext, "kelmo: ");
    // snprintf returns the length it wanted, even when it cut the text. The test keeps the
    // subtraction from wrapping round: "kelmo: x.lwo: " is 14 characters, leaving 1386 for the
    // reason, while a prefix of 1400 or more gets none.
    if (n >= 0 && static_cast<size_t>(n) < sizeof exitreasontext)
        std::vsnprintf(exitreasontext + n, sizeof exitreasontext - n, format, args);
}

void exitreason(const char* file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vexitreason(file, format, args);
    va_end(args);
}

void tellfailure(const char* message)
{
    explainexit(message);
    // explainexit does not clear the reason; left in place, it would be printed for a later,
    // unrelated message.
    exitreasontext[0] = 0;
}

void tellexitreason(const char* after)
{
    // Without a stored reason nothing is printed, not even `after`; the table is not consulted.
    if (exitreasontext[0])
        std::fprintf(stderr, "%s%s\n", exitreasontext, after ? after : "");
    exitreasontext[0] = 0;
}
