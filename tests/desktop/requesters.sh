#!/usr/bin/env bash
# requesters.sh BUILD_DIR - the real file and screen-mode requesters on a virtual X display, worked with keys.
#
# A first run: no object on the command line, so the file requester asks for one; no vars
# file, so the screen-mode requester comes next. The object is picked with the cursor keys,
# the size typed in, and the viewer quit with q.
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

# ---- the settings folders stay empty: no ENV: and no ENVARC: file

# ---- the viewer without an argument, in a folder holding just the object and the texture
mkdir "$work/objects"
cp "$src/data/torus.lwo" "$src/data/Kelmo_envmap.chunky" "$work/objects/"
(cd "$work/objects" && exec "$build/kelmo" >"$work/out" 2>"$work/err") &
kelmopid=$!

# The list holds "..", then the files sorted: Kelmo_envmap.chunky, torus.lwo.
findwindow "Select a LightWave Object"
xdotool key --delay 50 Down Down Down Return
waitfor 50 gone "Select a LightWave Object" || fail "the file requester did not close"

# Width and height start at 320 and 256; Window mode stays selected.
findwindow "Screen mode"
xdotool key --delay 30 BackSpace BackSpace BackSpace
xdotool type --delay 30 640
xdotool key --delay 30 Tab BackSpace BackSpace BackSpace
xdotool type --delay 30 480
xdotool key Return
waitfor 50 gone "Screen mode" || fail "the screen-mode requester did not close"

# ---- the viewer's own window, then q
findviewer
focus "$wid"
# The window shows a moment before it takes input, which drops what came earlier: q is
# pressed again until the viewer ends.
for ((i = 0; i < 15; i++)); do
    xdotool key q
    waitfor 10 ended && break
done
ended || fail "the viewer did not end after q"
wait "$kelmopid"
rc=$?
kelmopid=""
[ "$rc" -eq 0 ] || fail "exit code $rc, not 0"

grep -qx "display parameters: 0x00000000, 640, 480" "$work/out" ||
    fail "no \"display parameters: 0x00000000, 640, 480\" line"
[ "$(grep -c "display parameters" "$work/out")" -eq 1 ] || fail "more than one display parameters line"
grep -q "^number of frames: [0-9]*$" "$work/out" || fail "no statistics"
echo "requesters.sh: torus.lwo picked, 640 x 480 chosen, exit 0"
