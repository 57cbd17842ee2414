// The run in progress is kept in the browser's storage: a run stored there before the page
// loads is the one on the board, a drop played on it is kept, and a reload (the page going
// away) brings back the same board, tray and score. A stored run that does not read starts a
// fresh game with one line on the console and the best score kept.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  centre, closeGame, dropPiece, findItem, gameAndBrowser, openGame, Pointer, prefsDocument, probe,
  readPrefs, reload, trayDice, waitForProbe, waitForSettledPiece,
  diceCells, storedRun,
} from './harness.mjs';

const SCORE = 'Canvas/HighScoreUI/ScoreText';
const BEST = 'Canvas/HighScoreUI/HighScoreText';
const lessons = { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 };

function filled(cells) {
  return cells.map((id, k) => (id !== 0 ? k : -1)).filter((k) => k >= 0);
}
async function storedRecord(page) {
  const prefs = await readPrefs(page);
  const text = prefs?.strings?.run_state;
  return text === undefined ? null : JSON.parse(text);
}

// Polls the stored record until `test` holds for it.
async function waitForRecord(page, test, what, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const r = await storedRecord(page);
    if (r && test(r)) return r;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; stored: ${JSON.stringify(r)}`);
    await page.waitForTimeout(100);
  }
}

describe('the run in progress', () => {
  const env = gameAndBrowser();

  test('is restored from storage, kept after a drop and restored again after a reload', async () => {
    const run = storedRun();
    const game = await openGame(env.browser, env.server, {
      prefs: prefsDocument({ ints: { ...lessons, high_score: 500 }, strings: { run_state: JSON.stringify(run) } }),
    });
    const { page } = game;
    // The stored board, tray and score are what the page shows.
    let p = await waitForProbe(page, (q) => (diceCells(q).length === 3 ? q : null), 'the stored board');
    assert.deepEqual(diceCells(p), filled(run.cells));
    assert.equal(findItem(p, SCORE)?.text, '030');
    assert.equal(findItem(p, BEST)?.text, '500');
    await waitForSettledPiece(page, 1);
    assert.ok(game.logs.some((l) => l.includes('RunKeeper: restored the run: cells 1100000000000000000050000, piece 1, score 30')),
      'the restore is logged');

    // The 1 dropped beside the two 1s merges them into a 2 on cell 2.
    const pointer = await Pointer.create(page, 'mouse');
    await dropPiece(page, pointer, 1, [centre(findItem(p, 'Table/cell 2'))]);
    const after = await waitForRecord(page, (r) => r.cells[2] === 2 && r.piece.length > 0, 'the merged board kept in storage');
    assert.equal(after.cells[0], 0);
    assert.ok(after.score > run.score, `the merge scored (${after.score})`);
    assert.ok(after.boosterPoint > run.boosterPoint, 'the merge charged the booster meter');
    await waitForSettledPiece(page, after.piece.length);
    p = await probe(page);
    const board = diceCells(p);
    const score = findItem(p, SCORE)?.text;
    assert.deepEqual(board, filled(after.cells));

    // A reload (the page going away and coming back) shows the same run.
    await reload(page);
    p = await waitForProbe(page, (q) => (diceCells(q).length === board.length && trayDice(q).length === after.piece.length ? q : null),
      'the same board after the reload');
    assert.deepEqual(diceCells(p), board);
    assert.equal(findItem(p, SCORE)?.text, score);
    assert.deepEqual((await storedRecord(page)).cells, after.cells);
    assert.deepEqual(await closeGame(game), []);
  });

  test('keeps a pair turned just before the page is hidden or goes away', async () => {
    const run = { ...storedRun(), piece: [3, 4], highestDice: 4 };
    run.cells[20] = 0;
    const game = await openGame(env.browser, env.server, {
      prefs: prefsDocument({ ints: lessons, strings: { run_state: JSON.stringify(run) } }),
    });
    const { page } = game;
    const pointer = await Pointer.create(page, 'mouse');
    const turnOf = (dice) => {
      const dx = dice[1].x - dice[0].x, dy = dice[1].y - dice[0].y;
      return Math.abs(dx) >= Math.abs(dy) ? (dx > 0 ? 0 : -180) : (dy > 0 ? -90 : -270);
    };
    let dice = await waitForSettledPiece(page, 2);
    assert.equal(turnOf(dice), 0);
    const holder = { x: (dice[0].x + dice[1].x) / 2, y: (dice[0].y + dice[1].y) / 2 };

    // A tap turns the pair a quarter clockwise; a turn alone is not a settled drop, so it is
    // kept only when the page is hidden (another app in front, the screen off).
    await pointer.tap(holder);
    dice = await waitForSettledPiece(page, 2);
    assert.equal(turnOf(dice), -90, 'the tap turned the pair');
    assert.equal((await storedRecord(page)).turn, 0, 'not kept yet');
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    assert.equal((await storedRecord(page)).turn, -90, 'kept when the page was hidden');

    // Turned once more and reloaded at once: the page going away keeps it.
    await pointer.tap(holder);
    await waitForSettledPiece(page, 2);
    await reload(page);
    dice = await waitForSettledPiece(page, 2);
    assert.equal(turnOf(dice), -180, 'the pair comes back as it was turned');
    assert.deepEqual(diceCells(await probe(page)), filled(run.cells));
    assert.deepEqual(await closeGame(game), []);
  });

  test('that does not read starts a fresh game and keeps the best score', async () => {
    const bad = [
      { name: 'garbage', text: '}{ not a run', line: 'is not valid JSON' },
      { name: 'another version', text: JSON.stringify({ ...storedRun(), version: 2 }), line: 'is of version 2; this game reads version 1' },
    ];
    for (const c of bad) {
      const game = await openGame(env.browser, env.server, {
        prefs: prefsDocument({ ints: { ...lessons, high_score: 1234 }, strings: { run_state: c.text } }),
      });
      const { page } = game;
      const p = await waitForProbe(page, (q) => (findItem(q, BEST)?.text === '1234' && trayDice(q).length > 0 ? q : null),
        `${c.name}: a fresh run with the best score`);
      assert.deepEqual(diceCells(p), [], `${c.name}: an empty board`);
      const lines = game.logs.filter((l) => l.includes('RunKeeper:'));
      assert.deepEqual(lines.map((l) => l.replace(/^\w+: /, '')), [`RunKeeper: the saved run ${c.line}; starting a fresh game`], c.name);
      assert.equal((await readPrefs(page)).ints.high_score, 1234, `${c.name}: the best score is kept`);
      assert.deepEqual(await closeGame(game), [], c.name);
    }
  });
});
