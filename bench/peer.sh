#!/usr/bin/env bash
# peer.sh - Kelmo against Mesa's software GL (llvmpipe) on this machine, measured in one go.
#
# Copies the peer harness (../shared/peer, read-only) to a scratch folder, builds it and
# kelmo-bench, then runs, size by size and REPS times over, the peer's frames (one thread and
# all threads; flat, smooth and textured; tori of 1k, 10k and 60k triangles, and at 1920x1080
# and 3840x2160 with all threads the million-triangle torus, the very LWO2 file kelmo-bench
# draws) and kelmo-bench's matching cases (polygon styles 1 to 5 and the surfaces style 7,
# clear style 0, dots off), and prints the comparison against the targets. Run by hand, never by CI: it takes several
# minutes and needs OSMesa.
#
#   bench/peer.sh                       everything, once
#   REPS=3 bench/peer.sh                three rounds, medians of the rounds
#   SIZES="1920x1080" bench/peer.sh     fewer sizes (the growth figures need them all)
#
# Environment: REPS (1), FRAMES (100), MAXSEC (3), KELMO_MIN_TIME (0.2, seconds a case),
# SIZES, PEERDIR (scratch folder, /tmp/kelmo-peer), BUILD (build-bench), PEERSRC, KELMO_LABEL
# (what the table calls the Kelmo measured; the last commit by default).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
peersrc=${PEERSRC:-$root/../shared/peer}
work=${PEERDIR:-/tmp/kelmo-peer}
build=$root/${BUILD:-build-bench}
REPS=${REPS:-1}
FRAMES=${FRAMES:-100}
MAXSEC=${MAXSEC:-3}
KELMO_MIN_TIME=${KELMO_MIN_TIME:-0.2}
SIZES=${SIZES:-"320x256 640x480 1920x1080 3840x2160"}
TRIS="1000 10000 60000"
MILLION=1000000                 # drawn at the large sizes, with all threads
SHADINGS="flat smooth tex"

die() { echo "peer.sh: $*" >&2; exit 1; }
[ -d "$peersrc" ] || die "no peer harness at $peersrc"
command -v python3 >/dev/null || die "python3 is needed for the comparison"

# Mesa's OSMesa, as the peer's README asks.
if ! dpkg-query -W -f='${Status}' libosmesa6-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "installing libosmesa6-dev"
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq libosmesa6-dev \
    || die "cannot install libosmesa6-dev"
fi

# The peer is built in the scratch folder; nothing of it goes into the project.
rm -rf "$work"
mkdir -p "$work/meshes"
cp -r "$peersrc" "$work/peer"
chmod -R u+w "$work/peer"
make -s -C "$work/peer" all
peer=$work/peer/build
for t in $TRIS; do "$peer/meshgen" torus "$t" "$work/meshes/torus$t.lwo" >/dev/null; done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELMO_BENCH=ON -DKELMO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kelmo-bench >/dev/null
# The million-triangle torus is the one kelmo-bench made at build time, named as the peer's.
ln -sf "$build/torus1m.lwo" "$work/meshes/torus$MILLION.lwo"

raw=$work/raw.txt
{ echo "# $(date -u +%FT%TZ) nproc=$(nproc) $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
  echo "# mesa: $(dpkg-query -W -f='${Version}' libosmesa6 2>/dev/null) REPS=$REPS MAXSEC=$MAXSEC FRAMES=$FRAMES"
  echo "# kelmo: ${KELMO_LABEL:-$(git -C "$root" log -1 --format='%h %s' 2>/dev/null || echo "$root")}"; } > "$raw"

# col: lp0 = LP_NUM_THREADS=0 (the calling thread alone), lpN = llvmpipe's default threads.
glpeer() {  # rep col file w h shading
  local rep=$1 col=$2; shift 2
  local env=(env -u LP_NUM_THREADS GALLIUM_DRIVER=llvmpipe)
  [ "$col" = lp0 ] && env+=(LP_NUM_THREADS=0)
  local line
  line=$("${env[@]}" "$peer/glpeer" "$@" --frames "$FRAMES" --warmup 5 --max-seconds "$MAXSEC" \
           --min-frames 15) || line="RESULT failed=1 $*"
  echo "RUN rep=$rep col=$col $line" >> "$raw"
}

for rep in $(seq "$REPS"); do
  for res in $SIZES; do
    w=${res%x*}; h=${res#*x}
    echo "round $rep: $res: peer"
    "$peer/membw" "$res" | sed "s/^/RUN rep=$rep /" >> "$raw"
    for t in $TRIS; do for s in $SHADINGS; do for col in lp0 lpN; do
      glpeer "$rep" "$col" "$work/meshes/torus$t.lwo" "$w" "$h" "$s"
    done; done; done
    if [ "$w" -ge 1920 ]; then for s in $SHADINGS; do
      glpeer "$rep" lpN "$work/meshes/torus$MILLION.lwo" "$w" "$h" "$s"
    done; fi
    echo "round $rep: $res: kelmo"
    "$build/kelmo-bench" --benchmark_color=false --benchmark_min_time="$KELMO_MIN_TIME" \
      --benchmark_filter="^((render|pass)/style[1-57]/clear0/dots0|floor/[a-z0-9]+|part/[a-z0-9]+)/$res/" \
      --benchmark_out="$work/kelmo-$rep-$res.json" --benchmark_out_format=json \
      > "$work/kelmo-$rep-$res.txt"
  done
done

python3 "$root/bench/compare.py" "$raw" "$work"/kelmo-*.json | tee "$work/comparison.md"
echo "raw figures and the comparison are in $work"
