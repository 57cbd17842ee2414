// What the browser tests share: the loopback server over the built game, headless Chromium,
// a page per test with its console watched, the game's layout probe, and the pointer moves of
// a player (mouse or finger) in the canvas's CSS pixels.
import { mkdirSync, existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { startServer } from '../../platform/web/page/serve.mjs';
import { androidDevice, startAssetHost } from '../android/asset-host.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');
export const distDir = process.env.HEPTAD_WEB_DIST ?? path.join(repoRoot, 'build', 'web', 'dist');
export const shotsDir = path.join(repoRoot, 'build', 'web', 'shots');
// With HEPTAD_WEB_ORIGIN set (the Android package's origin), the game's files are answered the
// way the package's activity answers them, on a phone-sized touch screen with the WebView's
// user agent, instead of by the loopback server (tests/android/asset-host.mjs).
export const webOrigin = process.env.HEPTAD_WEB_ORIGIN || null;
let assetHost = null;

// The view is 10.8 world units across and keeps 9:16 inside the canvas.
const VIEW_WORLD_WIDTH = 10.8;
const VIEW_ASPECT = 9 / 16;
// The dragged piece floats this far above the finger (world units).
const PIECE_FLOAT = 2;
const PREFS_KEY = 'heptad.prefs';
// What every test page says first, from an init script: whether it is cross-origin isolated.
const ISOLATION_LINE = 'heptad test: crossOriginIsolated';

export function requireDist() {
  for (const f of ['index.html', 'heptad.js', 'heptad.wasm']) {
    if (!existsSync(path.join(distDir, f))) throw new Error(`${path.join(distDir, f)} is missing: run scripts/build-web.sh first`);
  }
}

export async function startGameServer(routes = {}, delays = {}) {
  requireDist();
  if (webOrigin) {
    assetHost = startAssetHost({ root: distDir, origin: webOrigin, routes, delays });
    return assetHost;
  }
  return startServer({ root: distDir, port: 0, routes, delays });
}

// `autoplay`: Chromium's autoplay policy. The tests let media start without a gesture unless
// a test is about that gesture ('document-user-activation-required', a browser's default).
export async function launchBrowser({ autoplay = 'no-user-gesture-required' } = {}) {
  const browser = await chromium.launch({
    executablePath: process.env.HEPTAD_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // --no-sandbox: Chromium refuses to start as root with its sandbox. WebGL runs on
    // SwiftShader, the only GL a headless machine without a GPU has.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           `--autoplay-policy=${autoplay}`],
  });
  if (webOrigin) {
    // Every context is the phone, answered by the asset host started last.
    const plain = browser.newContext.bind(browser);
    browser.newContext = async (options = {}) => {
      const host = assetHost;
      const context = await plain({ ...androidDevice, ...options, isMobile: true, hasTouch: true, userAgent: androidDevice.userAgent });
      if (host) await host.install(context);
      return context;
    };
  }
  return browser;
}

// The app's own configuration document with `overrides` on top, served the way the remote
// service keeps it: under its key, as text.
export function remoteConfiguration(overrides = {}) {
  const local = JSON.parse(readFileSync(path.join(repoRoot, 'assets', 'jsonData.json'), 'utf8'));
  return { mobile_ads_android: JSON.stringify({ ...local, ...overrides }) };
}

// The preference document the game keeps under one localStorage key.
export function prefsDocument({ ints = {}, floats = {}, strings = {} } = {}) {
  return JSON.stringify({ version: 1, ints, floats, strings });
}

// A fresh context (fresh storage) with one page on the game. `prefs` (a document string) is
// stored before the first load only: a reload then sees what the game itself wrote.
// `gestureFree`: Playwright runs every page.evaluate as a user gesture, which unlocks media by
// itself; with this set the first frame is awaited on the console line instead of by polling.
export async function openGame(browser, server, opts = {}) {
  const device = webOrigin ? androidDevice : { viewport: { width: 412, height: 732 }, deviceScaleFactor: 1, isMobile: false, hasTouch: false };
  // A test that sets the screen's size and no scale means CSS pixels at scale 1.
  const { viewport = device.viewport, deviceScaleFactor = opts.viewport ? 1 : device.deviceScaleFactor,
          isMobile = device.isMobile, hasTouch = device.hasTouch,
          prefs = null, query = '', gestureFree = false, init = null } = opts;
  const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile, hasTouch });
  if (prefs !== null) {
    await context.addInitScript(([key, doc]) => {
      if (!sessionStorage.getItem('heptad.test.seeded')) {
        localStorage.setItem(key, doc);
        sessionStorage.setItem('heptad.test.seeded', '1');
      }
    }, [PREFS_KEY, prefs]);
  }
  // `init`: a script the page finds before its own runs (a host's object, say).
  if (init) await context.addInitScript(init);
  // `onContext`: set the context up before the page opens (answers of other origins, say).
  if (opts.onContext) await opts.onContext(context);
  await context.addInitScript((text) => console.log(`${text} ${self.crossOriginIsolated === true}`), ISOLATION_LINE);
  const page = await context.newPage();
  const session = { context, page, errors: [], logs: [] };
  page.on('console', (m) => {
    session.logs.push(`${m.type()}: ${m.text()}`);
    if (m.type() === 'error') session.errors.push(`console.error: ${m.text()}`);
  });
  page.on('pageerror', (e) => session.errors.push(`uncaught: ${e.message}`));
  page.on('crash', () => session.errors.push('the page crashed'));
  const firstLine = gestureFree
    ? page.waitForEvent('console', { predicate: (m) => m.text() === 'Heptad: first frame drawn', timeout: 60000 })
    : null;
  await page.goto(server.url + (query ? `?${query}` : ''));
  if (firstLine) await firstLine;
  else await waitForFirstFrame(page);
  // The game has no threads, so no page of it is cross-origin isolated (Android's WebView
  // never is); tests assert it where the game is played. Read from the page's own console
  // line, since an evaluate would count as a gesture and unlock media.
  const line = session.logs.findLast((l) => l.startsWith(`log: ${ISOLATION_LINE}`));
  session.crossOriginIsolated = line === undefined ? undefined : line.endsWith(' true');
  return session;
}

export async function waitForFirstFrame(page, timeout = 60000) {
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true &&
                                   typeof Module._heptad_frame === 'function' && Module._heptad_frame() > 0,
                             null, { timeout, polling: 100 });
  // The page's own loading text goes with the first frame.
  await page.waitForFunction(() => document.getElementById('status').hidden, null, { timeout: 5000 });
}

export async function reload(page) {
  await page.reload();
  await waitForFirstFrame(page);
}

export async function readPrefs(page) {
  const text = await page.evaluate((key) => localStorage.getItem(key), PREFS_KEY);
  return text === null ? null : JSON.parse(text);
}

// ------------------------------------------------------------------ the probe

// The game's layout probe: every element active in the hierarchy, each { path, kind, text, x,
// y, w, h, alpha, ... } in the canvas's CSS pixels, and the view's box (`doc.viewCss`).
export async function probe(page) {
  const doc = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._heptad_probe())));
  return { items: doc.items ?? [], doc };
}

export function findItem(p, suffix) {
  return p.items.find((i) => i.path === suffix || i.path.endsWith('/' + suffix)) ?? null;
}

export function centre(item) {
  return { x: item.x + item.w / 2, y: item.y + item.h / 2 };
}

// Polls the probe until `test(probe)` gives a truthy value, which it returns.
export async function waitForProbe(page, test, what, timeout = 15000) {
  const end = Date.now() + timeout;
  let last = null;
  for (;;) {
    last = await probe(page);
    const v = test(last);
    if (v) return v;
    if (Date.now() > end) {
      const paths = last.items.map((i) => i.path).join(', ');
      throw new Error(`timed out waiting for ${what}; visible: ${paths}`);
    }
    await page.waitForTimeout(100);
  }
}

export async function nextFrames(page, n = 2) {
  await page.evaluate((count) => new Promise((done) => {
    let left = count;
    const tick = () => (--left <= 0 ? done() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }), n);
}

// CSS pixels per world unit: the view is a fixed number of world units across. The probe
// reports the view's box inside the canvas; without it, the view is fitted into the canvas.
export async function worldUnit(page) {
  const view = (await probe(page)).doc.viewCss;
  if (view && view.width > 0) return view.width / VIEW_WORLD_WIDTH;
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { w: r.width, h: r.height };
  });
  return Math.min(box.w, box.h * VIEW_ASPECT) / VIEW_WORLD_WIDTH;
}

// ------------------------------------------------------------------ the board

// A settled run as the game stores it: two 1s in the bottom row's first cells, a 5 beside
// them, a 1 in the tray, 30 points (dropping the piece on cell 2 merges).
export function storedRun() {
  const cells = new Array(25).fill(0);
  cells[0] = 1;
  cells[1] = 1;
  cells[20] = 5;
  return {
    version: 1, width: 5, height: 5, cells, piece: [1], turn: 0, score: 30, combo: 0, comboSecondsLeft: 0,
    showAdOffset: 50, showInterAdId: 0, interstitialDue: false, boosterPoint: 12, changeDicePoint: 6,
    highestDice: 5, offerPending: false,
  };
}

// The cells the board draws a dice on, by index.
export function diceCells(p) {
  return p.items.map((i) => /(?:^|\/)Table\/cell (\d+)\/dice$/.exec(i.path)).filter(Boolean)
    .map((m) => Number(m[1])).sort((a, b) => a - b);
}

// ------------------------------------------------------------------ the tray's piece

// The dice of the piece in the tray (one or two), in order.
export function trayDice(p) {
  return p.items.filter((i) => /Tray\/DicesHolder\/dices\/dice [01]$/.test(i.path))
    .sort((a, b) => a.path.localeCompare(b.path));
}

// Waits until the tray shows `count` dice that have stopped moving (a new piece slides in).
export async function waitForSettledPiece(page, count) {
  let before = null;
  return waitForProbe(page, (p) => {
    const dice = trayDice(p);
    if (dice.length !== count) { before = null; return null; }
    const now = dice.map(centre);
    const still = before && now.every((c, k) => Math.hypot(c.x - before[k].x, c.y - before[k].y) < 0.5);
    before = now;
    return still ? now : null;
  }, `a settled piece of ${count} dice in the tray`);
}

// Where the finger must let go so the piece's dice land on `targets` (CSS points, in the
// order the piece's dice should take them when it is a pair, else the best order is picked).
export function releasePoint(dice, targets, unit) {
  const holder = { x: dice.reduce((s, d) => s + d.x, 0) / dice.length, y: dice.reduce((s, d) => s + d.y, 0) / dice.length };
  let first = targets[0];
  if (dice.length === 2) {
    // The pair lands as it lies: dice 0 takes the target from which the other target lies
    // the way dice 1 lies from dice 0.
    const d = { x: dice[1].x - dice[0].x, y: dice[1].y - dice[0].y };
    const t = { x: targets[1].x - targets[0].x, y: targets[1].y - targets[0].y };
    if (d.x * t.x + d.y * t.y < 0) first = targets[1];
  }
  return { x: first.x - (dice[0].x - holder.x), y: first.y - (dice[0].y - holder.y) + PIECE_FLOAT * unit, holder };
}

// A player's pointer: the mouse, or one finger through the DevTools touch input (what a phone's
// browser delivers: touchstart / touchmove / touchend, no mouse events in between).
export class Pointer {
  static async create(page, kind) {
    const p = new Pointer(page, kind);
    if (kind === 'touch') p.cdp = await page.context().newCDPSession(page);
    return p;
  }
  constructor(page, kind) {
    this.page = page;
    this.kind = kind;
  }
  async down(at) {
    if (this.kind === 'mouse') {
      await this.page.mouse.move(at.x, at.y);
      await this.page.mouse.down();
    } else {
      await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
    }
  }
  async move(at) {
    if (this.kind === 'mouse') await this.page.mouse.move(at.x, at.y);
    else await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
  }
  async up(at) {
    if (this.kind === 'mouse') {
      await this.page.mouse.move(at.x, at.y);
      await this.page.mouse.up();
    } else {
      await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    }
  }
  // A drag the way a hand makes one: press, a few frames of travel, a short hold, release.
  async drag(from, to, steps = 12) {
    await this.down(from);
    await nextFrames(this.page, 2);
    for (let k = 1; k <= steps; ++k) {
      await this.move({ x: from.x + ((to.x - from.x) * k) / steps, y: from.y + ((to.y - from.y) * k) / steps });
      await nextFrames(this.page, 1);
    }
    await nextFrames(this.page, 3);
    await this.up(to);
    await nextFrames(this.page, 2);
  }
  async tap(at) {
    await this.down(at);
    await nextFrames(this.page, 2);
    await this.up(at);
    await nextFrames(this.page, 2);
  }
}

// Drops the tray's piece (of `count` dice) on the target points.
export async function dropPiece(page, pointer, count, targets) {
  const p = await probe(page);
  const dice = trayDice(p);
  if (dice.length !== count) throw new Error(`expected ${count} dice in the tray, the probe shows ${dice.length}`);
  const unit = await worldUnit(page);
  const release = releasePoint(dice.map(centre), targets, unit);
  await pointer.drag(release.holder, release);
}

export async function screenshot(page, name) {
  mkdirSync(shotsDir, { recursive: true });
  const file = path.join(shotsDir, `${name}.png`);
  const buffer = await page.screenshot({ path: file });
  return { file, buffer };
}

// Ends a test's page; the console must not have shown an uncaught error or console.error.
export async function closeGame(session) {
  await session.context.close();
  return session.errors;
}

// ------------------------------------------------------------------ the drag lesson

// The lesson's step as the screen shows it: its markers tell the steps apart (one marker on the
// centre cell; two side by side; none while the pair is to be turned; two one above the other),
// or the hand's animation state when the probe reports it. 'none' when no lesson is shown.
export function lessonStep(p) {
  const hand = findItem(p, 'Tutorial/hand');
  if (!hand) return 'none';
  const byState = { 'drag 1': 0, 'drag 2': 1, 'tap to rotate': 2, 'drag 3': 3, 'tap booster': 'booster' };
  if (typeof hand.state === 'string' && hand.state in byState) return byState[hand.state];
  const s0 = findItem(p, 'Tutorial/square 0');
  const s1 = findItem(p, 'Tutorial/square 1');
  if (s0 && !s1) return 0;
  if (!s0 && !s1) return 2;
  if (s0 && s1) {
    const a = centre(s0), b = centre(s1);
    return Math.abs(a.y - b.y) < Math.abs(a.x - b.x) ? 1 : 3;
  }
  return 'unknown';
}

export async function waitForLessonStep(page, step, timeout = 15000) {
  return waitForProbe(page, (p) => (lessonStep(p) === step ? p : null), `the lesson at step ${step}`, timeout);
}

// The markers' centres, marker 0 first.
export function markers(p) {
  return ['Tutorial/square 0', 'Tutorial/square 1'].map((s) => findItem(p, s)).filter(Boolean).map(centre);
}

// The loopback server over the build (with extra routes) and one headless browser for the
// suite this is called in: opened before its first test, closed after its last. `routes` is
// read on every request, so a suite may add answers to it once the server runs.
export function gameAndBrowser(routes = {}, browserOptions = {}, delays = {}) {
  const env = {};
  before(async () => {
    env.server = await startGameServer(routes, delays);
    env.browser = await launchBrowser(browserOptions);
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}
