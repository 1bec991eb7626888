"""The same xdotool steps on the program and on a form of stock widgets, on real X displays.

usage: stock_diff.py CASELIST STOCK_FORM CASES [NAME_REGEX]

Each case of CASES (one a line: name | steps | difference, if any) starts each form fresh
on an Xvfb display of its own under openbox, runs the steps, and reads back what both show:
the texts, carets and selections over AT-SPI (the accessibility interface both sides answer,
so nothing goes through the widgets' own copy), the memo's scroll bar thumb, CLIPBOARD and
PRIMARY through xclip, and then where a typed '#' lands. A case passes when both sides read
the same, or when they differ in just the fields its difference names:
  known (FIELD, FIELD): what differs      a difference not yet mended
  departure (FIELD, FIELD): why           the program departs from the stock widget on purpose
FIELDs are what is read: edit, edit caret, edit selection, memo, memo caret, memo selection,
memo thumb, clipboard, primary, edit after #, memo after #. Cases run on several displays at
once, each under a session bus of its own.

Steps (positions: e@N, m@N, s@N for the boundary before unit N of the edit box, the memo or
the drag source's line edit, in the memo's text with '\n' breaks; @N.5 the middle of unit N;
xy:X,Y client coordinates of the form; sb:up, sb:down, sb:trough:F, sb:thumb the memo's
scroll bar: its arrows, the trough at fraction F of its height, the thumb's middle):
  click:P dclick:P tclick:P mclick:P  a left double triple or middle click
  shift:P                             shift+click
  drag:P>Q                            press at P, move to Q, release
  hold:P>Q:MS                         the same, holding MS milliseconds at Q before releasing
  menu:P:ITEM                         right click at P and choose ITEM (Undo Redo Cut Copy
                                      Paste Delete Select_All, '-' to close it)
  wheel:P:N                           N notches down (up when negative)
  key:K[*N]                           an xdotool key, N times
  type:TEXT                           xdotool types TEXT ('_' for a space, '~' a break)
  clip:TEXT primary:TEXT              another client offers TEXT
  fill:N                              N lines l1..lN pasted into the memo
  source:TEXT                         a window of another program holding TEXT to drag
  wait:MS                             a pause (after a double click, before a press that is
                                      not to be its third)
  b1 b2                               Button1, Button2
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

WORKERS = 3
FORM_MEMO = (0, 60, 208, 199)  # the memo's place in the form's client area


def fail(message):
    print(f"stock_diff.py: {message}", file=sys.stderr)
    sys.exit(2)


FIELDS = ("edit", "edit caret", "edit selection", "memo", "memo caret", "memo selection",
          "memo thumb", "clipboard", "primary", "edit after #", "memo after #")
DIFFERENCE = re.compile(r"(known|departure) \(([^()]+)\): \S.*")


def read_difference(where, text):
    """The fields a case's difference names, or () for a case that must agree."""
    if not text:
        return ()
    m = DIFFERENCE.fullmatch(text)
    if not m:
        fail(f"{where}: expected 'known (FIELD, ...): what' or 'departure (FIELD, ...): why',"
             f" got {text!r}")
    fields = tuple(f.strip() for f in m.group(2).split(","))
    unknown = [f for f in fields if f not in FIELDS]
    if unknown:
        fail(f"{where}: no field {unknown[0]!r}; the fields are {', '.join(FIELDS)}")
    return fields


def read_cases(path, pattern):
    cases = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = [p.strip() for p in line.split(" | ")]
            if len(parts) not in (2, 3):
                fail(f"{path}:{number}: expected 'name | steps | difference', got {line!r}")
            name, steps = parts[0], parts[1].split()
            known = parts[2] if len(parts) == 3 else ""
            fields = read_difference(f"{path}:{number}", known)
            if pattern is None or re.search(pattern, name):
                cases.append({"name": name, "steps": steps, "known": known, "fields": fields,
                              "line": number})
    names = [c["name"] for c in cases]
    if len(set(names)) != len(names):
        fail(f"{path}: case names repeat")
    return cases


# --- the worker: one display, one session bus ------------------------------------------------


class Display:
    def __init__(self, work):
        self.work = work
        self.procs = []
        rfd, wfd = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[wfd], stderr=subprocess.DEVNULL))
        os.close(wfd)
        with os.fdopen(rfd) as r:
            number = r.readline().strip()
        if not number:
            fail("Xvfb did not start")
        os.environ["DISPLAY"] = f":{number}"
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        for _ in range(100):
            if b"window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                              capture_output=True).stdout:
                break
            time.sleep(0.1)
        else:
            fail("openbox did not start")

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
            p.wait()


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def pause(seconds=0.15):
    time.sleep(seconds)


def unspace(text):
    return text.replace("_", " ").replace("~", "\n")


def normal(raw):
    """The text with '\n' breaks, and for each of its offsets the raw text's."""
    text, offsets, i = [], [], 0
    while i < len(raw):
        offsets.append(i)
        if raw.startswith("\r\n", i):
            text.append("\n")
            i += 2
            continue
        text.append("\n" if raw[i] in "\r\u2029\u2028" else raw[i])
        i += 1
    offsets.append(i)
    return "".join(text), offsets


class Side:
    """One program started fresh for one case, driven and read."""

    def __init__(self, command, env, pyatspi):
        self.atspi = pyatspi
        self.proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.window = self.wait_window(self.proc.pid, "^(Form1|Source)$")
        info = subprocess.run(["xwininfo", "-id", self.window], capture_output=True,
                              text=True).stdout
        self.cx = int(re.search(r"Absolute upper-left X: *(-?\d+)", info).group(1))
        self.cy = int(re.search(r"Absolute upper-left Y: *(-?\d+)", info).group(1))
        self.controls = self.find_controls()

    def wait_window(self, pid, name):
        for _ in range(150):
            found = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid),
                                    "--onlyvisible", "--name", name],
                                   capture_output=True, text=True).stdout.split()
            if found:
                # Keys sent before the window manager has given it the focus are lost.
                for _ in range(30):
                    active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                            text=True).stdout.strip()
                    if active == found[0]:
                        break
                    time.sleep(0.1)
                pause(0.2)
                return found[0]
            time.sleep(0.1)
        raise RuntimeError("no window appeared")

    def find_controls(self):
        for _ in range(100):
            for app in self.atspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.proc.pid:
                    texts = []
                    self.collect(app, texts)
                    if texts:
                        return texts
            time.sleep(0.1)
        raise RuntimeError("the program is not on the accessibility bus")

    def collect(self, node, texts):
        for child in node:
            if child is None:
                continue
            if child.getRoleName() in ("text", "entry", "password text"):
                texts.append(child)
            elif child.childCount and child.getRoleName() in ("frame", "window", "filler",
                                                               "panel", "application"):
                self.collect(child, texts)

    def control(self, which):
        multi = self.atspi.STATE_MULTI_LINE
        for c in self.controls:
            if c.getState().contains(multi) == (which == "m"):
                return c
        raise RuntimeError(f"no control {which}")

    def read(self, which):
        t = self.control(which).queryText()
        raw = t.getText(0, -1)
        text, offsets = normal(raw)
        back = {raw_offset: i for i, raw_offset in enumerate(offsets)}
        caret = back.get(t.caretOffset, t.caretOffset)
        selections = []
        for i in range(t.getNSelections()):
            start, end = t.getSelection(i)
            if start != end:
                selections.append(f"{back.get(start, start)}..{back.get(end, end)}")
        return text, offsets, caret, selections, t

    def at(self, which, place):
        """Screen point of a boundary (N) or a unit's middle (N.5)."""
        text, offsets, _, _, t = self.read(which)
        n = float(place)
        unit = int(n)
        coords = self.atspi.DESKTOP_COORDS
        if which == "e":
            return self.edit_at(t, offsets, unit, n != unit)
        x, y = self.memo_at(t, text, offsets, unit, n != unit)
        return x, self.memo_line_y(t, text, unit, y)

    def memo_line_y(self, t, text, unit, y):
        """The stock memo's character boxes all stand on its first line, and that at the
        viewport's top edge, above the document's margin: there the height of a unit's line is
        counted from the first line by the line pitch and the margin it gives as its accessible
        description (the program's memo gives none, as its boxes are right)."""
        place = self.control("m").description
        if not place or not text:
            return y
        pitch, margin = map(float, place.split())
        _, top, _, _ = t.getCharacterExtents(0, self.atspi.DESKTOP_COORDS)
        return int(top + margin + (text.count("\n", 0, unit) + 0.5) * pitch)

    def memo_at(self, t, text, offsets, unit, middle):
        coords = self.atspi.DESKTOP_COORDS
        if middle:
            x, y, w, h = t.getCharacterExtents(offsets[unit], coords)
            return x + w // 2, y + h // 2
        if unit < len(text) and text[unit] != "\n":
            x, y, w, h = t.getCharacterExtents(offsets[unit], coords)
            return x, y + h // 2
        if unit > 0 and text[unit - 1] != "\n":
            x, y, w, h = t.getCharacterExtents(offsets[unit - 1], coords)
            return x + w, y + h // 2
        # An empty line: its left edge, at the height of the line's break or of the last one.
        ex, ey, _, _ = self.control("m").queryComponent().getExtents(coords)
        if not text:
            return ex + 6, ey + 12
        _, y, _, h = t.getCharacterExtents(offsets[min(unit, len(text) - 1)], coords)
        return ex + 6, y + h // 2

    def edit_at(self, t, offsets, unit, middle):
        """The stock line edit's character boxes leave out its margins, but both edit boxes
        answer which boundary is nearest a point: the boundary's zone lies between the
        middles of the units either side, which is where that answer changes."""
        coords = self.atspi.DESKTOP_COORDS
        ex, ey, ew, eh = self.control("e").queryComponent().getExtents(coords)
        y = ey + eh // 2

        def first_x(target):  # the first x whose nearest boundary is at least target
            lo, hi = ex, ex + ew
            while lo < hi:
                mid = (lo + hi) // 2
                if t.getOffsetAtPoint(mid, y, coords) >= target:
                    hi = mid
                else:
                    lo = mid + 1
            return lo

        right = first_x(offsets[unit + 1]) if unit + 1 < len(offsets) else ex + ew - 4
        if middle:
            return right, y
        left = first_x(offsets[unit]) if unit > 0 else ex + 2
        return (left + right) // 2, y

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Case:
    def __init__(self, command, stock, env, pyatspi):
        self.env, self.atspi, self.stock = env, pyatspi, stock
        self.servers = []
        self.source = None
        self.side = Side(command, env, pyatspi)

    def offer(self, selection, text):
        p = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", selection],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        p.stdin.write(text.encode())
        p.stdin.close()
        self.servers.append(p)
        pause(0.2)

    def point(self, target):
        s = self.side
        if target.startswith("xy:"):
            x, y = map(int, target[3:].split(","))
            return s.cx + x, s.cy + y
        if target.startswith("sb:"):
            left, top, width, height = FORM_MEMO
            x = s.cx + left + width - 10
            part = target[3:]
            if part == "up":
                return x, s.cy + top + 9
            if part == "down":
                return x, s.cy + top + height - 9
            if part.startswith("trough:"):
                return x, s.cy + top + int(height * float(part[7:]))
            if part == "thumb":
                return self.thumb()
            raise RuntimeError(f"no scroll bar part {part}")
        which, place = target.split("@")
        if which == "s":
            return self.source.at("e", place)
        return s.at(which, place)

    def thumb_rows(self):
        """The memo's scroll bar thumb as drawn, in rows of the form: the lightest run in the
        trough between the arrows. Both scroll bars are the toolkit's own in the same style,
        so the same value and range draw the same rows."""
        left, top, width, height = FORM_MEMO
        out = subprocess.run(["import", "-window", self.side.window, "-crop",
                              f"1x{height - 48}+{left + width - 10}+{top + 24}", "+repage",
                              "-colorspace", "gray", "-depth", "8", "txt:-"],
                             capture_output=True, text=True).stdout
        shades = [int(m.group(1)) for m in re.finditer(r"^\d+,\d+: \((\d+)", out, re.M)]
        if not shades:
            raise RuntimeError("no picture of the scroll bar")
        lightest = max(shades)
        rows = [i for i, v in enumerate(shades) if v >= lightest - 4]
        if len(rows) == len(shades):
            return None  # all trough, or all thumb: no range to scroll
        return top + 24 + rows[0], top + 24 + rows[-1]

    def thumb(self):
        rows = self.thumb_rows()
        if rows is None:
            raise RuntimeError("the scroll bar shows no thumb")
        left, _, width, _ = FORM_MEMO
        return self.side.cx + left + width - 10, self.side.cy + (rows[0] + rows[1]) // 2

    def move(self, x, y):
        xdo("mousemove", x, y)
        pause(0.05)

    def drag(self, a, b, hold=0.0):
        self.move(*a)
        xdo("mousedown", 1)
        pause(0.1)
        steps = 8
        for i in range(1, steps + 1):
            self.move(a[0] + (b[0] - a[0]) * i // steps, a[1] + (b[1] - a[1]) * i // steps)
        pause(0.2 + hold)
        self.move(*b)
        xdo("mouseup", 1)
        pause(0.3)

    # The menus' entries by their access keys, the last two counted up from the end; whatever
    # is left open is closed. (Over AT-SPI a popup menu is found only through the focus events
    # of its items, which come too late on a busy machine.)
    MENU_KEYS = {"Undo": ["u"], "Redo": ["r"], "Cut": ["t"], "Copy": ["c"], "Paste": ["p"],
                 "Delete": ["Up", "Up", "Return"], "Select_All": ["Up", "Return"], "-": []}

    def menu(self, at, item):
        self.move(*at)
        xdo("click", 3)
        pause(0.5)
        for key in self.MENU_KEYS[item]:
            xdo("key", key)
            pause(0.05)
        xdo("key", "Escape")
        pause(0.3)

    def run(self, step):
        verb, _, rest = step.partition(":")
        if verb in ("click", "dclick", "tclick", "mclick", "shift"):
            self.move(*self.point(rest))
            if verb == "shift":
                xdo("keydown", "shift", "click", 1, "keyup", "shift")
            else:
                repeat = {"click": 1, "dclick": 2, "tclick": 3, "mclick": 1}[verb]
                xdo("click", "--repeat", repeat, "--delay", 80, 2 if verb == "mclick" else 1)
        elif verb == "drag":
            a, b = rest.split(">")
            self.drag(self.point(a), self.point(b))
        elif verb == "hold":
            where, ms = rest.rsplit(":", 1)
            a, b = where.split(">")
            self.drag(self.point(a), self.point(b), int(ms) / 1000)
        elif verb == "menu":
            where, item = rest.rsplit(":", 1)
            self.menu(self.point(where), item)
        elif verb == "wheel":
            where, notches = rest.rsplit(":", 1)
            self.move(*self.point(where))
            n = int(notches)
            xdo("click", "--repeat", abs(n), "--delay", 60, 5 if n > 0 else 4)
        elif verb == "key":
            key, _, times = rest.partition("*")
            xdo("key", "--clearmodifiers", "--delay", 30, *([key] * int(times or 1)))
        elif verb == "type":
            xdo("type", "--clearmodifiers", "--delay", 30, unspace(rest))
        elif verb == "clip":
            self.offer("clipboard", unspace(rest))
        elif verb == "primary":
            self.offer("primary", unspace(rest))
        elif verb == "source":
            self.source = Side([self.stock, "--source", unspace(rest)], self.env, self.atspi)
            xdo("windowactivate", "--sync", self.side.window)
        elif verb == "fill":
            self.offer("clipboard", "\n".join(f"l{i}" for i in range(1, int(rest) + 1)))
            self.move(*self.point("xy:100,150"))
            xdo("click", 1, "key", "--clearmodifiers", "ctrl+v")
        elif verb == "wait":
            pause(int(rest) / 1000)
        elif verb in ("b1", "b2"):
            self.move(self.side.cx + (43 if verb == "b1" else 120), self.side.cy + 43)
            xdo("click", 1)
        else:
            raise RuntimeError(f"no step {step!r}")
        pause()

    def selection(self, name):
        r = subprocess.run(["xclip", "-o", "-selection", name], capture_output=True, timeout=3)
        return r.stdout.decode(errors="replace") if r.returncode == 0 else None

    def outcome(self):
        s = self.side
        got = {}
        for which, label in (("e", "edit"), ("m", "memo")):
            text, _, caret, selections, _ = s.read(which)
            got[label] = text
            got[label + " caret"] = caret
            got[label + " selection"] = " ".join(selections)
        # The stock memo's accessible text finds no offset at a point, so the lines shown are
        # read from the scroll bar.
        rows = self.thumb_rows()
        got["memo thumb"] = f"{rows[0]}..{rows[1]}" if rows else "none"
        got["clipboard"] = self.selection("clipboard")
        got["primary"] = self.selection("primary")
        xdo("key", "--clearmodifiers", "numbersign")
        pause(0.3)
        got["edit after #"] = s.read("e")[0]
        got["memo after #"] = s.read("m")[0]
        return got

    def close(self):
        for p in self.servers:
            p.terminate()
            p.wait()
        if self.source:
            self.source.close()
        self.side.close()
        pause(0.1)


def worker(caselist, stock, cases_json, out):
    work = tempfile.mkdtemp()
    display = Display(work)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", LANG="C.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("LC_ALL", None)
    results = {}
    try:
        import pyatspi
        with open(cases_json, encoding="utf-8") as f:
            cases = json.load(f)
        for case in cases:
            for label, command in (("program", [caselist]), ("stock", [stock])):
                c = None
                try:
                    c = Case(command, stock, env, pyatspi)
                    for step in case["steps"]:
                        c.run(step)
                    results.setdefault(case["name"], {})[label] = c.outcome()
                except Exception as e:  # a case that cannot run says why; the rest go on
                    results.setdefault(case["name"], {})[label] = {"error": repr(e)}
                finally:
                    if c:
                        c.close()
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(results, f)


# --- the whole run -----------------------------------------------------------------------------


def shown(value):
    return json.dumps(value, ensure_ascii=False)


def main(argv):
    if argv and argv[0] == "--worker":
        worker(*argv[1:])
        return 0
    if len(argv) not in (3, 4):
        fail(__doc__.strip().splitlines()[2])
    caselist, stock, path = argv[:3]
    cases = read_cases(path, argv[3] if len(argv) == 4 else None)
    work = tempfile.mkdtemp()
    workers = []
    for w in range(WORKERS):
        chunk = cases[w::WORKERS]
        if not chunk:
            continue
        chunk_file, out = f"{work}/cases{w}.json", f"{work}/out{w}.json"
        with open(chunk_file, "w", encoding="utf-8") as f:
            json.dump(chunk, f)
        # The accessibility bus keeps its socket in the runtime directory: one each.
        runtime = f"{work}/runtime{w}"
        os.mkdir(runtime, 0o700)
        workers.append((out, subprocess.Popen(
            ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__), "--worker",
             caselist, stock, chunk_file, out],
            env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stderr=subprocess.DEVNULL)))
    results = {}
    for out, p in workers:
        p.wait()
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                results.update(json.load(f))
    shutil.rmtree(work, ignore_errors=True)
    bad = 0
    for case in cases:
        got = results.get(case["name"], {})
        program, stock_side = got.get("program"), got.get("stock")
        if not program or not stock_side or "error" in program or "error" in stock_side:
            bad += 1
            print(f"ERROR {case['name']}: program {program and program.get('error')},"
                  f" stock {stock_side and stock_side.get('error')}")
            continue
        differ = [k for k in stock_side if program.get(k) != stock_side[k]]
        named = case["fields"]
        if differ and sorted(differ) == sorted(named):
            kind, reason = case["known"].split(": ", 1)
            print(f"{kind.split()[0]:<9} {case['name']}: {reason}")
        elif differ and named:
            bad += 1
            print(f"DIFF  {case['name']} (line {case['line']}): differs in ({', '.join(differ)}),"
                  f" the case names ({', '.join(named)})")
        elif differ:
            bad += 1
            print(f"DIFF  {case['name']} (line {case['line']})")
        elif named:
            bad += 1
            print(f"AGREE {case['name']}: both sides now agree; the difference it names is gone")
        else:
            print(f"same  {case['name']}")
            if os.environ.get("STOCK_DIFF_SHOW"):  # what both read, to check a new case
                for k, v in program.items():
                    print(f"        {k}: {shown(v)}")
        for k in differ:
            print(f"        {k}: program {shown(program.get(k))}, stock {shown(stock_side[k])}")
    print(f"{len(cases)} cases, {bad} failed")
    return 1 if bad else 0


sys.exit(main(sys.argv[1:]))
