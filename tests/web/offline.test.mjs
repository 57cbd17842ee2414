// The connectivity gate in the browser: while the configuration asks for it, losing the network
// (navigator.onLine and its events, or the --offline option) brings up the blocking overlay
// within a check or two (one every 2 s), and getting it back takes the overlay away. Without a
// configuration address the game's own document applies, which does not ask for it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, findItem, gameAndBrowser, openGame, prefsDocument, probe, remoteConfiguration, screenshot, waitForProbe,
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
  // A configuration that asks for the gate, served on loopback.
  const env = gameAndBrowser({ '/gate-on.json': { body: remoteConfiguration({ checkInternet: 1 }) } });
  const gateOn = 'config=/gate-on.json';

  const played = { PlayedDragTutorial: 1 };

  test('blocks while the browser is offline and lets go when it is back', async () => {
    const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: { ...played } }), query: gateOn });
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

  // Started offline (?offline=1). Without an address the game's own document applies before the
  // first frame, whatever an earlier run stored; with one, the served document decides.
  const forced = [
    { name: 'a fresh install and no address', ints: { ...played }, query: '', shown: false },
    { name: 'the gate stored on and no address', ints: { ...played, IsCheckInternetEnable: 1 }, query: '', shown: false },
    { name: 'a fresh install and a configuration that asks for the gate', ints: { ...played }, query: gateOn, shown: true },
    // The gate reads the stored switch at its first check and goes for the scene when it is off.
    { name: 'the gate stored off', ints: { ...played, IsCheckInternetEnable: 0 }, query: gateOn, shown: false },
  ];
  for (const c of forced) {
    test(`?offline=1 with ${c.name}: overlay ${c.shown ? 'shown' : 'never shown'}`, async () => {
      const query = ['offline=1', c.query].filter(Boolean).join('&');
      const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: c.ints }), query });
      if (c.shown) await waitForProbe(game.page, blocked, `${BLOCK} shown`, CHECKS);
      else assert.ok(await neverBlockedFor(game.page, CHECKS), 'the game is never blocked');
      assert.deepEqual(await closeGame(game), []);
    });
  }
});
