#!/usr/bin/env bash
# Runs each pair of the INI benchmark in a process of its own, so that no
# earlier benchmark has shaped the heap the pair runs on. The two benchmarks
# of a pair run in the same process, their repetitions interleaved in random
# order; the figure is the ratio of their median CPU times (CPU time rather
# than real time, so that other work on a shared machine moves it less).
#   bench/krINI-pairs.sh [path of bench_krINI]     (default: build/bench_krINI)
#   REPETITIONS=N (default 15), MIN_TIME=seconds per repetition (default 0.5)
set -euo pipefail
cd "$(dirname "$0")/.."

bin="${1:-build/bench_krINI}"
repetitions="${REPETITIONS:-15}"
min_time="${MIN_TIME:-0.5}"
if [ ! -x "$bin" ]; then
  echo "krINI-pairs: no benchmark at $bin (build the bench_krINI target)" >&2
  exit 1
fi

# The median CPU time of a benchmark in the CSV report, in its time unit.
median() {
  awk -F, -v name="\"$2_median\"" '$1 == name { print $4 " " $5 }' "$1" | tr -d '"'
}

run_pair() {
  local title="$1" ours="$2" peer="$3" out
  out="$(mktemp)"
  "$bin" --benchmark_filter="^($ours|$peer)\$" --benchmark_repetitions="$repetitions" \
    --benchmark_min_time="$min_time" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$out" 2>/dev/null
  local a b
  a="$(median "$out" "$ours")"
  b="$(median "$out" "$peer")"
  rm -f "$out"
  if [ -z "$a" ] || [ -z "$b" ]; then
    echo "$title: no result (is inih built in?)"
    return
  fi
  awk -v t="$title" -v o="$ours" -v p="$peer" -v a="$a" -v b="$b" 'BEGIN {
    split(a, x, " "); split(b, y, " ");
    printf "%s\n  %-28s median CPU %8.2f %s\n  %-28s median CPU %8.2f %s\n  krINI time / inih time: %.2fx\n",
           t, o, x[1], x[2], p, y[1], y[2], x[1] / y[1] }'
}

echo "bench_krINI pairs: $repetitions repetitions each, min time ${min_time}s, one process per pair"
run_pair "From memory, both storing every key" BM_krINI_LoadFromText BM_inih_ParseStringIntoMap
run_pair "From a file, both storing every key" BM_krINI_LoadFile BM_inih_ParseFileIntoMap
run_pair "From a file, inih parsing only (stores nothing)" BM_krINI_LoadFile BM_inih_ParseFile
run_pair "From a file, both storing every key, the memory reserve off" BM_krINI_LoadFileNoReserve BM_inih_ParseFileIntoMap
