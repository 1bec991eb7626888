#!/usr/bin/env bash
# Runs the built program in a real window on Xvfb under openbox, drives it with xdotool as a
# person would, and reads it from outside with xprop, xwininfo and xclip.
# usage: e2e.sh caselist caselist_fault
set -uo pipefail
app=$1
fault=$2
work=$(mktemp -d)
passed=0
failed=0
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}
same() {
  [[ "$1" == "$2" ]] && return 0
  printf '  expected: %q\n  actual:   %q\n' "$2" "$1"
  return 1
}
near() {  # near actual expected: within one pixel
  local d=$(($1 - $2))
  ((d >= -1 && d <= 1)) && return 0
  echo "  expected about $2, got $1"
  return 1
}
wait_for() {  # wait_for tries command...: true once the command succeeds
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 100 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 100 wm_ready || { echo "openbox did not start"; exit 1; }
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

windows_of() { xdotool search --all --pid "$1" --onlyvisible --name '.' 2>/dev/null; }
start_app() {
  "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  form_shown() { xdotool search --all --pid "$app_pid" --onlyvisible --name '^Form1$'; }
  wait_for 100 form_shown || { echo "no window appeared"; cat "$work/app.log"; return 1; }
  win=$(form_shown | head -n1)
  sleep 0.3  # let the window manager place and frame it
  eval "$(xwininfo -id "$win" | awk -F: '
    /Absolute upper-left X/ {print "cx=" $2+0} /Absolute upper-left Y/ {print "cy=" $2+0}
    /^ *Width/ {print "cw=" $2+0} /^ *Height/ {print "ch=" $2+0}')"
}
click_at() {  # client-relative coordinates
  xdotool mousemove --sync $((cx + $1)) $((cy + $2)) click 1
  sleep 0.15
}
keys() {
  xdotool key --clearmodifiers --delay 30 "$@"
  sleep 0.15
}
type_text() {
  xdotool type --clearmodifiers --delay 30 "$1"
  sleep 0.15
}
click_edit() { click_at 104 16; }
click_button1() { click_at 43 43; }
click_button2() { click_at 120 43; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; printf x; }  # x keeps trailing newlines
# xclip stays behind to serve the selection: it must not hold a command substitution open.
set_clipboard() { printf '%s' "$1" | xclip -i -selection clipboard >/dev/null 2>&1; sleep 0.1; }
memo_text() {
  set_clipboard "<nothing copied>"
  click_at 100 160
  keys ctrl+a ctrl+c
  local text
  text=$(clipboard)
  text=${text%x}
  [[ $text == "<nothing copied>" ]] && text=""
  printf '%s' "$text"
}
edit_text() {
  click_edit
  keys ctrl+a ctrl+c
  local text
  text=$(clipboard)
  printf '%s' "${text%x}"
}
close_window() {  # sets status to the exit status, 124 when it did not end
  xdotool windowactivate --sync "$win" 2>/dev/null
  keys alt+F4
  status=124
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      return
    fi
    sleep 0.1
  done
}

# --- the shipped program ---------------------------------------------------------------
start_app "$app" || exit 1
import -window root "${E2E_SCREENSHOT:-$work/start.png}" 2>/dev/null

check "exactly one window" same "$(windows_of "$app_pid" | wc -l)" 1
check "its title is Form1" same "$(xprop -id "$win" WM_NAME)" 'WM_NAME(STRING) = "Form1"'
state=$(xprop -id "$win" _NET_WM_STATE)
check "it is on the taskbar" bash -c "! grep -q SKIP_TASKBAR <<<'$state'"
check "client area is 208x259" same "${cw}x${ch}" "208x259"
read -r fl fr ft fb < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
check "centred horizontally" near $((cx - fl)) $(((1024 - (cw + fl + fr)) / 2))
check "centred vertically" near $((cy - ft)) $(((768 - (ch + ft + fb)) / 2))
# _MOTIF_WM_HINTS: flags, functions, decorations. Functions: resize 2, move 4, minimise 8,
# maximise 16, close 32.
read -r _ functions decorations _ < <(xprop -id "$win" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
check "closing, moving and resizing allowed" same $((functions & 0x26)) $((0x26))
check "no minimising or maximising" same $((functions & 0x18)) 0
check "no minimise or maximise buttons" same $((decorations & 0x60)) 0
sizes=$(xprop -len 100000000 -notype 32c -id "$win" _NET_WM_ICON | sed 's/.*= //' | tr -d ' ' |
  awk -F, '{ i = 1; while (i < NF) { w = $i; h = $(i + 1); printf "%sx%s ", w, h; i += 2 + w * h } }')
check "icon holds the five sizes" same "$(tr ' ' '\n' <<<"$sizes" | sort -n | tr '\n' ' ')" \
  " 16x16 24x24 32x32 48x48 256x256 "

check "edit box starts with TestStr2" same "$(edit_text)" "TestStr2"
click_edit
keys Return KP_Enter
check "Enter in the edit box lists nothing" same "$(memo_text)" ""
click_button1
# Copying the whole memo leaves out the break after its last line.
check "Button1 lists in upper case" same "$(memo_text)" $'T\nE\nS\nT\nS\nT\nR\n2'
click_edit
keys ctrl+a
type_text "Hi, World"
check "typing replaces the text" same "$(edit_text)" "Hi, World"
click_button2
check "Button2 lists typed text in lower case" same "$(memo_text)" $'h\ni\n,\n \nw\no\nr\nl\nd'
# Typing through xdotool remaps keys for letters beyond ASCII, which races; pasting does not.
set_clipboard "Grüße Σ"
click_edit
keys ctrl+a ctrl+v
click_button1
check "a pasted text lists too" same "$(memo_text)" $'G\nR\nÜ\nß\nE\n \nΣ'
close_window
check "closing the window ends the process with status 0" same "$status" 0

# --- a test build whose conversion fails on '!' ------------------------------------------
start_app "$fault" || exit 1
click_edit
keys ctrl+a
type_text "a!b"
click_button1
box_shown() { [[ $(windows_of "$app_pid" | wc -l) -eq 2 ]]; }
check "a failure shows one error box" wait_for 50 box_shown
box=$(windows_of "$app_pid" | grep -vx "$win" | head -n1)
check "the box's caption is the title" same "$(xprop -id "$box" WM_NAME 2>/dev/null)" \
  'WM_NAME(STRING) = "caselist_fault"'
import -window root "${E2E_ERROR_SCREENSHOT:-$work/error.png}" 2>/dev/null
xdotool windowactivate --sync "$box" 2>/dev/null
keys Return
box_gone() { [[ $(windows_of "$app_pid" | wc -l) -eq 1 ]]; }
check "the box is dismissed" wait_for 50 box_gone
check "lines added before the failure stay" same "$(memo_text)" A
click_edit
keys ctrl+a
type_text "ok"
click_button1
check "the window still lists" same "$(memo_text)" $'O\nK'
close_window
check "it still closes with status 0" same "$status" 0

echo "$passed passed, $failed failed"
((failed == 0))
