// A phone may take the canvas's WebGL context away mid-game (the page in the background under
// memory pressure, a GPU reset) and give it back later. The game claims the loss, draws
// nothing while it lasts, and when the context is back builds its GL objects again and paints
// the same picture as before; the game still plays afterwards.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  centre, closeGame, dropPiece, findItem, gameAndBrowser, nextFrames, openGame, Pointer, prefsDocument, probe,
  shotsDir, waitForProbe, waitForSettledPiece,
  diceCells, storedRun,
} from './harness.mjs';
import { decodePng } from './png.mjs';

const LOST = 'Heptad: the WebGL context was lost';
const BACK = 'Heptad: the WebGL context is back';

// How two pictures of the canvas differ: the largest difference of one channel of one pixel,
// and the share of pixels that differ by more than 8 in some channel.
function compare(a, b) {
  const x = decodePng(a), y = decodePng(b);
  assert.equal(x.width, y.width);
  assert.equal(x.height, y.height);
  let largest = 0, off = 0;
  for (let i = 0; i < x.width * x.height; ++i) {
    let d = 0;
    for (let c = 0; c < 3; ++c) d = Math.max(d, Math.abs(x.data[i * x.channels + c] - y.data[i * y.channels + c]));
    largest = Math.max(largest, d);
    if (d > 8) ++off;
  }
  return { largest, off: off / (x.width * x.height) };
}

async function waitForLog(game, line, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!game.logs.some((l) => l.endsWith(line))) {
    if (Date.now() > end) throw new Error(`timed out waiting for the line "${line}"`);
    await game.page.waitForTimeout(50);
  }
}

// Waits until the loop rests (nothing moves), so two pictures of the canvas can be compared.
async function waitForRest(page) {
  await page.waitForFunction(() => Module._heptad_idle() === 1, null, { timeout: 15000, polling: 50 });
}

describe('a lost WebGL context', () => {
  const env = gameAndBrowser();

  test('is claimed, and once given back the same picture is drawn and the game plays on', async () => {
    const game = await openGame(env.browser, env.server, {
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 },
                             strings: { run_state: JSON.stringify(storedRun()) } }),
    });
    const { page } = game;
    const canvas = page.locator('#canvas');
    // The advertising strip comes in a moment after the board: the picture compared holds it.
    await waitForProbe(page, (q) => (diceCells(q).length === 3 && q.items.some((i) => i.path === 'DemoAdOverlay/banner') ? q : null),
                       'the stored board and the advertising strip');
    await waitForSettledPiece(page, 1);
    await waitForRest(page);
    const before = await canvas.screenshot();

    await page.evaluate(() => {
      const c = document.getElementById('canvas');
      // Listened to after the game's own listener, so it sees what the game did with the event.
      c.addEventListener('webglcontextlost', (e) => { window.__prevented = e.defaultPrevented; });
      window.__loseContext = c.getContext('webgl').getExtension('WEBGL_lose_context');
      window.__loseContext.loseContext();
    });
    await waitForLog(game, LOST);
    await page.waitForFunction(() => window.__prevented !== undefined, null, { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.__prevented), true, 'the loss is claimed, so the context may come back');
    // The game runs on while the context is gone: a pointer moving over the board wakes it.
    await page.mouse.move(100, 300);
    await page.mouse.move(120, 320);
    await page.waitForTimeout(300);
    const framesLost = await page.evaluate(() => Module._heptad_frame());

    await page.evaluate(() => window.__loseContext.restoreContext());
    await waitForLog(game, BACK);
    await nextFrames(page, 3);
    await waitForRest(page);
    assert.ok(await page.evaluate(() => Module._heptad_frame()) > framesLost);
    const after = await canvas.screenshot();
    const d = compare(before, after);
    if (d.off > 0 || d.largest > 8) {
      mkdirSync(shotsDir, { recursive: true });
      writeFileSync(path.join(shotsDir, 'context-loss-before.png'), before);
      writeFileSync(path.join(shotsDir, 'context-loss-after.png'), after);
    }
    assert.ok(d.off === 0 && d.largest <= 8, `the picture after the restore differs: ${JSON.stringify(d)}`);

    // The game still answers a drop, and the canvas shows its outcome.
    const pointer = await Pointer.create(page, 'mouse');
    const p = await probe(page);
    await dropPiece(page, pointer, 1, [centre(findItem(p, 'Table/cell 2'))]);
    await waitForProbe(page, (q) => (diceCells(q).includes(2) && !diceCells(q).includes(0) ? q : null), 'the merge');
    await waitForRest(page);
    const played = compare(before, await canvas.screenshot());
    assert.ok(played.off > 0.001, `the canvas does not show the drop: ${JSON.stringify(played)}`);

    assert.equal(game.logs.filter((l) => l.endsWith(LOST)).length, 1);
    assert.equal(game.logs.filter((l) => l.endsWith(BACK)).length, 1);
    // The browser's own complaints about GL calls (on the lost context, or with its dead objects).
    assert.deepEqual(game.logs.filter((l) => /WebGL: /.test(l)), []);
    assert.deepEqual(game.errors, []);
    await closeGame(game);
  });
});
