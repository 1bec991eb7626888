#!/usr/bin/env bash
# Runs one fuzzer for a bounded time from the committed seeds. New inputs go to a work folder,
# so the seeds stay as committed; a failing input is left beside it and named in the output.
# usage: run_fuzz.sh fuzzer seeds work seconds runs [libFuzzer flags...]
#   runs: at most that many inputs with the fixed seed (-1: no bound), so that a fast machine
#   goes no further than a slow one; with FUZZ_SEED set only the time bounds it.
set -uo pipefail
fuzzer=$1
seeds=$2
work=$3
seconds=$4
runs=${FUZZ_SEED:+-1}
runs=${runs:-$5}
shift 5
mkdir -p "$work/corpus" "$work/artifacts"
# A fixed seed, which libFuzzer prints, so that the test command tries the same inputs on every
# machine; FUZZ_SEED gives another (0: a new one each run, for a search beyond the test's).
"$fuzzer" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -runs="$runs" -timeout=10 \
  -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds"
status=$?
if ((status != 0)); then
  echo "the fuzzer failed; the input that did it is in $work/artifacts:"
  ls -l "$work/artifacts"
fi
exit "$status"
