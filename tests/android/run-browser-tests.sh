#!/usr/bin/env bash
# Runs the web game's browser tests against exactly the files inside the Android package:
# its assets unpacked, answered at the activity's origin with the activity's MIME table and no
# isolation headers, on a phone screen with the WebView's user agent (tests/android/asset-host.mjs).
#   usage: tests/android/run-browser-tests.sh [build/android/heptad.apk]
# Left out: the loopback server's own suite and installing the page as a web app (the package
# has neither), and the video suite: its clip comes from a plain-http loopback server, which an
# https page (the package's, as any) refuses as mixed content, and its sound cases test the
# browser's gesture rule for media, which the package's WebView switches off.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
apk=${1:-$root/build/android/heptad.apk}
assets="$root/build/android/unpacked"
[ -f "$apk" ] || { echo "run-browser-tests: $apk not found: run scripts/build-android.sh" >&2; exit 1; }

rm -rf "$assets"
mkdir -p "$assets"
unzip -q "$apk" 'assets/*' -d "$assets"
echo "APK assets: $(find "$assets/assets" -type f -printf '%f ')"

cd "$root/tests/web"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
# Every suite of tests/web but those, and the package's own.
suites=()
for f in *.test.mjs; do
  case "$f" in serve.test.mjs | install.test.mjs | video.test.mjs) ;; *) suites+=("$f") ;; esac
done
suites+=("$root/tests/android/webview.test.mjs")
HEPTAD_WEB_DIST="$assets/assets" HEPTAD_WEB_ORIGIN=https://appassets.androidplatform.net/ \
HEPTAD_ANDROID_DIR="$(dirname "$apk")" \
  node --test --test-concurrency=1 --test-timeout=240000 "${suites[@]}"
