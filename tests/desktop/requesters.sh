#!/usr/bin/env bash
# requesters.sh BUILD_DIR - the real file and screen-mode requesters on a virtual X display, worked with keys, and the viewer's input after them.
#
# A first run: no object on the command line, so the file requester asks for one; no vars
# file, so the screen-mode requester comes next. A drawer typed into the file field is
# entered, and Enter without a file stays in the requester and says why; the object is then
# picked with the cursor keys. A size the display cannot open is refused the same way; a
# size larger than the desktop opens a window that fits it. Then t and m reach the viewer,
# and so does q after their requesters, without anybody giving the viewer the focus (there
# is no window manager to do it).
set -u
. "$(dirname "$0")/common.bash"

# The visible window of that name, focused; its id in $wid.
findwindow() {
    local name=$1
    searchwindow "the viewer ended while waiting for \"$name\"" "no \"$name\" window appeared" \
        --name "^$name\$"
    focus "$wid"
}

gone() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }

# Waits for the requester of that name (in $wid) to show a note, in its note colour #FF7860;
# fails with the text if the requester closes instead or no note comes.
waitnote() {
    local name=$1 i
    for ((i = 0; i < 50; i++)); do
        gone "$name" && fail "$2"
        timeout 5 import -window "$wid" "$work/requester.png" 2>/dev/null &&
            [ "$(convert "$work/requester.png" -alpha off -fill black +opaque '#FF7860' -format '%[fx:maxima.r]' info:)" = 1 ] &&
            return 0
        sleep 0.1
    done
    fail "$2"
}

# Presses the key until the window of that name shows: the viewer's window takes input a
# moment after it shows, and drops what came before.
keyfor() {
    local key=$1 name=$2 i
    for ((i = 0; i < 15; i++)); do
        ended && fail "the viewer ended while $key should open \"$name\""
        xdotool key "$key"
        waitfor 10 test -n "$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null)" && return 0
    done
    fail "$key did not reach the viewer: no \"$name\" window"
}

# Types the two sizes into the screen-mode requester's width and height fields, then Enter;
# the width field has the focus at first, the height field afterwards.
typesize() {
    xdotool key --delay 20 BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 20 "$1"
    xdotool key --delay 20 Tab BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 20 "$2"
    xdotool key Return
}

# ---- the settings folders stay empty: no ENV: and no ENVARC: file

# ---- the viewer without an argument, in a folder holding just the texture; the object is
# in another
mkdir "$work/objects" "$work/start"
cp "$src/data/torus.lwo" "$src/data/Kelmo_envmap.chunky" "$work/objects/"
cp "$src/data/Kelmo_envmap.chunky" "$work/start/"
(cd "$work/start" && exec "$build/kelmo" >"$work/out" 2>"$work/err") &
kelmopid=$!

findwindow "Select a LightWave Object"
xdotool type --delay 10 "$work/objects"
xdotool key Return
xdotool key Return
waitnote "Select a LightWave Object" "Enter without a file did not keep the file requester open with a note"
# The list holds "..", then the files sorted: Kelmo_envmap.chunky, torus.lwo.
xdotool key --delay 50 Down Down Down Return
waitfor 50 gone "Select a LightWave Object" || fail "the file requester did not close"

# Width and height start at 320 and 256; Window mode stays selected.
findwindow "Screen mode"
typesize 20000 20000
waitnote "Screen mode" "20000 x 20000 did not keep the screen-mode requester open with a note"
xdotool key shift+Tab                 # back from the height field to the width
typesize 2000 1500
waitfor 50 gone "Screen mode" || fail "the screen-mode requester did not close"

# ---- the viewer's own window fits the 1280 x 1024 desktop
findviewer
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "${WIDTH}x$HEIGHT" = 1280x960 ] || fail "the 2000 x 1500 picture's window is ${WIDTH}x$HEIGHT, not 1280x960"

# ---- t, cancelled; m, confirmed as it stands; then q
keyfor t "Select Kelmo_envmap.chunky file"
xdotool key Escape
waitfor 50 gone "Select Kelmo_envmap.chunky file" || fail "the texture requester did not close"
keyfor m "Screen mode"
xdotool key Return
waitfor 50 gone "Screen mode" || fail "the screen-mode requester did not close after m"
for ((i = 0; i < 15; i++)); do
    xdotool key q
    waitfor 10 ended && break
done
waitend q

[ "$(grep -c "display parameters" "$work/out")" -eq 2 ] || fail "not two display parameters lines"
[ "$(grep -cx "display parameters: 0x00000000, 2000, 1500" "$work/out")" -eq 2 ] ||
    fail "not twice \"display parameters: 0x00000000, 2000, 1500\""
grep -q "^number of frames: [0-9]*$" "$work/out" || fail "no statistics"
echo "requesters.sh: a drawer entered, torus.lwo picked, 20000 x 20000 refused, 2000 x 1500 in 1280 x 960, t and m and q after them"
