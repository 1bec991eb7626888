#!/usr/bin/env bash
# Runs the real program with an allocator that fails every Nth allocation of at least a size
# (failing_malloc.so, armed once the window is up), at several rates and sizes, through a
# person's steps: paste a long text, Button1, Button2, typing in the memo, select all and copy
# there, its context menu and an undo. The program must never die: each step is done or shows
# the one "Out of memory." box, and the window answers a click at the end.
# usage: failing_allocations.sh caselist ping_watch failing_malloc.so
#   FAIL_RATES="every:bytes ..." for rates of one's own.
set -uo pipefail
app=$1
ping_tool=$2
preload=$3
source "$(dirname "$0")/lib.sh"

units=${FAIL_UNITS:-300000}
pasted_text=$(head -c "$units" /dev/zero | tr '\0' a)
# Below 16 KiB the toolkit's own painting takes blocks it does not check (the raster engine's
# clip and gradient data), and no program on it survives their failure; at 16 KiB the edit
# box's layout of a long text still takes one in the toolkit's text engine.
read -ra rates <<<"${FAIL_RATES:-2:65536 3:32768 1:262144 5:32768 4:131072}"

edit_is() { [[ $(edit_text 100) == "$1" ]]; }  # for wait_for

# The stack the program died with, as the preload printed it, with the program's own frames
# named when addr2line is there: the evidence of whose fault a death was.
death_stack() {
  local frame offset
  sed -n '/^failing_malloc: died/,$p' "$work/app.log" | while IFS= read -r frame; do
    if [[ $frame == "$app(+0x"* ]] && command -v addr2line >/dev/null; then
      offset=${frame#"$app(+"}
      offset=${offset%%")"*}
      offset=$(printf '0x%x' $((offset - 1)))  # the call, not the return address
      frame+=" $(addr2line -f -C -i -p -e "$app" "$offset" | paste -sd ' ')"
    fi
    echo "  stack: $frame"
  done
}

run_rate() {
  local every=${1%%:*} over=${1#*:} name="one in ${1%%:*} of ${1#*:} bytes or more"
  report=""
  status=""
  start_app env CASELIST_FAIL_EVERY="$every" CASELIST_FAIL_OVER="$over" LD_PRELOAD="$preload" \
    "$app" || {
    check "$name: start-up" false
    return
  }
  settle "$ping_tool" 30000
  # The system's compose table is read at the first key, by a loader that does not check its
  # allocations (libxkbcommon): a key is pressed before the failures start.
  click_edit
  keys End
  kill -USR1 "$app_pid"
  set_clipboard "$pasted_text"
  check "$name: paste" step paste eval 'click_edit; keys ctrl+a ctrl+v'
  if [[ $result == box ]]; then  # once more, so the later steps have the long text to work on
    set_clipboard "$pasted_text"  # the box's message was copied from it
    check "$name: paste again" step "paste again" eval 'click_edit; keys ctrl+a ctrl+v'
  fi
  if [[ $result == box ]]; then  # the later steps are to work on the long text all the same
    kill -USR2 "$app_pid"
    set_clipboard "$pasted_text"
    check "$name: paste with nothing failing" step "paste with nothing failing" \
      eval 'click_edit; keys ctrl+a ctrl+v'
    kill -USR1 "$app_pid"
  fi
  if alive; then
    [[ $result == done ]] && expected=$pasted_text || expected=TestStr2
    # The window answers while a paste's text is still coming: it lands when all has come.
    [[ $result == done ]] && wait_for 30 edit_is "$pasted_text"
    edit=$(edit_text 100)
    if (($(box_count) > 0)); then  # the copy that reads it back may fail too
      report+=" reading the edit box: refused;"
      dismiss_box
    elif [[ -z $edit ]]; then  # or serving it to the clipboard's reader, which shows no box
      report+=" reading the edit box: not served;"
    else
      check "$name: the edit box holds the paste, or its text as it was (${#edit} units)" \
        [ "$edit" == "$expected" ]
    fi
  fi
  check "$name: Button1" step Button1 click_button1
  check "$name: Button2" step Button2 click_button2
  check "$name: typing in the memo" step typing eval 'click_at 100 160; type_text "xyz"'
  check "$name: select all and copy in the memo" step copy \
    eval 'click_at 100 160; keys ctrl+a ctrl+c'
  check "$name: the memo's context menu" step menu context_menu 100 160
  check "$name: undo in the memo" step undo eval 'click_at 100 160; keys ctrl+z'
  if alive; then
    click_edit
    keys ctrl+a
    type_text "ok"
    click_button1
    settle "$ping_tool" 30000
    while (($(box_count) > 0)); do dismiss_box || break; done
  fi
  check "$name: still running and answering" alive
  alive && close_window
  check "$name: it closes with status 0" same "${status:-}" 0
  echo "  $name:$report $(grep -ho 'failing_malloc: .*' "$work/app.log")"
  if [[ ${status:-} != 0 ]]; then
    sed '/^failing_malloc: died/,$d; s/^/  log: /' "$work/app.log" | tail -n 8
    death_stack
  fi
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}

for rate in "${rates[@]}"; do
  run_rate "$rate"
done

echo "$passed passed, $failed failed"
((failed == 0))
