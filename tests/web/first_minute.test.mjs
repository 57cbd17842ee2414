// A new player's first minute in the browser, on a fresh profile with a phone's touch screen:
// the drag lesson says what the game is for, the meter buttons say what a tap does, play goes
// on until the booster meter fills, the booster lesson's refused drag nudges the booster, and
// the first tap on the booster short of full asks before any advertisement.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  centre, closeGame, dropPiece, findItem, gameAndBrowser, lessonStep, markers, openGame, Pointer, probe,
  readPrefs, trayDice, waitForLessonStep, waitForProbe, waitForSettledPiece,
} from './harness.mjs';

const phone = { viewport: { width: 412, height: 732 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const BOOSTER = 'Canvas/BoosterManager/BoosterButton';
const GOAL = 'Merge 3 equal dice to reach the 7\nand keep the board from filling up';

// The text of the label at `path` (an object may carry an image as well).
function shownText(p, path) {
  const label = p.items.find((i) => i.kind === 'label' && (i.path === path || i.path.endsWith('/' + path)));
  return label?.text ?? null;
}

async function storedRun(page) {
  const text = (await readPrefs(page))?.strings?.run_state;
  return text === undefined ? null : JSON.parse(text);
}

// The size of the group of equal dice that `cell` joins on `cells` (5 x 5, index x + 5 y).
function groupSize(cells, start) {
  const value = cells[start];
  const seen = new Set([start]);
  const todo = [start];
  while (todo.length) {
    const c = todo.pop();
    const x = c % 5, y = Math.floor(c / 5);
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      const nx = x + dx, ny = y + dy;
      if (nx < 0 || nx > 4 || ny < 0 || ny > 4) continue;
      const n = nx + 5 * ny;
      if (!seen.has(n) && cells[n] === value) { seen.add(n); todo.push(n); }
    }
  }
  return seen.size;
}

// A greedy player: the placement whose dice join the largest groups, a merge above all.
// A pair is dropped as it lies (flat, its first dice on the left).
function choosePlacement(cells, piece) {
  let best = null;
  for (let c = 0; c < 25; ++c) {
    const spots = piece.length === 1 ? [c] : [c, c + 1];
    if (piece.length === 2 && c % 5 === 4) continue;
    if (spots.some((s) => cells[s] !== 0)) continue;
    const next = cells.slice();
    spots.forEach((s, k) => { next[s] = piece[k]; });
    let score = 0;
    for (const s of spots) {
      const g = groupSize(next, s);
      score += g >= 3 ? 100 * g : 10 * g;
    }
    score -= Math.floor(c / 5);  // low rows first: the top stays open
    if (!best || score > best.score) best = { spots, score };
  }
  return best?.spots ?? null;
}

describe('the first minute', () => {
  const env = gameAndBrowser();

  test('says the goal, labels the meters, nudges the booster and asks before the first booster ad', async () => {
    const game = await openGame(env.browser, env.server, { ...phone, query: 'seed=7' });
    const { page } = game;
    const pointer = await Pointer.create(page, 'touch');

    // The goal over the board from the first frame of the lesson, and both buttons captioned.
    let p = await waitForLessonStep(page, 0);
    assert.equal(shownText(p, 'Canvas/LessonGoal'), GOAL, 'the goal line is shown');
    assert.equal(shownText(p, 'Canvas/LessonHint'), 'Drag the dice onto the board');
    assert.equal(shownText(p, `${BOOSTER}/AdObj/Word`), 'FILL', 'the booster says a tap fills it');
    assert.ok(findItem(p, `${BOOSTER}/AdObj/Marker`), 'beside the advertisement marker');
    assert.equal(shownText(p, 'Canvas/BoosterManager/ChangeDiceButton/Caption/Word'), 'SWAP');

    // The drag lesson, as the lesson test plays it.
    await waitForSettledPiece(page, 1);
    await dropPiece(page, pointer, 1, [markers(await probe(page))[0]]);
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
    p = await waitForProbe(page, (q) => (lessonStep(q) === 'none' && trayDice(q).length > 0 ? q : null), 'the lesson over');
    assert.equal(findItem(p, 'Canvas/LessonGoal'), null, 'the goal goes with the lesson');

    // Play on until the booster meter fills and its lesson starts.
    let lastRecord = '';
    for (let drop = 0; drop < 40; ++drop) {
      p = await probe(page);
      if (lessonStep(p) === 'booster') break;
      const count = trayDice(p).length;
      if (count === 0) { await page.waitForTimeout(200); continue; }
      await waitForSettledPiece(page, count);
      const run = await waitForProbe(page, () => true, 'a frame').then(() => storedRun(page));
      if (!run || JSON.stringify(run) === lastRecord || run.piece.length !== count || run.turn !== 0) {
        await page.waitForTimeout(200);
        continue;
      }
      lastRecord = JSON.stringify(run);
      const spots = choosePlacement(run.cells, run.piece);
      assert.ok(spots, `a place for the piece on ${run.cells.join('')}`);
      p = await probe(page);
      await dropPiece(page, pointer, count, spots.map((s) => centre(findItem(p, `Table/cell ${s}`))));
      await page.waitForTimeout(300);
    }
    p = await waitForLessonStep(page, 'booster', 20000);

    // The booster lesson's words, in the lesson's own place once the combo has gone.
    p = await waitForProbe(page, (q) => (shownText(q, 'Canvas/LessonHint') === 'Tap the booster to pick a dice' ? q : null),
      'the booster lesson line');
    assert.equal(shownText(p, `${BOOSTER}/ReadyCaption/Word`), 'PICK');

    // A drag on the tray is refused, and the booster button swells. (The piece after the
    // filling merge may still be on its way.)
    const count = await waitForProbe(page, (q) => trayDice(q).length || null, 'the next piece');
    const piece = await waitForSettledPiece(page, count);
    p = await probe(page);
    const restWidth = p.items.find((i) => i.path === BOOSTER && i.kind === 'button').w;
    const from = { x: piece.reduce((s, d) => s + d.x, 0) / piece.length, y: piece[0].y };
    await pointer.down(from);
    for (let k = 1; k <= 6; ++k) await pointer.move({ x: from.x, y: from.y - 15 * k });
    const swollen = await waitForProbe(page, (q) => {
      const b = q.items.find((i) => i.path === BOOSTER && i.kind === 'button');
      return b && b.w > restWidth * 1.08 ? b.w : null;
    }, 'the booster button nudged', 3000);
    await pointer.up({ x: from.x, y: from.y - 90 });
    assert.ok(swollen > restWidth, `the nudge swelled the button from ${restWidth} to ${swollen}`);
    await waitForProbe(page, (q) => {
      const b = q.items.find((i) => i.path === BOOSTER && i.kind === 'button');
      return b && Math.abs(b.w - restWidth) < 0.5;
    }, 'the button back at rest');
    assert.deepEqual(trayDice(await probe(page)).map(centre), piece, 'the piece stayed in the tray');

    // The booster opens the picker, which names its special pieces; a 2 spends the meter.
    await pointer.tap(centre(findItem(p, BOOSTER)));
    p = await waitForProbe(page, (q) => (findItem(q, 'Canvas/BoostPanel/Card/Name 8') ? q : null), 'the picker');
    assert.equal(shownText(p, 'Canvas/BoostPanel/Card/Name 7'), 'Explosive 7');
    assert.equal(shownText(p, 'Canvas/BoostPanel/Card/Name 8'), 'Column rocket');
    assert.equal(shownText(p, 'Canvas/BoostPanel/Card/Name 9'), 'Row rocket');
    await page.waitForTimeout(500);
    await pointer.tap(centre(findItem(p, 'Canvas/BoostPanel/Card/Toggle 2')));
    p = await waitForProbe(page, (q) => (findItem(q, 'Canvas/BoostPanel/UseButton') ? q : null), 'the use button');
    await page.waitForTimeout(500);
    await pointer.tap(centre(findItem(await probe(page), 'Canvas/BoostPanel/UseButton')));
    p = await waitForProbe(page, (q) => (!findItem(q, 'Canvas/BoostPanel/Card') && shownText(q, `${BOOSTER}/AdObj/Word`) === 'FILL' ? q : null),
      'the picker gone and the meter short of full again');

    // The first tap short of full asks; no does nothing; the question comes back until a yes.
    const question = 'Canvas/BoosterAdConfirm/card/question';
    await waitForSettledPiece(page, 1);
    await pointer.tap(centre(findItem(await probe(page), BOOSTER)));
    p = await waitForProbe(page, (q) => (findItem(q, question) ? q : null), 'the question before the advertisement');
    assert.equal(shownText(p, question), 'Watch an ad to fill the booster?');
    await page.waitForTimeout(500);
    await pointer.tap(centre(findItem(await probe(page), 'Canvas/BoosterAdConfirm/no')));
    await waitForProbe(page, (q) => !findItem(q, question), 'the question gone');
    assert.equal((await readPrefs(page))?.ints?.ConfirmedBoosterAd, undefined, 'a no is not remembered');

    await pointer.tap(centre(findItem(await probe(page), BOOSTER)));
    await waitForProbe(page, (q) => findItem(q, question), 'the question again');
    await page.waitForTimeout(500);
    await pointer.tap(centre(findItem(await probe(page), 'Canvas/BoosterAdConfirm/yes')));
    // The yes starts the rewarded advertisement (the demo network's card, 15 s long).
    await waitForProbe(page, (q) => q.items.some((i) => i.path.startsWith('DemoAdOverlay/card')),
      'the rewarded advertisement on screen');
    const end = Date.now() + 5000;
    while ((await readPrefs(page))?.ints?.ConfirmedBoosterAd !== 1 && Date.now() < end) await page.waitForTimeout(100);
    assert.equal((await readPrefs(page))?.ints?.ConfirmedBoosterAd, 1, 'the yes is remembered');

    assert.deepEqual(await closeGame(game), []);
  });
});
