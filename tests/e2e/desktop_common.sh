# Sourced by the desktop end-to-end scripts: what each of them needs around the game itself.
#   e2e_setup TOOL...  exits 77 (skipped) when a tool is missing; makes the work folder $work
#                      and, on exit, stops the game ($game_pid), a loopback server ($server_pid)
#                      and the X server, keeps the screenshots when HEPTAD_E2E_KEEP=DIR is set
#                      and removes the folder
#   check WHAT CMD...  runs CMD: prints "ok: WHAT" or "FAIL: WHAT" and counts the failures
#   start_xvfb         a private X server on a free display number; exports DISPLAY
#   wait_window        sets $wid to the game's window once it shows (empty after 20 s)
#   first_window       the same, but a window that never shows fails the script
#   shoot VAR          asks the game for a screenshot (SIGUSR1) and names the file in VAR

e2e_setup() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
  work=$(mktemp -d)
  xvfb_pid=""
  game_pid=""
  server_pid=""
  failures=0
  shots=0
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  [ -n "${HEPTAD_E2E_KEEP:-}" ] && mkdir -p "$HEPTAD_E2E_KEEP" && cp "$work"/shots/*.png "$HEPTAD_E2E_KEEP"/ 2>/dev/null
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

check() {  # check "what" CONDITION...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

# Xvfb picks the display number and writes it to fd 5.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then
    echo "FAIL: Xvfb did not start"
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
}

wait_window() { wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Heptad$' | head -n1); }

first_window() {
  wait_window
  if [ -z "$wid" ]; then
    echo "FAIL: the game window did not appear"
    cat "$work/game.log"
    exit 1
  fi
}

shoot() {  # shoot VAR: asks the game for a screenshot and names the file in VAR
  shots=$((shots + 1))
  local file="$work/shots/shot-$shots.png"
  kill -USR1 "$game_pid"
  for _ in $(seq 100); do [ -s "$file" ] && grep -q "shot-$shots.png" "$work/game.log" && break; sleep 0.05; done
  printf -v "$1" '%s' "$file"
}
