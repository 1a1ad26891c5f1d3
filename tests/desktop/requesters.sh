#!/usr/bin/env bash
# requesters.sh BUILD_DIR - the real file and screen-mode requesters on a virtual X display, worked with keys.
#
# A first run: no object on the command line, so the file requester asks for one; no vars
# file, so the screen-mode requester comes next. The object is picked with the cursor keys,
# the size typed in, and the viewer quit with q.
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: requesters.sh BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
xvfbpid=""
kelmopid=""

cleanup() {
    [ -n "$kelmopid" ] && kill "$kelmopid" 2>/dev/null
    [ -n "$xvfbpid" ] && kill "$xvfbpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "requesters.sh: $*" >&2
    for f in out err; do
        [ -s "$work/$f" ] && sed "s/^/  kelmo $f: /" "$work/$f" >&2
    done
    exit 1
}

# Polls (every 0.1 s, at most $1 tenths) until the command succeeds.
waitfor() {
    local tenths=$1
    shift
    local i
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

ended() { ! kill -0 "$kelmopid" 2>/dev/null; }

# The visible window of that name, focused; its id in $wid.
findwindow() {
    local name=$1
    local i
    wid=""
    for ((i = 0; i < 20; i++)); do
        ended && fail "the viewer ended while waiting for \"$name\""
        wid=$(timeout 1 xdotool search --sync --onlyvisible --name "^$name\$" 2>/dev/null | head -n1)
        [ -n "$wid" ] && break
    done
    [ -n "$wid" ] || fail "no \"$name\" window appeared"
    timeout 5 xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || timeout 5 xdotool windowfocus "$wid" >/dev/null 2>&1
}

gone() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }

# ---- a display of our own: Xvfb picks a free number and writes it to fd 3
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfbpid=$!
waitfor 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# ---- empty settings directories: no ENV: and no ENVARC: file
export XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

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
main=""
for ((i = 0; i < 20; i++)); do
    ended && fail "the viewer ended before its window appeared"
    main=$(timeout 1 xdotool search --sync --onlyvisible --pid "$kelmopid" 2>/dev/null | head -n1)
    [ -n "$main" ] && break
done
[ -n "$main" ] || fail "the viewer's window did not appear"
timeout 5 xdotool windowfocus --sync "$main" >/dev/null 2>&1 || timeout 5 xdotool windowfocus "$main" >/dev/null 2>&1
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
