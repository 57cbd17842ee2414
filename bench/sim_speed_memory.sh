#!/usr/bin/env bash
# heptad-sim's speed (game time over wall time) and memory over many runs: plays SHORT and
# LONG runs (default 100 and 1000) with the same seed and prints the speed of the long one and
# its peak resident memory, and the growth per run between the two.
#   bench/sim_speed_memory.sh [SIM] [SHORT] [LONG]
set -euo pipefail
sim=${1:-build/ci/app/heptad-sim}
short=${2:-100}
long=${3:-1000}
measure() {
  local runs=$1 out
  out=$( { /usr/bin/time -f 'rss_kb %M' "$sim" --runs "$runs" --seed 1 --lesson-played; } 2>&1 )
  local json rss
  json=$(grep '^{' <<<"$out")
  rss=$(grep -o 'rss_kb [0-9]*' <<<"$out" | cut -d' ' -f2)
  python3 - "$runs" "$rss" "$json" <<'PY'
import json, sys
runs, rss, doc = int(sys.argv[1]), int(sys.argv[2]), json.loads(sys.argv[3])
game = doc["frames"] / 60.0
print(f"{runs} runs: {doc['frames']} frames, {game:.0f} s of game time in {doc['wall_time_s']:.2f} s: "
      f"{game / doc['wall_time_s']:.0f}x real time, peak RSS {rss} KB")
PY
  echo "$rss" > "/tmp/sim_rss_$$_$runs"
}
measure "$short"
measure "$long"
a=$(cat "/tmp/sim_rss_$$_$short"); b=$(cat "/tmp/sim_rss_$$_$long")
rm -f "/tmp/sim_rss_$$_$short" "/tmp/sim_rss_$$_$long"
python3 -c "print(f'growth: {($b - $a) / ($long - $short):.2f} KB a run between $short and $long runs')"
