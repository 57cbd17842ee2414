// The feedback of a merge in the browser: the drag lesson's last drop merges three 1s and the
// new 2 merges again, so the player sees "+5" and then "+18" rise from the board and, where the
// browser vibrates, each merge buzzes through navigator.vibrate; with vibration switched off
// in the settings the points still show and nothing buzzes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, dropPiece, gameAndBrowser, markers, openGame, Pointer, prefsDocument, probe,
  trayDice, centre, waitForLessonStep, waitForProbe, waitForSettledPiece,
} from './harness.mjs';

const context = { viewport: { width: 412, height: 732 } };

// Plays the whole drag lesson with the mouse; its last drop sets off the merges.
async function playLesson(page) {
  const pointer = await Pointer.create(page, 'mouse');
  let p = await waitForLessonStep(page, 0);
  await waitForSettledPiece(page, 1);
  await dropPiece(page, pointer, 1, [markers(p)[0]]);
  p = await waitForLessonStep(page, 1);
  await waitForSettledPiece(page, 2);
  await dropPiece(page, pointer, 2, markers(p));
  await waitForLessonStep(page, 2);
  const flat = await waitForSettledPiece(page, 2);
  await pointer.tap({ x: (flat[0].x + flat[1].x) / 2, y: (flat[0].y + flat[1].y) / 2 });
  p = await waitForLessonStep(page, 3);
  await waitForProbe(page, (q) => {
    const d = trayDice(q).map(centre);
    return d.length === 2 && Math.abs(d[0].x - d[1].x) < 2;
  }, 'the pair turned upright');
  await dropPiece(page, pointer, 2, markers(p));
}

// Every "+N" text seen on screen until both merges have shown theirs.
async function pointsSeen(page) {
  const seen = new Set();
  await waitForProbe(page, (q) => {
    for (const i of q.items) if (i.path.includes('ScorePopups/') && i.path.endsWith('/text') && i.text) seen.add(i.text);
    return seen.has('+5') && seen.has('+18');
  }, 'the points of both merges', 20000);
  return [...seen].sort();
}

// Records what the game asks of the vibration motor.
async function recordBuzzes(page) {
  await page.evaluate(() => {
    window.heptadBuzzes = [];
    navigator.vibrate = (pattern) => { window.heptadBuzzes.push(pattern); return true; };
  });
}

describe('the feedback of a merge', () => {
  const env = gameAndBrowser();

  test('shows the points of each merge and buzzes once per merge through navigator.vibrate', async () => {
    const game = await openGame(env.browser, env.server, context);
    await recordBuzzes(game.page);
    await playLesson(game.page);
    assert.deepEqual(await pointsSeen(game.page), ['+18', '+5']);
    await game.page.waitForTimeout(500);
    assert.deepEqual(await game.page.evaluate(() => window.heptadBuzzes), [15, 15]);
    assert.deepEqual(await closeGame(game), []);
  });

  test('with vibration switched off the points still show and nothing buzzes', async () => {
    const game = await openGame(env.browser, env.server, { ...context, prefs: prefsDocument({ ints: { vibration: 1 } }) });
    await recordBuzzes(game.page);
    await playLesson(game.page);
    assert.deepEqual(await pointsSeen(game.page), ['+18', '+5']);
    await game.page.waitForTimeout(500);
    assert.deepEqual(await game.page.evaluate(() => window.heptadBuzzes), []);
    assert.deepEqual(await closeGame(game), []);
  });
});
