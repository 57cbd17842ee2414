#!/usr/bin/env bash
# The Debian packages the desktop game is built and played with: the compiler and CMake, the
# libraries the release build links (downloads, images, the ad reader, the window, GL, sound,
# video)
# and the header-only ones it includes, the Mesa drivers that draw the window, and the DejaVu
# fonts it draws its text with. No test, benchmark, browser or Android tools: scripts/play.sh
# builds without the tests and benchmarks. Safe to run again: it only calls apt-get when
# something is missing.
set -euo pipefail

desktop_packages=(
  build-essential cmake pkg-config
  nlohmann-json3-dev libcereal-dev libstb-dev libcurl4-openssl-dev libpng-dev libjpeg-dev
  libpugixml-dev
  libglfw3-dev libgles-dev libopenal-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0
)

# Sourced by the other lists, which add theirs and install in one go; run, it installs these.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  exec "$(dirname "$0")/apt-install.sh" "${desktop_packages[@]}"
fi
