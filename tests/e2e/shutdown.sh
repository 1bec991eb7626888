#!/usr/bin/env bash
# Starts the real program, lists in both directions, closes its window, and checks that it
# ended cleanly: status 0 and no report in its output. The program is a sanitizer build, or
# runs under the checker given after it.
# usage: shutdown.sh caselist [checker [args...]]
set -uo pipefail
app=$1
shift
source "$(dirname "$0")/lib.sh"
START_TRIES=600  # a checker slows start-up many times over

start_app "$@" "$app" || exit 1
click_button1
check "it lists in upper case" wait_for 100 memo_is $'T\nE\nS\nT\nS\nT\nR\n2'
click_button2
check "it lists in lower case" wait_for 100 memo_is $'t\ne\ns\nt\ns\nt\nr\n2'
close_window
check "closing ends it with status 0" same "$status" 0
quiet() { ! grep -qE 'LeakSanitizer|AddressSanitizer|runtime error|ERROR SUMMARY: [1-9]' "$work/app.log"; }
check "nothing is reported" quiet
if ((failed > 0)); then
  echo "--- the program's output"
  cat "$work/app.log"
fi

echo "$passed passed, $failed failed"
((failed == 0))
