#!/usr/bin/env bash
# Runs out of memory part-way through a long listing in the real window, with a test build
# whose heap holds little (small_heap.cpp), and checks that the program reports it and carries on.
# usage: memory_exhaustion.sh caselist_small_heap
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"

many=$(head -c 200000 /dev/zero | tr '\0' a)

start_app "$app" || exit 1
check "the empty memo is blank" same "$(memo_colours)" 1
paste_text "$many"
check "a text of 200000 units is pasted whole" same "$(edit_text)" "$many"
click_button1
check "running out of memory shows one error box" wait_for 300 box_shown
box=$(windows_of "$app_pid" | grep -vx "$win" | head -n1)
check "the box's caption is the title" same "$(xprop -id "$box" WM_NAME 2>/dev/null)" \
  "WM_NAME(STRING) = \"$(basename "$app")\""
import -window root "${E2E_OOM_SCREENSHOT:-$work/oom.png}" 2>/dev/null
xdotool windowactivate --sync "$box" 2>/dev/null
keys Return
check "the box is dismissed" wait_for 50 box_gone
listed=$(memo_text 300)
kept=$(grep -cx A <<<"$listed")
echo "  lines kept: $kept"
part_way() { ((kept > 1000 && kept < 200000)); }
check "lines added before the failure stay" part_way
check "each kept line is one converted unit" same "$(grep -cvx A <<<"$listed")" 0
check "the memo draws them" bash -c "(($(memo_colours) > 1))"
check "the edit box text is untouched" same "$(edit_text)" "$many"
click_edit
keys ctrl+a
type_text "ok"
click_button1
check "a smaller listing then works" same "$(memo_text)" $'O\nK'
close_window
check "it still closes with status 0" same "$status" 0

echo "$passed passed, $failed failed"
((failed == 0))
