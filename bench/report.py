#!/usr/bin/env python3
"""Prints the memo benchmark tables beside the grouped-paragraph memo, with their ratios, and
writes the log-log plot's data and script."""
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
out_dir = sys.argv[3]
peak = {}  # variant -> n -> (peak bytes per line, bytes per line held after)
for line in open(sys.argv[2]):
    variant, n, per_line, held = line.split()
    peak.setdefault(variant, {})[int(n)] = (float(per_line), float(held))
ms = {}  # name -> n -> milliseconds per run (median)
conversion = None  # ns per ConvertCodeUnit call over all 65,536 units, both directions
for run in runs:
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
        continue
    if run.get("error_occurred"):
        print(f"{run['run_name']}: {run.get('error_message')}")
        continue
    name, n = run["run_name"].split("/")[0:2]
    if name == "BM_ConvertCodeUnit":  # one size: every unit, both directions
        conversion = run["real_time"] / int(n) * 1e6
        continue
    ms.setdefault(name.removeprefix("BM_"), {})[int(n)] = run["real_time"]

sizes = sorted({n for s in ms.values() for n in s})


def cell(value, fmt):
    return f"{value:>12{fmt}}" if value is not None else f"{'-':>12}"


def row(label, values, fmt=".2f"):
    print(f"{label:<30}" + "".join(cell(values.get(n), fmt) for n in sizes))


def ratio(a, b):
    return {n: a[n] / b[n] for n in sizes if n in a and n in b and b[n]}


def header(title):
    print(f"{title:<30}" + "".join(f"{n:>12}" for n in sizes))


header("ms (median of runs)")
for name in ["MemoListing", "GroupedListing", "StringListListing",
             "StringListListingHandedCopy", "BareConversionLoop"]:
    row(name, ms.get(name, {}))
steps = ["WidthChange", "TypeAtTop", "SelectAllCopy", "LongLinePaste", "LongLineWidth",
         "LongLineKey"]
for step in steps:
    row("Memo" + step, ms.get("Memo" + step, {}))
    row("Grouped" + step, ms.get("Grouped" + step, {}))
print()
header("ratio")
memo = ms.get("MemoListing", {})
row("memo / string list listing", ratio(memo, ms.get("StringListListing", {})))
row("memo / bare loop", ratio(memo, ms.get("BareConversionLoop", {})))
row("string list / bare loop",
    ratio(ms.get("StringListListing", {}), ms.get("BareConversionLoop", {})))
row("  handed its copy / bare loop",
    ratio(ms.get("StringListListingHandedCopy", {}), ms.get("BareConversionLoop", {})))
row("grouped / memo listing", ratio(ms.get("GroupedListing", {}), memo))
for step in steps:
    row(f"grouped / memo {step}", ratio(ms.get("Grouped" + step, {}), ms.get("Memo" + step, {})))
if conversion is not None:
    print(f"ConvertCodeUnit over all 65,536 units, both directions: {conversion:.2f} ns per call")
print()
growth = [f"{name} {ms[name][10**7] / ms[name][10**6]:.1f}" for name in sorted(ms)
          if 10**6 in ms[name] and 10**7 in ms[name]]
print("time at 10^7 / 10^6: " + ", ".join(growth))
print()
header("resident bytes per line")
for name in ["Memo", "Grouped"]:
    row(f"{name} peak", {n: p for n, (p, h) in peak.get(name, {}).items()}, ".1f")
    row(f"{name} held after", {n: h for n, (p, h) in peak.get(name, {}).items()}, ".1f")
row("grouped / memo peak", ratio({n: p for n, (p, h) in peak.get("Grouped", {}).items()},
                                 {n: p for n, (p, h) in peak.get("Memo", {}).items()}))
print()

with open(f"{out_dir}/bench.dat", "w") as data:
    for name in ["MemoListing", "GroupedListing", "StringListListing", "BareConversionLoop"]:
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
     '' index 1 with linespoints title 'grouped-paragraph memo', \\
     '' index 2 with linespoints title 'string list listing', \\
     '' index 3 with linespoints title 'bare conversion loop'
""")
