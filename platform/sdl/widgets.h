// widgets.h - the pieces requesters are made of: text fields, buttons and a list of rows, each drawn and hit-tested here.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sdl/filechoice.h"
#include "platform/sdl/panel.h"

namespace ui {

// A line of text the user types into, its label to the left of its box.
struct Field {
    std::string label;
    std::string text;
    SDL_Rect box{};
    size_t max = PATHFIELDMAX - 1;
    bool digits = false;             // takes 0 to 9 only
    bool shown = true;               // a hidden field is neither drawn nor focused

    // Appends what was typed (UTF-8), as far as the field takes it.
    void type(const char* utf8);
    // Takes off the last character, the whole of it when it is UTF-8.
    void backspace();
    // The end of a long text is what shows.
    void draw(Panel& p, bool focused) const;
};

struct Button {
    const char* label;
    SDL_Rect box;
    int action;                      // what the form does when it is pressed

    void draw(Panel& p) const;
};

// Rows of a list in a box: count rows in all, rows of them showing from top; cursor is the
// chosen row, or -1 for none.
struct List {
    SDL_Rect area;                   // where the showing rows are, the first at area.y
    int rows;
    int count = 0;
    int top = 0;
    int cursor = -1;

    // The rows across a w-wide requester, the first at y.
    static List across(int y, int w, int rows);
    // New contents: nothing chosen, the first row at the top.
    void reset(int n);
    // Moves the cursor by step (from either end when none is chosen) and keeps it in view.
    void move(int step);
    // Scrolls by n rows without moving the cursor.
    void scroll(int n);
    // The row under requester pixel y, or -1 past the last.
    int rowat(int y) const;
    void drawbox(Panel& p, bool focused) const;
    // Row i, if it shows; the chosen row has a bar behind it.
    void drawrow(Panel& p, int i, const std::string& s, Rgb c) const;
};

} // namespace ui
