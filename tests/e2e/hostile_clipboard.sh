#!/usr/bin/env bash
# The real program's clipboard among hostile peers: owners that answer late, trickle their
# text, never answer, refuse late, die part-way or claim 2 GB of formats, pasted into with
# Ctrl+V, the context menu and the middle button; and a requestor that names the program's
# own window. For each: the longest the window went without answering the window manager's
# ping meanwhile (half a second is a stop: a wait on a slow owner is 5 s at the least), the
# edit box's text afterwards (unchanged when the transfer broke), the keys still reaching the
# window, and the memory. Prints the figures.
# usage: hostile_clipboard.sh caselist hostile_owner ping_gaps
set -uo pipefail
app=$1
owner_tool=$2
gaps_tool=$3
source "$(dirname "$0")/lib.sh"

owner() {  # owner SELECTION MODE [TEXT]: a hostile owner, once it holds the selection
  "$owner_tool" "$@" >"$work/owner.log" 2>&1 &
  owner_pid=$!
  pids+=("$owner_pid")
  wait_for 50 grep -q ready "$work/owner.log"
}
stop_owner() {
  kill "$owner_pid" 2>/dev/null
  wait "$owner_pid" 2>/dev/null
}
# watch SECONDS ACTION...: the action with the pings going; worst is the longest gap, in ms.
watch() {
  "$gaps_tool" "$win" "$1" >"$work/gaps" &
  local gp=$!
  shift
  sleep 0.1
  "$@"
  wait "$gp"
  worst=$(cat "$work/gaps")
  figures+=" $case: ${worst} ms;"
}
kept_answering() {
  [[ $worst != '>'* ]] && ((worst < 500)) && return 0
  echo "  the window went $worst ms without answering"
  return 1
}
# The edit box given its first text by typing: the keys reach the window.
retype() {
  click_edit
  keys ctrl+a
  type_text TestStr2
  [[ $(edit_text) == TestStr2 ]]
}
paste_keys() {
  click_edit
  keys ctrl+a ctrl+v
}
menu_open() { (($(xdotool search --all --pid "$app_pid" --onlyvisible 2>/dev/null | wc -l) > 1)); }
context_menu() {  # opens the edit box's menu, leaves it open for a while, and closes it
  click_edit
  keys ctrl+a
  xdotool click 3
  wait_for 30 menu_open
  menu_shown=$?
  sleep "$1"
  keys "${2:-Escape}"
}
peak_mb() { awk '/^VmPeak/ {printf "%d", $2 / 1024}' "/proc/$app_pid/status" 2>/dev/null; }

figures=""
start_app "$app" || exit 1
start_peak=$(peak_mb)

case=late
owner CLIPBOARD late "late text"
watch 2.5 paste_keys
check "an owner answering after a second: the window answers meanwhile" kept_answering
check "an owner answering after a second: its text is pasted when it comes" same "$(edit_text)" "late text"
check "the keys reach the edit box" retype

case=late-menu
owner CLIPBOARD late "from the menu"
watch 4 context_menu 1.6 p
sleep 1.2
check "the menu over a late owner: it opened" [ "$menu_shown" == 0 ]
check "the menu over a late owner: the window answers meanwhile" kept_answering
check "the menu over a late owner: Paste is enabled when the formats come" \
  same "$(edit_text)" "from the menu"
check "the keys reach the edit box" retype

# A paste under way given up: its text, coming a second later, is not pasted.
case=late-escape
owner CLIPBOARD late "late text"
paste_keys
keys Escape
sleep 1.5
check "a paste given up with Escape: the text is unchanged" same "$(edit_text)" TestStr2
case=late-typed
owner CLIPBOARD late "late text"
paste_keys
type_text typed
sleep 1.5
check "a paste given up by typing: only the typed text is there" same "$(edit_text)" typed
check "the keys reach the edit box" retype

case=slow-deadline
owner CLIPBOARD slow "trickled text"
watch 22 paste_keys
check "a trickling owner until the deadline: the window answers throughout" kept_answering
check "a trickling owner until the deadline: the text is unchanged" same "$(edit_text)" TestStr2
check "the keys reach the edit box" retype

case=silent-menu
owner CLIPBOARD silent
watch 2 context_menu 1.5
check "the menu over a silent owner: it opened" [ "$menu_shown" == 0 ]
check "the menu over a silent owner: the window answers meanwhile" kept_answering
case=silent-paste
watch 6.5 paste_keys
check "a silent owner: the window answers meanwhile" kept_answering
check "a silent owner: the text is unchanged" same "$(edit_text)" TestStr2
check "the keys reach the edit box" retype

case=refuse
owner CLIPBOARD refuse
watch 10 paste_keys
check "an owner refusing every form late: the window answers meanwhile" kept_answering
check "an owner refusing every form late: the text is unchanged" same "$(edit_text)" TestStr2
check "the keys reach the edit box" retype

case=die
owner CLIPBOARD die "half of it then gone"
watch 2 paste_keys
check "an owner dying part-way: it died" grep -q died "$work/owner.log"
check "an owner dying part-way: the window answers meanwhile" kept_answering
check "an owner dying part-way: nothing of its text is pasted" same "$(edit_text)" TestStr2
check "the keys reach the edit box" retype

case=die-primary
owner PRIMARY die "half of it then gone"
middle_click() {
  click_edit
  xdotool click 2
}
watch 2 middle_click
check "a selection owner dying part-way: the window answers meanwhile" kept_answering
check "a selection owner dying part-way: nothing is pasted" same "$(edit_text)" TestStr2
check "the keys reach the edit box" retype

case=huge-targets
owner CLIPBOARD huge-targets
watch 3 context_menu 2
check "the menu over formats claiming 2 GB: it opened" [ "$menu_shown" == 0 ]
check "the menu over formats claiming 2 GB: the window answers meanwhile" kept_answering
peak=$(peak_mb)
figures+=" peak $start_peak -> $peak MB;"
check "the menu over formats claiming 2 GB: the memory stays" [ $((peak - start_peak)) -lt 200 ]
check "the keys reach the edit box" retype
stop_owner

case=requestor
# Over 256 KB: served in pieces, which follow the requestor window's property changes.
big=$(head -c 300000 /dev/zero | tr '\0' b)
paste_text "$big"
keys ctrl+a ctrl+c
sleep 0.3
"$owner_tool" CLIPBOARD requestor "$win" >"$work/requestor.log" 2>&1
sleep 6  # the transfer it began expires
check "a requestor naming the main window: the keys still reach it" retype
check "the program is still there at the end" alive
close_window
check "it ends cleanly" [ "$status" == 0 ]

# The same menu in an address space of 1,000 MB, where a 2 GB claim cannot be taken in.
START_TRIES=150 start_app prlimit --as=1000000000 "$app" || exit 1
case=huge-targets-1000MB
owner CLIPBOARD huge-targets
watch 3 context_menu 2
check "under 1,000 MB, the menu over formats claiming 2 GB: the program lives" alive
check "under 1,000 MB, the menu over formats claiming 2 GB: the window answers" kept_answering
check "the keys reach the edit box" retype
stop_owner

echo "worst gaps without a ping answer:$figures"
echo "$passed passed, $failed failed"
((failed == 0))
