// form.cpp - what a requester is made of: fields and a list in one focus ring, buttons and a note line, and the keys and clicks they all share.
#include "platform/sdl/form.h"

#include "platform/common/font.h"

namespace ui {

// Keeps track of which field or list has the focus and turns keys, text, clicks and wheel steps
// into calls on the requester's own virtual methods. The focus is an index into fields, with
// fields.size() standing for the list; lastfield remembers the field that typing returns to. Keys,
// text and clicks first clear the note, so a note set by the call that follows survives until the
// next input. The Result of a key or click tells the caller whether the form goes on.
void Form::focusfield(int i)
{
    if (i >= 0 && i < static_cast<int>(fields.size()) && fields[static_cast<size_t>(i)]->shown)
        focus = lastfield = i;
}

void Form::nextfocus(bool back)
{
    const int ring = static_cast<int>(fields.size()) + (list ? 1 : 0);
    if (ring == 0)
        return;
    int at = focus;
    // Going back adds ring - 1 so that the remainder never sees a negative number: with three
    // fields and a list, 0 becomes (0 + 3) % 4 = 3, the list. Hidden fields are stepped over; the
    // list's place never is.
    do
        at = (at + (back ? ring - 1 : 1)) % ring;
    while (at < static_cast<int>(fields.size()) && !fields[static_cast<size_t>(at)]->shown);
    focus = at;
    if (focus < static_cast<int>(fields.size()))
        lastfield = focus;
}

void Form::movelist(int step)
{
    if (!list)
        return;
    list->move(step);
    // A cursor key pressed in a field also hands the focus to the list, while lastfield stays as
    // it was.
    focus = static_cast<int>(fields.size());
    if (list->cursor >= 0)
        moved();
}

Result Form::key(const SDL_Keysym& k)
{
    note.clear();
    const bool onlist = listfocused();
    switch (k.sym) {
    case SDLK_ESCAPE:
        return CANCELLED;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // Enter on a row counts as a double click; with no row under the cursor it is the same as
        // OK.
        if (onlist)
            return list->cursor >= 0 ? picked(list->cursor, true) : confirm();
        return enter(focus);
    case SDLK_TAB:
        nextfocus((k.mod & KMOD_SHIFT) != 0);
        break;
    case SDLK_BACKSPACE:
        if (onlist)
            listback();
        else if (focus < static_cast<int>(fields.size()))
            fields[static_cast<size_t>(focus)]->backspace();
        break;
    case SDLK_UP: movelist(-1); break;
    case SDLK_DOWN: movelist(1); break;
    case SDLK_PAGEUP: if (list) movelist(-list->rows); break;
    case SDLK_PAGEDOWN: if (list) movelist(list->rows); break;
    // Home and End act only when the list has the focus, unlike the arrow and page keys, which
    // take it there.
    case SDLK_HOME: if (onlist) movelist(-list->count); break;
    case SDLK_END: if (onlist) movelist(list->count); break;
    default: break;
    }
    return GOING;
}

void Form::typed(const char* utf8)
{
    note.clear();
    if (fields.empty())
        return;
    // The list's focus value is one past the last field, so it has to be replaced before it is
    // used as an index below.
    if (listfocused())
        focus = lastfield;
    fields[static_cast<size_t>(focus)]->type(utf8);
}

Result Form::click(int x, int y, int clicks)
{
    note.clear();
    for (Button* b : buttons) {
        if (!inside(b->box, x, y))
            continue;
        if (b->action == OK)
            return confirm();
        if (b->action == CANCEL)
            return CANCELLED;
        return pressed(b->action);
    }
    for (size_t i = 0; i < fields.size(); i++)
        if (fields[i]->shown && inside(fields[i]->box, x, y))
            focusfield(static_cast<int>(i));
    if (list && inside(list->area, x, y)) {
        focus = static_cast<int>(fields.size());
        const int row = list->rowat(y);
        if (row >= 0) {
            // The cursor is set before picked(), which may refill the list and so reset it.
            list->cursor = row;
            return picked(row, clicks >= 2);
        }
    }
    return GOING;
}

// A list longer than its box scrolls; one that shows every row moves its cursor instead.
void Form::wheel(int rows)
{
    if (!list || rows == 0)
        return;
    // When everything fits, one wheel event moves the cursor one row, however large rows is.
    if (list->count > list->rows)
        list->scroll(rows);
    else
        list->move(rows > 0 ? 1 : -1);
}

void Form::draw(Panel& p)
{
    drawtitle(p, title);
    if (list)
        list->drawbox(p, listfocused());
    drawbody(p);
    for (size_t i = 0; i < fields.size(); i++)
        if (fields[i]->shown)
            fields[i]->draw(p, focus == static_cast<int>(i));
    for (const Button* b : buttons)
        b->draw(p);
    if (!note.empty())
        text(p, notebox.x, notebox.y, note, static_cast<size_t>(notebox.w / FONTCELL), NOTE);
}

} // namespace ui
