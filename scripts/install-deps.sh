#!/usr/bin/env bash
# Installs the Debian packages Heptad builds, runs and tests with. Safe to run again: it only
# calls apt-get when something is missing.
set -euo pipefail
here=$(dirname "$0")
# The Android package's tools have their own list (scripts/build-android.sh installs just those).
# shellcheck source=scripts/install-android-deps.sh
source "$here/install-android-deps.sh"

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcereal-dev libstb-dev libcurl4-openssl-dev libpng-dev libjpeg-dev
  libpugixml-dev
  libglfw3-dev libgles-dev libopenal-dev fonts-dejavu-core
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  xvfb xdotool
  clang-14 libclang-rt-14-dev clang-format-14
  chromium emscripten
)

# Node and npm (the browser tests) are asked for by command: a machine may have them from
# another source (NodeSource's nodejs ships its own npm and conflicts with Debian's package).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

exec "$here/apt-install.sh" "${packages[@]}" "${android_packages[@]}"
