#!/usr/bin/env bash
# subdivision.sh BUILD_DIR - the level keys in the real viewer: the cage of data/chain.lwo refined in the background and swapped in, with the message over it.
#
# The chain is read at level 3. "[" puts up its message at once and the ring of the cage is
# swapped for its level 2 (another picture below the message line); "]" brings level 3 and
# the picture of the start back.
set -u
. "$(dirname "$0")/common.bash"

writevars "fps: 0" "width: 400" "height: 300"

shoot() { timeout 5 import -window "$wid" "$work/$1.png" 2>/dev/null; }
# The message line: the top 60 rows of the window, three times the picture's.
messagerows() { shoot rows && convert "$work/rows.png" -crop x60+0+0 +repage -format %# info: 2>/dev/null; }
below() { picturebelowmessage "$wid"; }
belowis() { [ "$(below)" = "$1" ]; }
belowisnot() { local now; now=$(below) && [ -n "$now" ] && [ "$now" != "$1" ]; }
messagenot() { local now; now=$(messagerows) && [ "$now" != "$1" ]; }

(cd "$src/data" && KELMO_RENDER=cpu exec "$build/kelmo" chain.lwo >"$work/out" 2>"$work/err") &
kelmopid=$!
waitfor 100 shownorended
ended && fail "the viewer ended before its window appeared"
findviewer
focus "$wid"
sleep 2.5                                # "Kelmo" goes after two seconds
start=$(below)
waitfor 30 belowis "$start" || fail "the picture never stood still"
quiet=$(messagerows)

xdotool key bracketleft
waitfor 50 messagenot "$quiet" || fail "[ put up no message"
waitfor 50 belowisnot "$start" || fail "[ never swapped in the chain at level 2"
echo "subdivision.sh: [ says so and swaps in level 2"
xdotool key bracketright
waitfor 50 belowis "$start" || fail "] did not bring back the picture of level 3"
echo "subdivision.sh: ] brings level 3 back"
quitviewer
