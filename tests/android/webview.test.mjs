// What only the Android package adds to the web game, in Chromium dressed as its WebView (run
// through tests/android/run-browser-tests.sh): the game starts at the address the activity
// loads, from the unpacked assets, without cross-origin isolation; the wasm compiles streaming
// as the activity serves it, every asset with the activity's cache headers; the back key's
// script, exactly as the activity holds it, reaches the game as its Escape key; a failed load
// comes back through the page's retry button; and a store link goes to the activity's opener.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import {
  Pointer, centre, closeGame, findItem, gameAndBrowser, openGame, prefsDocument, remoteConfiguration, waitForFirstFrame,
  waitForProbe, webOrigin,
} from '../web/harness.mjs';

const androidDir = process.env.HEPTAD_ANDROID_DIR ?? path.resolve('..', '..', 'build', 'android');
const fromPackage = (name) => readFileSync(path.join(androidDir, name), 'utf8').trim();

describe('the game in the Android package', { skip: webOrigin ? false : 'needs HEPTAD_WEB_ORIGIN (tests/android/run-browser-tests.sh)' }, () => {
  const routes = {};
  const env = gameAndBrowser(routes);

  async function openAtStart() {
    const context = await env.browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(`uncaught: ${e.message}`));
    page.on('console', (m) => m.type() === 'error' && errors.push(`console.error: ${m.text()}`));
    await page.goto(fromPackage('start-url.txt'));
    await waitForFirstFrame(page);
    return { context, page, errors };
  }

  test('starts at the activity\'s address without isolation, the wasm compiling as served', async () => {
    const game = await openAtStart();
    const facts = await game.page.evaluate(async () => {
      const response = await fetch('heptad.wasm');
      const type = response.headers.get('content-type');
      const cache = [response.headers.get('cache-control'), response.headers.get('etag')];
      const isolation = ['cross-origin-opener-policy', 'cross-origin-embedder-policy'].filter((h) => response.headers.has(h));
      let streaming = 'ok';
      try {
        await WebAssembly.compileStreaming(response);
      } catch (e) {
        streaming = String(e);
      }
      return { origin: location.origin, isolated: self.crossOriginIsolated, type, isolation, streaming,
               ua: navigator.userAgent, touch: navigator.maxTouchPoints > 0, cache };
    });
    assert.deepEqual(facts, {
      origin: new URL(webOrigin).origin, isolated: false, type: 'application/wasm', isolation: [], streaming: 'ok',
      ua: facts.ua, touch: true, cache: ['no-cache', `"${fromPackage('build-tag.txt')}"`],
    });
    assert.match(facts.ua, /Android 14; .*wv\).*Mobile Safari/);
    await game.context.close();
    assert.deepEqual(game.errors, []);
  });

  test('the back key\'s script reaches the game as its Escape key', async () => {
    const game = await openAtStart();
    const script = fromPackage('back-script.js');
    assert.match(script, /^window\.dispatchEvent\(new KeyboardEvent\('keydown'/);
    // The game takes the Escape key it handles for itself (the page must not act on it too):
    // dispatchEvent answers false once a listener has prevented the default.
    const seen = await game.page.evaluate((code) => {
      let key = null;
      const spy = (e) => { key = e.key; };
      window.addEventListener('keydown', spy, { capture: true });
      // eslint-disable-next-line no-eval
      const notTaken = (0, eval)(code);
      window.removeEventListener('keydown', spy, { capture: true });
      return { key, taken: notTaken === false };
    }, script);
    assert.deepEqual(seen, { key: 'Escape', taken: true });
    assert.deepEqual(await closeGame({ context: game.context, errors: game.errors }), []);
  });

  // The first load loses the program on the way (every request for it fails until the page is
  // loaded again): the error screen says so, and its button brings the game up.
  test('a load that failed comes back through the error screen\'s retry button', async () => {
    const context = await env.browser.newContext();
    let documents = 0;
    let refused = 0;
    await context.route((url) => url.pathname === '/' || url.pathname === '/index.html' || url.pathname === '/heptad.wasm',
      (route) => {
        const url = new URL(route.request().url());
        if (url.pathname !== '/heptad.wasm') ++documents;
        else if (documents < 2) {
          ++refused;
          return route.abort('internetdisconnected');
        }
        return route.fallback();
      });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(`uncaught: ${e.message}`));
    await page.goto(fromPackage('start-url.txt'));
    await page.waitForFunction(() => /could not be loaded/.test(document.getElementById('status').textContent), null,
      { timeout: 60000 });
    assert.ok(refused > 0, 'the program was asked for and refused');
    const button = page.locator('#retry');
    assert.equal(await button.isVisible(), true, 'the error screen shows its retry button');
    assert.equal(await button.textContent(), 'Try again');
    await button.tap();
    await waitForFirstFrame(page);
    assert.equal(documents, 2, 'the button loaded the page again');
    assert.equal(await button.isVisible(), false, 'the button goes with the new load');
    await context.close();
    assert.deepEqual(errors, []);
  });

  // A promotion whose link is the store's own (market://): in the package the game hands it to
  // the activity's opener (here a stand-in answering as the phone would) and only then is it
  // opened; a phone where nothing opened it says so; a browser (no opener) refuses it.
  test('a store link goes to the activity\'s opener, which alone decides whether it opened', async () => {
    const STORE = 'market://details?id=com.korvan.promoted';
    const MENU_ICON = 'CrossIconSlot/CrossIcon';
    routes['/store-config.json'] = {
      body: remoteConfiguration({ enableCrossPromotion: 1, menuShowIcon: 1, iconUrl: new URL('icon-192.png', webOrigin).href,
                                  androidApp: STORE }),
    };
    const cases = [
      { name: 'the phone opened it', opener: true, answer: true, handed: [STORE], log: null },
      { name: 'nothing on the phone opened it', opener: true, answer: false, handed: [STORE],
        log: `Link opener: nothing on the phone opened "${STORE}"` },
      { name: 'a browser, without the opener', opener: false, answer: null, handed: [],
        log: `Link opener: refused "${STORE}" (only http and https addresses are opened)` },
    ];
    for (const c of cases) {
      const game = await openGame(env.browser, env.server, {
        prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } }), query: 'config=/store-config.json',
      });
      const { page } = game;
      await page.evaluate(([opener, answer]) => {
        window.heptadHanded = [];
        window.heptadWindows = [];
        window.open = (address) => { window.heptadWindows.push(address); return null; };
        if (opener) window.HeptadLinks = { open: (address) => { window.heptadHanded.push(address); return answer; } };
      }, [c.opener, c.answer]);
      const pointer = await Pointer.create(page, 'touch');
      const icon = await waitForProbe(page, (p) => findItem(p, MENU_ICON), 'the promotion icon');
      await pointer.tap(centre(icon));
      await page.waitForFunction((n) => window.heptadHanded.length >= n, c.handed.length, { timeout: 15000 });
      for (const end = Date.now() + 15000; c.log && !game.logs.some((l) => l.endsWith(c.log)) && Date.now() < end;)
        await new Promise((done) => setTimeout(done, 100));
      const seen = await page.evaluate(() => ({ handed: window.heptadHanded, windows: window.heptadWindows }));
      assert.deepEqual(seen, { handed: c.handed, windows: [] }, c.name);
      if (c.log) assert.ok(game.logs.some((l) => l.endsWith(c.log)), `${c.name}: ${game.logs.filter((l) => /Link|Cross/.test(l)).join(' | ')}`);
      else assert.ok(!game.logs.some((l) => /Link opener|could not open/.test(l)), `${c.name}: ${game.logs.join(' | ')}`);
      assert.deepEqual(await closeGame(game), [], c.name);
    }
  });
});
