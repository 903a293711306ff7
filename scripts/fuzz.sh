#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time from its seed
# corpus. What a run finds goes to BUILD/corpus, never into the repository; a crash
# leaves its input as BUILD/crash-TARGET-* and stops here.
# usage: scripts/fuzz.sh [BUILD [SECONDS [JOBS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-$(nproc)}

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRK_FUZZ=ON \
  -DRK_BUILD_TESTS=OFF -DRK_BUILD_BENCH=OFF > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_targets -j "$jobs"

for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  mkdir -p "$build/corpus/$target"
  echo "fuzz: $target for $seconds s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/crash-$target-" \
      "$build/corpus/$target" "$seeds" > "$build/fuzz-$target.log" 2>&1; then
    tail -n 40 "$build/fuzz-$target.log"
    echo "fuzz: $target failed; the input is in $build/crash-$target-*" >&2
    exit 1
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build/fuzz-$target.log" | tail -n 2
done
