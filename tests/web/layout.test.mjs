// The page on phone-sized screens: the canvas fills the viewport and is sharp (its backing
// store follows devicePixelRatio), and everything the game lays out lies inside the canvas,
// where the screenshot shows it drawn. The screenshots stay in build/web/shots/ for a look.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, gameAndBrowser, openGame, probe, screenshot, trayDice, waitForProbe,
} from './harness.mjs';
import { decodePng } from './png.mjs';

const phones = [
  { name: '360x640', viewport: { width: 360, height: 640 }, deviceScaleFactor: 3 },
  { name: '412x915', viewport: { width: 412, height: 915 }, deviceScaleFactor: 2 },
];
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
      assert.ok(Math.abs(view.width / view.height - 9 / 16) < 0.01, 'the view keeps 9:16');
      assert.ok(Math.max(view.width / canvas.w, view.height / canvas.h) > 0.99, 'the view fills the canvas one way');
      const outside = shown.filter((i) => i.x < view.x - EDGE || i.y < view.y - EDGE ||
                                          i.x + i.w > view.x + view.width + EDGE || i.y + i.h > view.y + view.height + EDGE);
      assert.deepEqual(outside.map((i) => `${i.path} ${[i.x, i.y, i.w, i.h].map(Math.round).join(',')}`), [],
                       'every visible item lies inside the view');
      // Opaque labels with text show ink where the probe puts them: the probe's CSS pixels and
      // the drawn frame agree at this devicePixelRatio.
      const labels = shown.filter((i) => i.kind === 'label' && i.text && i.text.trim() && (i.alpha ?? 1) > 0.9);
      assert.ok(labels.length >= 2, 'the score labels are shown');
      const blank = labels.filter((l) => contrast(image, l, phone.deviceScaleFactor) < 60);
      assert.deepEqual(blank.map((l) => `${l.path} "${l.text}"`), [], 'every label is drawn inside its box');

      assert.deepEqual(await closeGame(game), []);
    });
  }
});
