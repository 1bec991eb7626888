"""Writes the real-window benchmark's texts for N UTF-16 units into DIR:
text.utf8 and text.utf16 (the mixed scripts pasted into the edit box), listed.utf8 (what the
memo's select all + copy gives after Button2: each unit lower-cased on its own and a line
break after it, a lone surrogate as "?" as the clipboard's UTF-8 has it) and line.utf8 (a
line of N letters with no space). Built from one period of the pattern, so 10^8 takes
seconds.
usage: texts.py N DIR"""
import sys

PATTERN = "TestStr2 \u00e9\u00df\u03b1\u03a3\u0436\u0416 \u6f22\u5b57\u304b\u306a \U0001F600 Case, 42!"


def repeat(period, n):
    return period * (n // len(period)) + period[: n % len(period)]


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    period = PATTERN.encode("utf-16-le")
    units = [int.from_bytes(period[i : i + 2], "little") for i in range(0, len(period), 2)]
    # Whole periods as bytes; only the end, where the cut falls, unit by unit.
    whole, rest = divmod(n, len(units))
    tail = units[:rest]
    if tail and 0xD800 <= tail[-1] <= 0xDBFF:
        tail[-1] = 0x20  # no pair cut in two

    def line_of(u):
        if 0xD800 <= u <= 0xDFFF:
            return b"?\n"
        low = chr(u).lower()
        return (low if len(low) == 1 and ord(low) <= 0xFFFF else chr(u)).encode() + b"\n"

    def utf16(us):
        return b"".join(u.to_bytes(2, "little") for u in us)

    with open(f"{out}/text.utf16", "wb") as f:
        f.write(period * whole + utf16(tail))
    with open(f"{out}/text.utf8", "wb") as f:
        f.write((period * whole + utf16(tail)).decode("utf-16-le").encode())
    with open(f"{out}/listed.utf8", "wb") as f:
        f.write(b"".join(map(line_of, units)) * whole + b"".join(map(line_of, tail)))
    with open(f"{out}/line.utf8", "wb") as f:
        f.write(repeat(bytes(range(97, 123)), n))


main()
