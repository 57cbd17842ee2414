#!/usr/bin/env bash
# Runs the web game's browser tests against exactly the files inside the Android package:
# its assets unpacked, answered at the activity's origin with the activity's MIME table and no
# isolation headers, on a phone screen with the WebView's user agent (tests/android/asset-host.mjs).
#   usage: tests/android/run-browser-tests.sh [build/android/heptad.apk]
# The suites about the loopback server itself and installing the page as a web app are left
# out: the package has neither.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
apk=${1:-$root/build/android/heptad.apk}
assets="$root/build/android/unpacked"
[ -f "$apk" ] || { echo "run-browser-tests: $apk not found: run scripts/build-android.sh" >&2; exit 1; }

rm -rf "$assets"
mkdir -p "$assets"
unzip -q "$apk" 'assets/*' -d "$assets"
echo "APK assets: $(cd "$assets/assets" && ls | tr '\n' ' ')"

cd "$root/tests/web"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
suites=(page.test.mjs layout.test.mjs lesson.test.mjs storage.test.mjs offline.test.mjs video.test.mjs "$root/tests/android/webview.test.mjs")
HEPTAD_WEB_DIST="$assets/assets" HEPTAD_WEB_ORIGIN=https://appassets.androidplatform.net/ \
HEPTAD_ANDROID_DIR="$(dirname "$apk")" \
  node --test --test-concurrency=1 --test-timeout=240000 "${suites[@]}"
