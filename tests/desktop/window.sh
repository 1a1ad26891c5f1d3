#!/usr/bin/env bash
# window.sh BUILD_DIR - the viewer's window on a virtual X display: a free pointer that turns the object, whole-number scaling, a picture of the window's size when resized, the captured mouse in full screen.
#
# A 400 x 300 picture on the 1280 x 1024 display opens at three times its size, every
# picture pixel a square block. Moving the pointer over the window turns the object, and the
# pointer can leave the window. Resized, the window gets a picture of its own size: the
# display is opened again at it, in a window of that size. The CPU way is checked, and the
# OpenGL way too where it can be had. In full screen the mouse is relative.
set -u
. "$(dirname "$0")/common.bash"

writevars "fps: 0" "width: 400" "height: 300"

shoot() { timeout 5 import -window "$wid" "$work/$1.png" 2>/dev/null; }

# The same pictures but for their top $3 rows, where the message of the first two seconds is.
same() {
    convert "$work/$1.png" -chop "0x$3" "$work/same1.png" && convert "$work/$2.png" -chop "0x$3" "$work/same2.png" &&
        [ "$(compare -metric AE "$work/same1.png" "$work/same2.png" null: 2>&1)" = "0" ]
}

# Shoots until two shots in a row are the same below the message: the still picture, in
# $work/$1.png.
still() {
    local i
    shoot "$1" || return 1
    for ((i = 0; i < 30; i++)); do
        sleep 0.2
        shoot next || continue
        same "$1" next 100 && return 0
        mv "$work/next.png" "$work/$1.png"
    done
    return 1
}

differs() { shoot next && ! same "$1" next 100; }

# True when the window shows the $4 x $5 picture (400 x 300 unless given) at factor $1 in a
# $2 x $3 window: centred, black around it, made of $1 x $1 blocks, and not blank (as a
# window is for a moment while it is resized). The picture scaled back down is left in
# $work/factor$1.png.
showsfactor() {
    local k=$1 w=$2 h=$3 sw=${4:-400} sh=${5:-300}
    local pw=$((sw * k)) ph=$((sh * k))
    local x=$(((w - pw) / 2)) y=$(((h - ph) / 2))
    shoot shot || return 1
    [ "$(identify -format %wx%h "$work/shot.png")" = "${w}x$h" ] || return 1
    local bars
    bars=$(convert "$work/shot.png" -fill black -draw "rectangle $x,$y $((x + pw - 1)),$((y + ph - 1))" \
        -format '%[max]' info:) || return 1
    [ "$bars" = "0" ] || return 1
    convert "$work/shot.png" -crop "${pw}x$ph+$x+$y" +repage "$work/crop.png" &&
        convert "$work/crop.png" -sample "${sw}x$sh" "$work/factor$k.png" &&
        convert "$work/factor$k.png" -sample "${pw}x$ph" "$work/back.png" || return 1
    [ "$(compare -metric AE "$work/crop.png" "$work/back.png" null: 2>&1)" = "0" ] &&
        [ "$(convert "$work/factor$k.png" -format %k info:)" -ge 16 ]
}

# ---- the CPU way: the pointer, then the scaling; the OpenGL way: the scaling
for way in cpu gl; do
    if ! startway "$way"; then
        [ "$way" = gl ] || fail "the viewer did not show its window"
        echo "window.sh: no OpenGL here ($(head -c 200 "$work/err")); the CPU way alone was checked"
        break
    fi
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "$WIDTH"x"$HEIGHT" = 1200x900 ] || fail "the $way window is ${WIDTH}x$HEIGHT, not 1200x900"
    xdotool windowmove "$wid" 0 0
    if [ "$way" = cpu ]; then
        xdotool mousemove --window "$wid" 600 450
        still before || fail "the picture never stood still"
        xdotool mousemove --window "$wid" 660 470
        waitfor 50 differs before || fail "moving the pointer over the window did not turn the object"
        xdotool mousemove 1270 1015
        eval "$(xdotool getmouselocation --shell)"
        [ "$X,$Y" = "1270,1015" ] || fail "the pointer was kept in the window (at $X,$Y, not 1270,1015)"
    else
        xdotool mousemove 1270 1015
    fi
    waitfor 50 showsfactor 3 1200 900 || fail "the $way way does not show the picture three times its size in 1200 x 900"
    xdotool windowsize "$wid" 1000 700
    waitfor 100 grep -q "^display parameters: 0x00000000, 1000, 700$" "$work/out" ||
        fail "the $way way did not open the display again at 1000 x 700 when resized"
    findviewer
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "$WIDTH"x"$HEIGHT" = 1000x700 ] || fail "the $way window opened again is ${WIDTH}x$HEIGHT, not 1000x700"
    waitfor 50 showsfactor 1 1000 700 1000 700 || fail "the $way way does not show a 1000 x 700 picture in 1000 x 700"
    quitviewer
    echo "window.sh: the $way way scales by 3, whole pixels, centred; resized, the picture is the window's size"
done

# ---- full screen: the mouse is relative, and still turns the object
writevars "fps: 0" "ModeID: 4096" "width: 400" "height: 300"
startway cpu || fail "the viewer did not show its full screen"
still before || fail "the full-screen picture never stood still"
xdotool mousemove_relative 40 20
waitfor 50 differs before || fail "moving the mouse in full screen did not turn the object"
quitviewer
echo "window.sh: the pointer leaves the window and turns the object over it; full screen turns it too"
