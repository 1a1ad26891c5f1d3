// reload.h - another object while the viewer runs: a dropped file, the object requester, the next and previous file of the folder.
#pragma once

// A dropped file's path as the program keeps it; a longer one is refused.
extern char droppedfile[1024];
// Where the folder is browsed from: the object on display, or the file a browse step could
// not open, so that the next step goes past it.
extern char browsefrom[1024];

// Reads the object file whole into blocks of its own and only then puts it in the place of
// the object on display: it is prepared, the old one freed, and the message shows the file's
// name. Settings, render mode, rotation and display stay. A file that cannot be opened or
// read shows the message the start-up would end with ("File open error", ...) and leaves the
// object on display as it was, with the reason on standard error. True when it replaced it.
bool openobject(const char* path);

// "o": the object requester, in the shown object's drawer; Cancel changes nothing.
void openobjectrequester();

// Page Down (+1) and Page Up (-1): the next or previous object file (.lwo, .lwob, in any
// case) of the browsed file's folder, by name as the file requester lists them; past the last
// comes the first again, before the first the last.
void browseobjects(int step);

// A file dropped on the window, its path copied into droppedfile first.
void opendroppedfile(const char* path);
