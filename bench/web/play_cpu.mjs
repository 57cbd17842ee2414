// What the game costs the browser while it is played: scripted drops (a piece dragged by one
// finger from the tray to a cell, a drop a second) on a phone's screen, 412 x 915 CSS pixels
// with touch, at a device pixel ratio of 2.625 and of 1, beside a floor page that draws an
// empty WebGL frame on every animation frame of the same canvas (the least a page animating
// all the time can cost). Several builds of the game can be measured in one run, so their
// ratios are side by side:
//
//   node bench/web/play_cpu.mjs [--dist DIR] [--base DIR] [--seconds S] [--repeats N] [--ratios 2.625,1]
//                             [--seed N|none] [--smaps]
//
// DIR is the built game (default build/web/dist); --base names another build (e.g. an older
// commit's, built in a worktree of its own) measured the same way. For each page: the CPU of
// all of Chromium's processes per second of play (and by process type), the frames the game
// ran and presented, the pixels its renderer filled (builds that count them), the renderer
// process's RSS after play, the wasm heap, and the audio buffers the page made. A measurement,
// not a test: it prints figures and fails only when a page cannot be loaded. Every game page
// of repeat r gets the seed N + r (N is 7 unless --seed says otherwise; none: each run deals
// its own), so the builds play the same pieces and the repeats different ones. --smaps
// prints where the renderer's resident memory lies after each run, its largest mappings first.
import { readFileSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { startServer } from '../../platform/web/page/serve.mjs';
import { processes } from '../../tests/support/proc_sample.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const { chromium } = createRequire(path.join(repo, 'tests', 'web', 'package.json'))('playwright-core');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const dist = path.resolve(option('--dist', path.join(repo, 'build', 'web', 'dist')));
const base = option('--base', null);
const seconds = Number(option('--seconds', '30'));
const repeats = Number(option('--repeats', '1'));
// Every build deals the same pieces (the page's ?seed=), so their runs compare like for like.
const seed = option('--seed', '7');
if (seed !== 'none' && !/^\d{1,9}$/.test(seed)) throw new Error(`--seed ${seed}: a whole number or none`);
const ratios = option('--ratios', '2.625,1').split(',').map(Number).filter((r) => r > 0);
const viewport = { width: 412, height: 915 };
// The view is 10.8 world units across; the dragged piece floats 2 units above the finger.
const VIEW_WORLD_WIDTH = 10.8;
const PIECE_FLOAT = 2;

// CPU seconds of the tree by Chromium's process type, and each renderer's RSS in bytes.
function sample(root) {
  const byType = {};
  let total = 0;
  const renderers = [];
  for (const p of processes(root)) {
    byType[p.type] = (byType[p.type] ?? 0) + p.cpu;
    total += p.cpu;
    if (p.type === 'renderer') renderers.push({ pid: p.pid, rss: p.rss });
  }
  const largest = renderers.reduce((a, b) => (b.rss > a.rss ? b : a), { pid: 0, rss: 0 });
  return { total, byType, rendererRss: largest.rss, rendererPid: largest.pid };
}

// --smaps: where the renderer process's resident memory lies, its largest mappings first.
function printMappings(pid) {
  let text = '';
  try { text = readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch { return; }
  const maps = [];
  let current = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      current = { size: (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1024, perms: head[3], name: head[4] || '[anon]', rss: 0 };
      maps.push(current);
    } else if (current && line.startsWith('Rss:')) {
      current.rss = Number(line.split(/\s+/)[1]);
    }
  }
  const byName = new Map();
  for (const m of maps) {
    const e = byName.get(m.name) ?? { rss: 0, count: 0 };
    e.rss += m.rss; e.count += 1;
    byName.set(m.name, e);
  }
  console.log(`  renderer ${pid}: ${(maps.reduce((s, m) => s + m.rss, 0) / 1024).toFixed(1)} MB resident`);
  for (const [name, e] of [...byName].sort((a, b) => b[1].rss - a[1].rss).slice(0, 8))
    console.log(`    ${(e.rss / 1024).toFixed(1).padStart(7)} MB  ${String(e.count).padStart(4)} mappings  ${name}`);
  for (const m of maps.filter((x) => x.name === '[anon]' || x.name.startsWith('/memfd') || x.name.startsWith('/dev/shm'))
    .sort((a, b) => b.rss - a.rss).slice(0, 12))
    console.log(`    ${(m.rss / 1024).toFixed(1).padStart(7)} MB of ${(m.size / 1024).toFixed(1).padStart(8)} MB  ${m.perms}  ${m.name}`);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The floor: a canvas of the same size cleared on every animation frame, nothing else.
const floorPage = `<!doctype html><meta charset="utf-8"><title>floor</title>
<style>html,body{margin:0;height:100%;background:#1a1a1f}canvas{width:100%;height:100%;display:block}</style>
<canvas id="c"></canvas><script>
const c = document.getElementById('c');
c.width = Math.round(c.clientWidth * devicePixelRatio); c.height = Math.round(c.clientHeight * devicePixelRatio);
const gl = c.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false });
let frames = 0;
function frame() { gl.clearColor(0.1, 0.1, 0.12, 1); gl.clear(gl.COLOR_BUFFER_BIT); ++frames; requestAnimationFrame(frame); }
requestAnimationFrame(frame);
</script>`;

// Counts the audio buffers a page makes and the bytes of samples they hold.
function countAudioBuffers() {
  const made = { count: 0, bytes: 0 };
  self.__heptadAudioBuffers = made;
  const proto = (self.BaseAudioContext ?? self.AudioContext).prototype;
  const create = proto.createBuffer;
  proto.createBuffer = function (channels, length, rate) {
    made.count += 1;
    made.bytes += channels * length * 4;
    return create.call(this, channels, length, rate);
  };
}

// A returning player with music and sounds on, both lessons done.
const prefs = JSON.stringify({ version: 1, floats: {}, strings: {}, ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } });

// Where the drags go: from the piece in the tray to each cell in turn, released so that the
// floating piece lands on the cell.
async function dragPlan(page) {
  const doc = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._heptad_probe())));
  const items = doc.items ?? [];
  const mid = (i) => ({ x: i.x + i.w / 2, y: i.y + i.h / 2 });
  const dice = items.filter((i) => /Tray\/DicesHolder\/dices\/dice [01]$/.test(i.path)).map(mid);
  const cells = items.filter((i) => /Table\/cell \d+$/.test(i.path)).map(mid);
  const unit = (doc.viewCss?.width ?? viewport.width) / VIEW_WORLD_WIDTH;
  if (!dice.length || !cells.length) throw new Error('the probe shows no tray piece or no board');
  const from = { x: dice.reduce((s, d) => s + d.x, 0) / dice.length, y: dice.reduce((s, d) => s + d.y, 0) / dice.length };
  // A scattered order, so that drops land all over the board and rows fill and clear.
  const order = [12, 6, 18, 0, 24, 8, 16, 2, 22, 10, 14, 4, 20, 7, 17, 11, 13, 1, 23, 5, 19, 3, 21, 9, 15];
  return order.filter((k) => k < cells.length).map((k) => ({ from, to: { x: cells[k].x, y: cells[k].y + PIECE_FLOAT * unit } }));
}

async function playRun(browser, pid, url, { game, dpr, seed }) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: dpr, isMobile: true, hasTouch: true });
  await context.addInitScript(countAudioBuffers);
  if (game) await context.addInitScript((doc) => localStorage.setItem('heptad.prefs', doc), prefs);
  const page = await context.newPage();
  await page.goto(game && seed !== null ? `${url}?seed=${seed}` : url);
  const cdp = await context.newCDPSession(page);
  const touch = (type, at) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: at ? [{ x: at.x, y: at.y, id: 1 }] : [] });
  let plan = [{ from: { x: 206, y: 800 }, to: { x: 206, y: 400 } }];
  if (game) {
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true &&
                                     typeof Module._heptad_frame === 'function' && Module._heptad_frame() > 0,
                               null, { timeout: 60000, polling: 100 });
    await sleep(4000);  // the first piece dealt and settled
    plan = await dragPlan(page);
  } else {
    await sleep(2000);
  }
  const counters = () => page.evaluate(() => (typeof Module === 'undefined' ? { frames: 0, presented: 0, filled: null } : {
    frames: Module._heptad_frame(),
    presented: Module._heptad_frames_presented(),
    filled: typeof Module._heptad_pixels_filled === 'function' ? Module._heptad_pixels_filled() : null,
  }));
  const before = await counters();
  const cpu0 = sample(pid);
  const start = Date.now();
  // A drop a second: press, 0.4 s of travel in 12 moves, a short hold, release; then rest.
  for (let k = 0; Date.now() - start < seconds * 1000; ++k) {
    const tick = start + k * 1000;
    const { from, to } = plan[k % plan.length];
    await sleep(Math.max(0, tick - Date.now()));
    await touch('touchStart', from);
    for (let s = 1; s <= 12; ++s) {
      await sleep(33);
      await touch('touchMove', { x: from.x + ((to.x - from.x) * s) / 12, y: from.y + ((to.y - from.y) * s) / 12 });
    }
    await sleep(100);
    await touch('touchEnd', null);
  }
  await sleep(Math.max(0, start + seconds * 1000 - Date.now()));
  const elapsed = (Date.now() - start) / 1000;
  const cpu1 = sample(pid);
  const after = await counters();
  const memory = await page.evaluate(() => ({
    wasm: typeof Module !== 'undefined' && Module.HEAP8 ? Module.HEAP8.buffer.byteLength : 0,
    // The most of the heap the program has used (builds that say): what stays resident.
    peak: typeof Module !== 'undefined' && typeof Module._heptad_heap_peak_bytes === 'function' ? Module._heptad_heap_peak_bytes() : null,
    audio: self.__heptadAudioBuffers ?? { count: 0, bytes: 0 },
  }));
  if (process.argv.includes('--smaps')) printMappings(cpu1.rendererPid);
  await context.close();
  const split = Object.keys(cpu1.byType).map((t) => `${t} ${(((cpu1.byType[t] - (cpu0.byType[t] ?? 0)) / elapsed) * 100).toFixed(0)}`).join(', ');
  return {
    cpu: ((cpu1.total - cpu0.total) / elapsed) * 100,
    gpu: (((cpu1.byType['gpu-process'] ?? 0) - (cpu0.byType['gpu-process'] ?? 0)) / elapsed) * 100,
    split,
    frames: after.frames - before.frames,
    presented: after.presented - before.presented,
    filledPerSecond: after.filled === null ? null : (after.filled - before.filled) / elapsed,
    rss: cpu1.rendererRss,
    wasm: memory.wasm,
    peak: memory.peak,
    audio: memory.audio,
  };
}

// One table of the runs above, a row per figure: each build's mean (and range over the
// repeats), and the game's figure as a share of the base's.
function printSummary(all, names) {
  const rows = [];
  const stat = (list, pick) => {
    const v = list.map(pick).filter((x) => x !== null && Number.isFinite(x));
    if (!v.length) return null;
    return { mean: v.reduce((s, x) => s + x, 0) / v.length, min: Math.min(...v), max: Math.max(...v) };
  };
  const figure = (label, pick, unit, digits = 1) => {
    for (const dpr of ratios) {
      const cells = names.map((name) => stat(all[dpr][name] ?? [], pick));
      rows.push([`${label}, DPR ${dpr}`, ...cells.map((c) => c === null ? 'n/a' : c.min === c.max
        ? `${c.mean.toFixed(digits)}${unit}` : `${c.mean.toFixed(digits)}${unit} (${c.min.toFixed(digits)}-${c.max.toFixed(digits)})`),
      ...(names.length > 1 && cells[0] && cells.at(-1) && cells[0].mean > 0 ? [`${((cells.at(-1).mean / cells[0].mean) * 100).toFixed(0)} %`] : [])]);
    }
  };
  figure('CPU per second of play', (m) => m.cpu, ' %');
  figure('  of it the GPU process', (m) => m.gpu, ' %');
  figure('frames run', (m) => m.frames, '', 0);
  figure('frames presented', (m) => m.presented, '', 0);
  figure('filled pixels per second', (m) => (m.filledPerSecond === null ? null : m.filledPerSecond / 1e6), ' Mpx');
  figure('renderer RSS after play', (m) => m.rss / 1048576, ' MB');
  figure('wasm heap', (m) => m.wasm / 1048576, ' MB');
  figure('wasm heap peak', (m) => (m.peak === null ? null : m.peak / 1048576), ' MB');
  figure('audio buffers', (m) => m.audio.count, '', 0);
  figure('audio buffer bytes', (m) => m.audio.bytes / 1048576, ' MB');
  const floors = ratios.map((dpr) => {
    const f = stat(all[dpr]['floor page'] ?? [], (m) => m.cpu);
    return f ? `DPR ${dpr} ${f.mean.toFixed(1)} %` : null;
  }).filter(Boolean);
  const head = ['', ...names, ...(names.length > 1 ? [`${names.at(-1)} / ${names[0]}`] : [])];
  const widths = head.map((h, i) => Math.max(h.length, ...rows.map((r) => (r[i] ?? '').length)));
  const line = (r) => r.map((c, i) => (c ?? '').padEnd(widths[i])).join(' | ');
  console.log(`\nSummary (floor page: ${floors.join(', ')})`);
  console.log(line(head));
  for (const r of rows) console.log(line(r));
}

const work = mkdtempSync(path.join(os.tmpdir(), 'heptad-play-floor-'));
writeFileSync(path.join(work, 'index.html'), floorPage);
const builds = [['game', dist]];
if (base) builds.unshift(['base', path.resolve(base)]);
const servers = [];
const floorServer = await startServer({ root: work });
servers.push(floorServer);
const gameServers = [];
for (const [name, root] of builds) {
  const s = await startServer({ root });
  servers.push(s);
  gameServers.push([name, root, s]);
}
const executablePath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();
const browser = await chromium.launch({ executablePath, headless: true,
                                        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
const mb = (b) => `${(b / 1048576).toFixed(1)} MB`;
try {
  const pid = Number(execFileSync('pgrep', ['-P', String(process.pid), '-o']).toString().trim().split('\n')[0]);
  console.log(`Chromium's CPU per second of play (all its processes), ${seconds} s of a drop a second, ${viewport.width} x ${viewport.height} with touch`);
  for (const [name, root] of builds) console.log(`  ${name}: ${root}`);
  const all = {};
  for (const dpr of ratios) {
    const results = (all[dpr] = {});
    for (let r = 0; r < repeats; ++r) {
      const runs = [['floor page', floorServer.url, false], ...gameServers.map(([name, , s]) => [name, s.url, true])];
      for (const [name, url, game] of runs) {
        // Repeat r deals from seed + r: the builds play the same pieces, the repeats different ones.
        const m = await playRun(browser, pid, url, { game, dpr, seed: seed === 'none' ? null : Number(seed) + r });
        (results[name] ??= []).push(m);
        const filled = m.filledPerSecond === null ? 'n/a' : `${(m.filledPerSecond / 1e6).toFixed(1)} Mpx/s`;
        console.log(`DPR ${String(dpr).padEnd(5)} ${name.padEnd(10)} ${m.cpu.toFixed(1).padStart(6)} % CPU  ` +
                    `${String(m.frames).padStart(5)} frames ${String(m.presented).padStart(5)} presented  filled ${filled.padStart(12)}  ` +
                    `renderer RSS ${mb(m.rss)}  wasm heap ${mb(m.wasm)}${m.peak === null ? '' : ` (peak ${mb(m.peak)})`}  audio ${m.audio.count} buffers ${mb(m.audio.bytes)}  (${m.split})`);
      }
    }
    const mean = (name) => results[name].reduce((s, m) => s + m.cpu, 0) / results[name].length;
    const floor = Math.max(mean('floor page'), 0.01);
    const parts = gameServers.map(([name]) => `${name} ${(mean(name) / floor).toFixed(2)}x floor`);
    if (base) parts.push(`game / base ${((mean('game') / Math.max(mean('base'), 0.01)) * 100).toFixed(0)} %`);
    console.log(`DPR ${dpr}: ${parts.join(', ')}`);
  }
  printSummary(all, gameServers.map(([name]) => name));
} finally {
  await browser.close();
  for (const s of servers) await s.close();
  rmSync(work, { recursive: true, force: true });
}
