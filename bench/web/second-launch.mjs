// The Android package's second launch against its first: a browser profile kept on disk (as
// the WebView keeps the app's) opens the game twice over the package's assets, closing the
// browser in between, and this reports the time from navigation to the first game frame of
// each launch, what each launch took over the wire, and how many answers were "304 Not
// Modified" (the cache kept its copy).
//
//   node bench/web/second-launch.mjs [--runs N] [--assets DIR] [--mode http|route] [--plain]
//
// --assets: the package's unpacked assets (default build/android/unpacked/assets, which
//   tests/android/run-browser-tests.sh unpacks from build/android/heptad.apk).
// --mode http (default): a loopback server answering as the activity does (its MIME table,
//   Cache-Control: no-cache, the build tag as ETag, a revalidation answered in full: a
//   WebResourceResponse cannot carry a 304), so the
//   browser's HTTP cache and code cache work as they would for those answers.
// --mode route: the browser tests' stand-in host (tests/android/asset-host.mjs) over
//   Playwright's routing, which turns the HTTP cache off: a launch that can keep nothing.
// --plain: the answers without the cache headers, as the activity answered before.
// Figures go to stdout; nothing is asserted.
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
const require = createRequire(path.join(repoRoot, 'tests', 'web', 'package.json'));
const { chromium } = require('playwright-core');
const host = await import(path.join(repoRoot, 'tests', 'android', 'asset-host.mjs'));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const runs = Math.max(1, Number.parseInt(option('--runs', '3'), 10) || 3);
const assets = path.resolve(option('--assets', path.join(repoRoot, 'build', 'android', 'unpacked', 'assets')));
const mode = option('--mode', 'http');
const plain = args.includes('--plain');
const tag = host.readBuildTag();

// The activity's answers over plain loopback http (the page needs no secure context).
function startHttpHost() {
  const table = host.readMimeTable();
  const cache = plain ? {} : host.cacheHeaders(tag);
  const stats = { requests: 0, bodyBytes: 0, notModified: 0 };
  const server = http.createServer(async (req, res) => {
    ++stats.requests;
    const name = host.assetPath(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    let body = null;
    try {
      if (name !== null) body = await readFile(path.join(assets, ...name.split('/')));
    } catch {
      body = null;
    }
    if (body === null) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      return res.end();
    }
    const headers = { 'Content-Type': host.contentType(name, table), ...cache };
    stats.bodyBytes += body.length;
    res.writeHead(200, { ...headers, 'Content-Length': body.length });
    res.end(body);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done({
    url: `http://127.0.0.1:${server.address().port}/index.html`, stats, install: async () => {},
    close: () => new Promise((closed) => server.close(closed)),
  })));
}

function startRouteHost() {
  const h = host.startAssetHost({ root: assets, buildTag: plain ? 'plain' : tag });
  return { url: `${h.url}index.html`, stats: h.stats, install: (context) => h.install(context), close: () => h.close() };
}

async function launch(server, profile) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.HEPTAD_CHROMIUM ?? '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
    ...host.androidDevice,
  });
  await server.install(context);
  const before = { ...server.stats };
  const page = context.pages()[0] ?? await context.newPage();
  const drawn = page.waitForEvent('console', { predicate: (m) => m.text() === 'Heptad: first frame drawn', timeout: 120000 });
  await page.goto(server.url);
  await drawn;
  const ms = await page.evaluate(() => performance.now());
  // Let the code cache be written (Chromium writes it shortly after compiling) before closing.
  await page.waitForTimeout(3000);
  await context.close();
  return { ms, bytes: server.stats.bodyBytes - before.bodyBytes, notModified: server.stats.notModified - before.notModified };
}

const server = mode === 'route' ? startRouteHost() : await startHttpHost();
const first = [];
const second = [];
try {
  for (let r = 0; r < runs; ++r) {
    const profile = mkdtempSync(path.join(os.tmpdir(), 'heptad-profile-'));
    try {
      first.push(await launch(server, profile));
      second.push(await launch(server, profile));
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  }
} finally {
  await server.close();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const line = (name, list) => console.log(`${name}: first frame ${list.map((x) => Math.round(x.ms)).join(' ')} ms ` +
  `(median ${Math.round(median(list.map((x) => x.ms)))}), over the wire ${list.map((x) => x.bytes).join(' ')} bytes, ` +
  `304 answers ${list.map((x) => x.notModified).join(' ')}`);
console.log(`second launch, ${runs} runs, mode ${mode}${plain ? ', without cache headers' : `, ETag "${tag}"`}, assets ${assets}`);
line('first launch ', first);
line('second launch', second);
