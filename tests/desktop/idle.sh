#!/usr/bin/env bash
# idle.sh BUILD_DIR - a still picture in a window takes next to no processor time: the viewer waits for input instead of drawing the same picture again.
#
# The processor time of the viewer over ten seconds of a still torus, then over ten seconds
# of a turning one, both printed; the still one must stay far below what a viewer that
# draws without end takes (a core or more). A key then still reaches it at once.
set -u
. "$(dirname "$0")/common.bash"

writevars "fps: 0"

# The viewer's processor time so far, in clock ticks (user and system).
cputicks() { awk '{ print $14 + $15 }' "/proc/$kelmopid/stat"; }

# Percent of one core over ten seconds, to a tenth.
overten() {
    local t0 t1
    t0=$(cputicks)
    sleep 10
    t1=$(cputicks)
    awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f\n", t * 100 / (10 * hz) }'
}

startway cpu || fail "the viewer did not show its window"
focus "$wid"
sleep 3                                  # "Kelmo" goes after two seconds
idle=$(overten)
xdotool key --delay 50 Right Right Right Right Right
sleep 1
turning=$(overten)
echo "idle.sh: a still torus takes $idle % of a core over ten seconds, a turning one $turning %"
[ "${idle%.*}" -lt 15 ] || fail "a still picture takes $idle % of a core (a turning one $turning %)"
quitviewer
frames=$(sed -n 's/^number of frames: //p' "$work/out")
[ -n "$frames" ] && [ "$frames" -ge 1 ] || fail "no frames counted"
echo "idle.sh: $frames frames drawn, then q"
