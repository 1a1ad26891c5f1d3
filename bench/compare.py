#!/usr/bin/env python3
"""Kelmo against llvmpipe, from one peer.sh run: prints Markdown tables with the targets.

    compare.py RAW.txt KELMO.json [KELMO.json ...]

RAW.txt holds the peer's RUN lines (glpeer RESULT and membw MEMBW lines, each prefixed with
its round); the JSON files are kelmo-bench's --benchmark_out of the same run. Every figure
is the median over the rounds. A ratio is Kelmo's time over the peer's; a target is met when
the ratio is at most the target, otherwise it falls short by ratio / target times.
"""
import json
import math
import re
import shlex
import statistics
import sys
from collections import defaultdict

SIZES = [(320, 256), (640, 480), (1920, 1080), (3840, 2160)]
TORI = [1000, 10000, 60000]         # the growth fits
MILLION = 1000000                   # at the large sizes: all threads against all threads
TABLE_TORI = TORI + [MILLION]
# The surfaces style draws the Gouraud style's triangles, lit per corner: the peer's smooth
# shading is its match as well.
STYLES = [(5, "Z-light", "flat"), (3, "lightsourced", "flat"), (4, "Gouraud", "smooth"),
          (7, "surfaces", "smooth"), (1, "env-map", "tex"), (2, "texture-map", "tex")]
LARGE = {(1920, 1080), (3840, 2160)}
TARGETED_TORI = {10000, 60000}
STAGE_FLOOR = {"clear0": "memset8", "clear1": "copy8", "clear2": "copy8", "clear3": "copy8",
               "zclear": "memset16", "chunkywrite": "copy8", "convert": "copy32",
               "convertbent": "copy32"}
STAGE_LIMIT = 1.5
GROWTH_LIMIT = 1.0
GROWTH_SLACK = 0.05          # noise between runs: an exponent up to 1.05 still counts as linear


def parse_raw(path):
    peer = defaultdict(list)     # (col, w, h, tris, shading) -> [median_us]
    cover = defaultdict(list)
    membw = defaultdict(list)    # (w, h, pass) -> [median_us]
    notes = []
    for line in open(path):
        if line.startswith("#"):
            notes.append(line[1:].strip())
            continue
        if not line.startswith("RUN "):
            continue
        kv = dict(tok.split("=", 1) for tok in shlex.split(line[4:]) if "=" in tok)
        if "MEMBW" in line:
            membw[(int(kv["w"]), int(kv["h"]), kv["pass"])].append(float(kv["median_us"]))
            continue
        if kv.get("failed") or "median_us" not in kv:
            continue
        m = re.search(r"torus(\d+)\.lwo", kv.get("mesh", ""))
        if not m:
            continue
        key = (kv["col"], int(kv["w"]), int(kv["h"]), int(m.group(1)), kv["shading"])
        peer[key].append(float(kv["median_us"]))
        cover[key].append(float(kv.get("coverage", "nan")))
    return peer, cover, membw, notes


UNIT = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def parse_kelmo(paths):
    times = defaultdict(list)    # name -> [us]
    counters = {}
    context = None
    for path in paths:
        data = json.load(open(path))
        context = context or data.get("context")
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            name = re.sub(r"/real_time$", "", b["name"])
            times[name].append(b["real_time"] * UNIT[b.get("time_unit", "ns")])
            counters[name] = b
    return {k: statistics.median(v) for k, v in times.items()}, counters, context


def med(d, key):
    v = d.get(key)
    return statistics.median(v) if v else None


def fmt(us):
    if us is None:
        return "–"
    if us >= 1000:
        return f"{us / 1000:.2f} ms"
    return f"{us:.0f} µs" if us >= 100 else f"{us:.1f} µs"


def ratio_text(r):
    return "–" if r is None else f"{r:.3f}" if r < 1 else f"{r:.2f}"


def verdict(r, target, tally):
    if r is None or target is None:
        return "(no target)" if target is None else "–"
    tally[0] += 1
    if r <= target:
        tally[1] += 1
        return "met"
    return f"short by {r / target:.2f}x"


def size_name(s):
    return f"{s[0]}x{s[1]}"


def tori_name(t):
    return f"{t // 1000000}m" if t % 1000000 == 0 else f"{t // 1000}k"


def case(figure, style, size, tris, threads):
    return f"{figure}/style{style}/clear0/dots0/{size_name(size)}/{tori_name(tris)}/{threads}"


def matched(peer, kelmo, figure, threads, col):
    """Every case of a table in its order, but those neither side measured: the case, the name of
    Kelmo's figure, Kelmo's time, the peer's and the ratio (None where one is missing)."""
    for size in SIZES:
        for tris in TABLE_TORI:
            for style, label, shading in STYLES:
                name = case(figure, style, size, tris, threads)
                k = kelmo.get(name)
                p = med(peer, (col, size[0], size[1], tris, shading))
                if k is None and p is None:
                    continue
                r = k / p if k and p else None
                yield size, tris, style, label, shading, name, k, p, r


def one_thread_table(peer, cover, kelmo, counters, tally):
    print("\n## One thread: renderframe against llvmpipe with LP_NUM_THREADS=0\n")
    print("Targets: at most 1/8 of llvmpipe at 1920x1080 and 3840x2160, at most 1/5 at 320x256 and"
          " 640x480, with 10k and 60k triangles.\n")
    print("| size | triangles | style | peer shading | Kelmo | llvmpipe | ratio | target | verdict |"
          " cover Kelmo / peer |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for size, tris, style, label, shading, name, k, p, r in matched(peer, kelmo, "render", "one", "lp0"):
        target = None
        if tris in TARGETED_TORI:
            target = 1 / 8 if size in LARGE else 1 / 5
        kc = counters.get(name, {}).get("cover")
        pc = med(cover, ("lp0", size[0], size[1], tris, shading))
        cov = f"{kc:.2f} / {pc:.2f}" if kc is not None and pc is not None else "–"
        print(f"| {size_name(size)} | {tori_name(tris)} | {style} {label} | {shading} | {fmt(k)} |"
              f" {fmt(p)} | {ratio_text(r)} | {'1/8' if target == 1 / 8 else '1/5' if target else '–'} |"
              f" {verdict(r, target, tally)} | {cov} |")


def all_threads_table(peer, kelmo, counters, tally):
    print("\n## All cores: a whole pass against llvmpipe with all its threads\n")
    print("Target: at most 1/5 of llvmpipe at 1920x1080 and 3840x2160 with 10k, 60k and 1m triangles.\n")
    print("| size | triangles | style | peer shading | Kelmo pass | Kelmo threads | llvmpipe | ratio |"
          " target | verdict | Kelmo render, all threads |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for size, tris, style, label, shading, name, k, p, r in matched(peer, kelmo, "pass", "all", "lpN"):
        target = 1 / 5 if size in LARGE and (tris in TARGETED_TORI or tris == MILLION) else None
        threads = counters.get(name, {}).get("threads")
        threads = int(threads) if threads is not None else "–"
        print(f"| {size_name(size)} | {tori_name(tris)} | {style} {label} | {shading} | {fmt(k)} |"
              f" {threads} | {fmt(p)} | {ratio_text(r)} |"
              f" {'1/5' if target else '–'} | {verdict(r, target, tally)} |"
              f" {fmt(kelmo.get(case('render', style, size, tris, 'all')))} |")


def stage_table(kelmo, tally):
    print("\n## Stages against the memory floor of their bytes (kelmo-bench's own floor, one thread)\n")
    print(f"Target: at most {STAGE_LIMIT} x the floor; the verdict is on the viewer's default, all threads.\n")
    print("| size | stage | floor | floor time | one thread | / floor | all threads | / floor | verdict |")
    print("|---|---|---|---|---|---|---|---|---|")
    for size in SIZES:
        for stage, floor in STAGE_FLOOR.items():
            f = kelmo.get(f"floor/{floor}/{size_name(size)}")
            one = kelmo.get(f"part/{stage}/{size_name(size)}/one")
            alln = kelmo.get(f"part/{stage}/{size_name(size)}/all")
            if f is None and one is None:
                continue
            r1 = one / f if one and f else None
            rn = alln / f if alln and f else None
            print(f"| {size_name(size)} | {stage} | {floor} | {fmt(f)} | {fmt(one)} | {ratio_text(r1)} |"
                  f" {fmt(alln)} | {ratio_text(rn)} | {verdict(rn, STAGE_LIMIT, tally)} |")


def slope(xs, ys):
    pts = [(math.log(x), math.log(y)) for x, y in zip(xs, ys) if x and y]
    if len(pts) < 2:
        return None
    n = len(pts)
    sx = sum(p[0] for p in pts)
    sy = sum(p[1] for p in pts)
    sxx = sum(p[0] ** 2 for p in pts)
    sxy = sum(p[0] * p[1] for p in pts)
    den = n * sxx - sx * sx
    return (n * sxy - sx * sy) / den if den > 0 else None


def growth_table(kelmo, counters, tally):
    print("\n## Growth: exponent of time against pixels and against triangles (1 is linear)\n")
    print(f"Target: no worse than linear; an exponent up to {GROWTH_LIMIT + GROWTH_SLACK:.2f} counts as"
          " linear (run-to-run noise). Pixels: fitted over the sizes at each torus; triangles: over"
          " the tori at each size.\n")
    print("| figure | threads | style | against | fits (at each torus or size) | largest | verdict |")
    print("|---|---|---|---|---|---|---|")
    for figure in ("render", "pass"):
        for threads in ("one", "all"):
            for style, label, _ in STYLES:
                pix, tri = [], []
                for tris in TORI:
                    names = [case(figure, style, s, tris, threads) for s in SIZES]
                    xs = [s[0] * s[1] for s, n in zip(SIZES, names) if n in kelmo]
                    ys = [kelmo[n] for n in names if n in kelmo]
                    pix.append((tori_name(tris), slope(xs, ys)))
                for s in SIZES:
                    names = [case(figure, style, s, t, threads) for t in TORI]
                    xs = [counters[n].get("tris", t) for n, t in zip(names, TORI) if n in kelmo]
                    ys = [kelmo[n] for n in names if n in kelmo]
                    tri.append((size_name(s), slope(xs, ys)))
                for against, fits in (("pixels", pix), ("triangles", tri)):
                    vals = [v for _, v in fits if v is not None]
                    if not vals:
                        continue
                    worst = max(vals)
                    text = ", ".join(f"{k} {v:.2f}" for k, v in fits if v is not None)
                    print(f"| {figure} | {threads} | {style} {label} | {against} | {text} | {worst:.2f} |"
                          f" {verdict(worst, GROWTH_LIMIT + GROWTH_SLACK, tally)} |")


def floor_table(kelmo, membw):
    print("\n## The floor as both measure it (one thread)\n")
    print("| size | Kelmo memset8 | membw clear8 | Kelmo memset16 | membw clear16 | Kelmo copy32 |"
          " membw memcpy | membw palette LUT | Kelmo floor (memset8 + memset16 + copy32) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for size in SIZES:
        s = size_name(size)
        row = [kelmo.get(f"floor/memset8/{s}"), med(membw, (*size, "clear8")),
               kelmo.get(f"floor/memset16/{s}"), med(membw, (*size, "clear16")),
               kelmo.get(f"floor/copy32/{s}"), med(membw, (*size, "memcpy")),
               med(membw, (*size, "lut")), kelmo.get(f"floor/all/{s}")]
        if all(v is None for v in row):
            continue
        print(f"| {s} | " + " | ".join(fmt(v) for v in row) + " |")


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    peer, cover, membw, notes = parse_raw(argv[1])
    kelmo, counters, context = parse_kelmo(argv[2:])
    print("# Kelmo against llvmpipe, one run on this machine\n")
    for n in notes:
        print(f"- {n}")
    if context:
        print(f"- kelmo-bench: {context.get('date', '')}, {context.get('num_cpus', '?')} CPUs,"
              f" {len(argv) - 2} result files")
    tallies = {}
    for name, table in (("one thread", lambda t: one_thread_table(peer, cover, kelmo, counters, t)),
                        ("all cores", lambda t: all_threads_table(peer, kelmo, counters, t)),
                        ("stages", lambda t: stage_table(kelmo, t)),
                        ("growth", lambda t: growth_table(kelmo, counters, t))):
        tally = [0, 0]
        table(tally)
        tallies[name] = tally
    floor_table(kelmo, membw)
    print("\n## Targets met\n")
    for name, (total, met) in tallies.items():
        print(f"- {name}: {met} of {total}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
