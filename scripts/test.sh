#!/usr/bin/env bash
# Installs what is needed, checks that the folders include only the folders they may and that
# the C++ is in the house style (.clang-format), builds
# every configuration the checks need and runs every test:
# the suites in the CI configuration (warnings as errors) with the simulator and the desktop
# end-to-end runs (under Xvfb, which the tests start themselves), the suites again under the
# address and undefined-behaviour sanitizers, the threaded service suites under the thread
# sanitizer, the VAST reader compared with a JavaScript VAST client, a short run of every fuzz target, the benchmarks once as a smoke run, the web
# build in headless Chromium, and the Android package that hosts it, checked, its activity's
# code run on the JVM, and played over its own files.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== include directions and format"
./scripts/check-includes.sh
./scripts/check-format.sh

echo "== build (ci preset)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
echo "== tests (ci preset)"
ctest --preset ci -j"$jobs"
echo "== names (clang-tidy naming rule on the game folders, ci compile database)"
./scripts/check-naming.sh

echo "== build (asan preset)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
echo "== tests (asan preset)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j"$jobs"

echo "== build (tsan preset: the suites whose worker threads hand results to the frame loop)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs" --target test_ads test_hub test_cross test_audio test_services test_connectivity test_prefs
echo "== tests (tsan preset)"
for t in test_ads test_hub test_cross test_audio test_services test_connectivity; do
  TSAN_OPTIONS=halt_on_error=1 "build/tsan/tests/$t" --gtest_brief=1
done
# The preference file's writer thread; the kill-mid-save case forks children that the
# sanitizer slows past its random kill times (it runs in the other presets).
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_prefs --gtest_brief=1 --gtest_filter=-*KillingTheGameMidSave*

echo "== the VAST reader against a JavaScript VAST client (every sample and wrapper chain)"
(cd tests/vast-peer && npm ci --no-audit --no-fund --loglevel=error && npm test)

echo "== fuzz targets (short run)"
./scripts/fuzz.sh

echo "== benchmarks (smoke run)"
for b in build/ci/bench/bench_*; do
  [ -x "$b" ] || continue
  "$b" --benchmark_min_time=0.01 >/dev/null
  echo "ok: $(basename "$b")"
done

echo "== web build and browser tests (headless Chromium)"
./scripts/build-web.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test)

echo "== Android package and bundle: build, checks, its activity on the JVM, browser tests over its files"
./scripts/build-android.sh
tests/android/check-apk.sh
tests/android/check-aab.sh
tests/android/check-apk-faults.sh
tests/android/run-jvm.sh
tests/android/run-browser-tests.sh

echo "All tests passed."
