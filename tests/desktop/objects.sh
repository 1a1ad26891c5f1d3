#!/usr/bin/env bash
# objects.sh BUILD_DIR - another object in the running viewer on a virtual X display: o with a damaged and a good file, Page Down round the folder, F12 pictures, v.
#
# The object stands still (no rotation, the pointer left alone), so a picture that changes
# below the message line is another object. The drop is covered by the headless tests: no
# drag source is installed here to make one.
set -u
. "$(dirname "$0")/common.bash"

writevars "fps: 0" "envmap filename: $src/data/Kelmo_envmap.chunky"
mkdir -p "$work/objects" "$work/pics" "$XDG_CONFIG_HOME"
cp "$src/data/torus.lwo" "$src/data/cube.lwo" "$src/data/knot.lwo" "$work/objects/"
printf 'FORM\0\0\0\4ILBM' >"$work/bad.lwo"
printf 'XDG_PICTURES_DIR="%s"\n' "$work/pics" >"$XDG_CONFIG_HOME/user-dirs.dirs"
printf 'kept' >"$work/pics/kelmo-0001.png"

(cd "$work/objects" && exec "$build/kelmo" torus.lwo >"$work/out" 2>"$work/err") &
kelmopid=$!
waitfor 100 shownorended
findviewer
focus "$wid"

picture() { picturebelowmessage "$wid"; }
differs() { local now; now=$(picture) && [ -n "$now" ] && [ "$now" != "$1" ]; }
requestergone() { [ -z "$(xdotool search --onlyvisible --name '^Select a LightWave Object$' 2>/dev/null)" ]; }

# Presses the key until the command succeeds: the window takes input a moment after it shows.
presstill() {
    local key=$1 i
    shift
    for ((i = 0; i < 15; i++)); do
        ended && fail "the viewer ended after $key"
        xdotool key "$key"
        waitfor 20 "$@" && return 0
    done
    return 1
}

# The picture stands still once the first frames are drawn.
waitfor 50 picture >/dev/null || fail "no picture of the window"
torus=$(picture)
waitfor 50 test "$(picture)" = "$torus" || fail "the torus does not stand still"

# ---- o with a file that is no object: the message, the reason, and the torus stays
opened() { [ -n "$(xdotool search --onlyvisible --name '^Select a LightWave Object$' 2>/dev/null)" ]; }
presstill o opened || fail "o did not open the object requester"
xdotool type --delay 10 "$work/bad.lwo"
xdotool key Return
waitfor 50 requestergone || fail "the object requester did not close"
waitfor 50 grep -qxF "kelmo: $work/bad.lwo: not a LightWave object" "$work/err" ||
    fail "no reason on standard error for the damaged file"
ended && fail "the damaged file ended the viewer"
focus "$wid"
[ "$(picture)" = "$torus" ] || fail "the torus changed after the damaged file"

# ---- o with a good file: the knot replaces the torus
presstill o opened || fail "o did not open the object requester again"
xdotool type --delay 10 "$work/objects/knot.lwo"
xdotool key Return
waitfor 50 requestergone || fail "the object requester did not close after knot.lwo"
waitfor 50 differs "$torus" || fail "the knot did not replace the torus"
knot=$(picture)

# ---- Page Down: after knot.lwo comes torus.lwo, then round to cube.lwo
presstill Next differs "$knot" || fail "Page Down did not open the next object"
waitfor 50 test "$(picture)" = "$torus" || fail "Page Down after knot.lwo did not show torus.lwo"
presstill Next differs "$torus" || fail "Page Down did not go round to the folder's first object"
cube=$(picture)
[ "$cube" != "$knot" ] || fail "Page Down after torus.lwo showed the knot again"

# ---- F12 twice: kelmo-0001.png stays, 0002 and 0003 are indexed 320 x 256 pictures
presstill F12 test -s "$work/pics/kelmo-0002.png" || fail "F12 wrote no kelmo-0002.png"
xdotool key F12
waitfor 50 test -s "$work/pics/kelmo-0003.png" || fail "a second F12 wrote no kelmo-0003.png"
[ "$(cat "$work/pics/kelmo-0001.png")" = kept ] || fail "F12 overwrote kelmo-0001.png"
for n in 0002 0003; do
    header=$(python3 -c 'import sys, struct
b = open(sys.argv[1], "rb").read(26)
w, h, depth, kind = struct.unpack(">IIBB", b[16:26])
print(b[1:4].decode(), w, h, depth, kind)' "$work/pics/kelmo-$n.png") || fail "kelmo-$n.png cannot be read"
    [ "$header" = "PNG 320 256 8 3" ] || fail "kelmo-$n.png is \"$header\", not an 8-bit indexed 320 x 256 PNG"
done

# ---- v and back, then q: the statistics and exit 0
xdotool key v v q
waitend q
grep -q "^number of frames: [0-9]*$" "$work/out" || fail "no statistics"
[ "$(grep -c . "$work/err")" -eq 1 ] || fail "more on standard error than the damaged file's line"
echo "objects.sh: o refused a damaged file and opened knot.lwo, Page Down went round the folder, F12 wrote kelmo-0002.png and kelmo-0003.png, v, q"
