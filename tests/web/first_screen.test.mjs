// The page's picture of the first screen: shown while the program is still on its way, in the
// place and at the size of the view, and replaced by the program's own first frame with nothing
// blank or black between them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { gameAndBrowser, webOrigin } from './harness.mjs';
import { decodePng } from './png.mjs';

const FIRST_FRAME = 'Heptad: first frame drawn';

// Mean colour of each block of `size` x `size` pixels of a screenshot, as a flat array.
function blocks(png, size) {
  const img = decodePng(png);
  const bw = Math.floor(img.width / size), bh = Math.floor(img.height / size);
  const out = [];
  for (let by = 0; by < bh; ++by)
    for (let bx = 0; bx < bw; ++bx) {
      const sum = [0, 0, 0];
      for (let y = by * size; y < (by + 1) * size; ++y)
        for (let x = bx * size; x < (bx + 1) * size; ++x)
          for (let c = 0; c < 3; ++c) sum[c] += img.data[(y * img.width + x) * img.channels + c];
      out.push(sum.map((v) => v / (size * size)));
    }
  return out;
}
// How far two screenshots are apart: the mean difference of their blocks (0-255, all three
// channels) and the share of blocks that differ by more than 48.
function difference(a, b, size = 16) {
  const x = blocks(a, size), y = blocks(b, size);
  let total = 0, far = 0;
  for (let i = 0; i < x.length; ++i) {
    const d = (Math.abs(x[i][0] - y[i][0]) + Math.abs(x[i][1] - y[i][1]) + Math.abs(x[i][2] - y[i][2])) / 3;
    total += d;
    if (d > 48) ++far;
  }
  return { mean: total / x.length, far: far / x.length };
}
// The share of a screenshot's blocks in the page's plain background colour (#1a1a1f).
function plainShare(png) {
  const b = blocks(png, 16);
  return b.filter(([r, g, bl]) => Math.abs(r - 0x1a) + Math.abs(g - 0x1a) + Math.abs(bl - 0x1f) < 12).length / b.length;
}
const pictureShown = () => {
  const p = document.getElementById('first-screen');
  return !!p && !p.hidden && p.complete && p.naturalWidth > 0;
};

describe('first screen', () => {
  // The program arrives late (a slow connection), so the picture is there well before it.
  const env = gameAndBrowser({}, {}, { '/heptad.wasm': 1500 });

  const shapes = [
    { name: 'a tall phone (9:20)', width: 412, height: 915 },
    { name: 'the reference shape (9:16)', width: 360, height: 640 },
    { name: 'the widest shape (3:4)', width: 600, height: 800 },
    { name: 'a landscape window (bars at the sides)', width: 800, height: 600 },
  ];
  for (const s of shapes) {
    test(`${s.name}: the picture is laid out as the program's first frame`, async () => {
      const context = await env.browser.newContext({ viewport: { width: s.width, height: s.height } });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const drawn = page.waitForEvent('console', { predicate: (m) => m.text() === FIRST_FRAME, timeout: 60000 });
      await page.goto(env.server.url);
      await page.waitForFunction(pictureShown, null, { timeout: 20000, polling: 20 });
      const picture = await page.screenshot();
      assert.equal(await page.evaluate(() => typeof Module._heptad_frame === 'function' && Module._heptad_frame() > 0).catch(() => false),
                   false, 'the program had not drawn yet');
      assert.ok(plainShare(picture) < 0.9, 'the picture shows the board, not the plain page');
      await drawn;
      const frame = await page.screenshot();
      assert.equal(await page.evaluate(() => document.getElementById('first-screen').hidden), true, 'the picture goes at the first frame');
      // Blocks of 16 CSS pixels whatever the screen's scale (the Android run's phone has 2.625).
      const d = difference(picture, frame, Math.round(16 * await page.evaluate(() => devicePixelRatio)));
      console.log(`${s.width}x${s.height}: mean block difference ${d.mean.toFixed(1)}, far blocks ${(d.far * 100).toFixed(1)} %`);
      assert.ok(d.mean < 12 && d.far < 0.05, `the picture and the first frame differ: ${JSON.stringify(d)}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // On an emulated phone link (1.6 Mbit/s, 150 ms), every animation frame of the page from
  // its first script on shows either the picture or the program's drawing.
  // (The package's files are answered by routes, which the emulated link does not slow down.)
  const skip = webOrigin ? 'the package\'s files are answered by routes' : false;
  test('on a slow link the picture comes first and the program\'s first frame replaces it without a gap', { skip }, async () => {
    const context = await env.browser.newContext({ viewport: { width: 412, height: 915 } });
    await context.addInitScript(([line, shownSource]) => {
      const shown = new Function(`return (${shownSource})();`);
      const seen = { pictureAt: null, frameAt: null, gaps: 0, blankAfterPicture: 0, frames: 0 };
      window.heptadFirstScreen = seen;
      const log = console.log.bind(console);
      console.log = (...a) => {
        if (a[0] === line && seen.frameAt === null) seen.frameAt = performance.now();
        log(...a);
      };
      const look = () => {
        ++seen.frames;
        const visible = shown();
        if (visible && seen.pictureAt === null) seen.pictureAt = performance.now();
        // After the picture first showed: each frame has it, or the program's own drawing.
        if (seen.pictureAt !== null && !visible && seen.frameAt === null) ++seen.gaps;
        if (seen.frameAt === null || performance.now() - seen.frameAt < 2000) requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }, [FIRST_FRAME, pictureShown.toString()]);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8,
    });
    const drawn = page.waitForEvent('console', { predicate: (m) => m.text() === FIRST_FRAME, timeout: 120000 });
    await page.goto(env.server.url);
    await drawn;
    const frame = await page.screenshot();
    const seen = await page.evaluate(() => window.heptadFirstScreen);
    console.log(`picture at ${Math.round(seen.pictureAt)} ms, the program's first frame at ${Math.round(seen.frameAt)} ms`);
    assert.ok(seen.pictureAt !== null && seen.pictureAt < seen.frameAt, `the picture came first: ${JSON.stringify(seen)}`);
    assert.equal(seen.gaps, 0, 'frames with neither the picture nor the program\'s drawing');
    assert.equal(await page.evaluate(() => document.getElementById('first-screen').hidden), true);
    assert.ok(plainShare(frame) < 0.9, 'the program\'s first frame is on the screen');
    await context.close();
  });
});
