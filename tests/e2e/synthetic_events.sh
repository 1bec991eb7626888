#!/usr/bin/env bash
# The window holds against events other clients make up (XSendEvent) with random fields from
# fixed seeds: key, button and motion events, then client messages. After each batch the
# window still answers _NET_WM_PING, and Button1 still lists the edit box's text, which a copy
# still puts on the clipboard.
# usage: synthetic_events.sh caselist synthetic_events ping_watch
set -uo pipefail
app=$1
sender=$2
ping_watch=$3
source "$(dirname "$0")/lib.sh"

listed=$'A\nB'
for run in "input 1" "input 2" "messages 1" "messages 2"; do
  read -r kind seed <<<"$run"
  name="2000 sent $kind events, seed $seed"
  if ! start_app "$app"; then
    check "$name: the window comes up" false
    continue
  fi
  check "$name: sent" "$sender" "$win" "$seed" 2000 "$kind"
  check "$name: answers a ping" "$ping_watch" "$win" 10 true
  # Keys sent are taken, as a window with no seat gets its keys: the text is set afresh.
  keys Escape
  paste_text "ab"
  click_button1
  # Read back through the clipboard: a sent message's time taken as the server's latest would
  # leave the copy refused.
  check "$name: Button1 lists the text" same "$(memo_text)" "$listed"
  check "$name: still there" alive
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
done

echo "$passed passed, $failed failed"
((failed == 0))
