// modal.h - the requesters' modal loop: the panel shown in front, its events worked by the form until it closes, the viewer given back its input.
#pragma once

#include "platform/sdl/form.h"

namespace ui {

// Shows the panel and hands its events to the form until the form is confirmed or cancelled,
// then hides it. While it runs it has the keyboard and a visible pointer; afterwards the
// viewer's window, if one is open, is raised and has the input focus again.
Result runmodal(Panel& p, Form& f);

} // namespace ui
