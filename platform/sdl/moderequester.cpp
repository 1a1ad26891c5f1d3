// moderequester.cpp - the screen-mode requester: the modes, the width and height fields, and no answer the display cannot open.
#include <new>
#include <string>
#include <type_traits>

#include "platform/common/font.h"
#include "platform/sdl/modal.h"
#include "platform/sdl/modechoice.h"
#include "platform/sdl/sdlstate.h"

namespace {

using namespace ui;

constexpr int MODEW = 288;
constexpr int MODEH = 120;
constexpr int MODETOP = 22;

struct ModeForm : Form {
    Field width, height;
    List modes = List::across(MODETOP, MODEW, NMODES);
    ScreenModeRequester initial;
    Button ok{"OK", {8, MODEH - 20, 64, 14}, OK};
    Button cancel{"Cancel", {MODEW - 72, MODEH - 20, 64, 14}, CANCEL};

    explicit ModeForm(const ScreenModeRequester& start) : initial(start)
    {
        title = "Screen mode";
        width.label = "Width";
        height.label = "Height";
        int y = MODETOP + NMODES * ROW + 12;
        for (Field* f : {&width, &height}) {
            f->box = SDL_Rect{72, y, 64, 12};
            f->max = 5;
            f->digits = true;
            y += 16;
        }
        width.text = start.sm_DisplayWidth > 0 ? std::to_string(start.sm_DisplayWidth) : "";
        height.text = start.sm_DisplayHeight > 0 ? std::to_string(start.sm_DisplayHeight) : "";
        modes.reset(NMODES);
        for (int i = 0; i < NMODES; i++)
            if (modechoices[i].id == start.sm_DisplayID)
                modes.cursor = i;
        fields = {&width, &height};
        list = &modes;
        buttons = {&ok, &cancel};
        notebox = SDL_Rect{8, MODEH - 32, MODEW - 16, FONTCELL};
    }

    // What the requester shows: the chosen mode (or the initial one while none is) and the
    // sizes, an empty or zero field standing for the initial size.
    ScreenModeRequester answer() const
    {
        return ScreenModeRequester{modes.cursor >= 0 ? modechoices[modes.cursor].id : initial.sm_DisplayID,
                                   sizeanswer(width.text, initial.sm_DisplayWidth),
                                   sizeanswer(height.text, initial.sm_DisplayHeight)};
    }

    Result confirm() override
    {
        const ScreenModeRequester a = answer();
        note = modeproblem(a.sm_DisplayID, a.sm_DisplayWidth, a.sm_DisplayHeight);
        return note.empty() ? CONFIRMED : GOING;
    }

    void drawbody(Panel& p) override
    {
        for (int i = 0; i < NMODES; i++)
            modes.drawrow(p, i, modechoices[i].name, TEXT);
    }
};

struct SdlModeRequest {
    ScreenModeRequester req;
    Panel panel;
};
static_assert(std::is_standard_layout_v<SdlModeRequest>);

} // namespace

ScreenModeRequester* AllocScreenModeRequest(const ScreenModeTags& tags)
{
    SdlModeRequest* r = new (std::nothrow) SdlModeRequest{};
    if (!r)
        return nullptr;
    r->req = ScreenModeRequester{tags.ASLSM_InitialDisplayID, tags.ASLSM_InitialDisplayWidth,
                                 tags.ASLSM_InitialDisplayHeight};
    r = withpanel(r, "Screen mode", MODEW, MODEH);
    return r ? &r->req : nullptr;
}

// OK answers only a mode and size the display can open; Cancel leaves the initial ones.
bool AslRequest(ScreenModeRequester* req)
{
    if (!req)
        return false;
    SdlModeRequest* r = reinterpret_cast<SdlModeRequest*>(req);
    ModeForm f(*req);
    if (runmodal(r->panel, f) != CONFIRMED)
        return false;
    *req = f.answer();
    return true;
}

void FreeAslRequest(ScreenModeRequester* req)
{
    freewithpanel(reinterpret_cast<SdlModeRequest*>(req));
}
