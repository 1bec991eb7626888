#!/usr/bin/env bash
# The real program on a private Xvfb display under openbox, driven as a person would: paste a
# text into the edit box, Button1, Button2, a key typed in the memo, two resizes, select all +
# copy in the memo and in the edit box; then, in a fresh process, a line of the same length
# with no space pasted into the memo, a width change and a key typed after it. Each step is
# timed until the window answers _NET_WM_PING; the resident memory is read after it, and the
# peak over paste, both listings and the memo copy at the end. The window's place is read
# again before each step, and every copy is checked against what it should have put on the
# clipboard. A step that takes longer than the timeout prints "> T" and the steps after it are
# not run.
# usage: real_window.sh ping_watch TIMEOUT_SECONDS UNITS... -- NAME=caselist...
#   each NAME=program is measured, one after the other, and printed side by side.
set -uo pipefail
watch=$1
timeout=$2
shift 2
sizes=()
while (($#)) && [[ $1 != -- ]]; do
  sizes+=("$1")
  shift
done
shift
programs=("$@")
source "$(dirname "$0")/../../tests/e2e/lib.sh"

steps=(start paste Button1 Button2 "memo key" "resize 1" "resize 2" "memo copy" "edit copy"
  "peak RSS" "long line paste" "long line resize" "long line key")
declare -A result

mixed_text() {  # the benchmark's mixed scripts, $1 UTF-16 units, as UTF-8
  python3 - "$1" <<'PY'
import sys
n = int(sys.argv[1])
pattern = "TestStr2 \u00e9\u00df\u03b1\u03a3\u0436\u0416 \u6f22\u5b57\u304b\u306a \U0001F600 Case, 42!"
units = pattern.encode("utf-16-le")
text = (units * (n * 2 // len(units) + 1))[: n * 2]
if 0xD800 <= int.from_bytes(text[-2:], "little") <= 0xDBFF:
    text = text[:-2] + " ".encode("utf-16-le")  # no pair cut in two
sys.stdout.write(text.decode("utf-16-le"))
PY
}
# What Button2 lists, as the memo's copy gives it: each unit lower-cased and a line break after
# it (the empty line after the last break is selected too). The halves of a pair are lines
# of their own, so the clipboard's UTF-8 has "?" for each.
listed_text() {
  python3 - "$1" "$2" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read().encode("utf-16-le")
units = [text[i:i + 2] for i in range(0, len(text), 2)]
out = []
for u in units:
    c = int.from_bytes(u, "little")
    if 0xD800 <= c <= 0xDFFF:
        c = 0x3F  # a lone surrogate, as the clipboard's UTF-8 gives it
    else:
        low = chr(c).lower()
        c = ord(low) if len(low) == 1 and ord(low) <= 0xFFFF else c
    out.append(c.to_bytes(2, "little"))
sys.stdout.buffer.write(b"".join(u + b"\n\x00" for u in out).decode("utf-16-le", "surrogatepass").encode("utf-8", "surrogatepass"))
PY
}
rss_mb() { awk '/^VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$app_pid/status" 2>/dev/null; }
hwm_mb() { awk '/^VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$app_pid/status" 2>/dev/null; }
place() {  # the window's place now, as start_app reads it
  eval "$(xwininfo -id "$win" | awk -F: '
    /Absolute upper-left X/ {print "cx=" $2+0} /Absolute upper-left Y/ {print "cy=" $2+0}')"
}
move_to() { place && xdotool mousemove --sync $((cx + $1)) $((cy + $2)); }
same_file() { cmp -s "$1" "$2"; }
copied_is() {  # copied_is selection file: the selection holds the file's text
  xclip -o -selection "$1" >"$work/copied" 2>/dev/null
  same_file "$work/copied" "$2" || { [[ -n ${REAL_WINDOW_KEEP:-} ]] && cp "$work/copied" "$2" "$REAL_WINDOW_KEEP/"; false; }
}

run() {  # run name program n
  local name=$1 app=$2 n=$3
  mixed_text "$n" >"$work/text"
  # The address space is capped so that a runaway step cannot take the machine down.
  START_TRIES=300 start_app prlimit --as=8000000000 "$app" || exit 1
  result[start,$n,$name]="  ($(rss_mb) MB)"
  stuck=0
  step() {  # step name [--size WxH] command...
    local label=$1 t
    shift
    if ((stuck)); then
      result[$label,$n,$name]="-"
      return
    fi
    t=$("$watch" "$win" "$timeout" "$@") || stuck=1
    result[$label,$n,$name]="$t ($(rss_mb)/$(hwm_mb) MB)"
  }
  note() { [[ ${result[$1,$n,$name]} == - ]] || result[$1,$n,$name]+=" $2"; }
  xclip -i -selection clipboard <"$work/text" >/dev/null 2>&1
  move_to 104 16
  xdotool click 1 key --delay 0 ctrl+a
  sleep 0.3
  step paste xdotool key --delay 0 ctrl+v
  move_to 43 43
  # xdotool sleeps its --delay (100 ms unless told) after the last click of a step, and the
  # clock runs while it sleeps.
  step Button1 xdotool click --delay 0 1
  move_to 120 43
  step Button2 xdotool click --delay 0 1
  move_to 100 160
  xdotool click 1
  sleep 0.3
  step "memo key" xdotool key --delay 0 x
  xdotool key --delay 0 ctrl+z
  sleep 0.3
  step "resize 1" --size 420x520 xdotool windowsize "$win" 420 520
  step "resize 2" --size 320x600 xdotool windowsize "$win" 320 600
  move_to 100 160
  xdotool click 1
  step "memo copy" xdotool key --delay 0 ctrl+a ctrl+c
  result["peak RSS",$n,$name]="$(hwm_mb) MB"
  listed_text "$work/text" "$n" >"$work/listed"
  copied_is clipboard "$work/listed" || note "memo copy" "WRONG CLIPBOARD"
  copied_is primary "$work/listed" || note "memo copy" "WRONG PRIMARY"
  move_to 104 16
  xdotool click 1
  step "edit copy" xdotool key --delay 0 ctrl+a ctrl+c
  copied_is clipboard "$work/text" || note "edit copy" "WRONG CLIPBOARD"
  kill -9 "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null

  # A line of n units with no space, pasted into the empty memo of a fresh process.
  python3 -c "import sys; n=int(sys.argv[1]); sys.stdout.write(''.join(chr(97 + i % 26) for i in range(n)))" \
    "$n" >"$work/line"
  START_TRIES=300 start_app prlimit --as=8000000000 "$app" || exit 1
  stuck=0
  xclip -i -selection clipboard <"$work/line" >/dev/null 2>&1
  move_to 100 160
  xdotool click 1
  sleep 0.3
  step "long line paste" xdotool key --delay 0 ctrl+v
  step "long line resize" --size 420x520 xdotool windowsize "$win" 420 520
  step "long line key" xdotool key --delay 0 ctrl+Home x
  kill -9 "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}

for n in "${sizes[@]}"; do
  for program in "${programs[@]}"; do
    run "${program%%=*}" "${program#*=}" "$n"
  done
done

names=()
for program in "${programs[@]}"; do names+=("${program%%=*}"); done
for n in "${sizes[@]}"; do
  printf '%-20s' "$n units"
  for name in "${names[@]}"; do printf '%26s' "$name"; done
  echo
  for s in "${steps[@]}"; do
    printf '%-20s' "$s"
    for name in "${names[@]}"; do printf '%26s' "${result[$s,$n,$name]}"; done
    echo
  done
  echo
done
