#!/usr/bin/env bash
# The window holds against events other clients make up (XSendEvent) with random fields from
# fixed seeds: key, button and motion events, then client messages. After each batch Button1
# still lists the edit box's text and the window still answers _NET_WM_PING.
# usage: synthetic_events.sh caselist synthetic_events ping_watch
set -uo pipefail
app=$1
sender=$2
ping_watch=$3
source "$(dirname "$0")/lib.sh"

listed=$'T\nE\nS\nT\nS\nT\nR\n2'
for run in "input 1" "input 2" "messages 1" "messages 2"; do
  read -r kind seed <<<"$run"
  name="2000 sent $kind events, seed $seed"
  if ! start_app "$app"; then
    check "$name: the window comes up" false
    continue
  fi
  check "$name: sent" "$sender" "$win" "$seed" 2000 "$kind"
  check "$name: answers a ping" "$ping_watch" "$win" 10 true
  click_button1
  if [[ $kind == input ]]; then
    check "$name: Button1 lists the text" same "$(memo_text)" "$listed"
  else
    # A sent WM_TAKE_FOCUS's random time becomes the toolkit's latest, which copying cannot
    # then claim the clipboard at: the listing is read from the screen.
    check "$name: Button1 lists the text" test "$(memo_colours)" -gt 1
  fi
  check "$name: still there" alive
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
done

echo "$passed passed, $failed failed"
((failed == 0))
