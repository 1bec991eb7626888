#!/usr/bin/env bash
# The real program on a private Xvfb display under openbox, under an address-space cap, driven
# through XTest by xtest_driver: paste a mixed text into the edit box, Button1, Button2, a key
# typed in the memo (undone), two resizes, select all + copy in the memo and in the edit box,
# each copy timed until another client holds all of it and checked exact; then, in a fresh
# process, a line of the same length with no space pasted into the memo, a resize and a key.
# Beside each repetition, in the same run, the floors: the listing written by a table loop
# into fresh pages (listing_floor) and the memo copy's bytes from one client to another
# (xtest_driver clipboard-floor). report.py prints the medians, the ratios and the targets.
# usage: real_window.sh BIN_DIR CASELIST TIMEOUT_SECONDS UNITS[xREPS]...
#   BIN_DIR holds xtest_driver and listing_floor; REPS is 5 unless given.
# Ends with status 1 when a copy was wrong or a step did not end within the timeout.
# REAL_WINDOW_PERF=STEP:FILE records the program with perf over that step (e.g. Button1,
# memo_copy) in each run; REAL_WINDOW_KEEP=DIR keeps a wrong copy there; REAL_WINDOW_RAW=FILE
# keeps the raw figures.
set -uo pipefail
bin=$1
app=$2
timeout=$3
shift 3
here=$(dirname "$0")
source "$here/../../tests/e2e/lib.sh"

raw=$work/raw.txt
: >"$raw"
status=0
cap=(prlimit --as=8000000000)  # a runaway step cannot take the machine down

program() {  # program N REP MODE FILES...: one fresh process, its steps into the raw figures
  local n=$1 rep=$2 mode=$3
  shift 3
  START_TRIES=300 start_app "${cap[@]}" "$app" || { status=1; return; }
  "$bin/xtest_driver" "$mode" "$win" "$app_pid" "$timeout" "$@" | sed "s/^/$n $rep /" >>"$raw"
  ((PIPESTATUS[0] == 0)) || status=1
  kill -9 "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}

for size in "$@"; do
  n=${size%x*}
  reps=5
  [[ $size == *x* ]] && reps=${size#*x}
  python3 "$here/texts.py" "$n" "$work"
  for ((rep = 1; rep <= reps; rep++)); do
    "$bin/listing_floor" "$work/text.utf16" 1 | sed "s/^/$n $rep floor_/" >>"$raw"
    "$bin/xtest_driver" clipboard-floor "$work/listed.utf8" 1 | sed "s/^/$n $rep /" >>"$raw" ||
      status=1
    program "$n" "$rep" steps "$work/text.utf8" "$work/listed.utf8"
    program "$n" "$rep" long-line "$work/line.utf8"
  done
done
[[ -n ${REAL_WINDOW_RAW:-} ]] && cp "$raw" "$REAL_WINDOW_RAW"
python3 "$here/report.py" "$raw"
exit "$status"
