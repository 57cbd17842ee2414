// The connectivity gate in the browser: while the configuration asks for it, losing the network
// (navigator.onLine and its events, or the --offline option) brings up the blocking overlay
// within a check or two (one every 2 s), and getting it back takes the overlay away.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, findItem, gameAndBrowser, openGame, prefsDocument, probe, screenshot, waitForProbe,
} from './harness.mjs';

const BLOCK = 'InternetRequirement/Block';
const blocked = (p) => {
  const b = findItem(p, BLOCK);
  return Boolean(b && (b.alpha ?? 1) > 0);
};
// Two checks of the gate and a little more.
const CHECKS = 5000;

async function neverBlockedFor(page, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (blocked(await probe(page))) return false;
    await page.waitForTimeout(200);
  }
  return true;
}

describe('the connectivity gate', () => {
  const env = gameAndBrowser();

  const played = { PlayedDragTutorial: 1 };

  test('blocks while the browser is offline and lets go when it is back', async () => {
    const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: { ...played, IsCheckInternetEnable: 1 } }) });
    assert.equal(game.crossOriginIsolated, false, 'played in a page without cross-origin isolation');
    assert.ok(await neverBlockedFor(game.page, 2500), 'online: no overlay');
    await game.context.setOffline(true);
    await waitForProbe(game.page, blocked, `${BLOCK} shown while offline`, CHECKS);
    await screenshot(game.page, 'offline-overlay');
    await game.context.setOffline(false);
    await waitForProbe(game.page, (p) => !blocked(p), `${BLOCK} gone when back online`, CHECKS);
    // Chromium reports its own requests that the cut network fails (it fetches the page's icon
    // late); those are the test's doing, not the page's.
    const errors = (await closeGame(game)).filter((e) => !e.endsWith('net::ERR_INTERNET_DISCONNECTED'));
    assert.deepEqual(errors, []);
  });

  const forced = [
    { name: 'no stored gate value (on until a configuration says otherwise)', ints: { ...played }, shown: true },
    { name: 'the gate stored on', ints: { ...played, IsCheckInternetEnable: 1 }, shown: true },
    { name: 'the gate stored off', ints: { ...played, IsCheckInternetEnable: 0 }, shown: false },
  ];
  for (const c of forced) {
    test(`?offline=1 with ${c.name}: overlay ${c.shown ? 'shown' : 'never shown'}`, async () => {
      const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: c.ints }), query: 'offline=1' });
      if (c.shown) await waitForProbe(game.page, blocked, `${BLOCK} shown`, CHECKS);
      else assert.ok(await neverBlockedFor(game.page, CHECKS), 'the switched-off gate never blocks');
      assert.deepEqual(await closeGame(game), []);
    });
  }
});
