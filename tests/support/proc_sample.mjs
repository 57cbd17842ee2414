// The browser seen from outside, for the benchmarks and the browser tests: every process of
// its tree read from /proc, with the CPU it has used so far and its resident memory.
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
const pageSize = 4096;

// Every process below `root`, root included.
export function tree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  const out = [];
  for (const stack = [root]; stack.length;) {
    const pid = stack.pop();
    out.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return out;
}

// Each process of the tree that is still there: its pid, user + system CPU seconds so far,
// Chromium's process type ('browser' for the one without a --type), its command line and its
// resident memory in bytes.
export function processes(root) {
  const out = [];
  for (const pid of tree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      out.push({
        pid,
        cpu: (Number(fields[11]) + Number(fields[12])) / ticks,  // utime, stime
        type: (cmdline.match(/--type=([a-z-]+)/) ?? [null, 'browser'])[1],
        cmdline,
        rss: Number(fields[21]) * pageSize,
      });
    } catch { /* ended meanwhile */ }
  }
  return out;
}
