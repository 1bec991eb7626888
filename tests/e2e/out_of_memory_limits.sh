#!/usr/bin/env bash
# Runs the real program with ten million units under limits the system sets, the address
# space (prlimit --as) and the data segment (prlimit --data), each at three steps from one
# where start-up barely fits to one where everything does, measured on a run with no limit:
# paste, Button1, Button2, select all and copy in the memo, five clients that ask for the copy
# at once and never take it, and the edit box's context menu. At every limit the program must
# survive each step, either done or refused with exactly one "Out of memory." box, answer the
# window manager's ping after it, keep what the memo listed and the edit box's text, and still
# answer a click at the end. Prints what happened per limit and step.
# usage: out_of_memory_limits.sh caselist ping_watch greedy_client
#   OOM_UNITS=N for another size; OOM_LIMITS="as:MB data:MB ..." for limits of one's own.
set -uo pipefail
app=$1
ping_tool=$2
greedy=$3
source "$(dirname "$0")/lib.sh"

units=${OOM_UNITS:-10000000}
pasted_text=$(head -c "$units" /dev/zero | tr '\0' a)
lower=$(yes a | head -n "$units")
start_text=$'t\ne\ns\nt\ns\nt\nr\n2'  # the listing of what the edit box starts with

good_lines() {  # every line one unit of the listing, and at least one of them
  [[ -n $1 ]] && ! grep -qvxE '[Aa]' <<<"$1"
}

status_kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$app_pid/status" 2>/dev/null; }
# Five clients ask for the clipboard at once, in each of its encodings, and hold what they
# are sent without reading it; the program serves each or refuses it and goes on.
greedy_clients() {
  local targets=(UTF8_STRING UTF8_STRING STRING TEXT text/plain) i gp=()
  for i in "${!targets[@]}"; do
    "$greedy" CLIPBOARD "${targets[i]}" 2 >"$work/greedy$i" 2>&1 &
    gp+=($!)
  done
  wait "${gp[@]}"
  answers=$(cat "$work"/greedy* | cut -d' ' -f1 | sort | uniq -c | xargs)
}
# run_limit NAME [prlimit option]: every step at one limit, or none.
run_limit() {
  local name=$1
  shift
  report=""
  START_TRIES=150 start_app ${1:+prlimit "$1"} "$app" || {
    check "$name: start-up fits" false
    return
  }
  settle "$ping_tool" 30000
  start_peak_kb=$(status_kb VmPeak)
  start_data_kb=$(status_kb VmData)
  set_clipboard "$pasted_text"
  check "$name: paste" step paste eval 'click_edit; keys ctrl+a ctrl+v'
  pasted=$result
  if [[ $pasted == box ]]; then  # the other client and the connection are left sound
    set_clipboard "$pasted_text"
    check "$name: a paste refused again from a new client" step "paste again" eval 'click_edit; keys ctrl+a ctrl+v'
    check "$name: the refused paste is refused the same way" same "$result" box
  fi
  check "$name: Button1" step Button1 click_button1
  check "$name: Button2" step Button2 click_button2
  listed=$result
  # Seen now, before a selection colours the memo; checked once the copy shows that the
  # listing got as far as a line, which a limit near the edge may not let it.
  [[ $listed == box ]] && colours=$(memo_colours)
  set_clipboard "<nothing copied>"
  check "$name: select all and copy in the memo" step copy eval 'click_at 100 160; keys ctrl+a ctrl+c'
  copied=$result
  check "$name: five clients asking at once" step greedy greedy_clients
  report+=" clients: $answers;"
  if [[ $copied == done ]] && alive; then
    started=$(date +%s%N)
    memo=$(clipboard)
    memo=${memo%x}
    memo=${memo%$'\n'}
    report+=" served: $(wc -l <<<"$memo") lines in $((($(date +%s%N) - started) / 1000000)) ms;"
    if [[ $listed == done ]]; then
      expected=$lower
      [[ $pasted == done ]] || expected=$start_text
      check "$name: the memo holds the lower-case listing" [ "$memo" == "$expected" ]
    elif [[ $memo != "<nothing copied>" ]]; then
      check "$name: the lines listed before the failure stay" good_lines "$memo"
      check "$name: the memo drew the lines listed before the failure" [ "$colours" -gt 1 ]
    fi
  fi
  check "$name: the context menu" step menu context_menu
  [[ $result != done ]] || check "$name: the context menu shows" [ "$menu_shown" == 1 ]
  if [[ $pasted == done ]] && alive; then
    edit=$(edit_text 100)
    if (($(box_count) > 0)); then
      report+=" reading the edit box: refused;"
      dismiss_box
    else
      check "$name: the edit box keeps the pasted text" [ "$edit" == "$pasted_text" ]
    fi
  fi
  alive && {
    click_edit
    keys ctrl+a
    type_text "ok"
    click_button1
    settle "$ping_tool" 30000
  }
  check "$name: still running and answering a click" same "$(memo_text 50)" $'O\nK'
  peak_kb=$(status_kb VmPeak)
  echo "  $name:$report"
  alive || sed 's/^/  log: /' "$work/app.log" | tail -n 5
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}

if [[ -n ${OOM_LIMITS:-} ]]; then
  read -ra limits <<<"$OOM_LIMITS"
else
  # From the run with no limit: what start-up takes at its peak, and what every step does.
  # The data segment is the address space less what is not private and writable, about the
  # same at start-up and later.
  run_limit "no limit"
  [[ -n ${peak_kb:-} && -n ${start_peak_kb:-} ]] || { echo "the run with no limit did not end"; exit 1; }
  start_as=$((start_peak_kb / 1024))
  peak_as=$((peak_kb / 1024))
  start_data=$((start_data_kb / 1024))
  peak_data=$((peak_as - start_as + start_data))
  limits=()
  for kind in as data; do
    [[ $kind == as ]] && low=$start_as high=$peak_as || low=$start_data high=$peak_data
    # Start-up and the reserve for the box, halfway, and all of it with room to spare.
    limits+=("$kind:$((low + 24))" "$kind:$(((low + high) / 2))" "$kind:$((high + 64))")
  done
  echo "  start-up ${start_as} MB of address space, ${start_data} MB of data; peak ${peak_as} MB"
fi

for limit in "${limits[@]}"; do
  run_limit "${limit#*:} MB of ${limit%%:*}" "--${limit%%:*}=$((${limit#*:} << 20))"
done

echo "$passed passed, $failed failed"
((failed == 0))
