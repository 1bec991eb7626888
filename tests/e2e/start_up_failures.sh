#!/usr/bin/env bash
# Start-up ends in the window or in one clear line: whatever the platform, the display, the
# process's limits or the toolkit's scaling variables, the program either shows its window or
# says in one line on standard error what is wrong and ends with status 1; a scale factor that
# is no factor is said in one line and left out, and the window comes up. A window destroyed
# by another program ends the program as closing it does.
# usage: start_up_failures.sh caselist
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"

says() {  # says output part
  [[ $1 == *"$2"* ]] && return 0
  printf '  got: %s\n' "$1"
  return 1
}
lines() { [[ -z $1 ]] && echo 0 || printf '%s\n' "$1" | wc -l; }

# refused name expected-part command...: status 1 and one line after the program's name.
refused() {
  local name=$1 part=$2 out status
  shift 2
  out=$(timeout 20 "$@" 2>&1 >/dev/null)
  status=$?
  check "$name: status 1" test "$status" -eq 1
  check "$name: one line" test "$(lines "$out")" -eq 1
  check "$name: says what is wrong" says "$out" "$part"
  check "$name: after the program's name" test "${out%%: *}" = caselist
}
limited='ulimit $0 && exec "$1"'  # bash -c "$limited" ulimit-arguments program
refused "QT_QPA_PLATFORM=bogus" \
  'platform plugin "bogus" (QT_QPA_PLATFORM) could not be loaded; those installed are' \
  env QT_QPA_PLATFORM=bogus "$app"
refused "a screen the server lacks" "the X server on DISPLAY=$DISPLAY.7 has no such screen" \
  env DISPLAY="$DISPLAY.7" "$app"
refused "ulimit -n 10" "only 10 files may be open at once (ulimit -n 10)" bash -c "$limited" "-n 10" "$app"
refused "ulimit -s 64" "the stack may grow to only 64 KiB (ulimit -s 64)" bash -c "$limited" "-s 64" "$app"

# X authority files every connection reads before it asks the server: one that never ends,
# one that blocks, and others that cannot be read as a file of entries.
mkdir "$work/authority_dir"
mkfifo "$work/authority_fifo"
truncate -s 1G "$work/authority_huge"
authorities=(
  "/dev/zero|is a device, not a file"
  "$work/authority_dir|is a directory"
  "$work/authority_fifo|is a FIFO, not a file"
  "$work/authority_huge|holds 1073741824 bytes, more than any X authority file"
  "/etc/passwd/Xauthority|cannot be read: Not a directory"
)
if ((EUID != 0)); then  # a file the user may not read, which root always may
  : >"$work/authority_private"
  chmod 000 "$work/authority_private"
  authorities+=("$work/authority_private|cannot be read: Permission denied")
fi
for row in "${authorities[@]}"; do
  file=${row%%|*}
  refused "XAUTHORITY=$file" "the X authority file $file (XAUTHORITY) ${row#*|}" \
    env XAUTHORITY="$file" "$app"
done
refused "HOME/.Xauthority a directory" \
  "the X authority file $work/.Xauthority (HOME/.Xauthority, XAUTHORITY being unset) is a directory" \
  env -u XAUTHORITY HOME="$work" bash -c 'mkdir -p "$HOME/.Xauthority" && exec "$0"' "$app"

# shown name expected-line command...: the window comes up, with that one line or none.
shown() {
  local name=$1 line=$2 out
  shift 2
  if ! start_app "$@"; then
    check "$name: the window comes up" false
    return
  fi
  check "$name: the window comes up" true
  close_window
  check "$name: closes with status 0" test "$status" -eq 0
  out=$(cat "$work/app.log")
  if [[ -z $line ]]; then
    check "$name: says nothing" test -z "$out"
  else
    check "$name: one line" test "$(lines "$out")" -eq 1
    check "$name: says what is left out" says "$out" "$line"
  fi
}
# An authority file that is not there holds no entries: this server asks for none.
shown "XAUTHORITY naming no file" "" env XAUTHORITY="$work/no_such_file" "$app"
# Factors the toolkit takes that leave no window (0.001 rounds it to no pixel), or one too
# small or too large to use.
for factor in 0 nan 1e30 -1 0.001 0.3 inf; do
  shown "QT_SCALE_FACTOR=$factor" \
    "caselist: QT_SCALE_FACTOR is \"$factor\", not a scale factor from 0.5 to 10; it is ignored" \
    env QT_SCALE_FACTOR="$factor" "$app"
done
for factors in 1e30 0.001 "2;1e30" "HDMI-1=inf"; do
  shown "QT_SCREEN_SCALE_FACTORS=$factors" \
    "caselist: QT_SCREEN_SCALE_FACTORS is \"$factors\": \"${factors#*;}\" is not a scale factor from 0.5 to 10; it is ignored" \
    env QT_SCREEN_SCALE_FACTORS="$factors" "$app"
done
shown "QT_SCREEN_SCALE_FACTORS=4 with QT_SCALE_FACTOR=4" \
  "caselist: QT_SCREEN_SCALE_FACTORS is \"4\": \"4\" with QT_SCALE_FACTOR=4 scales by 16, not from 0.5 to 10; it is ignored" \
  env QT_SCALE_FACTOR=4 QT_SCREEN_SCALE_FACTORS=4 "$app"
# Only the soft limits low: they are raised as far as start-up needs.
shown "soft limits ulimit -Ss 64 -Sn 10" "" bash -c "$limited" "-Ss 64 -Sn 10" "$app"

# Another client destroys the window: the program ends as when it is closed.
if start_app "$app"; then
  xdotool windowclose "$win"
  status=124
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  check "window destroyed by another client: ends with status 0" test "$status" -eq 0
  check "window destroyed by another client: says nothing" test -z "$(cat "$work/app.log")"
else
  check "window destroyed by another client: the window comes up" false
fi

echo "$passed passed, $failed failed"
((failed == 0))
