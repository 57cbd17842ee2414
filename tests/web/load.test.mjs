// The first load: what a first visit downloads stays within its budget (the bytes as the server
// sends them, gzipped), the program comes once, and on a slow phone connection the page shows
// how much has loaded while it loads, not only a spinner. bench/web/first-load.mjs reports the
// same figures and the time to the first frame.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { closeGame, distDir, launchBrowser, openGame, startGameServer, webOrigin } from './harness.mjs';

// 460 KB (decimal): page, script, wasm (with the text font inside), the icons and the service
// worker, with what the worker's install asks for again.
const FIRST_LOAD_BUDGET = 460000;
// A slow phone connection: 1.6 Mbit/s down, 150 ms each way.
const SLOW = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };
// Served by the package's routes there, not by a server that counts or a network to slow down.
const skip = webOrigin ? 'the package\'s files are answered by routes' : false;

describe('the first load', { skip }, () => {
  test(`a first visit downloads at most ${FIRST_LOAD_BUDGET} bytes gzipped, the program once`, async () => {
    const counted = await startGameServer();
    const browser = await launchBrowser();
    try {
      const game = await openGame(browser, counted, { gestureFree: true });
      await game.page.waitForTimeout(2000);  // the page's icon comes after the first frame
      const { bodyBytes, requests, paths, notModified } = counted.stats;
      console.log(`first visit: ${bodyBytes} bytes in ${requests} answers (${paths.join(' ')}; not modified: ${notModified.join(' ')})`);
      assert.ok(bodyBytes <= FIRST_LOAD_BUDGET, `${bodyBytes} bytes in ${requests} answers: ${paths.join(' ')}`);
      // The service worker's install may ask for it again once the game runs: an answer with no
      // body (304), not a second download.
      const program = (list) => list.filter((p) => p === '/heptad.wasm').length;
      assert.equal(program(paths) - program(notModified), 1, `the program is downloaded once: ${paths.join(' ')}; not modified: ${notModified.join(' ')}`);
      // The worker keeps the page it was opened as: revalidated at the same address, not fetched
      // again as index.html.
      const pageAnswers = (list) => list.filter((p) => p === '/' || p === '/index.html').length;
      assert.equal(pageAnswers(paths) - pageAnswers(notModified), 1, `the page is downloaded once: ${paths.join(' ')}; not modified: ${notModified.join(' ')}`);
      assert.deepEqual(await closeGame(game), []);
    } finally {
      await browser.close();
      await counted.close();
    }
  });

  test('on a slow connection the page counts up what has loaded before the first frame', async () => {
    const server = await startGameServer();
    const browser = await launchBrowser();
    try {
      const context = await browser.newContext({ viewport: { width: 412, height: 732 } });
      // Every text the status line shows until the first frame, on the page's own clock.
      await context.addInitScript(() => {
        window.__statusTexts = [];
        new MutationObserver(() => {
          const s = document.getElementById('status');
          if (s && !s.hidden && window.__statusTexts.at(-1) !== s.textContent) window.__statusTexts.push(s.textContent);
        }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const cdp = await context.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', SLOW);
      const drawn = page.waitForEvent('console', { predicate: (m) => m.text() === 'Heptad: first frame drawn', timeout: 60000 });
      await page.goto(server.url);
      await drawn;
      const texts = await page.evaluate(() => window.__statusTexts);
      const figures = texts.map((t) => /Loading Heptad (\d+)%/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
      console.log(`status before the first frame: ${texts.length} texts, figures ${figures.join(' ')}`);
      assert.ok(figures.length >= 5, `the figure moved only ${figures.length} times: ${texts.join(' | ')}`);
      for (let i = 1; i < figures.length; ++i) assert.ok(figures[i] > figures[i - 1], `it only counts up: ${figures.join(' ')}`);
      assert.ok(figures[0] < 50 && figures.at(-1) >= 90, `from the start to the end: ${figures.join(' ')}`);
      assert.ok(await page.evaluate(() => document.getElementById('status').hidden), 'the figure goes with the first frame');
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await browser.close();
      await server.close();
    }
  });

  // Hosts that get the program wrong: one that sends it under another type still starts the
  // game (compiled once it is all there), one that does not have it says so on the page.
  test('a host with the wrong type still starts the game; a missing program is said on the page', async () => {
    const program = readFileSync(path.join(distDir, 'heptad.wasm'));
    const cases = [
      { name: 'octet-stream', route: { type: 'application/octet-stream', body: program }, starts: true },
      { name: 'missing', route: { status: 404, type: 'text/plain', body: 'not found\n' }, starts: false },
    ];
    const browser = await launchBrowser();
    try {
      for (const c of cases) {
        const server = await startGameServer({ '/heptad.wasm': c.route });
        try {
          const context = await browser.newContext({ viewport: { width: 412, height: 732 } });
          const page = await context.newPage();
          const errors = [];
          const warnings = [];
          page.on('pageerror', (e) => errors.push(e.message));
          page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
          await page.goto(server.url);
          if (c.starts) {
            await page.waitForFunction(() => document.getElementById('status').hidden, null, { timeout: 60000 });
          } else {
            await page.waitForFunction(() => /could not be loaded/.test(document.getElementById('status').textContent), null, { timeout: 60000 });
            assert.ok(warnings.some((w) => w.includes('heptad.wasm answered 404')), `${c.name}: ${warnings.join(' | ')}`);
          }
          assert.deepEqual(errors, [], c.name);
          await context.close();
        } finally {
          await server.close();
        }
      }
    } finally {
      await browser.close();
    }
  });
});
