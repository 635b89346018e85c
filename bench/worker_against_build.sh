#!/usr/bin/env bash
# The update worker of this build against the worker of another build (the previous one),
# in one run: for each data set the two worker_bench programs run by turns, the other build
# first in odd rounds and this one first in even rounds, and the mean times are compared.
#
#   bench/worker_against_build.sh OTHER_BUILD_DIR [ROUNDS]
#
# OTHER_BUILD_DIR holds bench/worker_bench of the other build, built from the same
# bench/worker_bench.cpp (it needs UPDATER_BENCH_WORKER_ONLY).
source "$(dirname "$0")/../scripts/common.sh"

OTHER="${1:?the other build folder}"
ROUNDS="${2:-3}"
[ -x "$BUILD/bench/worker_bench" ] || build_updater
[ -x "$OTHER/bench/worker_bench" ] || { echo "no $OTHER/bench/worker_bench"; exit 1; }

RESULTS="$(mktemp -d /tmp/updater-against-XXXXXX)"
trap 'rm -rf "$RESULTS"' EXIT
export UPDATER_BENCH_WORKER_ONLY=1

for SET in large-1GiB 2000-files-64KiB 20000-files-4KiB; do
  for ROUND in $(seq 1 "$ROUNDS"); do
    if [ $((ROUND % 2)) = 1 ]; then ORDER="other this"; else ORDER="this other"; fi
    for WHICH in $ORDER; do
      if [ "$WHICH" = this ]; then PROGRAM="$BUILD/bench/worker_bench"; else PROGRAM="$OTHER/bench/worker_bench"; fi
      "$PROGRAM" --benchmark_filter="^local/$SET/" --benchmark_format=json \
        > "$RESULTS/$SET.$WHICH.$ROUND.json" 2> /dev/null
    done
  done
done

python3 - "$RESULTS" "$ROUNDS" <<'PYTHON'
import json, sys, statistics
results, rounds = sys.argv[1], int(sys.argv[2])
def times(data_set, which, counter):
    values = []
    for r in range(1, rounds + 1):
        with open(f"{results}/{data_set}.{which}.{r}.json") as f:
            text = f.read()
        benchmarks = json.loads(text[text.index('{'):])["benchmarks"]
        values.append(benchmarks[0][counter])
    return values
print(f"Worker time per copy, mean of {rounds} runs of each build by turns (each run: 4 rounds)")
print(f"{'data set':18} {'copy':20} {'previous s':>11} {'this s':>9} {'this/previous':>14}")
for data_set in ["large-1GiB", "2000-files-64KiB", "20000-files-4KiB"]:
    for counter, label in [("worker_fresh_s", "into empty folder"), ("worker_replace_s", "over previous copy")]:
        other = statistics.mean(times(data_set, "other", counter))
        this = statistics.mean(times(data_set, "this", counter))
        print(f"{data_set:18} {label:20} {other:11.3f} {this:9.3f} {this / other:14.3f}")
print("Goal: this/previous within 1.05")
PYTHON
