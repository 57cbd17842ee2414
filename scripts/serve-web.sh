#!/usr/bin/env bash
# Serves the built web game (build/web/dist) on 127.0.0.1 and prints its address.
#   usage: scripts/serve-web.sh [PORT]     (default 8080; 0 picks a free port)
# Uses node only (platform/web/page/serve.mjs): the right MIME types and revalidation on every load (no-cache
# with ETags; sw.js, the service worker, as text/javascript, which browsers insist on). The game
# needs no special headers: any static file host serves build/web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8080}
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -gt 65535 ]; then
  echo "usage: scripts/serve-web.sh [PORT]   (PORT 0 to 65535)" >&2
  exit 2
fi
if ! command -v node >/dev/null; then
  echo "serve-web: node is not installed (scripts/install-web-deps.sh installs it)" >&2
  exit 1
fi
exec node platform/web/page/serve.mjs --root build/web/dist --port "$port" --hint ./scripts/serve-web.sh
