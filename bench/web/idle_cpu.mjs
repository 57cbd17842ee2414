// What the game costs the browser while nobody touches it: the game's page idle on the board
// (and with the settings open), beside two floor pages of our own in the same Chromium: one
// that draws once and then does nothing, and one that also plays a looping track the cheapest
// way a page can (audio_floor.js: one looped AudioBuffer through one GainNode, no timer), the
// limit for a player with the music on. For each it reports the CPU time of all of Chromium's
// processes (the browser's process tree, read from /proc/<pid>/stat) over the idle window,
// the frames the game ran and presented meanwhile, the ratio to each floor, and what the page's
// audio is (the Web Audio context's state, rate and latency, and the nodes the page made).
//
//   node bench/web/idle_cpu.mjs [--dist DIR] [--seconds S] [--settle S] [--quiet | --music]
//
// Both players are measured by default: one with music and sounds on and one who has switched
// them off (--quiet: only the latter, --music: only the former). Media may start without a
// gesture here (as on a page the player has already touched), so the music plays at once.
//
// DIR is the built game (default build/web/dist). A measurement, not a test: it prints figures
// and fails only when a page cannot be loaded.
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
// playwright-core comes with the browser tests' packages (npm ci in tests/web).
const { chromium } = createRequire(path.join(repo, 'tests', 'web', 'package.json'))('playwright-core');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const dist = path.resolve(option('--dist', path.join(repo, 'build', 'web', 'dist')));
const seconds = Number(option('--seconds', '20'));
const settle = Number(option('--settle', '6'));

// User + system CPU seconds of the whole tree so far, in all and by Chromium's process type
// (browser, renderer, gpu-process, utility, ...).
function cpuSeconds(root) {
  const byType = {};
  let total = 0;
  for (const p of processes(root)) {
    // the audio service is a utility process of its own
    const type = p.type === 'utility' && /--utility-sub-type=audio\./.test(p.cmdline) ? 'audio' : p.type;
    byType[type] = (byType[type] ?? 0) + p.cpu;
    total += p.cpu;
  }
  return { total, byType };
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A page that draws one WebGL frame and then does nothing at all.
const floorPage = `<!doctype html><meta charset="utf-8"><title>floor</title>
<style>html,body{margin:0;height:100%;background:#1a1a1f}canvas{width:100%;height:100%;display:block}</style>
<canvas id="c"></canvas><script>
const c = document.getElementById('c');
c.width = c.clientWidth * devicePixelRatio; c.height = c.clientHeight * devicePixelRatio;
const gl = c.getContext('webgl', { alpha: false, antialias: false });
gl.clearColor(0.1, 0.1, 0.12, 1); gl.clear(gl.COLOR_BUFFER_BIT);
</script>`;
// The same page that also loops a track, the cheapest way a page can (audio_floor.js).
const audioFloorPage = `${floorPage.replace('<title>floor</title>', '<title>audio floor</title>')}
<script>${readFileSync(path.join(here, 'audio_floor.js'), 'utf8')}</script>`;

// Counts the Web Audio nodes a page makes, by kind, for the report.
function countAudioNodes() {
  const made = {};
  self.__heptadAudioNodes = made;
  const proto = (self.BaseAudioContext ?? self.AudioContext).prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    if (!/^create[A-Z]/.test(name) || name === 'createBuffer' || name === 'createPeriodicWave') continue;
    const original = proto[name];
    if (typeof original !== 'function') continue;
    proto[name] = function (...args) {
      made[name.slice(6)] = (made[name.slice(6)] ?? 0) + 1;
      return original.apply(this, args);
    };
  }
}

// What the page's audio is doing: its contexts' state, rate and latency, and the nodes made.
async function audioReport(page) {
  return page.evaluate(() => {
    const contexts = [];
    if (self.audioFloor) contexts.push(self.audioFloor);
    if (typeof AL !== 'undefined' && AL.contexts) for (const id in AL.contexts) if (AL.contexts[id]?.audioCtx) contexts.push(AL.contexts[id].audioCtx);
    const nodes = Object.entries(self.__heptadAudioNodes ?? {}).map(([k, n]) => `${k} ${n}`).join(' ');
    if (!contexts.length) return 'no audio';
    return contexts.map((ac) => `${ac.state} ${ac.sampleRate} Hz, latency ${(ac.baseLatency * 1000).toFixed(1)} ms`).join('; ') +
           (nodes ? `; made: ${nodes}` : '');
  });
}

// A returning player; quiet: one who has switched music and sounds off.
const players = process.argv.includes('--quiet') ? [true] : process.argv.includes('--music') ? [false] : [false, true];
const returning = (quiet) => JSON.stringify({
  version: 1, floats: {}, strings: {},
  ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1, ...(quiet ? { music: 1, sfx: 1 } : {}) },
});

async function measure(browser, pid, url, { game = false, settings = false, quiet = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 412, height: 732 }, deviceScaleFactor: 1 });
  await context.addInitScript(countAudioNodes);
  if (game) await context.addInitScript((doc) => localStorage.setItem('heptad.prefs', doc), returning(quiet));
  const page = await context.newPage();
  await page.goto(url);
  const counters = async () => (game ? page.evaluate(() => ({
    frames: Module._heptad_frame(),
    presented: typeof Module._heptad_frames_presented === 'function' ? Module._heptad_frames_presented() : -1,
  })) : { frames: 0, presented: 0 });
  if (game) {
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true &&
                                     typeof Module._heptad_frame === 'function' && Module._heptad_frame() > 0,
                               null, { timeout: 60000, polling: 100 });
    if (settings) {
      await sleep(2000);
      await page.keyboard.press('Escape');  // the back key opens the settings
    }
  }
  await sleep(settle * 1000);
  const before = await counters();
  const cpu0 = cpuSeconds(pid);
  await sleep(seconds * 1000);
  const cpu1 = cpuSeconds(pid);
  const after = await counters();
  const audio = await audioReport(page);
  await context.close();
  const split = Object.keys(cpu1.byType).map((t) => `${t} ${(((cpu1.byType[t] - (cpu0.byType[t] ?? 0)) / seconds) * 100).toFixed(2)} %`);
  return {
    cpuPercent: ((cpu1.total - cpu0.total) / seconds) * 100,
    split: split.join(', '),
    frames: after.frames - before.frames,
    presented: before.presented < 0 ? 'n/a' : after.presented - before.presented,
    audio,
  };
}

const work = mkdtempSync(path.join(os.tmpdir(), 'heptad-floor-'));
writeFileSync(path.join(work, 'index.html'), floorPage);
writeFileSync(path.join(work, 'audio.html'), audioFloorPage);
const gameServer = await startServer({ root: dist });
const floorServer = await startServer({ root: work });
const executablePath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();
const browser = await chromium.launch({ executablePath, headless: true,
                                        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
try {
  // Chromium's processes are all below the one Playwright started from this process.
  const pid = Number(execFileSync('pgrep', ['-P', String(process.pid), '-o']).toString().trim().split('\n')[0]);
  const floor = await measure(browser, pid, floorServer.url);
  const audioFloor = await measure(browser, pid, `${floorServer.url}audio.html`);
  const audioFloorPlayback = await measure(browser, pid, `${floorServer.url}audio.html?latency=playback`);
  const rows = [];
  for (const quiet of players) {
    const sound = quiet ? 'sound off' : 'music on';
    rows.push([`board, ${sound}`, await measure(browser, pid, gameServer.url, { game: true, quiet })]);
    rows.push([`settings, ${sound}`, await measure(browser, pid, gameServer.url, { game: true, settings: true, quiet })]);
  }
  const floorAgain = await measure(browser, pid, floorServer.url);
  const audioFloorAgain = await measure(browser, pid, `${floorServer.url}audio.html`);
  const floorCpu = Math.max((floor.cpuPercent + floorAgain.cpuPercent) / 2, 0.01);
  const audioFloorCpu = Math.max((audioFloor.cpuPercent + audioFloorAgain.cpuPercent) / 2, 0.01);
  const row = (name, m) => console.log(`${name.padEnd(26)} ${m.cpuPercent.toFixed(2).padStart(7)} %  ` +
                                       `${String(m.frames).padStart(5)} frames  ${String(m.presented).padStart(5)} presented  ` +
                                       `${(m.cpuPercent / floorCpu).toFixed(1).padStart(7)} x floor ` +
                                       `${(m.cpuPercent / audioFloorCpu).toFixed(2).padStart(6)} x audio floor   ` +
                                       `(${m.split}) [${m.audio}]`);
  console.log(`Chromium's CPU over ${seconds} s idle (all its processes), game from ${dist}`);
  row('floor page', floor);
  row('audio floor', audioFloor);
  row('audio floor, playback', audioFloorPlayback);
  for (const [name, m] of rows) row(name, m);
  row('floor page again', floorAgain);
  row('audio floor again', audioFloorAgain);
} finally {
  await browser.close();
  await gameServer.close();
  await floorServer.close();
  rmSync(work, { recursive: true, force: true });
}
