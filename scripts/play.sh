#!/usr/bin/env bash
# Installs what is needed, builds the game and opens its window (on a machine without a
# display the game says so; heptad-sim plays it headless).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc 2>/dev/null || echo 2)" --target heptad
exec ./build/release/app/heptad "$@"
