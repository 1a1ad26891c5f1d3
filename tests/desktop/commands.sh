#!/usr/bin/env bash
# commands.sh BUILD_DIR - the README's ways to start the viewer, from the source folder and from elsewhere: the texture is found, the object shown.
set -u
. "$(dirname "$0")/common.bash"

writevars

# A copy of a sample under a name with a space and a quote, outside the source tree.
mkdir -p "$work/a folder"
odd="$work/a folder/it's \"odd\".lwo"
cp "$src/data/knot.lwo" "$odd"

# Starts "$@" in the folder $1 (the viewer, or make that runs it); the viewer's window must
# come up with no requester before it (nothing else opens windows on this display), and q
# must end it with exit code 0.
showsandquits() {
    local dir=$1
    shift
    (cd "$dir" && exec "$@" >"$work/out" 2>"$work/err") &
    kelmopid=$!
    searchwindow "it ended before a window appeared: $*" "no window appeared: $*" --name '.'
    local title
    title=$(xdotool getwindowname "$wid" 2>/dev/null)
    [[ "$title" != Select* ]] || fail "a requester came up first (\"$title\"): $*"
    grep -q "envmap filename" "$work/out" && fail "the texture was asked for: $*"
    # The first keys may come before the viewer reads its input: q until it ends.
    local i
    for ((i = 0; i < 15; i++)); do
        focus "$wid"
        xdotool key q
        waitfor 20 ended && break
    done
    waitend "q after $*"
    echo "commands.sh: $* (in $dir): \"$title\" shown, then q"
}

showsandquits "$src" "$build/kelmo" data/knot.lwo
showsandquits "$work" "$build/kelmo" "$src/data/knot.lwo"
# make run, with the build folder given as an absolute path and the object's path as it is;
# -o build: the build itself is not remade (that is the CI's own build).
showsandquits "$src" make --no-print-directory -o build run BUILD="$build" OBJECT="$odd"
showsandquits "$work" make --no-print-directory -C "$src" -o build run BUILD="$build" OBJECT="$src/data/cube.lwo"
