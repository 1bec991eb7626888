#!/usr/bin/env python3
"""Prints the benchmark table with its ratios and writes the log-log plot's data and script."""
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
out_dir = sys.argv[3]
peak = {}  # variant -> n -> bytes per line
for line in open(sys.argv[2]):
    variant, n, per_line = line.split()
    peak.setdefault(variant, {})[int(n)] = float(per_line)
series = {}
memory = {}
for run in runs:
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
        continue
    name, n = run["run_name"].split("/")[0:2]
    name = name.removeprefix("BM_")
    series.setdefault(name, {})[int(n)] = run["real_time"] / int(n) * 1e6  # ns per unit (ms)
    if "bytes_per_line" in run:
        memory.setdefault(name, {})[int(n)] = run["bytes_per_line"]

names = ["MemoListing", "WidgetFloor", "OneCallPerLine", "StringListListing", "BareConversionLoop"]
sizes = sorted({n for s in series.values() for n in s})
print(f"{'ns per code unit':<22}" + "".join(f"{n:>12}" for n in sizes))
for name in names:
    row = series.get(name, {})
    print(f"{name:<22}" + "".join(f"{row[n]:>12.1f}" if n in row else f"{'-':>12}" for n in sizes))
print()
memo, floor = series.get("MemoListing", {}), series.get("WidgetFloor", {})
per_line = series.get("OneCallPerLine", {})
print(f"{'ratio':<22}" + "".join(f"{n:>12}" for n in sizes))
print(f"{'memo / floor':<22}" + "".join(
    f"{memo[n] / floor[n]:>12.2f}" if n in memo and n in floor else f"{'-':>12}" for n in sizes))
print(f"{'per-line / memo':<22}" + "".join(
    f"{per_line[n] / memo[n]:>12.1f}" if n in per_line and n in memo else f"{'-':>12}" for n in sizes))
for name in names:
    row = series.get(name, {})
    if 100000 in row and 1000000 in row:
        print(f"time at 10^6 / 10^5, {name}: {row[1000000] * 10 / row[100000]:.1f}")
print()
print(f"{'peak bytes per line':<22}" + "".join(f"{n:>12}" for n in sizes))
for name in ["MemoListing", "WidgetFloor"]:
    row = peak.get(name, {})
    print(f"{name:<22}" + "".join(f"{row[n]:>12.1f}" if n in row else f"{'-':>12}" for n in sizes))
memo_peak, floor_peak = peak.get("MemoListing", {}), peak.get("WidgetFloor", {})
print(f"{'memo / floor':<22}" + "".join(
    f"{memo_peak[n] / floor_peak[n]:>12.2f}" if floor_peak.get(n) else f"{'-':>12}"
    for n in sizes))
for name, row in memory.items():
    print(f"bytes per line still held after, {name}: " +
          ", ".join(f"{n}: {b:.0f}" for n, b in sorted(row.items())))
print()

with open(f"{out_dir}/bench.dat", "w") as data:
    for name in ["MemoListing", "WidgetFloor", "OneCallPerLine", "StringListListing"]:
        data.write(f"# {name}\n")
        for n, t in sorted(series.get(name, {}).items()):
            data.write(f"{n} {t * n / 1e6}\n")  # milliseconds for the whole listing
        data.write("\n\n")
with open(f"{out_dir}/bench.gp", "w") as gp:
    gp.write(f"""set terminal pngcairo size 900,600
set output '{out_dir}/bench.png'
set logscale xy
set xlabel 'code units'
set ylabel 'milliseconds per listing'
set key left top
set grid
plot '{out_dir}/bench.dat' index 0 with linespoints title 'memo listing', \\
     '' index 1 with linespoints title 'widget floor (one call)', \\
     '' index 2 with linespoints title 'one call per line', \\
     '' index 3 with linespoints title 'string list listing'
""")
