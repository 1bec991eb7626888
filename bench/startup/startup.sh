#!/usr/bin/env bash
# Start-up time of the program beside two yardsticks built the same way: the plain port (the
# same four widgets straight on the toolkit) and an empty Qt window. Each is timed from the
# process starting to its window being mapped and to its first frame, on a private Xvfb display
# under openbox, the programs taking turns run by run so that a busy machine weighs on all alike;
# the processor time its threads had used by the first frame is beside them. The first round is
# left out: it only warms the file cache.
# usage: startup.sh RUNS window_watch caselist plain_port empty_window
set -uo pipefail
runs=$1
watch=$2
programs=("$3" "$4" "$5")
source "$(dirname "$0")/../../tests/e2e/lib.sh"

stats() {  # stats < times: median min max
  sort -n | awk '{ t[NR] = $1 } END {
    printf "%.1f %.1f %.1f\n", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[1], t[NR] }'
}
for ((round = 0; round <= runs; round++)); do
  for i in "${!programs[@]}"; do
    times=$("$watch" --frames 1 "${programs[$i]}") || exit 1
    ((round > 0)) && echo "$times" >>"$work/times.$i"
  done
done
printf '%-14s %8s %7s %7s %12s %7s %7s %8s %7s %7s\n' "ms to" "mapped" min max \
  "first frame" min max "CPU" min max
declare -A mapped frame cpu
for i in "${!programs[@]}"; do
  read -r mapped[$i] mmin mmax < <(cut -d' ' -f1 "$work/times.$i" | stats)
  read -r frame[$i] fmin fmax < <(cut -d' ' -f2 "$work/times.$i" | stats)
  read -r cpu[$i] cmin cmax < <(cut -d' ' -f3 "$work/times.$i" | stats)
  printf '%-14s %8s %7s %7s %12s %7s %7s %8s %7s %7s\n' "$(basename "${programs[$i]}")" \
    "${mapped[$i]}" "$mmin" "$mmax" "${frame[$i]}" "$fmin" "$fmax" "${cpu[$i]}" "$cmin" "$cmax"
done
awk -v m0="${mapped[0]}" -v m1="${mapped[1]}" -v m2="${mapped[2]}" \
  -v f0="${frame[0]}" -v f1="${frame[1]}" -v f2="${frame[2]}" \
  -v c0="${cpu[0]}" -v c1="${cpu[1]}" -v c2="${cpu[2]}" -v runs="$runs" 'BEGIN {
  printf "start-up over the plain port: %.2f mapped, %.2f first frame, %.2f CPU\n",
    m0 / m1, f0 / f1, c0 / c1
  printf "start-up over an empty Qt window: %.2f mapped, %.2f first frame, %.2f CPU\n",
    m0 / m2, f0 / f2, c0 / c2
  printf "(medians of %d interleaved runs each; CPU: processor time used by the first frame)\n",
    runs }'
