#!/usr/bin/env bash
# Builds the browser version of Heptad into build/web/dist and checks the first-load budget.
#   usage: scripts/build-web.sh   (which runs this file, platform/web/build.sh)
# Steps: the font baker on the build machine (plain host compiler), the game with Emscripten
# (MinSizeRel), then the dist folder: heptad.js, heptad.wasm, the page
# kit (platform/web/page/stage-page.sh) and the service worker (platform/web/page/sw.js). Ends with the gzipped size of every file and of the whole first
# load; more than the budget fails the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
page="$root/platform/web/page"
web="$root/build/web"
native="$web/native"
dist="$web/dist"
# The whole first load (page, script, wasm with the font inside, icons), gzipped: 460 KB,
# counted in decimal. It was 400 KB until the VAST reader, pugixml and the VAST ad network came
# into the browser build (about 45 KB of it, with its video backend and the non-blocking resolver).
budget=460000
jobs=${HEPTAD_JOBS:-6}
# Debian's Emscripten runs its JavaScript tools with the system's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# What the build needs (the desktop list, Emscripten, node): nothing when all is there.
"$root/scripts/install-web-deps.sh"

for tool in emcmake em++ cmake gzip; do
  command -v "$tool" >/dev/null || { echo "build-web: '$tool' is missing (scripts/install-web-deps.sh installs it)" >&2; exit 1; }
done

# 1. The text faces, baked once on this machine from the system's DejaVu fonts: one set of
# distance fields at 36 pixels per em with 4 texels around each letter (the bold draws the
# regular's letters made thicker), about 31 KB gzipped instead of 137 KB for two faces at 48.
env -u CC -u CXX cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DHEPTAD_TESTS=OFF -DHEPTAD_BENCH=OFF >/dev/null
cmake --build "$native" -j"$jobs" --target heptad_font_bake heptad_first_screen >/dev/null
mkdir -p "$web/gen"
"$native/heptad_font_bake" "$web/gen/fonts.bin" --pixels 36 --padding 4

# 2. The game, with the XML parser of the ad reader compiled from Debian's source package.
"$root/scripts/fetch-pugixml-source.sh" "$web/deps/pugixml"
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=MinSizeRel -DHEPTAD_WERROR=ON -DHEPTAD_WEB_FONT="$web/gen/fonts.bin" \
  -DHEPTAD_WEB_PUGIXML="$web/deps/pugixml" >/dev/null
cmake --build "$web" -j"$jobs" --target heptad_web

# 3. The dist folder.
rm -rf "$dist"
mkdir -p "$dist"
cp "$web/heptad.js" "$web/heptad.wasm" "$dist/"
if [ -x "$page/stage-page.sh" ]; then
  DIST="$dist" BUILD_NATIVE="$native" "$page/stage-page.sh"
else
  echo "build-web: platform/web/page/stage-page.sh not found; dist has the game only" >&2
fi

# 3a. The game's first screen, drawn by the game's own renderer on this machine for a row of
# portrait shapes: the page shows the one nearest its screen while the program loads. It needs a
# GL context (a display, or Xvfb through xvfb-run); without one the page shows its load line only.
shots="$web/gen/first-screen"
rm -rf "$shots"
screen_tool=("$native/app/heptad_first_screen" --out "$shots" --width 120 --shapes 12)
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then screen_tool=(xvfb-run -a "${screen_tool[@]}"); fi
if "${screen_tool[@]}" && [ -s "$shots/first-screen.json" ]; then
  cp "$shots"/first-screen-*.png "$dist/"
  screens=$(tr -d '\n' <"$shots/first-screen.json")
  sed -i "s|var FIRST_SCREENS = \[\];|var FIRST_SCREENS = $screens;|" "$dist/index.html"
  grep -q "var FIRST_SCREENS = \[{" "$dist/index.html" || echo "build-web: the page has no place for the first-screen pictures" >&2
else
  echo "build-web: no first-screen pictures (no GL context here); the page shows its load line only" >&2
fi

# The page shows how much of the program has loaded against its size.
wasm_bytes=$(wc -c <"$dist/heptad.wasm")
sed -i "s/var WASM_BYTES = 0;/var WASM_BYTES = $wasm_bytes;/" "$dist/index.html"
grep -q "var WASM_BYTES = $wasm_bytes;" "$dist/index.html" || echo "build-web: the page's load figure has no size to count against" >&2

# 3b. The service worker that keeps these files for an offline start, told which files they
# are and a hash of them: a new build is a new worker, which replaces the old copies.
# The first-screen pictures stay out: a visit needs one of them, and only while the program is
# on its way; an offline start comes from these copies at once and shows the load line instead.
files=$(cd "$dist" && find . -maxdepth 1 -type f ! -name sw.js ! -name 'first-screen-*' -printf '%f\n' | LC_ALL=C sort)
version=$(cd "$dist" && sha256sum $files | sha256sum | cut -c1-16)
list=$(printf "'%s', " $files)
line="const BUILD = { version: '$version', files: [${list%, }] };"
grep -q '^const BUILD = ' "$page/sw.js" || { echo "build-web: platform/web/page/sw.js has no BUILD line to fill in" >&2; exit 1; }
awk -v line="$line" '/^const BUILD = /{print line; next} {print}' "$page/sw.js" >"$dist/sw.js"

# 4. What a first visit downloads, as served compressed. Of the first-screen pictures a visit
# asks for one (the one for its shape): the largest is counted.
total=0
largest_screen=0
for f in "$dist"/*; do
  [ -f "$f" ] || continue
  size=$(gzip -9 -c "$f" | wc -c)
  case "$(basename "$f")" in
    first-screen-*.png) [ "$size" -gt "$largest_screen" ] && largest_screen=$size; continue ;;
  esac
  total=$((total + size))
  printf '  %-24s %8d bytes gzipped (%d raw)\n' "$(basename "$f")" "$size" "$(wc -c <"$f")"
done
if [ "$largest_screen" -gt 0 ]; then
  total=$((total + largest_screen))
  printf '  %-24s %8d bytes gzipped (the largest of %d)\n' "first-screen-N.png" "$largest_screen" "$(ls "$dist"/first-screen-*.png | wc -l)"
fi
echo "web build: $total bytes gzipped (budget $budget)"
if [ "$total" -gt "$budget" ]; then
  echo "build-web: over the budget by $((total - budget)) bytes" >&2
  exit 1
fi
