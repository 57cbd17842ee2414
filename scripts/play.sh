#!/usr/bin/env bash
# Installs what the desktop game needs (scripts/install-desktop-deps.sh: no test, browser or
# Android tools), builds the game and opens its window (on a machine without a display the game
# says so; heptad-sim plays it headless).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-desktop-deps.sh
# Without the test suites and benchmarks, whose libraries (GoogleTest, Google Benchmark) only the
# test command installs.
cmake --preset release -DHEPTAD_TESTS=OFF -DHEPTAD_BENCH=OFF >/dev/null
cmake --build --preset release -j"$(nproc 2>/dev/null || echo 2)" --target heptad
exec ./build/release/app/heptad "$@"
