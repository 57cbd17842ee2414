#!/usr/bin/env bash
# Builds the browser version of Heptad into build/web/dist and checks the first-load budget.
#   usage: scripts/build-web.sh
# The steps live with the rest of the web platform: platform/web/build.sh (what each web piece
# is: platform/web/README.md).
set -euo pipefail
exec "$(dirname "$0")/../platform/web/build.sh" "$@"
