// What only the Android package adds to the web game, in Chromium dressed as its WebView (run
// through tests/android/run-browser-tests.sh): the game starts at the address the activity
// loads, from the unpacked assets, without cross-origin isolation; the wasm compiles streaming
// as the activity serves it; and the back key's script, exactly as the activity holds it,
// reaches the game as its Escape key.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { closeGame, gameAndBrowser, webOrigin, waitForFirstFrame } from '../web/harness.mjs';

const androidDir = process.env.HEPTAD_ANDROID_DIR ?? path.resolve('..', '..', 'build', 'android');
const fromPackage = (name) => readFileSync(path.join(androidDir, name), 'utf8').trim();

describe('the game in the Android package', { skip: webOrigin ? false : 'needs HEPTAD_WEB_ORIGIN (tests/android/run-browser-tests.sh)' }, () => {
  const env = gameAndBrowser();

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
      const isolation = ['cross-origin-opener-policy', 'cross-origin-embedder-policy'].filter((h) => response.headers.has(h));
      let streaming = 'ok';
      try {
        await WebAssembly.compileStreaming(response);
      } catch (e) {
        streaming = String(e);
      }
      return { origin: location.origin, isolated: self.crossOriginIsolated, type, isolation, streaming,
               ua: navigator.userAgent, touch: navigator.maxTouchPoints > 0 };
    });
    assert.deepEqual(facts, {
      origin: new URL(webOrigin).origin, isolated: false, type: 'application/wasm', isolation: [], streaming: 'ok',
      ua: facts.ua, touch: true,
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
});
