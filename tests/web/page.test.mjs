// The page's own work: the address's query becomes the game's options (and nothing else does),
// and the configuration address given that way is the one the game fetches and applies.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, gameAndBrowser, openGame, prefsDocument, readPrefs, remoteConfiguration, waitForFirstFrame,
} from './harness.mjs';

// The app's own configuration document with the connectivity gate switched on.
const configuration = () => remoteConfiguration({ checkInternet: 1 });

describe('the page', () => {
  const env = gameAndBrowser({ '/test-config.json': { body: configuration() } });

  const queries = [
    { query: '', args: [], warnings: 0 },
    { query: 'seed=7&offline=1', args: ['--seed', '7', '--offline'], warnings: 0 },
    { query: 'offline=0&seed=-12', args: ['--seed', '-12'], warnings: 0 },
    { query: 'config=/test-config.json', args: ['--config-url', '{origin}/test-config.json'], warnings: 0 },
    { query: 'config=https%3A%2F%2Fexample.org%2Fc.json&seed=3', args: ['--seed', '3', '--config-url', 'https://example.org/c.json'], warnings: 0 },
    // Anything that does not fit is dropped, never passed on as a flag of its own.
    { query: 'seed=7%20--offline', args: [], warnings: 1 },
    { query: 'seed=--config-url', args: [], warnings: 1 },
    { query: 'config=javascript:alert(1)', args: [], warnings: 1 },
    { query: 'config=file:///etc/passwd&offline', args: ['--offline'], warnings: 1 },
    { query: 'other=1&seed=', args: [], warnings: 1 },
    { query: 'vast=/tag.xml', args: ['--vast-tag', '{origin}/tag.xml'], warnings: 0 },
    { query: 'vast=javascript:alert(1)&seed=2', args: ['--seed', '2'], warnings: 1 },
    { query: 'vast=file:///etc/passwd', args: [], warnings: 1 },
  ];
  test('turns the query into the game options', async () => {
    const context = await env.browser.newContext();
    const page = await context.newPage();
    const failures = [];
    for (const q of queries) {
      const warnings = [];
      const onConsole = (m) => m.type() === 'warning' && m.text().startsWith('Heptad page:') && warnings.push(m.text());
      page.on('console', onConsole);
      await page.goto(`${env.server.url}?${q.query}`);
      await waitForFirstFrame(page);
      const args = await page.evaluate(() => Module.arguments);
      page.off('console', onConsole);
      const want = q.args.map((a) => a.replace('{origin}', env.server.url.replace(/\/$/, '')));
      if (JSON.stringify(args) !== JSON.stringify(want) || warnings.length !== q.warnings)
        failures.push(`?${q.query}: ${JSON.stringify(args)} with ${warnings.length} warnings, want ${JSON.stringify(want)} with ${q.warnings}`);
    }
    await context.close();
    assert.deepEqual(failures, []);
  });

  test('the configuration address from the query is fetched and applied', async () => {
    // Stored off; the served configuration turns the gate on, and the game writes that through.
    const game = await openGame(env.browser, env.server, {
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, IsCheckInternetEnable: 0 } }),
      query: 'config=/test-config.json',
    });
    await game.page.waitForFunction(() => JSON.parse(localStorage.getItem('heptad.prefs')).ints.IsCheckInternetEnable === 1,
                                    null, { timeout: 15000, polling: 100 });
    assert.ok(game.logs.some((l) => l.includes('Fetch completed successfully!')), 'the game says it fetched');
    assert.equal((await readPrefs(game.page)).ints.PlayedDragTutorial, 1, 'the other stored values stay');
    assert.deepEqual(await closeGame(game), []);
  });
});

// A slow connection: the program arrives long after the page and its script have run. The page
// must wait for the program before it asks it anything, and still start.
describe('the page on a slow connection', () => {
  const env = gameAndBrowser({}, {}, { '/heptad.wasm': 2500 });

  test('touches the program only once it is ready, then starts', async () => {
    const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }) });
    assert.ok(await game.page.evaluate(() => document.getElementById('status').hidden), 'the loading text went');
    assert.deepEqual(await closeGame(game), []);
  });
});

