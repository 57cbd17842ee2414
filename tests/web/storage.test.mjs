// The preferences live in the browser's localStorage under one key; a high score stored there
// before the page loads is the one the best-score label shows, as text and as pixels.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, findItem, gameAndBrowser, openGame, prefsDocument, readPrefs, screenshot,
  waitForProbe,
} from './harness.mjs';
import { decodePng } from './png.mjs';

const LABEL = 'Canvas/HighScoreUI/HighScoreText';

// The lesson is marked as played so nothing is drawn over the top of the screen.
const cases = [
  { name: 'fresh', ints: { PlayedDragTutorial: 1 }, text: '000' },
  { name: 'stored-1234', ints: { PlayedDragTutorial: 1, high_score: 1234 }, text: '1234' },
];

function crop(image, box) {
  const out = [];
  for (let y = Math.floor(box.y); y < Math.ceil(box.y + box.h); ++y)
    for (let x = Math.floor(box.x); x < Math.ceil(box.x + box.w); ++x) {
      const i = (y * image.width + x) * image.channels;
      out.push(image.data[i], image.data[i + 1], image.data[i + 2]);
    }
  return out;
}

describe('the stored high score', () => {
  const env = gameAndBrowser();

  test('is read from localStorage and drawn on the best-score label', async () => {
    const seen = {};
    for (const c of cases) {
      const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: c.ints }), viewport: { width: 412, height: 732 } });
      assert.equal(game.crossOriginIsolated, false, 'played in a page without cross-origin isolation');
      const label = await waitForProbe(game.page, (p) => {
        const l = findItem(p, LABEL);
        return l && l.text === c.text ? l : null;
      }, `${LABEL} showing "${c.text}"`);
      // The run has started with that best score and kept the stored document's values.
      assert.equal((await readPrefs(game.page)).ints.high_score ?? 0, c.ints.high_score ?? 0);
      const { buffer } = await screenshot(game.page, `high-score-${c.name}`);
      const image = decodePng(buffer);
      // Compare the pixels inside the label's box (the probe's CSS pixels at scale 1).
      seen[c.name] = { label, pixels: crop(image, label) };
      assert.deepEqual(await closeGame(game), [], `${c.name}: no console errors`);
    }
    // Different text on the same label: the drawn pixels differ too (the label is really drawn
    // from the stored value, not only reported).
    const a = seen.fresh, b = seen['stored-1234'];
    assert.ok(b.label.w > 0 && b.label.h > 0);
    let differing = 0;
    const n = Math.min(a.pixels.length, b.pixels.length);
    for (let k = 0; k < n; k += 3)
      if (Math.abs(a.pixels[k] - b.pixels[k]) + Math.abs(a.pixels[k + 1] - b.pixels[k + 1]) + Math.abs(a.pixels[k + 2] - b.pixels[k + 2]) > 60) ++differing;
    assert.ok(differing > 20, `the label's pixels change with the stored score (${differing} differ)`);
  });

  test('an unreadable stored document starts from defaults and is kept aside', async () => {
    const game = await openGame(env.browser, env.server, { prefs: '{"version":1,"ints":{"high_score":', viewport: { width: 412, height: 732 } });
    await waitForProbe(game.page, (p) => findItem(p, LABEL)?.text === '000', 'the best score from defaults');
    const bad = await game.page.evaluate(() => localStorage.getItem('heptad.prefs.bad'));
    assert.equal(bad, '{"version":1,"ints":{"high_score":');
    assert.deepEqual(await closeGame(game), []);
  });
});
