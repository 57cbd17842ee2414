// The web game's first load, measured the way a player meets it: a fresh browser profile
// opens the page on the loopback server, and this reports what came over the wire for each
// file (gzipped, as the server sends it) and the time from navigation to the first game frame.
//
//   node bench/web/first-load.mjs [--runs N] [--dist DIR]... [--throttle]
//
// Several --dist folders (say main's build and a branch's) are measured side by side: their
// runs take turns in the same browser, so a machine busy with other work slows them alike.
//
// --throttle loads over an emulated slow phone connection (1.6 Mbit/s down, 150 ms latency)
// and also reports when the page first showed a load figure. Where the page shows a picture of
// the first screen before the program has drawn, that time is reported too. Run scripts/build-web.sh first.
// Figures go to stdout; nothing is asserted (tests/web/load.test.mjs holds the byte budget).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
// playwright-core is installed for the browser tests (tests/web: npm ci).
const require = createRequire(path.join(repoRoot, 'tests', 'web', 'package.json'));
const { chromium } = require('playwright-core');
const { startServer } = await import(path.join(repoRoot, 'platform', 'web', 'page', 'serve.mjs'));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const runs = Math.max(1, Number.parseInt(option('--runs', '5'), 10) || 5);
const dists = args.flatMap((a, i) => (a === '--dist' && i + 1 < args.length ? [path.resolve(args[i + 1])] : []));
if (!dists.length) dists.push(path.join(repoRoot, 'build', 'web', 'dist'));
const throttle = args.includes('--throttle');

// Recorded inside the page, on the page's own clock (0 = navigation start).
const pageProbe = () => {
  window.__heptadLoad = { firstFrame: null, firstScreen: null, programStart: null, firstProgress: null, progress: [], lines: [] };
  // The page's picture of the first screen (where the build made one): the animation frame
  // after it is shown, which is when it can first be on the screen.
  new MutationObserver((changes) => {
    const l = window.__heptadLoad;
    if (l.firstScreen !== null || l.firstFrame !== null) return;
    if (!changes.some((c) => c.target.id === 'first-screen' && !c.target.hidden)) return;
    requestAnimationFrame(() => { if (l.firstScreen === null) l.firstScreen = performance.now(); });
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
  const log = console.log.bind(console);
  console.log = (...a) => {
    if (window.__heptadLoad.lines.length < 40) window.__heptadLoad.lines.push(`${Math.round(performance.now())} ms ${a[0]}`);
    if (typeof a[0] === 'string' && /^Heptad \S+ \(web\)$/.test(a[0]) && window.__heptadLoad.programStart === null)
      window.__heptadLoad.programStart = performance.now();  // the program's main() begins
    if (a[0] === 'Heptad: first frame drawn' && window.__heptadLoad.firstFrame === null)
      window.__heptadLoad.firstFrame = performance.now();
    log(...a);
  };
  // The page's load figure (#status's text) as it changes before the first frame.
  new MutationObserver(() => {
    const s = document.getElementById('status');
    if (!s || window.__heptadLoad.firstFrame !== null) return;
    if (/\d+\s*%/.test(s.textContent)) {
      if (window.__heptadLoad.firstProgress === null) window.__heptadLoad.firstProgress = performance.now();
      window.__heptadLoad.progress.push(`${Math.round(performance.now())} ms ${s.textContent}`);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
};

async function oneRun(browser, server) {
  const context = await browser.newContext({ viewport: { width: 412, height: 732 } });
  await context.addInitScript(pageProbe);
  const page = await context.newPage();
  if (throttle) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: (1.6e6 / 8), uploadThroughput: (0.75e6 / 8),
    });
  }
  const drawn = page.waitForEvent('console', { predicate: (m) => m.text() === 'Heptad: first frame drawn', timeout: 120000 });
  await page.goto(server.url);
  await drawn;
  await page.waitForTimeout(1500);  // the page's icon and anything else asked for after the first frame
  const result = await page.evaluate(() => ({
    ...window.__heptadLoad,
    files: performance.getEntriesByType('resource').map((e) => ({
      name: new URL(e.name).pathname.replace(/^\//, ''), bytes: e.encodedBodySize, start: e.startTime,
    })),
    page: performance.getEntriesByType('navigation').map((e) => e.encodedBodySize)[0] ?? 0,
  }));
  await context.close();
  return result;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const servers = [];
for (const dist of dists) servers.push(await startServer({ root: dist, port: 0 }));
const browser = await chromium.launch({
  executablePath: process.env.HEPTAD_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
});
try {
  // Warms each server's gzip cache and the disk, not the browser.
  for (const server of servers) await oneRun(browser, server);
  const results = dists.map(() => []);
  for (let i = 0; i < runs; ++i)
    for (let d = 0; d < dists.length; ++d) results[d].push(await oneRun(browser, servers[d]));
  for (let d = 0; d < dists.length; ++d) report(dists[d], results[d]);
} finally {
  await browser.close();
  for (const server of servers) await server.close();
}

function report(dist, results) {
  const first = results[0];
  console.log(`first load of ${dist} (${throttle ? '1.6 Mbit/s, 150 ms' : 'loopback'}), gzipped bytes as served:`);
  let total = first.page;
  console.log(`  ${'index.html'.padEnd(24)} ${String(first.page).padStart(8)}`);
  for (const f of first.files) {
    if (f.name.startsWith('config') || !f.bytes) continue;
    total += f.bytes;
    console.log(`  ${f.name.padEnd(24)} ${String(f.bytes).padStart(8)}   asked for at ${Math.round(f.start)} ms`);
  }
  console.log(`  ${'total'.padEnd(24)} ${String(total).padStart(8)}`);
  const screens = results.map((r) => r.firstScreen ?? r.firstFrame);
  if (results.some((r) => r.firstScreen !== null))
    console.log(`first screen (the page's picture, else the program's frame): median ${Math.round(median(screens))} ms` +
                ` (${screens.map((t) => Math.round(t)).join(', ')})`);
  const frames = results.map((r) => r.firstFrame);
  console.log(`first frame after navigation: median ${Math.round(median(frames))} ms over ${runs} runs` +
              ` (${frames.map((t) => Math.round(t)).join(', ')})`);
  const starts = results.map((r) => r.programStart).filter((t) => t !== null);
  if (starts.length) console.log(`program started (downloaded, compiled, main() entered): median ${Math.round(median(starts))} ms`);
  if (args.includes('--lines')) console.log(first.lines.join('\n'));
  if (throttle) {
    const shown = results.map((r) => r.firstProgress).filter((t) => t !== null);
    console.log(shown.length
      ? `load figure first shown: median ${Math.round(median(shown))} ms; first run: ${first.progress.filter((_, i, a) => i % Math.max(1, Math.floor(a.length / 8)) === 0 || i === a.length - 1).join(' | ')}`
      : 'load figure: never shown before the first frame');
  }
}
