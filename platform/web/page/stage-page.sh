#!/usr/bin/env bash
# Puts the page kit of the web game into the dist folder beside heptad.js / heptad.wasm: the
# page, the web app manifest, and the home-screen icons drawn at build time by the native
# helper in platform/web/page/tools (no image files live in the repository).
#   usage: DIST=/abs/build/web/dist [BUILD_NATIVE=/abs/native/build/dir] platform/web/page/stage-page.sh
# The helper is a small CMake project of its own, built on the host under
# $BUILD_NATIVE/web-page-tools (default build/web-page-tools).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
page=$root/platform/web/page
dist=${DIST:?set DIST to the dist folder}
tools_dir=${BUILD_NATIVE:+$BUILD_NATIVE/web-page-tools}
tools_dir=${tools_dir:-$root/build/web-page-tools}

mkdir -p "$dist"
if [ ! -f "$tools_dir/CMakeCache.txt" ]; then
  # Plain host compilers: the web build's emcmake environment must not leak in.
  env -u CC -u CXX cmake -S "$page/tools" -B "$tools_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$tools_dir" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
"$tools_dir/heptad_icon" --out "$dist" --sizes 192,512 >/dev/null

cp "$page/index.html" "$page/manifest.webmanifest" "$dist/"
echo "page kit staged in $dist"
