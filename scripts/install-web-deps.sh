#!/usr/bin/env bash
# The Debian packages the web game is built and served with: the desktop list (the build first
# bakes the text faces with a host build of the project, from the DejaVu fonts), Emscripten, and
# node (which serves the build; Debian's Emscripten runs on it too). Safe to run again: it only
# calls apt-get when something is missing.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=scripts/install-desktop-deps.sh
source "$here/install-desktop-deps.sh"

# xvfb: the build draws the game's first screen with its own renderer, which needs a display
# (xvfb-run gives one on a machine without).
web_packages=("${desktop_packages[@]}" emscripten xvfb)
# Node is asked for by command: a machine may have it from another source (NodeSource's nodejs
# ships its own npm and conflicts with Debian's package).
command -v node >/dev/null 2>&1 || web_packages+=(nodejs)

# Sourced by install-deps.sh, which installs everything in one go; run, it installs these.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  exec "$here/apt-install.sh" "${web_packages[@]}"
fi
