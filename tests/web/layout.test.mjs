// The page on phone-sized screens: the canvas fills the viewport and is sharp (its backing
// store follows devicePixelRatio), the game's view fills the canvas edge to edge on any
// portrait phone (the HUD on the top edge, the banner strip on the bottom, both clear of the
// system's insets), and everything the game lays out lies inside it, where the screenshot shows
// it drawn. The screenshots stay in build/web/shots/ for a look.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, findItem, gameAndBrowser, nextFrames, openGame, probe, screenshot, trayDice, waitForProbe,
} from './harness.mjs';
import { decodePng } from './png.mjs';

const phones = [
  { name: '360x640', viewport: { width: 360, height: 640 }, deviceScaleFactor: 3 },
  { name: '412x915', viewport: { width: 412, height: 915 }, deviceScaleFactor: 2 },
  { name: '360x800', viewport: { width: 360, height: 800 }, deviceScaleFactor: 3 },
  { name: '390x844', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 },
  { name: '800x1280', viewport: { width: 800, height: 1280 }, deviceScaleFactor: 2 },
];
const TARGET = 48; // CSS pixels a control takes each way at least: Android's 48 dp
const BANNER_GAP = 8; // CSS pixels at least between a control and the advertising banner
const EDGE = 1; // CSS pixels of rounding allowed at the canvas's border

// The spread of brightness inside a box of the screenshot: text and sprites have edges.
function contrast(image, box, scale) {
  let lo = 255, hi = 0;
  const x0 = Math.max(0, Math.floor(box.x * scale)), y0 = Math.max(0, Math.floor(box.y * scale));
  const x1 = Math.min(image.width, Math.ceil((box.x + box.w) * scale)), y1 = Math.min(image.height, Math.ceil((box.y + box.h) * scale));
  for (let y = y0; y < y1; ++y)
    for (let x = x0; x < x1; ++x) {
      const i = (y * image.width + x) * image.channels;
      const l = (image.data[i] * 3 + image.data[i + 1] * 6 + image.data[i + 2]) / 10;
      lo = Math.min(lo, l);
      hi = Math.max(hi, l);
    }
  return hi - lo;
}

describe('the layout on phone screens', () => {
  const env = gameAndBrowser();

  for (const phone of phones) {
    test(`${phone.name} at ${phone.deviceScaleFactor}x: nothing cut off, sharp, drawn where laid out`, async () => {
      const game = await openGame(env.browser, env.server, {
        viewport: phone.viewport, deviceScaleFactor: phone.deviceScaleFactor, isMobile: true, hasTouch: true,
      });
      const { page } = game;
      // The first piece has slid in and the lesson's hand is up: the full first screen.
      await waitForProbe(page, (p) => trayDice(p).length === 1 && p.items.some((i) => i.path.endsWith('Tutorial/hand')),
                         'the first screen with the lesson');
      await page.waitForTimeout(800);

      const canvas = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        return { x: r.x, y: r.y, w: r.width, h: r.height, pw: c.width, ph: c.height, dpr: devicePixelRatio,
                 vw: innerWidth, vh: innerHeight, sw: document.documentElement.scrollWidth, sh: document.documentElement.scrollHeight };
      });
      assert.deepEqual([canvas.x, canvas.y, canvas.w, canvas.h], [0, 0, canvas.vw, canvas.vh], 'the canvas fills the viewport');
      assert.deepEqual([canvas.vw, canvas.vh], [phone.viewport.width, phone.viewport.height]);
      assert.ok(canvas.sw <= canvas.vw && canvas.sh <= canvas.vh, 'nothing scrolls');
      assert.equal(canvas.dpr, phone.deviceScaleFactor);
      assert.ok(Math.abs(canvas.pw - canvas.w * canvas.dpr) <= 1 && Math.abs(canvas.ph - canvas.h * canvas.dpr) <= 1,
                `the canvas's pixels follow devicePixelRatio (${canvas.pw}x${canvas.ph})`);

      const p = await probe(page);
      const { buffer } = await screenshot(page, `layout-${phone.name}`);
      const image = decodePng(buffer);
      assert.deepEqual([image.width, image.height], [phone.viewport.width * phone.deviceScaleFactor, phone.viewport.height * phone.deviceScaleFactor]);

      const shown = p.items.filter((i) => (i.alpha ?? 1) > 0.05 && i.w > 0 && i.h > 0);
      assert.ok(shown.length > 25, 'the board, tray, labels and lesson are laid out');
      // The view (9:16, letterboxed) lies in the canvas, and every visible item in the view:
      // the renderer draws nothing outside it, so an item across its edge is cut off.
      const view = p.doc.viewCss;
      assert.ok(view && view.x >= -EDGE && view.y >= -EDGE && view.x + view.width <= canvas.w + EDGE &&
                view.y + view.height <= canvas.h + EDGE, `the view ${JSON.stringify(view)} lies in the canvas`);
      assert.ok(Math.abs(view.x) <= EDGE && Math.abs(view.y) <= EDGE && Math.abs(view.width - canvas.w) <= EDGE &&
                Math.abs(view.height - canvas.h) <= EDGE, `the view ${JSON.stringify(view)} fills the canvas edge to edge`);
      // The HUD keeps to the top edge (the pause button's top is 40 reference units down),
      // the banner strip to the bottom. The canvas scales to the width, or to the height on a
      // screen wider than 9:16 (a tablet).
      const unit = Math.min(view.width / 1080, view.height / 1920);
      const pause = findItem(p, 'Canvas/pause');
      assert.ok(pause && Math.abs(pause.y - 40 * unit) <= EDGE, `the pause button at the top edge: ${JSON.stringify(pause)}`);
      const banner = p.items.find((i) => i.path === 'DemoAdOverlay/banner' && i.kind === 'image');
      if (banner) assert.ok(Math.abs(banner.y + banner.h - view.height) <= EDGE, `the banner on the bottom edge: ${JSON.stringify(banner)}`);
      const outside = shown.filter((i) => i.x < view.x - EDGE || i.y < view.y - EDGE ||
                                          i.x + i.w > view.x + view.width + EDGE || i.y + i.h > view.y + view.height + EDGE);
      assert.deepEqual(outside.map((i) => `${i.path} ${[i.x, i.y, i.w, i.h].map(Math.round).join(',')}`), [],
                       'every visible item lies inside the view');
      // Every control is a touch target a finger hits, and keeps clear of the banner strip so a
      // tap meant for the game never lands on the advertisement; the strip spans the view.
      const controls = shown.filter((i) => (i.kind === 'button' || i.kind === 'toggle') && !i.path.startsWith('DemoAdOverlay'));
      assert.ok(controls.length >= 3, 'the pause, booster and swap buttons are laid out');
      const box = (i) => `${i.path} ${[i.x, i.y, i.w, i.h].map((v) => Math.round(v * 10) / 10).join(',')}`;
      assert.deepEqual(controls.filter((c) => c.w < TARGET - 0.5 || c.h < TARGET - 0.5).map(box), [],
                       `every control is at least ${TARGET} CSS px each way`);
      if (banner) {
        const gap = (a, b) => Math.max(a.x - (b.x + b.w), b.x - (a.x + a.w), a.y - (b.y + b.h), b.y - (a.y + a.h), 0);
        assert.deepEqual(controls.filter((c) => gap(c, banner) < BANNER_GAP - 0.5).map(box), [],
                         `every control is ${BANNER_GAP} CSS px clear of the banner ${box(banner)}`);
        assert.ok(banner.x <= view.x + EDGE && banner.x + banner.w >= view.x + view.width - EDGE,
                  `the banner spans the view: ${box(banner)}`);
      }
      // Opaque labels with text show ink where the probe puts them: the probe's CSS pixels and
      // the drawn frame agree at this devicePixelRatio.
      const labels = shown.filter((i) => i.kind === 'label' && i.text && i.text.trim() && (i.alpha ?? 1) > 0.9);
      assert.ok(labels.length >= 2, 'the score labels are shown');
      const blank = labels.filter((l) => contrast(image, l, phone.deviceScaleFactor) < 60);
      assert.deepEqual(blank.map((l) => `${l.path} "${l.text}"`), [], 'every label is drawn inside its box');

      assert.deepEqual(await closeGame(game), []);
    });
  }

  // A phone with a notch and a gesture bar: the page's insets (here set as the page would read
  // them from env(safe-area-inset-*)) keep the HUD and the banner out of them, while the
  // background still runs under them.
  test('412x915 with a notch and a gesture bar: the HUD and the banner keep clear of the insets', async () => {
    const game = await openGame(env.browser, env.server, {
      viewport: { width: 412, height: 915 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    });
    const { page } = game;
    const insets = { top: 44, bottom: 24 };
    await page.evaluate((i) => { window.heptadSafeArea = i; }, insets);
    await nextFrames(page, 3);
    const p = await waitForProbe(page, (q) => (findItem(q, 'Canvas/pause') && q.items.some((i) => i.path === 'DemoAdOverlay/banner') ? q : null),
                                 'the pause button and the banner strip');
    const view = p.doc.viewCss;
    assert.ok(Math.abs(view.height - 915) <= EDGE, 'the view still fills the canvas');
    const pause = findItem(p, 'Canvas/pause');
    assert.ok(pause.y >= insets.top - EDGE, `the pause button below the notch: ${JSON.stringify(pause)}`);
    const hud = p.items.filter((i) => i.path.startsWith('Canvas/HighScoreUI') && (i.alpha ?? 1) > 0.05 && i.h > 0);
    assert.ok(hud.length > 0 && hud.every((i) => i.y >= insets.top - EDGE), 'the score labels below the notch');
    const banner = p.items.find((i) => i.path === 'DemoAdOverlay/banner' && i.kind === 'image');
    assert.ok(Math.abs(banner.y + banner.h - (915 - insets.bottom)) <= EDGE, `the banner above the gesture bar: ${JSON.stringify(banner)}`);
    await screenshot(page, 'layout-412x915-insets');
    assert.deepEqual(await closeGame(game), []);
  });
});
