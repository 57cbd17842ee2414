#!/usr/bin/env bash
# Installs every Debian package Heptad builds, runs and tests with (the test command's list):
# the web list (which holds the desktop one), the Android one, and the test tools. Playing
# needs less: scripts/play.sh, play-web.sh and build-android.sh install only their own lists.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=scripts/install-web-deps.sh
source "$here/install-web-deps.sh"
# shellcheck source=scripts/install-android-deps.sh
source "$here/install-android-deps.sh"

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  chromium
)
# npm (the browser tests' packages) is asked for by command, as node is.
command -v npm >/dev/null 2>&1 || test_packages+=(npm)

exec "$here/apt-install.sh" "${web_packages[@]}" "${test_packages[@]}" "${android_packages[@]}"
