#!/usr/bin/env bash
# Where the frames' allocations come from: reads `bench_play --trace` output on stdin and
# prints the most frequent call sites (the first frame outside the allocator and the standard
# library, and its caller), with counts.
#   build/ci/bench/bench_play --runs 5 --trace 2>&1 >/dev/null | bench/alloc_sources.sh build/ci/bench/bench_play
set -euo pipefail
binary=${1:?the bench_play binary}
script=$(cat <<'PY'
import collections, re, subprocess, sys
binary = sys.argv[1]
stacks, cur, frame = [], None, 0
frames_of = []
for line in sys.stdin:
    if line.startswith("== frame"):
        frame += 1
    elif line.startswith("-- "):
        cur = []
        stacks.append(cur)
        frames_of.append(frame)
    elif cur is not None:
        m = re.search(r"\(\+(0x[0-9a-f]+)\)", line)
        if m and binary.split("/")[-1] in line:
            cur.append(int(m.group(1), 16) - 1)
addrs = sorted({a for s in stacks for a in s})
names = {}
if addrs:
    out = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", binary] + [hex(a) for a in addrs],
                         capture_output=True, text=True).stdout.splitlines()
    # -i may print several pairs per address; rerun without -i for one name per address.
    out = subprocess.run(["addr2line", "-f", "-C", "-e", binary] + [hex(a) for a in addrs],
                         capture_output=True, text=True).stdout.splitlines()
    for i, a in enumerate(addrs):
        fn, where = out[2 * i], out[2 * i + 1]
        names[a] = (fn, where.split("/work/")[-1])
skip = re.compile(r"bench_alloc|^operator new|^std::|^__gnu_cxx|^void std::|^malloc|^calloc|^realloc|Remember|NewOrThrow")
sites = collections.Counter()
site_frames = collections.defaultdict(set)
for s, f in zip(stacks, frames_of):
    frames = [names.get(a, ("?", "?")) for a in s]
    own = [f for f in frames if not skip.search(f[0]) and "/usr/include" not in f[1]]
    key = " <- ".join(f"{f[0][:90]} ({f[1]})" for f in own[:3])
    sites[key] += 1
    site_frames[key].add(f)
print("allocations  frames  site <- caller <- caller")
for key, n in sites.most_common(int(__import__("os").environ.get("TOP", "40"))):
    print(f"{n:11d} {len(site_frames[key]):7d}  {key}")
PY
)
python3 -c "$script" "$binary"
