// What only the Android package adds to the web game, in Chromium dressed as its WebView (run
// through tests/android/run-browser-tests.sh): the game starts at the address the activity
// loads, from the unpacked assets, without cross-origin isolation; the wasm compiles streaming
// as the activity serves it, every asset with the activity's cache headers; the back key's
// script, exactly as the activity holds it, reaches the game as its Escape key; a failed load
// comes back through the page's retry button; a store link goes to the activity's opener; the
// page's calls on the activity (window.HeptadAndroid, here a recording stand-in); the activity's
// insets script; a landscape tablet window and its resizing; and going offline reaching the
// connectivity gate.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import {
  Pointer, centre, closeGame, findItem, gameAndBrowser, nextFrames, openGame, prefsDocument, probe,
  remoteConfiguration, screenshot, waitForFirstFrame, waitForProbe, webOrigin,
} from '../web/harness.mjs';

const androidDir = process.env.HEPTAD_ANDROID_DIR ?? path.resolve('..', '..', 'build', 'android');
const fromPackage = (name) => readFileSync(path.join(androidDir, name), 'utf8').trim();

describe('the game in the Android package', { skip: webOrigin ? false : 'needs HEPTAD_WEB_ORIGIN (tests/android/run-browser-tests.sh)' }, () => {
  const routes = { '/gate-on.json': { body: remoteConfiguration({ checkInternet: 1 }) } };
  const env = gameAndBrowser(routes);
  const played = prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } });

  // The activity's JavaScript interface as the page finds it, writing down each call with
  // whether the game had drawn a frame by then.
  const bridge = () => {
    window.heptadAndroidCalls = [];
    const drawn = () => { try { return Module._heptad_frame() > 0; } catch (e) { return false; } };
    window.HeptadAndroid = {
      started() { window.heptadAndroidCalls.push({ call: 'started', drawn: drawn() }); },
      keepScreenOn(on) { window.heptadAndroidCalls.push({ call: 'keepScreenOn', on }); },
    };
  };
  const calls = (page) => page.evaluate(() => window.heptadAndroidCalls);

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

  test('the page tells the activity its first frame, once, and asks for the screen on for the run', async () => {
    const game = await openGame(env.browser, env.server, { prefs: played, init: bridge });
    await game.page.waitForFunction(() => window.heptadAndroidCalls.some((c) => c.call === 'keepScreenOn'), null, { timeout: 20000 });
    await nextFrames(game.page, 5);
    const seen = await calls(game.page);
    assert.deepEqual(seen.filter((c) => c.call === 'started'), [{ call: 'started', drawn: true }]);
    assert.deepEqual(seen.filter((c) => c.call === 'keepScreenOn'), [{ call: 'keepScreenOn', on: true }],
                     'one request, for the run on the board');
    assert.deepEqual(await closeGame(game), []);
  });

  // What the activity sends on a phone of density 2.625 whose status bar is 132 px and whose
  // gesture bar is 63 px (50.3 and 24 CSS pixels), while the page sees no env() insets.
  test('a page told the insets by the activity\'s script keeps the HUD and the banner out of them', async () => {
    const game = await openGame(env.browser, env.server, { prefs: played });
    const { page } = game;
    const script = fromPackage('insets-script-start.js') + '132,0,63,0]);';
    await page.evaluate((code) => (0, eval)(code), script);  // eslint-disable-line no-eval
    const insets = { top: 132 / 2.625, bottom: 63 / 2.625 };
    const EDGE = 1.5;
    const p = await waitForProbe(page, (q) => {
      const pause = findItem(q, 'Canvas/pause');
      return pause && pause.y >= insets.top - EDGE && q.items.some((i) => i.path === 'DemoAdOverlay/banner') ? q : null;
    }, 'the pause button below the status bar, and the banner');
    const hud = p.items.filter((i) => i.path.startsWith('Canvas/HighScoreUI') && (i.alpha ?? 1) > 0.05 && i.h > 0);
    assert.ok(hud.length > 0 && hud.every((i) => i.y >= insets.top - EDGE), 'the score labels below the status bar');
    const banner = p.items.find((i) => i.path === 'DemoAdOverlay/banner' && i.kind === 'image');
    const height = p.doc.viewCss.height;
    assert.ok(banner.y + banner.h <= height - insets.bottom + EDGE, `the banner above the gesture bar: ${JSON.stringify(banner)}`);
    await screenshot(page, 'android-insets');
    assert.deepEqual(await closeGame(game), []);
  });

  // A tablet or a foldable ignores the portrait lock: the game keeps its widest view (3:4),
  // centred between bars, in a landscape window and after every resize.
  test('a landscape tablet window, then resized: the 3:4 view centred, fitted again', async () => {
    const game = await openGame(env.browser, env.server, {
      prefs: played, viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2,
    });
    const { page } = game;
    // The view the game fits into a w x h window: its aspect held between 9:16 and 3:4.
    const viewFor = (w, h) => {
      const aspect = Math.min(Math.max(w / h, 9 / 16), 0.75);
      return w / h > aspect ? { width: h * aspect, height: h } : { width: w, height: w / aspect };
    };
    const fits = (w, h) => (q) => {
      const v = q.doc.viewCss;
      const want = viewFor(w, h);
      return v && Math.abs(v.width - want.width) <= 1.5 && Math.abs(v.height - want.height) <= 1.5 ? q : null;
    };
    for (const [w, h, name] of [[1280, 800, 'landscape'], [1024, 700, 'resized'], [800, 1280, 'portrait']]) {
      await page.setViewportSize({ width: w, height: h });
      const q = await waitForProbe(page, fits(w, h), `the view fitted to ${w}x${h}`);
      const v = q.doc.viewCss;
      const aspect = v.width / v.height;
      const wantAspect = Math.min(Math.max(w / h, 9 / 16), 0.75);
      assert.ok(Math.abs(aspect - wantAspect) < 0.01, `${name}: aspect ${aspect}, want ${wantAspect}`);
      assert.ok(Math.abs(v.x - (w - v.width) / 2) <= 1.5, `${name}: centred (${JSON.stringify(v)})`);
      assert.ok(findItem(q, 'Canvas/pause'), `${name}: the HUD is there`);
      await screenshot(page, `android-tablet-${name}`);
    }
    assert.deepEqual(await closeGame(game), []);
  });

  test('going offline reaches the connectivity gate, and coming back lifts it', async () => {
    const game = await openGame(env.browser, env.server, { prefs: played, query: 'config=/gate-on.json' });
    const blocked = (q) => {
      const b = findItem(q, 'InternetRequirement/Block');
      return Boolean(b && (b.alpha ?? 1) > 0);
    };
    await game.page.waitForTimeout(2500);
    assert.equal(blocked(await probe(game.page)), false, 'online: no overlay');
    await game.context.setOffline(true);
    await waitForProbe(game.page, blocked, 'the overlay while offline', 6000);
    await screenshot(game.page, 'android-offline');
    await game.context.setOffline(false);
    await waitForProbe(game.page, (q) => !blocked(q), 'the overlay gone once online', 6000);
    const errors = (await closeGame(game)).filter((e) => !e.endsWith('net::ERR_INTERNET_DISCONNECTED'));
    assert.deepEqual(errors, []);
  });
});
