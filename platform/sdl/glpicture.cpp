// glpicture.cpp - the screen's picture drawn by OpenGL: the 8-bit bitmap and the palette as textures, the look-up in a shader.
//
// The bitmap goes up as a one-channel texture of palette indices, the palette as a 256 x 1
// colour texture, and a quad over the picture's rectangle looks each index up, nearest
// neighbour both ways: the CPU only copies one byte a pixel. GL itself is loaded by SDL when
// the window is made, and its entry points are fetched by name, so the program neither links
// against GL nor needs its headers; where any of it is missing the caller draws on the CPU.
#include "platform/sdl/glpicture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// ---------------------------------------------------------------- the part of GL used

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLboolean = unsigned char;
using GLchar = char;
using GLfloat = float;
using GLbitfield = unsigned int;
using GLubyte = unsigned char;
using GLsizeiptr = ptrdiff_t;

// Opens a window with an OpenGL context, keeps an indexed picture and its palette there, and draws
// frames from them. glpicture_open tries a desktop context and then an ES 2 one, each on a fresh
// window, and setup() builds the objects that glpicture_show relies on for every frame.
// glpicture_palette only stores colours and marks them new; the next glpicture_show sends them up.
// Calls that reach GL first make the picture's context current, since the requesters may have
// renderers of their own. A failed open leaves nothing behind but a reason, and glpicture_close
// can hand the window on to the caller.
enum : GLenum {
    GL_NO_ERROR = 0,
    GL_TRIANGLE_STRIP = 0x0005,
    GL_DITHER = 0x0BD0,
    GL_BLEND = 0x0BE2,
    GL_DEPTH_TEST = 0x0B71,
    GL_SCISSOR_TEST = 0x0C11,
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    GL_MAX_TEXTURE_SIZE = 0x0D33,
    GL_TEXTURE_2D = 0x0DE1,
    GL_RENDERER = 0x1F01,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_FLOAT = 0x1406,
    GL_RGBA = 0x1908,
    GL_LUMINANCE = 0x1909,
    GL_NEAREST = 0x2600,
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_TEXTURE_WRAP_S = 0x2802,
    GL_TEXTURE_WRAP_T = 0x2803,
    GL_CLAMP_TO_EDGE = 0x812F,
    GL_TEXTURE0 = 0x84C0,
    GL_TEXTURE1 = 0x84C1,
    GL_ARRAY_BUFFER = 0x8892,
    GL_STATIC_DRAW = 0x88E4,
    GL_FRAGMENT_SHADER = 0x8B30,
    GL_VERTEX_SHADER = 0x8B31,
    GL_COMPILE_STATUS = 0x8B81,
    GL_LINK_STATUS = 0x8B82,
    GL_COLOR_BUFFER_BIT = 0x4000,
};

// Entry points of one context, named without their "gl" prefix. The slots are null until loadgl()
// fills them, and one that was not found stays null, so code that runs after a failed load must
// test before calling.
struct Gl {
    GLenum (*GetError)();
    void (*GetIntegerv)(GLenum, GLint*);
    const GLubyte* (*GetString)(GLenum);
    void (*Disable)(GLenum);
    void (*PixelStorei)(GLenum, GLint);
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Clear)(GLbitfield);
    void (*GenTextures)(GLsizei, GLuint*);
    void (*DeleteTextures)(GLsizei, const GLuint*);
    void (*BindTexture)(GLenum, GLuint);
    void (*ActiveTexture)(GLenum);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void (*TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    void (*GenBuffers)(GLsizei, GLuint*);
    void (*DeleteBuffers)(GLsizei, const GLuint*);
    void (*BindBuffer)(GLenum, GLuint);
    void (*BufferData)(GLenum, GLsizeiptr, const void*, GLenum);
    GLuint (*CreateShader)(GLenum);
    void (*ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    void (*CompileShader)(GLuint);
    void (*GetShaderiv)(GLuint, GLenum, GLint*);
    void (*DeleteShader)(GLuint);
    GLuint (*CreateProgram)();
    void (*AttachShader)(GLuint, GLuint);
    void (*BindAttribLocation)(GLuint, GLuint, const GLchar*);
    void (*LinkProgram)(GLuint);
    void (*GetProgramiv)(GLuint, GLenum, GLint*);
    void (*DeleteProgram)(GLuint);
    void (*UseProgram)(GLuint);
    GLint (*GetUniformLocation)(GLuint, const GLchar*);
    void (*Uniform1i)(GLint, GLint);
    void (*VertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
    void (*EnableVertexAttribArray)(GLuint);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
};

template <class F> bool entry(F& slot, const char* name)
{
    void* p = SDL_GL_GetProcAddress(name);
    slot = reinterpret_cast<F>(p);
    return p != nullptr;
}

bool loadgl(Gl& gl)
{
    bool ok = true;
// entry() stands before "&& ok" so that it runs even after an earlier name was missing: release()
// may need the delete functions found later in the list. KELMO_GL(Clear) fills gl.Clear from
// "glClear".
#define KELMO_GL(fn) ok = entry(gl.fn, "gl" #fn) && ok
    KELMO_GL(GetError); KELMO_GL(GetIntegerv); KELMO_GL(GetString); KELMO_GL(Disable);
    KELMO_GL(PixelStorei); KELMO_GL(Viewport); KELMO_GL(ClearColor); KELMO_GL(Clear);
    KELMO_GL(GenTextures); KELMO_GL(DeleteTextures); KELMO_GL(BindTexture); KELMO_GL(ActiveTexture);
    KELMO_GL(TexParameteri); KELMO_GL(TexImage2D); KELMO_GL(TexSubImage2D);
    KELMO_GL(GenBuffers); KELMO_GL(DeleteBuffers); KELMO_GL(BindBuffer); KELMO_GL(BufferData);
    KELMO_GL(CreateShader); KELMO_GL(ShaderSource); KELMO_GL(CompileShader); KELMO_GL(GetShaderiv);
    KELMO_GL(DeleteShader); KELMO_GL(CreateProgram); KELMO_GL(AttachShader);
    KELMO_GL(BindAttribLocation); KELMO_GL(LinkProgram); KELMO_GL(GetProgramiv);
    KELMO_GL(DeleteProgram); KELMO_GL(UseProgram); KELMO_GL(GetUniformLocation); KELMO_GL(Uniform1i);
    KELMO_GL(VertexAttribPointer); KELMO_GL(EnableVertexAttribArray); KELMO_GL(DrawArrays);
#undef KELMO_GL
    return ok;
}

// ---------------------------------------------------------------- shaders

// The quad's corners run from (0, 0) at the picture's top left to (1, 1); texture row 0 is
// the bitmap's first row.
const char* const VERTEX = R"(
attribute vec2 corner;
varying vec2 at;
void main()
{
    at = corner;
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
)";

// An index i reads back as i / 255; (i + 0.5) / 256 is the middle of palette texel i, half a
// texel from either edge, far more than any rounding on the way.
const char* const FRAGMENT = R"(
uniform sampler2D picture;
uniform sampler2D palette;
varying vec2 at;
void main()
{
    float index = texture2D(picture, at).r;
    gl_FragColor = texture2D(palette, vec2(index * (255.0 / 256.0) + (0.5 / 256.0), 0.5));
}
)";

// The shader bodies are shared, and only these heads differ. #version has to come before any other
// statement, so the head is always the first piece of source.
const char* const DESKTOPHEAD = "#version 110\n";
// ES fragment shaders have no default precision for float, so one must be declared; highp is
// optional there, hence the test.
const char* const ESHEAD =
    "#version 100\n"
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n";

// Top left, top right, bottom left, bottom right: the order in which a triangle strip makes a
// rectangle out of corners 0, 1, 2 and 1, 2, 3.
const GLfloat CORNERS[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// Returns 0 on failure, with the half-made shader already deleted, so the caller has only non-zero
// names to clean up.
GLuint compile(const Gl& gl, GLenum kind, const char* head, const char* body)
{
    const GLuint s = gl.CreateShader(kind);
    if (!s)
        return 0;
    const GLchar* parts[2] = {head, body};
    // Null lengths mean that both pieces are zero-terminated strings.
    gl.ShaderSource(s, 2, parts, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const Gl& gl, const char* head)
{
    const GLuint vs = compile(gl, GL_VERTEX_SHADER, head, VERTEX);
    const GLuint fs = compile(gl, GL_FRAGMENT_SHADER, head, FRAGMENT);
    GLuint p = vs && fs ? gl.CreateProgram() : 0;
    if (p) {
        gl.AttachShader(p, vs);
        gl.AttachShader(p, fs);
        // A binding takes effect only at the next link, so it must come before LinkProgram.
        // Location 0 is the one that setup() and glpicture_show feed with the corners.
        gl.BindAttribLocation(p, 0, "corner");
        gl.LinkProgram(p);
        GLint ok = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(p);
            p = 0;
        }
    }
    // A shader still attached to a program is only marked for deletion and goes when the program
    // does, so this is right after success and failure alike.
    if (vs)
        gl.DeleteShader(vs);
    if (fs)
        gl.DeleteShader(fs);
    return p;
}

// Sets up the texture bound to the active unit. Blending would be wrong for indices: halfway
// between 10 and 20 lies 15, an unrelated colour. The default minifying filter also expects
// mipmaps, which are never uploaded, and ES 2 needs clamping for sizes that are not powers of two.
void nearest(const Gl& gl)
{
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

enum class Flavour { desktop, es2 };

// Asks for 8 bits a channel, so that every palette colour reaches the screen unchanged, and
// for no depth or stencil buffer.
void askfor(Flavour f)
{
    // The attributes are global to SDL and stay set, so each attempt starts from the defaults.
    // They must be set before the window is created, as they influence its pixel format.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (f == Flavour::es2) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    }
}

} // namespace

// Holds the window, its context and the GL names made in it; a name of 0 means not made yet. w and
// h are the size of the picture texture, not of the window.
struct GlPicture {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Gl gl{};
    GLuint program = 0, picture = 0, palette = 0, corners = 0;
    int32_t w = 0, h = 0;
    // Starts true so that the first frame uploads the palette even if no colours were set.
    bool palettenew = true;
    // Four bytes per colour in the order red, green, blue, alpha, as GL_RGBA with GL_UNSIGNED_BYTE
    // reads them on either byte order.
    GLubyte rgba[256 * 4] = {};
};

namespace {

// Copes with a setup that stopped halfway, deleting only what exists and has a delete function.
// The window is left to the caller, and must still exist here because making the context current
// needs it.
void release(GlPicture* gp)
{
    if (gp->context) {
        SDL_GL_MakeCurrent(gp->window, gp->context);
        const Gl& gl = gp->gl;
        if (gp->program && gl.DeleteProgram)
            gl.DeleteProgram(gp->program);
        if (gp->picture && gl.DeleteTextures)
            gl.DeleteTextures(1, &gp->picture);
        if (gp->palette && gl.DeleteTextures)
            gl.DeleteTextures(1, &gp->palette);
        if (gp->corners && gl.DeleteBuffers)
            gl.DeleteBuffers(1, &gp->corners);
        SDL_GL_MakeCurrent(gp->window, nullptr);
        SDL_GL_DeleteContext(gp->context);
        gp->context = nullptr;
    }
    // Cleared names let the next attempt start afresh and make a second release harmless.
    gp->program = gp->picture = gp->palette = gp->corners = 0;
}

// Program, textures and the quad in the current context; false with the reason in why.
bool setup(GlPicture* gp, Flavour f, const char** why)
{
    Gl& gl = gp->gl;
    if (!loadgl(gl)) {
        *why = "the OpenGL library lacks shaders";
        return false;
    }
    // Stays 0 if the query fails, which then refuses the picture instead of trusting an unknown
    // limit.
    GLint most = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (most < gp->w || most < gp->h) {
        *why = "the picture is larger than an OpenGL texture can be";
        return false;
    }
    gp->program = link(gl, f == Flavour::es2 ? ESHEAD : DESKTOPHEAD);
    if (!gp->program) {
        *why = "the palette shader did not compile";
        return false;
    }
    // Uniform1i writes to the program in use, so this has to come first. The values 0 and 1 are
    // texture units, not texture names.
    gl.UseProgram(gp->program);
    gl.Uniform1i(gl.GetUniformLocation(gp->program, "picture"), 0);
    gl.Uniform1i(gl.GetUniformLocation(gp->program, "palette"), 1);

    // Rows are packed without padding. With the default alignment of 4, a picture 321 bytes wide
    // would be read as if its rows were 324 bytes long.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.GenTextures(1, &gp->picture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, gp->picture);
    nearest(gl);
    // Null data only reserves the storage; the pixels arrive with glpicture_show. A luminance
    // texel gives the shader its value in the red channel, where the look-up reads it.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, gp->w, gp->h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
    gl.GenTextures(1, &gp->palette);
    // The palette keeps unit 1 and the picture unit 0, matching the uniforms set above.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, gp->palette);
    nearest(gl);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, gp->rgba);

    gl.GenBuffers(1, &gp->corners);
    gl.BindBuffer(GL_ARRAY_BUFFER, gp->corners);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof CORNERS, CORNERS, GL_STATIC_DRAW);
    // With a buffer bound the pointer is an offset into it, so null means its start: two floats a
    // corner, tightly packed.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, 0, 0, nullptr);
    gl.EnableVertexAttribArray(0);

    // Dithering or blending could change the palette's colours, and a scissor would cut into the
    // clearing of the window.
    for (GLenum cap : {GL_DITHER, GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST})
        gl.Disable(cap);
    // GL keeps an error until it is read, so this one check covers the calls above.
    if (gl.GetError() != GL_NO_ERROR) {
        *why = "OpenGL refused the picture's textures";
        return false;
    }
    return true;
}

// One flavour of context on a new window; the window is destroyed again on failure.
bool tryopen(GlPicture* gp, Flavour f, const char* title, int x, int y, int winw, int winh,
             uint32_t flags, const char** why)
{
    askfor(f);
    gp->window = SDL_CreateWindow(title, x, y, winw, winh, flags | SDL_WINDOW_OPENGL);
    if (gp->window) {
        gp->context = SDL_GL_CreateContext(gp->window);
        // The order matters: setup() fetches entry points and makes objects, which needs the
        // context to be current.
        if (gp->context && SDL_GL_MakeCurrent(gp->window, gp->context) == 0 && setup(gp, f, why)) {
            // Swaps do not wait for the display until glpicture_vsync asks for it.
            SDL_GL_SetSwapInterval(0);
            return true;
        }
        if (!gp->context)
            *why = "no OpenGL context";
    } else {
        *why = "no OpenGL window";
    }
    // The context goes before its window, because release() still makes it current on that window.
    release(gp);
    if (gp->window)
        SDL_DestroyWindow(gp->window);
    gp->window = nullptr;
    // Entry points belong to the context they were fetched for and must not carry over to the
    // other flavour.
    gp->gl = Gl{};
    return false;
}

} // namespace

// Returns null on failure. The reason placed in why is a constant string that the caller must not
// free; it is empty on success, and why itself may be null.
GlPicture* glpicture_open(const char* title, int x, int y, int winw, int winh, uint32_t flags,
                          int32_t w, int32_t h, const char** why)
{
    static const char* none = "";
    const char* reason = "no OpenGL";
    GlPicture* gp = new (std::nothrow) GlPicture{};
    if (gp) {
        gp->w = w;
        gp->h = h;
        // Opaque black until glpicture_palette is called; the rest of rgba starts at zero.
        for (int i = 0; i < 256; i++)
            gp->rgba[4 * i + 3] = 255;
        bool ok = false;
        // Desktop first, ES 2 only if that fails. When both fail, the reason comes from the later
        // attempt that set one.
        for (Flavour f : {Flavour::desktop, Flavour::es2})
            if (!ok)
                ok = tryopen(gp, f, title, x, y, winw, winh, flags, &reason);
        if (!ok) {
            delete gp;
            gp = nullptr;
        }
    }
    // Later windows (the requesters' renderers) get SDL's own choices again.
    SDL_GL_ResetAttributes();
    if (why)
        *why = gp ? none : reason;
    return gp;
}

SDL_Window* glpicture_window(GlPicture* gp) { return gp ? gp->window : nullptr; }

// Mesa's and others' rasterizers that run on the CPU, by the names they give themselves.
bool glpicture_software(GlPicture* gp)
{
    // GL_RENDERER can only be asked of a current context. False therefore also covers the cases
    // where the renderer's name cannot be learned.
    if (!gp || SDL_GL_MakeCurrent(gp->window, gp->context) != 0)
        return false;
    const char* name = reinterpret_cast<const char*>(gp->gl.GetString(GL_RENDERER));
    if (!name)
        return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader", "SWR"})
        if (std::strstr(name, soft))
            return true;
    return false;
}

// With keepwindow the window outlives the picture and becomes the caller's to destroy; otherwise
// it is destroyed here and the result is null.
SDL_Window* glpicture_close(GlPicture* gp, bool keepwindow)
{
    if (!gp)
        return nullptr;
    release(gp);
    SDL_Window* w = gp->window;
    delete gp;
    if (!keepwindow && w) {
        SDL_DestroyWindow(w);
        w = nullptr;
    }
    return w;
}

// Takes colours as 0xAARRGGBB and ignores the top byte: 0x00FF8040 is stored as 255, 128, 64, 255.
// No GL call is made, so the context need not be current.
void glpicture_palette(GlPicture* gp, const uint32_t argb[256])
{
    if (!gp || !argb)
        return;
    for (int i = 0; i < 256; i++) {
        gp->rgba[4 * i + 0] = static_cast<GLubyte>(argb[i] >> 16);
        gp->rgba[4 * i + 1] = static_cast<GLubyte>(argb[i] >> 8);
        gp->rgba[4 * i + 2] = static_cast<GLubyte>(argb[i]);
        gp->rgba[4 * i + 3] = 255;
    }
    gp->palettenew = true;
}

// The size is in pixels, which on high-density displays can differ from the window's own units.
// Both pointers must be valid; a null picture gives 0 by 0.
void glpicture_size(GlPicture* gp, int* w, int* h)
{
    *w = *h = 0;
    if (gp)
        SDL_GL_GetDrawableSize(gp->window, w, h);
}

// Uploads what is needed, draws and swaps. dst is in drawable pixels counted from the top left.
// False means that the context could not be used or that GL reported an error.
bool glpicture_show(GlPicture* gp, const BitMap& bm, const SDL_Rect& dst)
{
    if (!gp || !gp->context || SDL_GL_MakeCurrent(gp->window, gp->context) != 0)
        return false;
    const Gl& gl = gp->gl;
    if (gp->palettenew) {
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, gp->palette);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, gp->rgba);
        gp->palettenew = false;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, gp->picture);
    // One upload is enough only if the bitmap's rows are exactly as wide as the texture, since GL
    // reads them back to back. Extra rows at the bottom are ignored.
    if (bm.Planes && bm.BytesPerRow == gp->w && bm.Rows >= gp->h) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, gp->w, gp->h, GL_LUMINANCE, GL_UNSIGNED_BYTE, bm.Planes);
    } else if (bm.Planes && bm.BytesPerRow > 0) {
        // A bitmap of another shape: what it has of each row, row by row.
        const int32_t cols = std::min(bm.BytesPerRow, gp->w), rows = std::min(bm.Rows, gp->h);
        // A row starts at y * BytesPerRow, so with 640 bytes a row, row 2 begins at byte 1280,
        // however few columns are used. Texels the bitmap does not reach keep their earlier
        // contents.
        for (int32_t y = 0; y < rows; y++)
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, y, cols, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                             bm.Planes + static_cast<ptrdiff_t>(y) * bm.BytesPerRow);
    }
    int ow = 0, oh = 0;
    SDL_GL_GetDrawableSize(gp->window, &ow, &oh);
    gl.Viewport(0, 0, ow, oh);
    gl.ClearColor(0, 0, 0, 1);
    // The back buffer's contents are undefined after a swap, so the borders around dst have to be
    // painted again for every frame.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // GL counts from the bottom: in a drawable 600 high, a dst with y 50 and h 400 starts at 600 -
    // 50 - 400 = 150.
    gl.Viewport(dst.x, oh - dst.y - dst.h, dst.w, dst.h);
    gl.UseProgram(gp->program);
    gl.BindBuffer(GL_ARRAY_BUFFER, gp->corners);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, 0, 0, nullptr);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(gp->window);
    // An error raised during the frame is still reported here, after the swap, so false does not
    // mean that nothing was shown.
    return gl.GetError() == GL_NO_ERROR;
}

bool glpicture_vsync(GlPicture* gp, bool on)
{
    if (!gp || !gp->context || SDL_GL_MakeCurrent(gp->window, gp->context) != 0)
        return false;
    // The interval applies to the current context, hence the check above. The result tells whether
    // the driver accepted it, so a refusal can be noticed.
    return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}
