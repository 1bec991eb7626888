#!/usr/bin/env bash
# Start-up time of the program beside an empty Qt window program built the same way: from the
# process starting to its window being mapped, over several runs on a private Xvfb display
# under openbox. The first run of each is left out: it only warms the file cache.
# usage: startup.sh RUNS window_watch caselist empty_window
set -uo pipefail
runs=$1
watch=$2
source "$(dirname "$0")/../../tests/e2e/lib.sh"

stats() {  # stats < times: median min max
  sort -n | awk '{ t[NR] = $1 } END {
    printf "%.1f %.1f %.1f\n", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[1], t[NR] }'
}
printf '%-16s %10s %10s %10s\n' "ms to shown" median min max
medians=()
for program in "$3" "$4"; do
  times=$("$watch" $((runs + 1)) "$program") || exit 1
  read -r median min max < <(tail -n +2 <<<"$times" | stats)
  printf '%-16s %10s %10s %10s\n' "$(basename "$program")" "$median" "$min" "$max"
  medians+=("$median")
done
awk -v a="${medians[0]}" -v b="${medians[1]}" -v runs="$runs" \
  'BEGIN { printf "start-up over an empty Qt window: %.2f (median of %d runs each)\n", a / b, runs }'
