#!/usr/bin/env bash
# keys.sh BUILD_DIR - F1, F2 and Home in the real viewer, the window's title, and the picture at the size of a window resized by hand.
#
# A 400 x 300 picture opens at three times its size. F1 lays the keys over the picture and
# takes them away again, F2 the same with the object; after turning the object, Home brings
# back the picture of the start. The title names the object's file. Resized to 800 x 500,
# the window gets a picture of 800 x 500: the display is opened again at that size, in a
# window of that size, and the torus is drawn larger; the vars file keeps 400 x 300.
set -u
. "$(dirname "$0")/common.bash"

writevars "fps: 0" "width: 400" "height: 300"

shoot() { timeout 5 import -window "$wid" "$work/$1.png" 2>/dev/null; }

# The same pictures below their top 100 rows, where the message is.
same() {
    convert "$work/$1.png" -chop 0x100 "$work/same1.png" && convert "$work/$2.png" -chop 0x100 "$work/same2.png" &&
        [ "$(compare -metric AE "$work/same1.png" "$work/same2.png" null: 2>&1)" = "0" ]
}
differs() { shoot next && ! same "$1" next; }
sameagain() { shoot next && same "$1" next; }

# Shoots until two shots in a row are the same: the still picture, in $work/$1.png.
still() {
    local i
    shoot "$1" || return 1
    for ((i = 0; i < 30; i++)); do
        sleep 0.2
        shoot next || continue
        same "$1" next && return 0
        mv "$work/next.png" "$work/$1.png"
    done
    return 1
}

# The width of what is not black in a shot.
litwidth() { convert "$work/$1.png" -trim -format %w info:; }

startway cpu || fail "the viewer did not show its window"
xdotool windowmove "$wid" 0 0
focus "$wid"
title=$(xdotool getwindowname "$wid")
[ "$title" = "torus.lwo - Kelmo" ] || fail "the window's title is \"$title\", not \"torus.lwo - Kelmo\""
sleep 2.5                                # "Kelmo" goes after two seconds
still start || fail "the picture never stood still"

for page in F1 F2; do
    xdotool key "$page"
    waitfor 50 differs start || fail "$page showed nothing over the picture"
    # The page's text is at the top left, under the message line.
    convert "$work/next.png" -crop 300x150+0+45 +repage "$work/page.png"
    convert "$work/start.png" -crop 300x150+0+45 +repage "$work/nopage.png"
    [ "$(compare -metric AE "$work/page.png" "$work/nopage.png" null: 2>&1)" != "0" ] ||
        fail "$page drew nothing at the top left"
    xdotool key "$page"
    waitfor 50 sameagain start || fail "$page again did not take its page away"
    echo "keys.sh: $page shows its page and takes it away"
done

xdotool mousemove --window "$wid" 600 450
sleep 0.3
xdotool mousemove --window "$wid" 680 480
waitfor 50 differs start || fail "moving the pointer did not turn the object"
xdotool key Home
sleep 2.5                                # the message "starting view" goes
waitfor 50 sameagain start || fail "Home did not bring back the starting view"
echo "keys.sh: Home brings back the starting view; the title is \"$title\""

before=$(litwidth start)
xdotool windowsize "$wid" 800 500
waitfor 100 grep -q "^display parameters: 0x00000000, 800, 500$" "$work/out" ||
    fail "resized to 800 x 500, the display was not opened again at that size"
findviewer
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH"x"$HEIGHT" = 800x500 ] || fail "the window opened again is ${WIDTH}x$HEIGHT, not 800x500"
title=$(xdotool getwindowname "$wid")
[ "$title" = "torus.lwo - Kelmo" ] || fail "the window opened again is titled \"$title\""
still resized || fail "the resized picture never stood still"
after=$(litwidth resized)
# At three times 400 x 300 the torus was $before wide, a third of that in the picture; the
# projection stretches with the picture's width, so in 800 x 500 it is about twice that
# third, and nothing like the third it would be in a 400 x 300 picture left in a black frame.
[ $((after * 3)) -ge $((before * 3 / 2)) ] && [ $((after * 3)) -le $((before * 5 / 2)) ] ||
    fail "the torus is $after wide in 800 x 500 (it was $before at three times 400 x 300)"
quitviewer
grep -qx "width: 400" "$XDG_RUNTIME_DIR/kelmo/Kelmo.vars" || fail "the new size went into the vars file unsaved"
echo "keys.sh: the picture follows the window resized to 800 x 500 (the torus $before wide at 3 x 400, $after at 800)"
