#!/usr/bin/env bash
# A promotion video in the real desktop game: on a private Xvfb, a loopback server hands the
# game a configuration that switches the start video on and serves the IAB's sample video; the
# game downloads it into its cache and plays it with FFmpeg. Its own screenshots (SIGUSR1) show
# the pixels of the video panel changing (not the still poster), and the log says how long the
# video took to be ready.
#   usage: desktop_video_e2e.sh HEPTAD SHOT_PROBE SAMPLE_VIDEO
# Exits 77 (skipped) when Xvfb, xdotool or python3 is missing.
set -uo pipefail

heptad=$1
probe=$2
sample=$3
# shellcheck source=tests/e2e/desktop_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop_common.sh"
e2e_setup Xvfb xdotool python3

# The loopback server: the configuration and the video, from a folder of their own.
mkdir -p "$work/site" "$work/shots" "$work/data"
cp "$sample" "$work/site/promo.mp4"
python3 -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
' "$work/site" >"$work/port" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
if [ -z "$port" ]; then
  echo "FAIL: the loopback server did not start"
  exit 1
fi
# The configuration service's answer: the ad document as text under "mobile_ads_android".
python3 -c '
import json, sys
doc = {"LevelAllowADS": 0, "timeIntersitialDefault": 45, "checkInternet": 0, "firstTime": 0,
       "enableCrossPromotion": 1, "iconUrl": "", "menuShowIcon": 0, "endgameShowIcon": 0,
       "bannerUrl": "", "settingShowBanner": 0, "endgameShowBanner": 0,
       "videoUrl": "http://127.0.0.1:%s/promo.mp4" % sys.argv[1], "videoUrlEndGame": "",
       "startShowVideo": 1, "endgameShowVideo": 0, "androidApp": "https://example.org/app",
       "iosApp": "", "countries": []}
print(json.dumps({"mobile_ads_android": json.dumps(doc)}))
' "$port" >"$work/site/config.json"
# A returning player (no lesson over the board).
cat >"$work/data/prefs.json" <<'PREFS'
{"version": 1, "ints": {"PlayedDragTutorial": 1, "PlayedBoosterTutorial": 1}, "floats": {}, "strings": {}}
PREFS

start_xvfb

# OpenAL Soft's "null" output plays in real time without a sound card, so the video's sound
# goes the whole way through OpenAL and its clock leads, as on a player's machine.
ALSOFT_DRIVERS=null "$heptad" --data-dir "$work/data" --seed 7 --screenshot-dir "$work/shots" \
  --config-url "http://127.0.0.1:$port/config.json" >"$work/game.log" 2>&1 &
game_pid=$!
first_window

# The start video panel: 9 x 5.06 world units around (0, 1.2), i.e. pixels 45..495 x 294..546
# of the 540 x 960 view; a little inside its edges.
region="60 310 480 530"
ready=""
for _ in $(seq 60); do
  ready=$(grep -m1 "Video: '.*promo.mp4' ready in" "$work/data/heptad.log" 2>/dev/null)
  [ -n "$ready" ] && break
  sleep 0.25
done
check "the promotion video was downloaded and opened" test -n "$ready"
check "with its sound" grep -q "with sound" <<<"$ready"
echo "log: ${ready#*] }"
# Pictures change in the panel from one screenshot to the next.
moving=0
shoot previous
for _ in $(seq 20); do
  sleep 0.3
  shoot current
  changed=$("$probe" "$current" diff "$previous" $region 24)
  [ "$changed" -gt 2000 ] && moving=$((moving + 1))
  [ "$moving" -ge 3 ] && break
  previous=$current
done
check "the video panel's pixels change (the video plays, not its poster)" test "$moving" -ge 3
check "the video was cached in the data folder" bash -c 'ls "$1"/cross_promotion/* >/dev/null 2>&1' _ "$work/data"
check "no video failed to play" bash -c '! grep -q "Video: cannot play" "$1"' _ "$work/data/heptad.log"

kill -TERM "$game_pid"
timeout 10 tail --pid="$game_pid" -f /dev/null
wait "$game_pid"
status=$?
game_pid=""
check "SIGTERM ends the game cleanly while a video plays" test "$status" -eq 0

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; tail -n 30 "$work/data/heptad.log"; exit 1; }
echo "all checks passed"
