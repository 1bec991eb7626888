"""Prints the real-window figures that real_window.sh gathered: for each size the median over
the repetitions of each step, the floors beside Button1, Button2, the memo copy and the peak
memory, their ratios, and the targets the program is held to (at 10^7 units each button
within 1.5 times the fresh-page floor, the memo copy within 1.25 times client-to-client, the
peak within 3 times the text above start-up; at 10^8 each step within 11 times its 10^7
time).
usage: report.py RAW
  RAW lines: "N REP NAME SECONDS [RSS_KIB PEAK_KIB] [WRONG]", "N REP start RSS_KIB",
  "N REP floor_DIRECTION fresh|warm SECONDS", "N REP NAME > TIMEOUT"."""
import statistics
import sys
from collections import defaultdict

TARGET_AT = 10**7
SCALE_FROM, SCALE_TO, SCALE_TARGET = 10**7, 10**8, 11.0
OTHER_STEPS = ["paste", "memo_key", "resize_1", "resize_2", "edit_copy", "long_line_paste",
               "long_line_resize", "long_line_key"]


def size_name(n):
    k = len(str(n)) - 1
    return f"10^{k}" if n == 10**k else str(n)


def read(path):
    times = defaultdict(list)  # (n, name) -> seconds, or None for a step that timed out
    wrong = set()
    start, peak = {}, {}  # (n, rep) -> KiB
    reps = defaultdict(set)
    for line in open(path):
        f = line.split()
        if len(f) < 4:
            continue
        n, rep, name = int(f[0]), int(f[1]), f[2]
        reps[n].add(rep)
        if name == "start":
            start[n, rep] = int(f[3])
        elif name.startswith("floor_"):
            times[n, f"{name}_{f[3]}"].append(float(f[4]))
        elif f[3] == ">":
            times[n, name].append(None)
        else:
            times[n, name].append(float(f[3]))
            if "WRONG" in f:
                wrong.add((n, name))
            if name == "memo_copy":
                peak[n, rep] = int(f[5])
    memory = defaultdict(list)  # n -> MiB above start-up
    for (n, rep), kib in peak.items():
        if (n, rep) in start:
            memory[n].append((kib - start[n, rep]) / 1024)
    return times, wrong, memory, reps


def median(values):
    if not values or None in values:
        return None
    return statistics.median(values)


def main():
    times, wrong, memory, reps = read(sys.argv[1])
    sizes = sorted(reps)
    counts = sorted({len(reps[n]) for n in sizes})
    print("The real window: medians of " + "/".join(map(str, counts)) + " runs, each step timed "
          "from its first XTest event until the window has answered _NET_WM_PING twice; a copy "
          "until another client holds every byte (checked exact).")
    width = 11
    head = f"{'':34}" + "".join(f"{size_name(n):>{width}}" for n in sizes)

    def ms(n, name):
        m = median(times.get((n, name)))
        return None if m is None else m * 1000

    def row(label, values, fmt):
        cells = "".join(f"{'-' if v is None else fmt.format(v):>{width}}" for v in values)
        print(f"{label:34}{cells}")

    def mark(n, name):
        return " WRONG" if (n, name) in wrong else ""

    def verdict(ratio, target):
        return f"{ratio:.2f}x, target <= {target:g}x: {'meets' if ratio <= target else 'misses'}"

    def scaling(values):
        by = dict(zip(sizes, values))
        a, b = by.get(SCALE_FROM), by.get(SCALE_TO)
        if a and b is not None:
            print(f"  {size_name(SCALE_TO)} / {size_name(SCALE_FROM)}: "
                  + verdict(b / a, SCALE_TARGET))

    def figure(title, name, floors, target):
        print()
        print(f"{title} (ms)".ljust(34) + head[34:])
        program = [ms(n, name) for n in sizes]
        row("  program", program, "{:.2f}")
        for label, floor in floors:
            row(f"  floor: {label}", [ms(n, floor) for n in sizes], "{:.2f}")
        main_floor = floors[0][1]
        ratios = [None if p is None or not ms(n, main_floor) else p / ms(n, main_floor)
                  for n, p in zip(sizes, program)]
        row(f"  program / {floors[0][0]}", ratios, "{:.2f}x")
        for n in sizes:
            if mark(n, name):
                print(f"  {size_name(n)}: the copy was WRONG")
        at = dict(zip(sizes, ratios)).get(TARGET_AT)
        if at is not None:
            print(f"  at {size_name(TARGET_AT)}: " + verdict(at, target))
        scaling(program)

    figure("Button1", "Button1",
           [("fresh pages", "floor_upper_fresh"), ("warm pages", "floor_upper_warm")], 1.5)
    figure("Button2", "Button2",
           [("fresh pages", "floor_lower_fresh"), ("warm pages", "floor_lower_warm")], 1.5)
    figure("Memo select all + copy", "memo_copy",
           [("client to client", "client_to_client")], 1.25)

    print()
    print("Peak memory (MiB)".ljust(34) + head[34:])
    peak = [median(memory.get(n)) for n in sizes]
    text = [2 * n / 2**20 for n in sizes]
    row("  program, above start-up", peak, "{:.1f}")  # over paste, listings, copy
    row("  floor: the text (UTF-16)", text, "{:.1f}")
    ratios = [None if p is None else p / t for p, t in zip(peak, text)]
    row("  program / text", ratios, "{:.2f}x")
    at = dict(zip(sizes, ratios)).get(TARGET_AT)
    if at is not None:
        print(f"  at {size_name(TARGET_AT)}: " + verdict(at, 3.0))

    print()
    print("Other steps (ms)".ljust(34) + head[34:] + f"{'growth':>{width}}")
    for name in OTHER_STEPS:
        values = [ms(n, name) for n in sizes]
        by = dict(zip(sizes, values))
        a, b = by.get(SCALE_FROM), by.get(SCALE_TO)
        growth = f"{b / a:.1f}x" if a and b is not None else ""
        cells = "".join(f"{'-' if v is None else f'{v:.2f}':>{width}}" for v in values)
        notes = "".join(f" {size_name(n)} WRONG" for n in sizes if mark(n, name))
        print(f"  {name.replace('_', ' '):32}{cells}{growth:>{width}}{notes}")
    print(f"  (growth: {size_name(SCALE_TO)} / {size_name(SCALE_FROM)}, "
          f"target <= {SCALE_TARGET:g}x)")


main()
