// The page left alone on the board: the frame loop pauses (a few polls a second at most, and
// no new canvas frames once the renderer tells an unchanged frame), and a tap brings the frames back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { centre, closeGame, findItem, gameAndBrowser, openGame, prefsDocument, probe } from './harness.mjs';

const returning = prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1, music: 1 } });
const counters = (page) => page.evaluate(() => ({
  frames: Module._heptad_frame(), presented: Module._heptad_frames_presented(), idle: Module._heptad_idle(),
}));

describe('idle page', () => {
  const env = gameAndBrowser();

  test('pauses while nothing moves and draws again on a tap', async () => {
    const game = await openGame(env.browser, env.server, { prefs: returning });
    const { page } = game;
    await page.waitForFunction(() => Module._heptad_idle() === 1, null, { timeout: 30000, polling: 100 });
    const before = await counters(page);
    await page.waitForTimeout(2000);
    const after = await counters(page);
    // At most one poll a quarter second (and a little slack for the wait's edges).
    assert.ok(after.frames - before.frames <= 12, `${after.frames - before.frames} frames in 2 s idle`);
    const idleFrames = after.frames - before.frames;
    const idlePresents = after.presented - before.presented;
    if (idlePresents < idleFrames) assert.equal(idlePresents, 0, 'an unchanged board drew new canvas frames');
    else console.log(`note: the renderer does not tell unchanged frames yet (${idlePresents} presents)`);

    const pause = findItem(await probe(page), 'Canvas/pause');
    assert.ok(pause, 'the pause button is on the screen');
    const at = centre(pause);
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction((n) => Module._heptad_frames_presented() > n + 5, after.presented, { timeout: 5000 });
    assert.deepEqual(await closeGame(game), []);
  });
});
