# common.bash - what the desktop checks share: arguments, a scratch folder, a virtual X display, waiting.
# Sourced by a check as: . "$(dirname "$0")/common.bash"; the check's name is its file name.

check=$(basename "$0")
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $check BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
xvfbpid=""
kelmopid=""

# Xvfb is waited for: ending, it removes its socket, which would otherwise be the socket of
# the next check's Xvfb on the same display number.
cleanup() {
    [ -n "$kelmopid" ] && kill "$kelmopid" 2>/dev/null && wait "$kelmopid" 2>/dev/null
    [ -n "$xvfbpid" ] && kill "$xvfbpid" 2>/dev/null && wait "$xvfbpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "$check: $*" >&2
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

focus() {
    timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || timeout 5 xdotool windowfocus "$1" >/dev/null 2>&1
}

# The first visible window that xdotool search finds with the arguments after $1 and $2, in
# $wid; fails with $1 if the viewer ends first, with $2 if no such window comes.
searchwindow() {
    local endedtext=$1 missingtext=$2
    shift 2
    wid=""
    local i
    for ((i = 0; i < 20; i++)); do
        ended && fail "$endedtext"
        wid=$(timeout 1 xdotool search --sync --onlyvisible "$@" 2>/dev/null | head -n1)
        [ -n "$wid" ] && break
    done
    [ -n "$wid" ] || fail "$missingtext"
}

# The viewer's own visible window, in $wid.
findviewer() {
    searchwindow "the viewer ended before its window appeared" "the viewer's window did not appear" \
        --pid "$kelmopid"
}

shownorended() {
    ended || [ -n "$(xdotool search --onlyvisible --pid "$kelmopid" 2>/dev/null | head -n1)" ]
}

# The viewer on data/torus.lwo, the picture drawn the given way (KELMO_RENDER), its output in
# $work/out and $work/err. False if it ended instead of showing its window (that way cannot
# be had); else its window is in $wid.
startway() {
    (cd "$src/data" && KELMO_RENDER=$1 exec "$build/kelmo" torus.lwo >"$work/out" 2>"$work/err") &
    kelmopid=$!
    waitfor 100 shownorended
    if ended; then
        wait "$kelmopid"
        kelmopid=""
        return 1
    fi
    findviewer
}

# Waits for the viewer's end after $1, with exit code 0.
waitend() {
    waitfor 150 ended || fail "the viewer did not end after $1"
    wait "$kelmopid"
    local rc=$?
    kelmopid=""
    [ "$rc" -eq 0 ] || fail "exit code $rc after $1, not 0"
}

quitviewer() {
    xdotool key q
    waitend q
}

# A signature of window $1's picture below its top fifth, where the message line is: the
# object, and nothing of the message over it.
picturebelowmessage() {
    timeout 5 import -window "$1" "$work/shot.png" 2>/dev/null &&
        convert "$work/shot.png" -gravity south -crop 100%x80%+0+0 +repage -format %# info: 2>/dev/null
}

# ENV:Kelmo.vars as the viewer saves it with its first values, but for the given lines
# ("obj style: 3"); with a vars file there, no screen-mode requester comes up.
writevars() {
    local file="$XDG_RUNTIME_DIR/kelmo/Kelmo.vars" line given
    mkdir -p "$XDG_RUNTIME_DIR/kelmo"
    for line in "gammas: 1.000000 1.000000 1.000000" "rotate: 0.000000" "obj style: 1" \
        "clear style: 0" "fps: 1" "dots: 0" "dot lum: 25600" "dot lum in blur: 2560" \
        "internal c2p enabled: 0" "envmap filename: Kelmo_envmap.chunky" "ModeID: 0" \
        "width: 320" "height: 256"; do
        for given in "$@"; do
            [ "${given%%: *}" = "${line%%: *}" ] && line=$given
        done
        printf '%s\n' "$line"
    done >"$file"
    printf '%s' "*** Please don't edit this file! ***" >>"$file"
    for given in "$@"; do
        grep -qxF "$given" "$file" || fail "writevars: no line \"${given%%: *}\" in a vars file"
    done
}

# A display of our own (Xvfb picks a free number and writes it to fd 3), and settings
# folders of our own for ENV: and ENVARC:.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfbpid=$!
waitfor 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
