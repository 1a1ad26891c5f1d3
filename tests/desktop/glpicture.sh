#!/usr/bin/env bash
# glpicture.sh BUILD_DIR - the picture shown through OpenGL is the picture the CPU way shows, pixel for pixel.
#
# A still frame (no rotation, no fps meter, the start-up message gone) is shot once with
# KELMO_RENDER=cpu and once with KELMO_RENDER=gl; where no OpenGL can be had, the check says
# so and passes.
set -u
. "$(dirname "$0")/common.bash"

writevars "gammas: 1.500000 1.000000 0.700000" "obj style: 3" "fps: 0" "dots: 1"

# Shoots the window until two shots a second apart are the same: the still frame, in $1.
stillshot() {
    local i
    for ((i = 0; i < 15; i++)); do
        sleep 1
        import -window "$wid" "$work/next.png" 2>/dev/null || continue
        if [ -f "$1" ] && [ "$(compare -metric AE "$1" "$work/next.png" null: 2>&1)" = "0" ]; then
            return 0
        fi
        mv "$work/next.png" "$1"
    done
    return 1
}

# Shows the torus the given way; the shot in $work/$1.png. False if the way cannot be had.
shoot() {
    startway "$1" || return 1
    stillshot "$work/$1.png" || fail "the $1 picture never stood still"
    quitviewer
}

shoot cpu || fail "the CPU way did not show the picture"
if ! shoot gl; then
    echo "glpicture.sh: no OpenGL here ($(head -c 200 "$work/err")); the CPU way alone was checked"
    exit 0
fi
colours=$(convert "$work/cpu.png" -format %k info:)
[ "$colours" -ge 16 ] || fail "the picture has only $colours colours"
diff=$(compare -metric AE "$work/cpu.png" "$work/gl.png" null: 2>&1)
[ "$diff" = "0" ] || fail "the GL picture differs from the CPU one in $diff pixels"
echo "glpicture.sh: the GL and CPU pictures are the same ($colours colours)"
