#!/usr/bin/env bash
# viewer.sh BUILD_DIR - the real viewer on a virtual X display: keys and clicks, a picture, the statistics, exit 0.
set -u
. "$(dirname "$0")/common.bash"

# ---- settings in ENV: so that no screen-mode requester comes up
writevars "rotate: 1.000000"

# ---- the viewer, from data/ where the texture lies, the picture drawn either way; sets
# kelmopid and wid
startviewer() { startway "" || fail "the viewer ended before its window appeared"; }

# Waits for the end ($1 says what ended it) and checks the exit code and the statistics.
checkend() {
    waitend "$1"
    local lines
    mapfile -t lines <"$work/out"
    [ "${#lines[@]}" -eq 4 ] || fail "expected 4 lines on standard output after $1, got ${#lines[@]}"
    [[ "${lines[0]}" =~ ^number\ of\ frames:\ [0-9]+$ ]] || fail "bad line: ${lines[0]}"
    [[ "${lines[1]}" =~ ^all\ time:\ [0-9]+\.[0-9]{6}\ \ average\ frametime:\ [0-9]+\.[0-9]{6}$ ]] || fail "bad line: ${lines[1]}"
    [[ "${lines[2]}" =~ ^average\ framerate:\ [0-9]+\.[0-9]{6}\ fps$ ]] || fail "bad line: ${lines[2]}"
    [ "${lines[3]}" = "changescreenbuffer done" ] || fail "bad line: ${lines[3]}"
    frames=${lines[0]#number of frames: }
    [ "$frames" -ge 1 ] || fail "no frames after $1"
}

# ---- first run: keys and clicks, a picture, then q
startviewer
focus "$wid"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2))

# Blur on, the effect, the right button back to the env map, the meter off.
for key in b e; do
    xdotool key --delay 50 "$key"
done
xdotool click 3
xdotool key --delay 50 f

# A picture that is not blank: the turning torus has many shades.
colours() {
    rm -f "$work/shot.png"
    import -window "$wid" "$work/shot.png" 2>/dev/null || return 1
    local n
    n=$(convert "$work/shot.png" -format %k info: 2>/dev/null) || return 1
    [ "${n:-0}" -ge 16 ]
}
waitfor 100 colours || fail "the window shows no picture (at most $(convert "$work/shot.png" -format %k info: 2>/dev/null) colours)"

xdotool key q
checkend q
echo "viewer.sh: $frames frames, then q: exit 0"

# ---- second run: Ctrl-C in the terminal ends it the normal way, statistics and all
startviewer
kill -INT "$kelmopid"
checkend Ctrl-C
echo "viewer.sh: $frames frames, then Ctrl-C: exit 0"
