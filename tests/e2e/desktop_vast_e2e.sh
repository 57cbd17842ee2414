#!/usr/bin/env bash
# VAST ads in the real desktop game: on a private Xvfb, `heptad --vast-tag` points at a loopback
# ad server (tests/e2e/vast_server.py) that serves the IAB's 4.2 inline sample with every address
# rewritten to it (a 5 s skip offset added) and the IAB's sample video. A returning player's
# saved run has one empty cell left; dropping the piece there ends the run, which shows a VAST
# interstitial: its video plays on screen (pixels change), "Skip ad" appears from 5 s on and
# skips it. The continue offer's "WATCH AD" then shows a VAST rewarded ad, watched to the end:
# the reward clears two rows. The server counts every impression and tracking request, in order.
# The log gives the time from "show" to the first decoded picture. Closing the game ends it.
#   usage: desktop_vast_e2e.sh HEPTAD SHOT_PROBE VAST_DOCUMENT SAMPLE_VIDEO SERVER_PY
# Exits 77 (skipped) when Xvfb, xdotool or python3 is missing.
set -uo pipefail

heptad=$1
probe=$2
document=$3
sample=$4
server_py=$5
# shellcheck source=tests/e2e/desktop_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop_common.sh"
e2e_setup Xvfb xdotool python3
finish() {
  [ "$failures" -eq 0 ] || {
    echo "$failures check(s) failed"
    echo "--- server requests"
    cat "$work/requests.log"
    echo "--- game log"
    tail -n 40 "$work/data/heptad.log"
    exit 1
  }
  echo "all checks passed"
  exit 0
}

mkdir -p "$work/shots" "$work/data"
# A returning player (no lessons, the booster's ad already confirmed) with a saved run whose
# board has one empty cell (top middle) and no two equal dice side by side; the piece is a 1.
# The configuration lets an interstitial show at once (no gap since the last one).
python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
cells = [((x + 2 * y) % 6) + 1 for y in range(5) for x in range(5)]
cells[22] = 0
run = {"boosterPoint": 0, "cells": cells, "changeDicePoint": 0, "combo": 0, "comboSecondsLeft": 0,
       "height": 5, "highestDice": 6, "interstitialDue": False, "merges": 0, "offerPending": False,
       "piece": [1], "score": 0, "showAdOffset": 0, "showInterAdId": 0, "turn": 0, "version": 1, "width": 5}
prefs = {"version": 1, "ints": {"PlayedDragTutorial": 1, "PlayedBoosterTutorial": 1, "ConfirmedBoosterAd": 1},
         "floats": {}, "strings": {"run_state": json.dumps(run, separators=(",", ":"))}}
json.dump(prefs, open(work + "/data/prefs.json", "w"))
doc = {"LevelAllowADS": 0, "timeIntersitialDefault": 0, "checkInternet": 0, "firstTime": 0,
       "enableCrossPromotion": 0, "countries": []}
json.dump({"mobile_ads_android": json.dumps(doc)}, open(work + "/config.json", "w"))
EOF

: >"$work/requests.log"
python3 "$server_py" "$document" "$sample" "$work/requests.log" 00:00:05 "$work/config.json" >"$work/port" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
if [ -z "$port" ]; then
  echo "FAIL: the loopback ad server did not start"
  cat "$work/server.err"
  exit 1
fi

start_xvfb

# OpenAL Soft's "null" output: the ad's sound goes through OpenAL and leads its clock.
ALSOFT_DRIVERS=null "$heptad" --data-dir "$work/data" --seed 7 --screenshot-dir "$work/shots" \
  --config-url "http://127.0.0.1:$port/config.json" --vast-tag "http://127.0.0.1:$port/tag.xml" \
  >"$work/game.log" 2>&1 &
game_pid=$!
first_window

wait_log() {  # wait_log PATTERN SECONDS: true once the game's log has a line matching PATTERN
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -q "$1" "$work/data/heptad.log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
log_ms() {  # log_ms PATTERN [last]: the time of day (UTC, ms) of the first (last) matching log line
  local t
  if [ "${2:-}" = last ]; then
    t=$(grep "$1" "$work/data/heptad.log" | tail -n1 | cut -d' ' -f2)
  else
    t=$(grep -m1 "$1" "$work/data/heptad.log" | cut -d' ' -f2)
  fi
  [ -n "$t" ] || return 1
  awk -v t="$t" 'BEGIN { split(t, a, ":"); printf "%d\n", ((a[1] * 60 + a[2]) * 60 + a[3]) * 1000 }'
}
now_ms() { echo $(($(date -u +%s%3N) % 86400000)); }  # the same clock as the log's
tracking() {  # the impression and tracking requests the server saw, in order, one a line
  grep -v -e '^/tag.xml' -e '\.mp4' -e '^/config.json' "$work/requests.log" | sed 's/?.*//'
}
# Video pixels change in the player's box (1080 x 608 canvas units in the middle: 540 x 304
# pixels around y 480) from one screenshot to the next, three times.
video_moves() {
  local previous current changed moving=0
  shoot previous
  for _ in $(seq 20); do
    sleep 0.3
    shoot current
    changed=$("$probe" "$current" diff "$previous" 40 350 500 610 24)
    [ "$changed" -gt 2000 ] && moving=$((moving + 1))
    [ "$moving" -ge 3 ] && return 0
    previous=$current
  done
  return 1
}
# The light face of a control at pixel box X0 Y0 X1 Y1 on the black card (more than half lit).
control_shown() {
  [ "$("$probe" "$1" near "$2" "$3" "$4" "$5" 242 242 242 20)" -gt $((($4 - $2) * ($5 - $3) / 2)) ]
}
not() { ! "$@"; }
skip_box="380 815 405 845"  # inside "Skip ad" (right, near the bottom), left of its label
learn_box="18 815 26 845"   # inside "Learn more", left of its label

check "both ads were loaded before any show (tag and video fetched)" wait_log "VAST: loaded ad" 20
sleep 0.5

# --- the interstitial: drop the piece into the last empty cell. It floats 100 pixels above
# the finger, so the finger goes to (270, 330) for the top middle cell at (270, 230).
xdotool mousemove --window "$wid" 270 760 mousedown 1
for y in $(seq 750 -15 330); do
  xdotool mousemove --window "$wid" 270 "$y"
  sleep 0.02
done
sleep 0.1
xdotool mouseup 1
check "the full board shows the interstitial" wait_log "Admob: ShowInterstitialButtonClicked" 15
check "its video opened with sound" wait_log "Video: '.*vast/.*' ready in .*with sound" 15
check "the interstitial's video plays on screen (pixels change)" video_moves
shoot during
check "the ad's controls are drawn over its black card" control_shown "$during" $learn_box
# The skip: hidden until 5 s of the video, then shown; pressed as soon as seen. The time is
# taken once the screenshot is written, so it is never earlier than the picture.
shown_ms=$(log_ms "Admob: ShowInterstitialButtonClicked")
skip_seen=""
for _ in $(seq 80); do
  shoot frame
  if control_shown "$frame" $skip_box; then
    skip_seen=$(now_ms)
    break
  fi
  sleep 0.2
done
check "\"Skip ad\" appears" test -n "$skip_seen"
if [ -n "$skip_seen" ] && [ -n "$shown_ms" ]; then
  echo "skip seen $((skip_seen - shown_ms)) ms after the show"
  check "not before its 5 s offset" test $((skip_seen - shown_ms)) -ge 5000
fi
xdotool mousemove --window "$wid" 450 830 click 1
check "the skip closes the interstitial (the next one loads)" wait_log "Admob Reload Interstitial" 10
interstitial_pings=$(tracking)

# --- the rewarded ad: the continue offer's "WATCH AD" (yellow), pressed once it is up,
# watched to the end.
offer=""
for _ in $(seq 40); do
  shoot frame
  [ "$("$probe" "$frame" near 130 530 170 550 250 184 51 30)" -gt 600 ] && offer=$frame && break
  sleep 0.2
done
check "the continue offer opens after the interstitial" test -n "$offer"
xdotool mousemove --window "$wid" 270 565 click 1
check "the continue offer shows the rewarded ad" wait_log "Admob: ShowRewardedVideoButtonClicked" 10
check "the rewarded ad's video plays on screen (pixels change)" video_moves
shoot rewarded
check "the rewarded ad has no skip" not control_shown "$rewarded" $skip_box
check "the reward arrives at complete" wait_log "Admob RewardedVideoWatched" 40
# Closed once complete ("CLOSE" at the top right); the reward clears the two bottom rows.
sleep 0.5
xdotool mousemove --window "$wid" 460 70 click 1
sleep 3
shoot after
empty=$("$probe" "$after" near 60 590 100 630 237 230 214 12)
check "the reward cleared the bottom rows (an empty cell at the bottom left)" test "$empty" -gt 1500

# Every tracking request, each once, in the order the two ads played: the interstitial up to
# its skip (at least its impression, start and first quartile, then what its time reached),
# then the whole rewarded ad.
all=(/track/impression /tracking/start /tracking/firstQuartile /tracking/midpoint /tracking/progress-10
  /tracking/thirdQuartile /tracking/complete)
mapfile -t seen < <(tracking)
mapfile -t first < <(printf '%s\n' "$interstitial_pings")
n=${#first[@]}
echo "interstitial pings: ${first[*]}"
echo "all pings: ${seen[*]}"
check "the interstitial sent impression, start and firstQuartile first" test "${first[*]:0:3}" = "${all[*]:0:3}"
check "the interstitial's pings are its events in order, no complete" \
  test "${first[*]}" = "${all[*]:0:$n}" -a "$n" -lt 7
check "then the rewarded ad's impression and every tracking event in order, once" \
  test "${seen[*]:$n}" = "${all[*]}"

# From "show" to the first decoded picture: the log's show line to the decoder's ready line.
inter_show=$(log_ms "Admob: ShowInterstitialButtonClicked")
inter_ready=$(log_ms "Video: '.*vast/.*' ready in")
reward_show=$(log_ms "Admob: ShowRewardedVideoButtonClicked")
reward_ready=$(log_ms "Video: '.*vast/.*' ready in" last)
echo "show to first video picture: interstitial $((inter_ready - inter_show)) ms," \
  "rewarded $((reward_ready - reward_show)) ms ($(grep "Video: '.*vast/.*' ready in" "$work/data/heptad.log" |
    sed 's/.*ready in \([0-9]* ms\).*/\1/' | tr '\n' ' ')decoder open to first picture)"

# Closing the window ends the game promptly.
start=$(date +%s)
kill -TERM "$game_pid"
timeout 20 tail --pid="$game_pid" -f /dev/null
wait "$game_pid"
status=$?
game_pid=""
check "closing the game ends it cleanly" test "$status" -eq 0
check "and promptly" test $(($(date +%s) - start)) -lt 15
finish
