#!/usr/bin/env bash
# The command line as in every Qt program: the program's own --help and --version answer
# without a window or a display, anything else unknown is said in one line with status 2, and
# the toolkit's standard options reach it. Then the style table: the look the manifest asks
# for (Fusion) unless the user chose one, on the command line, in QT_STYLE_OVERRIDE or through
# a platform theme (qt6ct's settings).
# usage: command_line.sh caselist
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"

lines() { [[ -z $1 ]] && echo 0 || printf '%s\n' "$1" | wc -l; }

# answered name status expected-start-of-output where arguments...: no display is needed.
answered() {
  local name=$1 expected_status=$2 start=$3 where=$4 out err status
  shift 4
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$app" "$@" 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  check "$name: status $expected_status" test "$status" -eq "$expected_status"
  if [[ $where == stdout ]]; then
    check "$name: prints it" bash -c '[[ $1 == "$2"* ]]' _ "$out" "$start"
    check "$name: nothing on standard error" test -z "$err"
  else
    check "$name: one line on standard error" test "$(lines "$err")" -eq 1
    check "$name: says what" bash -c '[[ $1 == "$2"* ]] || { echo "  got: $1"; false; }' _ \
      "$err" "$start"
    check "$name: nothing on standard output" test -z "$out"
  fi
}
answered "--help" 0 "Usage: caselist [OPTION]..." stdout --help
answered "-h" 0 "Usage: caselist [OPTION]..." stdout -h
answered "--help after a toolkit option" 0 "Usage: caselist" stdout -style windows --help
answered "--version" 0 "caselist 1.0.0.0" stdout --version
answered "unknown option" 2 "caselist: unknown option '--bogus'; 'caselist --help' lists" stderr \
  --bogus
answered "an argument" 2 "caselist: unexpected argument 'notes.txt'" stderr notes.txt
answered "a toolkit option without its value" 2 "caselist: option '-style' needs a value" \
  stderr -style
help=$("$app" --help)
for option in -display -platform -platformtheme -style -stylesheet -reverse -qwindowgeometry \
  -qwindowtitle -qwindowicon; do
  check "--help names $option" bash -c '[[ $1 == *"  $2 "* ]]' _ "$help" "$option"
done

# The toolkit's options: each shows in the window it makes.
display=$DISPLAY
if START_TRIES=100 start_app env -u DISPLAY "$app" -display "$display" -name listing; then
  check "-display: the window comes up on that display" true
  check "-name: the window's class" same "$(xprop -id "$win" WM_CLASS)" \
    'WM_CLASS(STRING) = "listing", "caselist"'
  close_window
  check "-display: closes with status 0" test "$status" -eq 0
else
  check "-display: the window comes up on that display" false
fi
if start_app "$app" -qwindowgeometry 300x200+10+20; then
  check "-qwindowgeometry: its size" same "${cw}x${ch}" 300x200
  # The place is the frame's; the client sits inside it, below the title bar.
  check "-qwindowgeometry: its place, not centred" test "$cx" -le 20 -a "$cy" -le 60
  close_window
else
  check "-qwindowgeometry: the window comes up" false
fi
"$app" --qwindowtitle Listing >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
titled() { xdotool search --all --pid "$app_pid" --onlyvisible --name '^Listing$'; }
check "--qwindowtitle: the window's title" wait_for 100 titled
kill "$app_pid" 2>/dev/null

# The buttons' strip of the window, drawn in the style taken.
shots=0
buttons() {  # buttons command...: the strip's picture, in $shot
  shots=$((shots + 1))
  shot=$work/buttons-$shots.png
  start_app "$@" || return 1
  import -window "$win" -crop 160x26+0+31 +repage "$shot"
  close_window
}
like() { [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]]; }
unlike() { ! like "$@"; }
style() {  # style name like|unlike picture command...
  local name=$1 relation=$2 picture=$3
  shift 3
  if buttons "$@"; then
    check "style: $name" "$relation" "$shot" "$picture"
  else
    check "style: $name: the window comes up" false
  fi
}
mkdir -p "$work/qt6ct/qt6ct"
printf '[Appearance]\nstyle=Windows\n' >"$work/qt6ct/qt6ct/qt6ct.conf"
qt6ct=(env XDG_CONFIG_HOME="$work/qt6ct" QT_QPA_PLATFORMTHEME=qt6ct)

buttons env -u QT_STYLE_OVERRIDE "$app"
fusion=$shot
style "-style Windows" unlike "$fusion" "$app" -style Windows
windows=$shot
style "-style fusion" like "$fusion" "$app" -style fusion
style "--style=windows" like "$windows" "$app" --style=windows
style "QT_STYLE_OVERRIDE=Windows" like "$windows" env QT_STYLE_OVERRIDE=Windows "$app"
style "QT_STYLE_OVERRIDE of no style" like "$fusion" env QT_STYLE_OVERRIDE=Nothing "$app"
style "-style over QT_STYLE_OVERRIDE" like "$fusion" env QT_STYLE_OVERRIDE=Windows "$app" -style Fusion
style "qt6ct's" like "$windows" "${qt6ct[@]}" "$app"
style "-platformtheme qt6ct" like "$windows" env XDG_CONFIG_HOME="$work/qt6ct" "$app" -platformtheme qt6ct
style "-style over qt6ct's" like "$fusion" "${qt6ct[@]}" "$app" -style Fusion

echo "$passed passed, $failed failed"
((failed == 0))
