#!/usr/bin/env bash
# The desktop game end to end: on a private Xvfb, start the real binary with a fresh data
# folder, look at it through its own screenshots (SIGUSR1), drag the tray's piece onto the
# board with xdotool and look again; then a returning player's game: Escape (the back button)
# opens and closes the settings, and a window resized to a tall phone's shape is filled.
#   usage: desktop_e2e.sh HEPTAD SHOT_PROBE
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail

heptad=$1
probe=$2
# shellcheck source=tests/e2e/desktop_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop_common.sh"
e2e_setup Xvfb xdotool

# Without a display the game says where to go instead, and fails.
no_display=$(env -u DISPLAY -u WAYLAND_DISPLAY "$heptad" --data-dir "$work/unused" 2>&1)
status=$?
check "no display: a non-zero exit" test "$status" -ne 0
check "no display: one line pointing to heptad-sim" grep -q "heptad-sim" <<<"$no_display"

# A private X server on a free display number.
start_xvfb

mkdir -p "$work/shots"
"$heptad" --data-dir "$work/data" --seed 7 --screenshot-dir "$work/shots" >"$work/game.log" 2>&1 &
game_pid=$!
first_window

# The view is 540 x 960 with the camera 9.6 world units tall above and below the centre:
# 50 pixels a world unit, x = 270 + 50 wx, y = 480 - 50 wy.
bg="26 26 31"         # the camera's background
cell="237 230 214"    # an empty cell

sleep 2.5  # the boot scene hands over and the first piece slides in
shoot first
size=$("$probe" "$first" size)
check "the screenshot is the 540 x 960 view" test "$size" = "540 960"
# The board: empty cells in two corners (the bottom left and, below the top row that the
# drag lesson's goal covers, the right end of the second row).
check "the board's bottom left cell" test "$("$probe" "$first" near 60 590 100 630 $cell 12)" -gt 1500
check "the board's top right cell" test "$("$probe" "$first" near 440 305 480 345 $cell 12)" -gt 1500
# The tray's piece at world (0, -5.6): a coloured dice, neither background nor cell.
tray_ink=$(( $("$probe" "$first" far 240 730 300 790 $bg 40) - $("$probe" "$first" near 240 730 300 790 $cell 40) ))
check "the tray's piece is drawn" test "$tray_ink" -gt 2500
# The score labels at the top: the best score and the score.
check "the score labels are drawn" test "$("$probe" "$first" far 170 0 370 120 $bg 20)" -gt 400
# A fresh data folder plays the drag lesson: its white hand moves over the board.
hand=0
for _ in 1 2 3 4 5 6 7 8; do
  shoot lesson
  hand=$("$probe" "$lesson" near 0 150 540 700 255 255 255 8)
  [ "$hand" -gt 300 ] && break
  sleep 0.25
done
check "the drag lesson's hand is shown" test "$hand" -gt 300

# Drag the piece onto the centre cell (world (0, 1.2)): it floats 2 units above the finger,
# so the finger goes to (0, -0.8), i.e. pixel (270, 520).
xdotool mousemove --window "$wid" 270 760 mousedown 1
for y in $(seq 750 -10 520); do
  xdotool mousemove --window "$wid" 270 "$y"
  sleep 0.02
done
sleep 0.1
xdotool mouseup 1
sleep 1.5
shoot dropped
# Beside the pips (world (-0.55, 1.3)), the centre cell now shows a dice's face.
centre_face=$("$probe" "$dropped" far 236 405 248 415 $cell 40)
check "the dice stands in the centre cell" test "$centre_face" -gt 100
check "an empty cell stays empty" test "$("$probe" "$dropped" near 60 590 100 630 $cell 12)" -gt 1500

kill -0 "$game_pid" 2>/dev/null
check "the game is still running" test $? -eq 0
# A polite kill ends the game like closing its window: out of its loop, saved, status 0.
kill -TERM "$game_pid"
timeout 10 tail --pid="$game_pid" -f /dev/null
wait "$game_pid"
status=$?
game_pid=""
check "SIGTERM ends the game cleanly" test "$status" -eq 0

# The terminal keeps to warnings and errors; the game's chatter is in the data folder's log,
# and the sound library's own lines never reach the terminal.
check "the log file has the game's lines" grep -q "Applying the local configuration" "$work/data/heptad.log"
check "the terminal has none of them" bash -c '! grep -q "Applying the local configuration" "$1"' _ "$work/game.log"
check "no sound library lines on the terminal" bash -c '! grep -qE "^(ALSA lib|AL lib)" "$1"' _ "$work/game.log"
if grep -q "Audio: playing through" "$work/data/heptad.log"; then
  echo "ok: this machine has a sound device; the no-device line is not checked"
else
  check "one line says there is no sound" test "$(grep -c '^Audio:' "$work/game.log")" -eq 1
fi

# The back key: a returning player (no lesson, during which the game does not pause) presses
# Escape, the phone's back button, to open the settings and again to close them.
mkdir -p "$work/returning"
rm -f "$work"/shots/*.png  # the new game counts its screenshots from 1 again
shots=0
cat >"$work/returning/prefs.json" <<'PREFS'
{"version": 1, "ints": {"PlayedDragTutorial": 1, "PlayedBoosterTutorial": 1}, "floats": {}, "strings": {}}
PREFS
"$heptad" --data-dir "$work/returning" --seed 7 --screenshot-dir "$work/shots" >>"$work/game.log" 2>&1 &
game_pid=$!
wait_window
card="43 46 66"  # the settings card, left of its rows: x 40..60, y 300..700 of the view
settings_card() { "$probe" "$1" near 40 300 60 700 $card 6; }
if [ -z "$wid" ]; then
  check "the returning player's window appears" false
else
  sleep 2.5
  shoot before_back
  check "playing: no settings" test "$(settings_card "$before_back")" -lt 1000
  xdotool windowfocus "$wid" 2>/dev/null
  sleep 0.2
  xdotool key --clearmodifiers Escape
  sleep 1.2
  shoot after_back
  check "Escape opens the settings" test "$(settings_card "$after_back")" -gt 6000
  xdotool key --clearmodifiers Escape
  sleep 1.2
  shoot after_second_back
  check "Escape again closes them" test "$(settings_card "$after_second_back")" -lt 1000
  # A tall phone's shape (9:19.5): the view fills the window, the pause button keeps to the top
  # edge (20 px down at this width) and the banner to the bottom.
  xdotool windowsize "$wid" 540 1170
  sleep 1.5
  shoot tall
  check "a 540 x 1170 window is filled by the view" test "$("$probe" "$tall" size)" = "540 1170"
  check "the pause button keeps to the top edge" test "$("$probe" "$tall" near 20 25 80 85 250 184 51 30)" -gt 1500
  check "the banner strip keeps to the bottom edge" test "$("$probe" "$tall" near 100 1110 540 1170 26 31 51 12)" -gt 8000
  kill -TERM "$game_pid"
  timeout 10 tail --pid="$game_pid" -f /dev/null
  wait "$game_pid"
  game_pid=""
fi
# Quitting while a download stalls: the window goes at once, and only then does the game wait
# for its workers (the stalled fetch ends at its timeout, some seconds later). A loopback
# server accepts the configuration request and never answers.
if command -v python3 >/dev/null; then
  python3 -c '
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$work/stall_port" &
  stall_pid=$!
  for _ in $(seq 100); do [ -s "$work/stall_port" ] && break; sleep 0.1; done
  "$heptad" --data-dir "$work/stalled" --seed 7 --config-url "http://127.0.0.1:$(head -n1 "$work/stall_port")/config" \
    >>"$work/game.log" 2>&1 &
  game_pid=$!
  wait_window
  if [ -z "$wid" ]; then
    check "the window with a stalled download appears" false
  else
    # Quit once the game runs with its fetch under way (a slow build shows the window a while
    # before its loop starts and takes the quit signal).
    for _ in $(seq 300); do
      grep -q "Fetching data" "$work/stalled/heptad.log" 2>/dev/null && break
      sleep 0.1
    done
    sleep 0.5
    kill -TERM "$game_pid"
    # Whichever comes first: the window going, or the process ending (the old order, where
    # the window stayed until the workers were done).
    gone_while_running=false
    for _ in $(seq 400); do
      if ! xdotool search --onlyvisible --name '^Heptad$' >/dev/null 2>&1; then
        kill -0 "$game_pid" 2>/dev/null && gone_while_running=true
        break
      fi
      kill -0 "$game_pid" 2>/dev/null || break
      sleep 0.05
    done
    check "quitting: the window goes before the game waits for its stalled download" $gone_while_running
    timeout 30 tail --pid="$game_pid" -f /dev/null
    wait "$game_pid"
    check "quitting with a stalled download: a clean exit" test $? -eq 0
  fi
  game_pid=""
  kill "$stall_pid" 2>/dev/null
  wait "$stall_pid" 2>/dev/null
else
  echo "ok: python3 is missing; the stalled-download quit is not checked"
fi
if [ "$failures" -ne 0 ]; then
  echo "--- game terminal"
  tail -n 40 "$work/game.log"
  echo "--- game log files"
  tail -n 40 "$work/data/heptad.log" "$work/returning/heptad.log" 2>/dev/null
  mkdir -p e2e-shots && cp "$work"/shots/*.png e2e-shots/ 2>/dev/null && echo "screenshots kept in $(pwd)/e2e-shots"
  exit 1
fi
echo "desktop end to end: all checks passed"
