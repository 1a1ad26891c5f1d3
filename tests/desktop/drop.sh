#!/usr/bin/env bash
# drop.sh BUILD_DIR - files dragged from another program's window and dropped on the real viewer: a damaged one is refused and the object stays, a good one replaces it.
#
# The drag source is tests/desktop/dragsource.py (GTK through python3-gi); without it the
# check says so and passes, and the headless tests cover the drop's path alone.
set -u
. "$(dirname "$0")/common.bash"

py=/usr/bin/python3
if ! "$py" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null; then
    echo "drop.sh: no GTK for python3 (python3-gi, gir1.2-gtk-3.0) to drag from: skipped"
    exit 0
fi

writevars "fps: 0" "envmap filename: $src/data/Kelmo_envmap.chunky"
mkdir -p "$work/objects"
cp "$src/data/torus.lwo" "$src/data/knot.lwo" "$work/objects/"
printf 'FORM\0\0\0\4ILBM' >"$work/objects/bad.lwo"

(cd "$work/objects" && exec "$build/kelmo" torus.lwo >"$work/out" 2>"$work/err") &
kelmopid=$!
waitfor 100 shownorended
findviewer
viewer=$wid

picture() { picturebelowmessage "$viewer"; }
differs() { local now; now=$(picture) && [ -n "$now" ] && [ "$now" != "$1" ]; }

waitfor 50 picture >/dev/null || fail "no picture of the window"
torus=$(picture)
waitfor 50 test "$(picture)" = "$torus" || fail "the torus does not stand still"

# Drags the file from the source's window at the top left onto the middle of the viewer's.
# The source has the focus meanwhile, so that the pointer passing over the viewer does not
# turn the object (the viewer's mouse counts only while its window has the focus).
dragpid=""
drop() {
    "$py" "$(dirname "$0")/dragsource.py" "$1" 2>>"$work/drag.err" &
    dragpid=$!
    searchwindow "the viewer ended while the drag source started" "the drag source's window did not appear" \
        --name '^kelmo drag source$'
    focus "$wid"
    eval "$(xdotool getwindowgeometry --shell "$viewer")"
    xdotool mousemove 40 40 mousedown 1
    local step
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((40 + (X + WIDTH / 2 - 40) * step / 8)) $((40 + (Y + HEIGHT / 2 - 40) * step / 8))
        sleep 0.05
    done
    xdotool mouseup 1
    waitfor 50 eval '! kill -0 "$dragpid" 2>/dev/null' || { kill "$dragpid" 2>/dev/null; fail "the drag of $1 did not end"; }
    wait "$dragpid" 2>/dev/null
    dragpid=""
}

drop "$work/objects/bad.lwo"
waitfor 50 grep -qxF "kelmo: $work/objects/bad.lwo: not a LightWave object" "$work/err" ||
    fail "no reason on standard error for the dropped damaged file"
ended && fail "the damaged file ended the viewer"
[ "$(picture)" = "$torus" ] || fail "the torus changed after the damaged file"

drop "$work/objects/knot.lwo"
waitfor 50 differs "$torus" || fail "the dropped knot did not replace the torus"

focus "$viewer"
xdotool key q
waitend q
grep -q "^number of frames: [0-9]*$" "$work/out" || fail "no statistics"
echo "drop.sh: a dropped damaged file refused, the torus kept; a dropped knot.lwo shown; q"
