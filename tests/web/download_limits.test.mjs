// Hostile downloads in the browser: a configuration or a promotion picture whose body never
// ends, or that is a small gzip file unpacking to hundreds of megabytes, is cut off as soon as
// it passes its limit (256 KB for the configuration, 4 MiB for a picture). The browser's memory
// stays where it was, the console says what was stopped, and the game plays on.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { once } from 'node:events';
import { createGzip } from 'node:zlib';
import {
  centre, closeGame, dropPiece, findItem, gameAndBrowser, openGame, Pointer, prefsDocument, probe, remoteConfiguration,
  trayDice, waitForProbe, waitForSettledPiece, webOrigin,
  diceCells,
} from './harness.mjs';
import { tree } from '../support/proc_sample.mjs';

const MiB = 1 << 20;
// What the endless answer sends at most: enough that a client keeping it all shows it plainly
// (the browser grows by hundreds of megabytes), little enough that a broken run cannot take
// the machine down.
const ENDLESS_CAP = 300 * MiB;
// What the bomb unpacks to; packed it is about 200 KB, below both limits, so only counting
// the unpacked bytes stops it.
const BOMB_BYTES = 200 * MiB;
// Growth that is still the game going about its business on a loaded machine, not a download
// kept in memory (which grows the browser by the answer's size, or twice that).
const PAGE_GROWTH_LIMIT = 100 * MiB;
const HEAP_GROWTH_LIMIT = 16 * MiB;
// An endless answer cut off at its limit has sent little more than what the connection buffers.
const SENT_LIMIT = 64 * MiB;

// Answers are held until the test has read the memory the game starts with.
function gate() {
  let open;
  const opened = new Promise((done) => { open = done; });
  return { opened, open };
}

// An answer that never ends (up to the cap): no length announced, 64 KB at a time as fast as the
// browser takes them. `log` keeps what each request was sent and whether the client hung up.
function endless(type, held, log) {
  return {
    async handler(req, res) {
      await held.opened;
      const entry = { path: req.url, sent: 0, hungUp: false };
      log.push(entry);
      res.on('close', () => { entry.hungUp = !res.writableFinished; });
      res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.write(type.startsWith('image/') ? Buffer.from('89504e470d0a1a0a', 'hex') : '{"mobile_ads_android":"');
      const chunk = Buffer.alloc(64 << 10, 0x20);
      const pump = () => {
        while (entry.sent < ENDLESS_CAP && !res.destroyed) {
          entry.sent += chunk.length;
          if (!res.write(chunk)) return void res.once('drain', pump);
        }
        if (!res.destroyed) res.end();
      };
      pump();
    },
  };
}

// A small gzip body that unpacks to `BOMB_BYTES` zeros, sent with its (small) length.
function bomb(type, held, packed) {
  return {
    async handler(req, res) {
      await held.opened;
      res.writeHead(200, {
        'Content-Type': type, 'Content-Encoding': 'gzip', 'Content-Length': packed.bytes.length, 'Cache-Control': 'no-store',
      });
      res.end(packed.bytes);
    },
  };
}

async function gzipZeros(bytes) {
  const gz = createGzip({ level: 9 });
  const parts = [];
  gz.on('data', (d) => parts.push(d));
  const ended = once(gz, 'end');
  const zeros = Buffer.alloc(MiB);
  for (let i = 0; i < bytes / MiB; ++i) if (!gz.write(zeros)) await once(gz, 'drain');
  gz.end();
  await ended;
  return Buffer.concat(parts);
}

// The memory the browser this test process started spends on pages: the proportional set
// size of its renderer processes, where a page's downloads and its heap live (the browser's
// own and its GPU process's housekeeping would only add noise).
function browserRoot() {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === process.pid && /chrom/i.test(readFileSync(`/proc/${name}/comm`, 'utf8'))) return Number(name);
    } catch { /* gone meanwhile */ }
  }
  throw new Error('no browser process under this test');
}

function rendererMemory(root) {
  let bytes = 0;
  for (const pid of tree(root)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const kb = /Pss:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (kb) bytes += Number(kb[1]) * 1024;
    } catch { /* ended meanwhile */ }
  }
  return bytes;
}

const wasmHeap = (page) => page.evaluate(() => Module.HEAP8.length);
const mb = (bytes) => `${(bytes / MiB).toFixed(1)} MB`;

// Drops the tray's piece on an empty spot of the board and waits for the board to change.
async function playOneMove(page) {
  const dice = await waitForSettledPiece(page, trayDice(await probe(page)).length || 1);
  const p = await probe(page);
  const taken = new Set(diceCells(p));
  const cell = (i) => findItem(p, `Table/cell ${i}`);
  let targets = null;
  for (const c of [12, 6, 8, 16, 18]) {
    if (taken.has(c) || !cell(c)) continue;
    if (dice.length === 1) { targets = [centre(cell(c))]; break; }
    // The neighbour that lies the way the pair lies.
    const d = { x: dice[1].x - dice[0].x, y: dice[1].y - dice[0].y };
    const at = centre(cell(c));
    const next = [c - 1, c + 1, c - 5, c + 5].filter((n) => !taken.has(n) && cell(n)).map((n) => {
      const q = centre(cell(n));
      return { n, dot: ((q.x - at.x) * d.x + (q.y - at.y) * d.y) / Math.hypot(q.x - at.x, q.y - at.y) };
    }).sort((a, b) => Math.abs(b.dot) - Math.abs(a.dot))[0];
    if (next) { targets = [at, centre(cell(next.n))]; break; }
  }
  assert.ok(targets, 'an empty spot on the board');
  const before = JSON.stringify(diceCells(p));
  await dropPiece(page, await Pointer.create(page, 'mouse'), dice.length, targets);
  await waitForProbe(page, (q) => JSON.stringify(diceCells(q)) !== before, 'the dropped piece on the board');
}

// The package's files are answered by routes there, which cannot stream an answer of their own.
const skip = webOrigin ? 'the package\'s routes cannot send an endless answer' : false;

describe('hostile downloads', { skip }, () => {
  const held = { current: gate() };
  const heldNow = { get opened() { return held.current.opened; } };
  const sent = [];
  const packed = { bytes: Buffer.alloc(0) };
  const routes = {
    '/endless.json': endless('application/json', heldNow, sent),
    '/bomb.json': bomb('application/json', heldNow, packed),
    '/endless.png': endless('image/png', heldNow, sent),
    '/bomb.png': bomb('image/png', heldNow, packed),
  };
  const env = gameAndBrowser(routes);

  const cases = [
    { name: 'an endless configuration', config: '/endless.json', stopped: ['/endless.json'], endless: true },
    { name: 'a gzip bomb as the configuration', config: '/bomb.json', stopped: ['/bomb.json'] },
    // The configuration itself is fine and names the two pictures.
    { name: 'an endless banner and a gzip bomb as the icon', config: '/promo.json', stopped: ['/endless.png', '/bomb.png'], endless: true },
  ];

  for (const c of cases) {
    test(`${c.name}: stopped at its limit, memory stays put, the game plays on`, async () => {
      if (packed.bytes.length === 0) packed.bytes = await gzipZeros(BOMB_BYTES);
      assert.ok(packed.bytes.length < 256 << 10, `the bomb is small packed (${packed.bytes.length} bytes)`);
      routes['/promo.json'] = {
        body: remoteConfiguration({
          enableCrossPromotion: 1,
          bannerUrl: new URL('/endless.png', env.server.url).href, iconUrl: new URL('/bomb.png', env.server.url).href,
        }),
      };
      held.current = gate();
      sent.length = 0;

      const game = await openGame(env.browser, env.server, {
        prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } }), query: `config=${c.config}`,
      });
      const { page } = game;
      // The game's own start (its first textures, sound, the page's icon) is over by then.
      await page.waitForTimeout(2000);
      const root = browserRoot();
      const mem0 = rendererMemory(root);
      const heap0 = await wasmHeap(page);
      let memPeak = mem0;
      const sampler = setInterval(() => { memPeak = Math.max(memPeak, rendererMemory(root)); }, 100);
      try {
        held.current.open();
        // What the game says when a download fails, old client or new: the configuration's
        // fallback, or the picture's failure, one line per picture.
        const failed = (l) => (c.config === '/promo.json' ? l.includes('Cross promotion: image download failed')
                                                           : l.includes('Fetch encountered an error.'));
        const end = Date.now() + 60000;
        while (game.logs.filter(failed).length < c.stopped.length) {
          if (Date.now() > end) throw new Error(`the downloads never failed: ${game.logs.slice(-15).join(' | ')}`);
          await page.waitForTimeout(200);
        }
        // Whatever was still on its way is let go of by now.
        await page.waitForTimeout(1000);
        memPeak = Math.max(memPeak, rendererMemory(root));
      } finally {
        clearInterval(sampler);
      }
      const heap1 = await wasmHeap(page);
      console.log(`${c.name}: pages ${mb(mem0)} -> peak ${mb(memPeak)}, wasm heap ${mb(heap0)} -> ${mb(heap1)}, ` +
                  `endless answers sent ${sent.map((s) => `${mb(s.sent)}${s.hungUp ? ' (hung up)' : ''}`).join(', ') || 'none'}`);
      assert.ok(memPeak - mem0 < PAGE_GROWTH_LIMIT, `the pages grew by ${mb(memPeak - mem0)} (from ${mb(mem0)})`);
      assert.ok(heap1 - heap0 < HEAP_GROWTH_LIMIT, `the game's heap grew by ${mb(heap1 - heap0)}`);
      const limit = c.config === '/promo.json' ? 4 * MiB : 256 << 10;
      for (const path of c.stopped) {
        const line = game.logs.find((l) => l.includes('Download: stopped') && l.includes(path));
        assert.ok(line, `a line says ${path} was stopped: ${game.logs.slice(-15).join(' | ')}`);
        assert.match(line, new RegExp(`past its limit of ${limit} bytes`));
      }
      if (c.endless) {
        assert.ok(sent.length > 0, 'the endless answer was asked for');
        for (const s of sent) assert.ok(s.hungUp && s.sent < SENT_LIMIT, `${s.path}: the browser hung up after ${mb(s.sent)}`);
      }

      await playOneMove(page);
      assert.deepEqual(await closeGame(game), []);
    });
  }
});

// What the streaming download still hands on as the old one did: the status, a 429's
// Retry-After, and the time limit.
describe('configuration answers the download hands on', () => {
  const routes = {
    '/busy.json': { status: 429, headers: { 'Retry-After': '7200' }, body: 'slow down\n', type: 'text/plain' },
    '/broken.json': { status: 500, body: 'oops\n', type: 'text/plain' },
    // Past the configuration's 10 s time limit.
    '/slow.json': { body: remoteConfiguration() },
  };
  const env = gameAndBrowser(routes, {}, { '/slow.json': 14000 });

  const cases = [
    {
      name: 'a 429 throttles for its Retry-After', config: '/busy.json', line: 'Fetch throttled until',
      check(line) {
        const until = Date.parse(/until (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC/.exec(line)[1].replace(' ', 'T') + 'Z');
        const hours = (until - Date.now()) / 3600e3;
        assert.ok(hours > 1.8 && hours < 2.1, `throttled for ${hours.toFixed(2)} h: ${line}`);
      },
    },
    { name: 'a 500 is a failed fetch', config: '/broken.json', line: 'broken.json failed: HTTP 500' },
    { name: 'an answer past the time limit is a failed fetch', config: '/slow.json', line: 'failed: no response (timed out after 10000 ms)' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const game = await openGame(env.browser, env.server, {
        prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } }), query: `config=${c.config}`,
      });
      const end = Date.now() + 30000;
      let line;
      while (!(line = game.logs.find((l) => l.includes(c.line)))) {
        if (Date.now() > end) throw new Error(`no "${c.line}" in the console: ${game.logs.slice(-15).join(' | ')}`);
        await game.page.waitForTimeout(200);
      }
      c.check?.(line);
      // Chromium reports every answer with an error status on the console itself.
      const errors = (await closeGame(game)).filter((e) => !/Failed to load resource: the server responded with a status of (429|500)/.test(e));
      assert.deepEqual(errors, []);
    });
  }
});
