#!/usr/bin/env bash
# run.sh BUILD_DIR - runs every other desktop check in this folder against the build, each under a time limit.
set -u

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: run.sh BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)

for tool in Xvfb xdotool import convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run.sh: $tool is missing (scripts/deps --ci installs it)" >&2
        exit 1
    fi
done
if [ ! -x "$build/kelmo" ]; then
    echo "run.sh: $build/kelmo is missing (the desktop checks need the SDL viewer)" >&2
    exit 1
fi

failed=0
for check in "$here"/*.sh; do
    name=$(basename "$check" .sh)
    [ "$name" = run ] && continue
    # A check that hangs is ended; its own traps stop what it started.
    if timeout -k 10 180 bash "$check" "$build"; then
        echo "desktop $name: ok"
    else
        echo "desktop $name: FAILED"
        failed=1
    fi
done
exit $failed
