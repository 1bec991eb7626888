# Shared by the scripts that run the built program in a real window: a private Xvfb display
# under openbox, and the means to drive the main form as a person would and read it back.
# Source it; it cleans up on exit. Scripts add their own background processes to pids.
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

# A script that brings a display of its own sets E2E_OWN_DISPLAY=1 before sourcing this.
if [[ -z ${E2E_OWN_DISPLAY:-} ]]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  # Either may take seconds on a loaded machine of two cores.
  wait_for 300 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  # The window is meant for this display, whatever platform the caller's tests run on.
  unset QT_QPA_PLATFORM
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for 300 wm_ready || { echo "openbox did not start"; cat "$work/openbox.log"; exit 1; }
fi
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

windows_of() { xdotool search --all --pid "$1" --onlyvisible --name '.' 2>/dev/null; }
start_app() {  # start_app command [args...]; START_TRIES tenths of a second for the window
  "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  form_shown() { xdotool search --all --pid "$app_pid" --onlyvisible --name '^Form1$'; }
  wait_for "${START_TRIES:-100}" form_shown || { echo "no window appeared"; cat "$work/app.log"; return 1; }
  win=$(form_shown | head -n1)
  sleep 0.3  # let the window manager place and frame it
  eval "$(xwininfo -id "$win" | awk -F: '
    /Absolute upper-left X/ {print "cx=" $2+0} /Absolute upper-left Y/ {print "cy=" $2+0}
    /^ *Width/ {print "cw=" $2+0} /^ *Height/ {print "ch=" $2+0}')"
}
click_at() {  # client-relative coordinates
  local x=$((cx + $1)) y=$((cy + $2)) X Y SCREEN WINDOW
  # --sync waits for the pointer to move, which it never does when it is there already.
  eval "$(xdotool getmouselocation --shell)"
  if ((X != x || Y != y)); then
    xdotool mousemove --sync "$x" "$y"
  fi
  xdotool click 1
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
copied() {  # copied TRIES: what a copy put on the clipboard after set_clipboard's mark, or ""
  local text try
  for ((try = 0; try < $1; try++)); do  # a long text takes a while to get there
    text=$(clipboard)
    text=${text%x}
    [[ $text != "<nothing copied>" ]] && break
    text=""
    sleep 0.1
  done
  printf '%s' "$text"
}
copy_from() {  # copy_from x y [tries]: all of a control's text, through the clipboard
  set_clipboard "<nothing copied>"
  click_at "$1" "$2"
  keys ctrl+a ctrl+c
  copied "${3:-3}"
}
memo_text() { copy_from 100 160 "$@"; }
memo_colours() {  # distinct colours inside the memo, away from its scroll bar and frame
  import -window "$win" -crop 170x150+10+80 +repage png:- 2>/dev/null | convert - -format %k info:
}  # memo_text [tries]
edit_text() { copy_from 104 16 "$@"; }
paste_text() {  # replaces the edit box's text by pasting, as a person would
  set_clipboard "$1"
  click_edit
  keys ctrl+a ctrl+v
}
# The main form with an error box over it, and without.
box_shown() { [[ $(windows_of "$app_pid" | wc -l) -eq 2 ]]; }
box_gone() { [[ $(windows_of "$app_pid" | wc -l) -eq 1 ]]; }
memo_is() { [[ $(memo_text) == "$1" ]]; }  # for wait_for
close_window() {  # sets status to the exit status, 124 when it did not end
  xdotool windowactivate --sync "$win" 2>/dev/null
  keys alt+F4
  status=124
  for ((i = 1; i <= ${START_TRIES:-100}; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      return
    fi
    # A busy window manager may not have given the window the focus the first key needed.
    if ((i % 30 == 0)); then
      xdotool windowactivate --sync "$win" 2>/dev/null
      keys alt+F4
    fi
    sleep 0.1
  done
}


# For steps that may run out of memory: is the program still there, how many error boxes it
# shows, what the first says, and waiting for a step to end.
alive() { [[ -r /proc/$app_pid/stat && $(awk '{print $3}' "/proc/$app_pid/stat") != Z ]]; }
box_count() { echo $(($(windows_of "$app_pid" | wc -l) - 1)); }
box_message() {  # the first box's text, through its Ctrl+C
  local box
  box=$(windows_of "$app_pid" | grep -vx "$win" | head -n1)
  set_clipboard "<nothing copied>"
  xdotool windowactivate --sync "$box" 2>/dev/null
  keys ctrl+c
  copied 50  # once the program has taken the key, which a loaded machine delays
}
dismiss_box() {
  local box
  box=$(windows_of "$app_pid" | grep -vx "$win" | head -n1)
  xdotool windowactivate --sync "$box" 2>/dev/null
  keys Return
  wait_for 50 box_gone
}
# settle PING_WATCH [timeout_ms]: waits until the program answers the window manager's ping
# twice running (bench/real_window/ping_watch). The first answer may come before the program has taken the keys sent ahead
# of it (they are queued inside the toolkit); the second comes once the step they started
# has ended, from the event loop or from an error box's. False when it died or never answered.
settle() {
  local tries=$((${2:-60000} / 1000)) answers=0 i
  for ((i = 0; i < tries && answers < 2; i++)); do
    alive || return 1
    if "$1" "$win" 1 true >/dev/null; then
      answers=$((answers + 1))
    else
      answers=0
    fi
  done
  ((answers == 2)) || return 1
  # A box the step opened was asked for before those answers; the window manager maps it in
  # its own time, which a loaded machine stretches.
  wait_for 100 boxes_mapped || true
}
boxes_mapped() {  # none of the program's windows is a box still waiting for the window manager
  local window
  for window in $(xdotool search --all --pid "$app_pid" --name '.' 2>/dev/null); do
    xwininfo -id "$window" 2>/dev/null | grep -q IsViewable && continue
    # The toolkit marks a modal window so before it asks for it to be mapped.
    xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL && return 1
  done
  return 0
}
vm_mb() {  # the program's address space now and at its peak, in MB
  awk '/^VmSize/ {s = $2} /^VmPeak/ {p = $2} END {printf "%d/%d", s / 1024, p / 1024}' \
    "/proc/$app_pid/status" 2>/dev/null
}
# step NAME ACTION...: runs the action and sets result to done, box, or what went wrong, with
# the program's ping answered through $ping_tool; adds a line to report.
step() {
  local name=$1 started
  shift
  if ! alive; then
    report+=" $name: not run;"
    return 1
  fi
  started=$(date +%s%N)
  "$@"
  if ! settle "$ping_tool" 90000; then
    alive && result="no answer" || { wait "$app_pid"; result="died, status $?"; }
  elif (($(box_count) == 0)); then
    result=done
  else
    local boxes message
    boxes=$(box_count)
    message=$(box_message)
    dismiss_box
    settle "$ping_tool" 10000 && ((boxes += $(box_count)))  # another box after the first?
    while (($(box_count) > 0)); do dismiss_box || break; done
    result=box
    [[ $message == "Out of memory." ]] || result="box saying '$message'"
    ((boxes == 1)) || result="$result, $boxes boxes"
  fi
  report+=" $name: $result ($((($(date +%s%N) - started) / 1000000)) ms, $(vm_mb) MB);"
  [[ $result == done || $result == box ]]
}
# A control's context menu, opened and closed: the edit box's, or the one at x y (client
# coordinates); menu_shown says whether it showed.
context_menu() {
  click_at "${1:-104}" "${2:-16}"
  xdotool click 3
  menu_shown=0
  wait_for 30 menu_up && menu_shown=1  # once the program has taken the click
  keys Escape
}
menu_up() { (($(xdotool search --all --pid "$app_pid" --onlyvisible 2>/dev/null | wc -l) > 1)); }

