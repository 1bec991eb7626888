#!/usr/bin/env python3
"""Prints the benchmark tables with their ratios and writes the log-log plot's data and script."""
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
out_dir = sys.argv[3]
peak = {}  # variant -> n -> bytes per line
for line in open(sys.argv[2]):
    variant, n, per_line = line.split()
    peak.setdefault(variant, {})[int(n)] = float(per_line)
conversion = None  # ns per ConvertCodeUnit call over all 65,536 units, both directions
series = {}  # name -> n -> ns per unit
ms = {}  # name -> n -> milliseconds per run
counters = {}  # name -> n -> counters
for run in runs:
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
        continue
    if run.get("error_occurred"):
        print(f"{run['run_name']}: {run.get('error_message')}")
        continue
    name, n = run["run_name"].split("/")[0:2]
    name = name.removeprefix("BM_")
    if name == "ConvertCodeUnit":  # one size: every unit, both directions
        conversion = run["real_time"] / int(n) * 1e6
        continue
    series.setdefault(name, {})[int(n)] = run["real_time"] / int(n) * 1e6  # ns per unit (ms)
    ms.setdefault(name, {})[int(n)] = run["real_time"]
    counters.setdefault(name, {})[int(n)] = run


def cell(value, fmt):
    return f"{value:>12{fmt}}" if value is not None else f"{'-':>12}"


def row(label, values, fmt=".1f"):
    print(f"{label:<24}" + "".join(cell(values.get(n), fmt) for n in sizes))


def ratio(a, b):
    return {n: a[n] / b[n] for n in sizes if n in a and n in b and b[n]}


listings = ["MemoListing", "WidgetFloor", "OneParagraphPerLine", "OneCallPerLine",
            "StringListListing", "BareConversionLoop"]
steps = ["WidthChange", "TypeAtTop", "SelectAllCopy"]
sizes = sorted({n for s in series.values() for n in s})
print(f"{'ns per code unit':<24}" + "".join(f"{n:>12}" for n in sizes))
for name in listings:
    row(name, series.get(name, {}))
print()
memo = series.get("MemoListing", {})
print(f"{'ratio':<24}" + "".join(f"{n:>12}" for n in sizes))
row("memo / string list", ratio(memo, series.get("StringListListing", {})), ".2f")
row("memo / floor", ratio(memo, series.get("WidgetFloor", {})), ".2f")
row("per paragraph / memo", ratio(series.get("OneParagraphPerLine", {}), memo))
row("per call / memo", ratio(series.get("OneCallPerLine", {}), memo))
row("string list / bare loop",
    ratio(series.get("StringListListing", {}), series.get("BareConversionLoop", {})), ".2f")
if conversion is not None:
    print(f"ConvertCodeUnit over all 65,536 units, both directions: {conversion:.2f} ns per call")
print()
print(f"{'ms, after a listing of':<24}" + "".join(f"{n:>12}" for n in sizes))
for name in steps:
    row(name, ms.get(name, {}), ".2f")
held = {n: r["bytes_per_line"] for n, r in counters.get("WidthChange", {}).items()}
row("width change, B/line", held, ".2f")
print()
growth = [f"{name} {ms[name][10**7] / ms[name][10**6]:.1f}" for name in
          listings + steps if name in ms and 10**6 in ms[name] and 10**7 in ms[name]]
print("time at 10^7 / 10^6: " + ", ".join(growth))
print()
print(f"{'peak bytes per line':<24}" + "".join(f"{n:>12}" for n in sizes))
for name in ["MemoListing", "WidgetFloor", "OneParagraphPerLine"]:
    row(name, peak.get(name, {}))
row("per paragraph / memo", ratio(peak.get("OneParagraphPerLine", {}), peak.get("MemoListing", {})),
    ".2f")
for name in ["MemoListing", "OneParagraphPerLine"]:
    kept = {n: r["bytes_per_line"] for n, r in counters.get(name, {}).items()}
    print(f"bytes per line still held after, {name}: " +
          ", ".join(f"{n}: {b:.0f}" for n, b in sorted(kept.items())))
print()

with open(f"{out_dir}/bench.dat", "w") as data:
    for name in ["MemoListing", "WidgetFloor", "OneParagraphPerLine", "StringListListing"]:
        data.write(f"# {name}\n")
        for n, t in sorted(ms.get(name, {}).items()):
            data.write(f"{n} {t}\n")  # milliseconds for the whole listing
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
     '' index 2 with linespoints title 'one paragraph per line', \\
     '' index 3 with linespoints title 'string list listing'
""")
