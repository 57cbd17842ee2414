#!/usr/bin/env bash
# Installs what the web build needs (build-web.sh does, from scripts/install-web-deps.sh),
# builds the web game and serves it on this machine: open the printed address in a browser
# (on a phone: forward the port, e.g. with `adb reverse tcp:8080 tcp:8080`, or put
# build/web/dist on any static host: the game needs no special headers).
#   usage: scripts/play-web.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8080}
# Checked before the long build, not after it.
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -gt 65535 ]; then
  echo "usage: scripts/play-web.sh [PORT]   (PORT 0 to 65535)" >&2
  exit 2
fi
./scripts/build-web.sh
exec ./scripts/serve-web.sh "$port"
