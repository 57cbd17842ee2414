// The drag lesson in the browser, played through the real input path: mouse events, and
// touch events as a phone delivers them. Only the finished lesson is remembered: a reload in
// the middle starts it again at its first step; after the last step it never comes back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  centre, closeGame, dropPiece, findItem, gameAndBrowser, lessonStep, markers, nextFrames,
  openGame, Pointer, probe, readPrefs, releasePoint, reload, trayDice, waitForLessonStep,
  waitForProbe, waitForSettledPiece, worldUnit,
} from './harness.mjs';

const inputs = [
  { name: 'mouse', context: { viewport: { width: 412, height: 732 } } },
  { name: 'touch', context: { viewport: { width: 412, height: 732 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
];

describe('the drag lesson', () => {
  const env = gameAndBrowser();

  for (const input of inputs) {
    test(`is played with ${input.name} input and remembered only once finished`, async () => {
      const game = await openGame(env.browser, env.server, input.context);
      assert.equal(game.crossOriginIsolated, false, 'played in a page without cross-origin isolation');
      const { page } = game;
      const pointer = await Pointer.create(page, input.name);

      // A fresh install: the hand over the board, one marker, a single dice in the tray.
      let p = await waitForLessonStep(page, 0);
      assert.ok(p.items.some((i) => i.path.endsWith('Tutorial/hand')), 'the hand is shown');
      await waitForSettledPiece(page, 1);
      const centreCell = markers(p)[0];

      // Anywhere but the marked cell is refused: the piece comes back and the step stays.
      const unit = await worldUnit(page);
      await dropPiece(page, pointer, 1, [{ x: centreCell.x - 2 * unit, y: centreCell.y }]);
      await waitForSettledPiece(page, 1);
      assert.equal(lessonStep(await probe(page)), 0, 'a drop beside the marker leaves the lesson at its first step');

      await dropPiece(page, pointer, 1, [centreCell]);
      p = await waitForLessonStep(page, 1);
      // The dice now stands on the centre cell, where the marker was.
      const placed = findItem(p, 'Table/cell 12/dice');
      assert.ok(placed, 'a dice on the centre cell');
      const at = centre(placed);
      assert.ok(Math.hypot(at.x - centreCell.x, at.y - centreCell.y) < unit * 0.5, 'under the first marker');

      // Interrupted: nothing is stored yet, and the lesson starts over.
      assert.equal((await readPrefs(page))?.ints?.PlayedDragTutorial, undefined);
      await reload(page);
      await waitForLessonStep(page, 0);
      await waitForSettledPiece(page, 1);

      // The whole lesson: the single dice, the pair side by side, a tap to turn it, the turned pair.
      await dropPiece(page, pointer, 1, [markers(await probe(page))[0]]);
      p = await waitForLessonStep(page, 1);
      await waitForSettledPiece(page, 2);
      await dropPiece(page, pointer, 2, markers(p));
      await waitForLessonStep(page, 2);
      const flat = await waitForSettledPiece(page, 2);
      assert.ok(Math.abs(flat[0].y - flat[1].y) < 2, 'the new pair lies flat before the tap');
      const holder = { x: (flat[0].x + flat[1].x) / 2, y: (flat[0].y + flat[1].y) / 2 };
      await pointer.tap(holder);
      p = await waitForLessonStep(page, 3);
      const upright = await waitForProbe(page, (q) => {
        const d = trayDice(q).map(centre);
        return d.length === 2 && Math.abs(d[0].x - d[1].x) < 2 ? d : null;
      }, 'the pair turned upright');
      assert.ok(Math.abs(upright[0].y - upright[1].y) > unit, 'the tap turned the pair a quarter');
      await dropPiece(page, pointer, 2, markers(p));
      await waitForLessonStep(page, 'none');
      await waitForProbe(page, () => true, 'a frame after the lesson');
      assert.equal((await readPrefs(page))?.ints?.PlayedDragTutorial, 1, 'the finished lesson is stored');

      // Remembered: after a reload the game deals normally and the hand stays away.
      await reload(page);
      await waitForProbe(page, (q) => trayDice(q).length >= 1, 'a dealt piece after the reload');
      await page.waitForTimeout(1500);
      assert.equal(lessonStep(await probe(page)), 'none', 'no lesson after it was finished');

      assert.deepEqual(await closeGame(game), []);
    });
  }

  test('a second finger during a drag is ignored: the first one places the piece', async () => {
    const game = await openGame(env.browser, env.server, inputs[1].context);
    const { page } = game;
    const p = await waitForLessonStep(page, 0);
    const dice = (await waitForSettledPiece(page, 1));
    const unit = await worldUnit(page);
    const release = releasePoint(dice, [markers(p)[0]], unit);
    const cdp = await page.context().newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const one = (at) => ({ x: at.x, y: at.y, id: 1 });
    // The second finger lands far from the board (a corner of the view) and wanders off.
    const two = (k) => ({ x: 20 + 10 * k, y: 20 + 5 * k, id: 2 });
    await touch('touchStart', [one(release.holder)]);
    await nextFrames(page, 2);
    const steps = 12;
    for (let k = 1; k <= steps; ++k) {
      const at = { x: release.holder.x + ((release.x - release.holder.x) * k) / steps, y: release.holder.y + ((release.y - release.holder.y) * k) / steps };
      await touch(k === 4 ? 'touchStart' : 'touchMove', k >= 4 ? [one(at), two(k)] : [one(at)]);
      await nextFrames(page, 1);
    }
    await nextFrames(page, 3);
    await touch('touchEnd', []);
    await waitForLessonStep(page, 1);
    assert.ok(findItem(await probe(page), 'Table/cell 12/dice'), 'the dice is on the centre cell');
    assert.deepEqual(await closeGame(game), []);
  });
});
