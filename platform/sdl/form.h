// form.h - what a requester is made of: fields and a list in one focus ring, buttons and a note line, and the keys and clicks they all share.
//
// A requester is a Form with its own answers to the few things only it can decide (what OK
// does, what picking a row does, ...); Tab, typing, Backspace, the cursor keys, the wheel,
// Esc and the clicks on fields, rows and buttons work the same way in every requester.
#pragma once

#include <string>
#include <vector>

#include "platform/sdl/widgets.h"

namespace ui {

enum Result { GOING, CONFIRMED, CANCELLED };

// Button actions the form answers itself; a requester's own start at OTHER.
enum Action { OK, CANCEL, OTHER };

struct Form {
    std::string title;
    std::vector<Field*> fields;      // the focus ring, in order; typing goes to the first at first
    List* list = nullptr;            // after the fields in the ring, if there is one
    std::vector<Button*> buttons;
    std::string note;                // why OK was refused; shown until the next key or click
    SDL_Rect notebox{};

    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form() = default;

    // ---- what only the requester decides
    // OK, and Enter where nothing else takes it: CONFIRMED closes, GOING (with a note) not.
    virtual Result confirm() = 0;
    // Enter in field i.
    virtual Result enter(int) { return confirm(); }
    // A click on row i (the cursor is on it already), twice for a double click or Enter.
    virtual Result picked(int, bool twice) { return twice ? confirm() : GOING; }
    // The cursor keys moved the list's cursor (onto a row: it is not -1).
    virtual void moved() {}
    // Backspace while the list has the focus.
    virtual void listback() {}
    // A button of the requester's own.
    virtual Result pressed(int) { return GOING; }
    // The list's rows and anything else of the requester's own, over the list's box.
    virtual void drawbody(Panel&) {}

    // ---- the same in every requester
    Result key(const SDL_Keysym& k);
    void typed(const char* utf8);
    Result click(int x, int y, int clicks);
    void wheel(int rows);
    void draw(Panel& p);

    void focusfield(int i);
    bool listfocused() const { return list && focus == static_cast<int>(fields.size()); }

private:
    int focus = 0;                   // a field's index, or fields.size() for the list
    int lastfield = 0;               // where typing goes when the list has the focus

    void nextfocus(bool back);
    void movelist(int step);
};

} // namespace ui
