#!/usr/bin/env bash
# Installs what is needed, builds every configuration the checks need and runs every test:
# the suites in the CI configuration (warnings as errors), the suites again under the address
# and undefined-behaviour sanitizers, and the benchmarks once as a smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== build (ci preset)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
echo "== tests (ci preset)"
ctest --preset ci -j"$jobs"

echo "== build (asan preset)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
echo "== tests (asan preset)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j"$jobs"

echo "== benchmarks (smoke run)"
for b in build/ci/bench/bench_*; do
  [ -x "$b" ] || continue
  "$b" --benchmark_min_time=0.01 >/dev/null
  echo "ok: $(basename "$b")"
done

echo "All tests passed."
