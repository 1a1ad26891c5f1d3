// widgets.cpp - the pieces requesters are made of: text fields, buttons and a list of rows, each drawn and hit-tested here.
#include "platform/sdl/widgets.h"

#include <algorithm>
#include <cstring>

#include "platform/common/font.h"

namespace ui {

void Field::type(const char* utf8)
{
    // Works byte by byte, dropping refused bytes singly. The unsigned cast lets UTF-8 bytes of 128
    // and up pass c >= 32; as negative chars they would fail.
    for (const char* s = utf8; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        bool ok = digits ? (c >= '0' && c <= '9') : (c >= 32 && c != 127);
        if (ok && text.size() < max)
            text.push_back(static_cast<char>(c));
    }
}

void Field::backspace()
{
    // Continuation bytes (10xxxxxx) go first, then the lead or ASCII byte below: for C3 A9 the
    // loop takes A9 and the last pop takes C3.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

void Field::draw(Panel& p, bool focused) const
{
    ui::text(p, box.x - static_cast<int>(label.size() + 1) * FONTCELL, box.y + 2, label, label.size(), DIM);
    fill(p, box, FIELDBACK);
    outline(p, box, focused ? CURSOR : DIM);
    // One cell is held back so the cursor bar fits after a full line. With room 20, a text of 30
    // bytes shows from byte 10.
    size_t room = static_cast<size_t>(box.w / FONTCELL) - 1;
    size_t from = text.size() > room ? text.size() - room : 0;
    std::string shown = text.substr(from);
    ui::text(p, box.x + 4, box.y + 2, shown, room, TEXT);
    if (focused) {
        int cx = box.x + 4 + static_cast<int>(shown.size()) * FONTCELL;
        fill(p, SDL_Rect{cx, box.y + 2, 2, FONTCELL}, CURSOR);
    }
}

void Button::draw(Panel& p) const
{
    fill(p, box, TITLEBAR);
    outline(p, box, DIM);
    int len = static_cast<int>(std::strlen(label));
    text(p, box.x + (box.w - len * FONTCELL) / 2, box.y + 3, label, static_cast<size_t>(len), TEXT);
}

List List::across(int y, int w, int rows)
{
    return List{SDL_Rect{8, y, w - 16, rows * ROW}, rows};
}

void List::reset(int n)
{
    count = n;
    top = 0;
    cursor = -1;
}

void List::move(int step)
{
    if (count == 0)
        return;
    // With 10 rows, 4 showing and the cursor at 8, a step of 5 stops at 9 and top becomes 6.
    cursor = std::clamp(cursor < 0 ? (step > 0 ? 0 : count - 1) : cursor + step, 0, count - 1);
    if (cursor < top)
        top = cursor;
    if (cursor >= top + rows)
        top = cursor - rows + 1;
}

void List::scroll(int n)
{
    // The inner max keeps the upper bound at 0 when the list is shorter than its box.
    top = std::clamp(top + n, 0, std::max(0, count - rows));
}

int List::rowat(int y) const
{
    const int i = top + (y - area.y) / ROW;
    // Division truncates towards zero, so a y just above the area would otherwise count as row
    // top.
    return y >= area.y && i < count ? i : -1;
}

// The box reaches two pixels beyond the rows above and below.
void List::drawbox(Panel& p, bool focused) const
{
    const SDL_Rect box{area.x, area.y - 2, area.w, area.h + 4};
    fill(p, box, FIELDBACK);
    outline(p, box, focused ? CURSOR : DIM);
}

void List::drawrow(Panel& p, int i, const std::string& s, Rgb c) const
{
    if (i < top || i >= top + rows || i >= count)
        return;
    const int y = area.y + (i - top) * ROW;
    // Filled before the text, which would otherwise be covered.
    if (i == cursor)
        fill(p, SDL_Rect{area.x + 2, y, area.w - 4, ROW}, TITLEBAR);
    text(p, area.x + 6, y + 1, s, static_cast<size_t>((area.w - 16) / FONTCELL), c);
}

} // namespace ui
