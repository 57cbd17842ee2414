// What the web game's start costs and what it holds once played: for each built game, in a
// fresh Chromium each time (so one page's processes are all that is counted), the CPU time of
// all Chromium's processes in the first 8 s after navigation, the frames run and presented
// meanwhile and when the frame loop first rested; then 30 s of play (a piece dragged onto the
// board every second), and the renderer's memory (RSS of its processes), the wasm memory (its
// size and, where the build tells, the heap's peak) and the Web Audio buffers the page holds.
//
//   node bench/web/startup.mjs [--dist DIR]... [--runs N] [--quiet] [--play S]
//
// Several --dist folders (the starting main's build and this one's) take turns, so a machine
// busy with other work slows them alike. --quiet: a player who switched music and sounds off
// (default: both on, as a fresh install has them). A returning player (lessons played), at a
// phone's 412 x 915 CSS pixels and device pixel ratio 2.625, with touch. A measurement, not a
// test: it prints figures and fails only when a page cannot be loaded.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { startServer } from '../../platform/web/page/serve.mjs';
import { processes } from '../../tests/support/proc_sample.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const { chromium } = createRequire(path.join(repo, 'tests', 'web', 'package.json'))('playwright-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const dists = args.flatMap((a, i) => (a === '--dist' && i + 1 < args.length ? [path.resolve(args[i + 1])] : []));
if (!dists.length) dists.push(path.join(repo, 'build', 'web', 'dist'));
const runs = Math.max(1, Number.parseInt(option('--runs', '3'), 10) || 3);
const playSeconds = Number(option('--play', '30'));
const quiet = args.includes('--quiet');
const startWindow = 8;

// CPU seconds of the whole tree, and the resident memory of the page's renderer process.
function sample(root) {
  let cpu = 0, rendererRss = 0;
  for (const p of processes(root)) {
    cpu += p.cpu;
    // the page's renderer: the largest (a spare one waits beside it)
    if (/--type=renderer/.test(p.cmdline)) rendererRss = Math.max(rendererRss, p.rss);
  }
  return { cpu, rendererRss };
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// In the page before its own scripts: the program's memory (from the instance the page makes)
// and the frame loop's first rest, polled on the page's own clock.
function pageProbe() {
  const seen = { memory: null, firstRest: null };
  self.__heptadStart = seen;
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (...a) {
    return instantiate.apply(this, a).then((r) => {
      const inst = r.instance ?? r;
      // the export's name may be minified: the one memory among the exports
      if (inst && inst.exports) seen.memory = Object.values(inst.exports).find((e) => e instanceof WebAssembly.Memory) ?? null;
      return r;
    });
  };
  const poll = setInterval(() => {
    const M = self.Module;
    try {
      if (M && M.calledRun && M._heptad_frame() > 0 && M._heptad_idle && M._heptad_idle()) {
        seen.firstRest = performance.now();
        clearInterval(poll);
      }
    } catch { /* not started yet */ }
  }, 50);
}

async function pageFigures(page) {
  return page.evaluate(() => {
    const M = self.Module;
    let audioBytes = 0, audioBuffers = 0;
    if (typeof AL !== 'undefined' && AL.buffers) {
      for (const b of Object.values(AL.buffers)) {
        if (b && b.audioBuf) {
          audioBuffers += 1;
          audioBytes += b.audioBuf.length * b.audioBuf.numberOfChannels * 4;
        }
      }
    }
    // tracks the page holds as 16-bit samples in an audio worklet (2 bytes a sample)
    let heldBytes = 0;
    if (typeof AL !== 'undefined' && AL.contexts)
      for (const c of Object.values(AL.contexts)) if (c && c.heptadMusic) heldBytes += c.heptadMusic.bytes;
    const mem = self.__heptadStart.memory;
    return {
      frames: M._heptad_frame(),
      presented: typeof M._heptad_frames_presented === 'function' ? M._heptad_frames_presented() : -1,
      wasmBytes: mem ? mem.buffer.byteLength : typeof M._heptad_memory_bytes === 'function' ? M._heptad_memory_bytes() : -1,
      heapPeak: typeof M._heptad_heap_peak_bytes === 'function' ? M._heptad_heap_peak_bytes() : -1,
      audioBytes, audioBuffers, heldBytes, firstRest: self.__heptadStart.firstRest,
    };
  });
}

async function oneRun(server) {
  const browser = await chromium.launch({
    executablePath: process.env.HEPTAD_CHROMIUM ?? '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--autoplay-policy=no-user-gesture-required'],
  });
  try {
    const root = Number(execFileSync('pgrep', ['-P', String(process.pid), '-n']).toString().trim().split('\n')[0]);
    const context = await browser.newContext({ viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625,
                                               isMobile: true, hasTouch: true });
    const doc = JSON.stringify({ version: 1, floats: {}, strings: {},
                                 ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1, ...(quiet ? { music: 1, sfx: 1 } : {}) } });
    await context.addInitScript((d) => localStorage.setItem('heptad.prefs', d), doc);
    await context.addInitScript(pageProbe);
    const page = await context.newPage();
    await sleep(500);  // the browser's own start settles
    const before = sample(root);
    const t0 = Date.now();
    await page.goto(server.url);
    await sleep(Math.max(0, startWindow * 1000 - (Date.now() - t0)));
    const atEight = sample(root);
    const start = await pageFigures(page);

    // Play: a finger takes the tray's piece to a point on the board once a second.
    const cdp = await context.newCDPSession(page);
    const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
    for (let s = 0; s < playSeconds; ++s) {
      const from = { x: 206, y: 915 * 0.80 };
      const to = { x: 60 + Math.random() * 292, y: 915 * (0.3 + Math.random() * 0.3) };
      await touch('touchStart', from.x, from.y);
      for (let k = 1; k <= 10; ++k) {
        await sleep(30);
        await touch('touchMove', from.x + ((to.x - from.x) * k) / 10, from.y + ((to.y - from.y) * k) / 10);
      }
      await touch('touchEnd');
      await sleep(1000 - 300);
    }
    await sleep(1000);
    const played = sample(root);
    const after = await pageFigures(page);
    await context.close();
    return { cpu8: atEight.cpu - before.cpu, start, after, rendererRss: played.rendererRss };
  } finally {
    await browser.close();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mb = (b) => (b < 0 ? 'n/a' : `${(b / 1048576).toFixed(1)} MB`);

const servers = [];
for (const dist of dists) servers.push(await startServer({ root: dist, port: 0 }));
try {
  const results = dists.map(() => []);
  for (let i = 0; i < runs; ++i)
    for (let d = 0; d < dists.length; ++d) results[d].push(await oneRun(servers[d]));
  console.log(`start and memory, ${quiet ? 'music and sounds off' : 'music and sounds on'}, 412 x 915 at DPR 2.625, ${runs} runs each`);
  for (let d = 0; d < dists.length; ++d) {
    const r = results[d];
    console.log(`${dists[d]}:`);
    console.log(`  CPU in the first ${startWindow} s: median ${median(r.map((x) => x.cpu8)).toFixed(2)} s (${r.map((x) => x.cpu8.toFixed(2)).join(', ')})`);
    console.log(`  in those ${startWindow} s: frames run ${r.map((x) => x.start.frames).join(', ')}; presented ${r.map((x) => x.start.presented).join(', ')}; ` +
                `loop first rested at ${r.map((x) => (x.start.firstRest === null ? 'never' : `${Math.round(x.start.firstRest)} ms`)).join(', ')}`);
    console.log(`  at ${startWindow} s: wasm memory ${mb(r[0].start.wasmBytes)}, heap peak ${mb(r[0].start.heapPeak)}, ` +
                `audio buffers ${r[0].start.audioBuffers} holding ${mb(r[0].start.audioBytes)}, music held as 16-bit ${mb(r[0].start.heldBytes)}`);
    console.log(`  after ${playSeconds} s of play: renderer RSS median ${mb(median(r.map((x) => x.rendererRss)))} (${r.map((x) => mb(x.rendererRss)).join(', ')}); ` +
                `wasm memory ${mb(median(r.map((x) => x.after.wasmBytes)))}, heap peak ${mb(median(r.map((x) => x.after.heapPeak)))}, ` +
                `audio buffers ${r[0].after.audioBuffers} holding ${mb(median(r.map((x) => x.after.audioBytes)))}, ` +
                `music held as 16-bit ${mb(median(r.map((x) => x.after.heldBytes)))}`);
  }
} finally {
  for (const server of servers) await server.close();
}
