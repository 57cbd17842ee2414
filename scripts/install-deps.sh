#!/usr/bin/env bash
# Installs the Debian packages Heptad builds, runs and tests with. Safe to run again: it only
# calls apt-get when something is missing.
set -euo pipefail
# The Android package's tools have their own list (scripts/build-android.sh runs it too).
"$(dirname "$0")/install-android-deps.sh"

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcereal-dev libstb-dev libcurl4-openssl-dev libpng-dev libjpeg-dev
  libglfw3-dev libgles-dev libopenal-dev fonts-dejavu-core
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  xvfb xdotool
  clang-14 libclang-rt-14-dev
  chromium emscripten
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm (the browser tests) are asked for by command: a machine may have them from
# another source (NodeSource's nodejs ships its own npm and conflicts with Debian's package).
for tool in node npm; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$([ "$tool" = node ] && echo nodejs || echo npm)")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
