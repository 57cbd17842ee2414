#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang 14, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 8), seeded with fuzz/corpus/<target>/ and the
# hostile samples of ../shared/fixtures/hostile when that folder is there. Fails on any crash,
# leak, timeout (5 s for one input) or oversized allocation; what made a target fail is kept as
# build/fuzz/artifacts/<target>-crash-... and its log as build/fuzz/logs/<target>.log.
#
#   scripts/fuzz.sh            # the short run of the test command
#   scripts/fuzz.sh 600        # ten minutes a target
#   FUZZ_TARGETS="save prefs" scripts/fuzz.sh 60
#
# Inputs that reached new code are kept in build/fuzz/corpus/<target>/ and seed the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-8}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: seconds per target must be a whole number, not '$seconds'" >&2; exit 2 ;; esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" >/dev/null

bin=build/fuzz/fuzz
artifacts=build/fuzz/artifacts
logs=build/fuzz/logs
mkdir -p "$artifacts" "$logs"
hostile=../shared/fixtures/hostile

targets=${FUZZ_TARGETS:-$(cd "$bin" && ls fuzz_* | sed 's/^fuzz_//')}
failed=()
for name in $targets; do
  program="$bin/fuzz_$name"
  [ -x "$program" ] || { echo "fuzz.sh: no target '$name'" >&2; exit 2; }
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  if [ -d "$hostile" ]; then cp -f "$hostile"/* "$corpus"/ 2>/dev/null || true; chmod u+w "$corpus"/* 2>/dev/null || true; fi
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  # Leak checks on, every failure fatal; -malloc_limit_mb catches an input that asks for far
  # more memory than it could fill.
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$program" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1536 -malloc_limit_mb=256 \
       -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -1)
    echo "ok: fuzz_$name (${seconds} s, ${runs:-?} inputs)"
  else
    echo "FAILED: fuzz_$name (log: $logs/$name.log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written|==[0-9]+==' "$logs/$name.log" | head -20 || true
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: ${#failed[@]} target(s) failed: ${failed[*]}" >&2
  exit 1
fi
