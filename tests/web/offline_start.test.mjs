// The installed game starts without a network: after a visit the service worker keeps the
// game's files; with the server gone, or the browser offline, a reload still reaches the first
// frame, and the configuration fetch still goes to the network and falls back to the game's own
// document. A new build's worker replaces the old copies. In the Android package, whose files
// are local and whose asset host answers no worker, the page registers none.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startServer } from '../../platform/web/page/serve.mjs';
import {
  closeGame, distDir, launchBrowser, openGame, prefsDocument, remoteConfiguration, screenshot, startGameServer,
  waitForFirstFrame, webOrigin,
} from './harness.mjs';

const CONFIG = '/remote-config.json';
const played = prefsDocument({ ints: { PlayedDragTutorial: 1 } });

async function waitForLine(game, fragment, timeout = 20000) {
  const end = Date.now() + timeout;
  while (!game.logs.some((l) => l.includes(fragment))) {
    if (Date.now() > end) throw new Error(`no "${fragment}" in the console: ${game.logs.slice(-20).join(' | ')}`);
    await game.page.waitForTimeout(100);
  }
}

// Polls `fn` in the page (it may be async) until it gives a truthy value.
async function waitInPage(page, fn, what, timeout = 30000) {
  const end = Date.now() + timeout;
  while (!(await page.evaluate(fn))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(200);
  }
}

const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker?.controller != null, null,
                                                  { timeout: 30000, polling: 100 });

// What the worker keeps: cache name → the paths in it.
const kept = (page) => page.evaluate(async () => {
  const out = {};
  for (const key of await caches.keys()) {
    const cache = await caches.open(key);
    out[key] = (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
  }
  return out;
});

// The console errors a cut network brings from Chromium itself (the configuration fetch, the
// page's icon), not from the page.
const cutNetworkNoise = /Failed to load resource: (net::ERR_(INTERNET_DISCONNECTED|CONNECTION_REFUSED)|the server responded with a status of 503)/;

describe('starting the installed game offline', { skip: webOrigin ? 'the package serves its own files' : false }, () => {
  // The first start applied the served document; a later start that cannot reach the server
  // keeps it rather than going back to the game's own.
  const fallback = 'Configuration not fetched: the values applied in earlier runs stay in force';
  const ways = [
    { name: 'with the server stopped', cut: (game, server) => server.close(), config: fallback },
    { name: 'with the browser offline', cut: (game) => game.context.setOffline(true), config: fallback },
    // The game's files answer 503 while the configuration is still served: the kept files
    // start the game, and the configuration still comes from the server.
    {
      name: 'with the server answering errors',
      cut: (game, server, routes) => {
        for (const f of ['/', '/index.html', '/heptad.js', '/heptad.wasm'])
          routes[f] = { status: 503, type: 'text/plain', body: 'down for maintenance\n' };
      },
      config: 'Fetch completed successfully!',
    },
  ];
  for (const way of ways) {
    test(`reaches its first frame ${way.name}, and the configuration is still asked for`, async () => {
      const routes = { [CONFIG]: { body: remoteConfiguration() } };
      const server = await startGameServer(routes);
      const browser = await launchBrowser();
      try {
        const game = await openGame(browser, server, { prefs: played, query: `config=${CONFIG}` });
        await waitForLine(game, 'Fetch completed successfully!');
        // The served values are applied on the frame after the fetch: only what was applied is
        // kept for the next start.
        await waitForLine(game, 'thanh cong roi');
        await controlled(game.page);
        const caches = await kept(game.page);
        const names = Object.keys(caches);
        assert.equal(names.length, 1, `one cache: ${names}`);
        assert.match(names[0], /^heptad-[0-9a-f]{16}$/, 'named after the build');
        for (const f of ['/index.html', '/heptad.js', '/heptad.wasm', '/manifest.webmanifest', '/icon-192.png'])
          assert.ok(caches[names[0]].includes(f), `${f} kept: ${caches[names[0]]}`);
        assert.ok(!caches[names[0]].includes(CONFIG), 'the configuration is not kept');

        await way.cut(game, server, routes);
        game.logs.length = 0;
        await game.page.reload();
        await waitForFirstFrame(game.page);
        await waitForLine(game, way.config);
        if (way.config === fallback) {
          assert.ok(game.logs.some((l) => l.includes('Fetch encountered an error.')), 'the configuration was asked of the network');
          assert.ok(!game.logs.some((l) => l.includes('Applying the local configuration')), 'the served values stay');
        }
        await screenshot(game.page, `offline-start-${way.name.split(' ').pop()}`);
        const errors = (await closeGame(game)).filter((e) => !cutNetworkNoise.test(e));
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }

  test('the worker is served as a script, and the build has filled in its files', async () => {
    const server = await startGameServer();
    try {
      const answer = await fetch(`${server.url}sw.js`);
      assert.equal(answer.status, 200);
      // A worker script of any other type is refused by the browser.
      assert.match(answer.headers.get('content-type'), /^text\/javascript/);
      const build = /^const BUILD = \{ version: '([0-9a-f]{16})', files: \[(.*)\] \};$/m.exec(await answer.text());
      assert.ok(build, 'scripts/build-web.sh wrote the BUILD line');
      const files = build[2].split(', ').map((f) => f.replace(/'/g, ''));
      for (const f of ['index.html', 'heptad.js', 'heptad.wasm', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'])
        assert.ok(files.includes(f), `${f} in ${files}`);
      assert.ok(!files.includes('sw.js'), 'the worker does not keep itself');
    } finally {
      await server.close();
    }
  });

  test('a new build replaces the copies of the old one', async () => {
    const dist = mkdtempSync(path.join(tmpdir(), 'heptad-dist-'));
    cpSync(distDir, dist, { recursive: true });
    const server = await startServer({ root: dist, port: 0 });
    const browser = await launchBrowser();
    try {
      const context = await browser.newContext();
      const first = await context.newPage();
      await first.goto(server.url);
      await waitForFirstFrame(first);
      await controlled(first);
      const before = Object.keys(await kept(first));
      assert.equal(before.length, 1);

      // The next build: another program text, and so another worker.
      const script = path.join(dist, 'heptad.js');
      writeFileSync(script, readFileSync(script, 'utf8') + '\n// rebuilt\n');
      const worker = path.join(dist, 'sw.js');
      writeFileSync(worker, readFileSync(worker, 'utf8').replace(/version: '[0-9a-f]+'/, "version: '00000000000000ff'"));
      await first.reload();
      await waitForFirstFrame(first);
      // The new worker installs beside the running one and takes over once its page has gone.
      await waitInPage(first, async () => (await navigator.serviceWorker.getRegistration())?.waiting != null,
                       'the new worker installed and waiting');
      assert.deepEqual(Object.keys(await kept(first)).sort(), [before[0], 'heptad-00000000000000ff'].sort(),
                       'the running game keeps its copies while the new ones arrive');
      await first.close();
      const second = await context.newPage();
      await second.goto(server.url);
      await waitForFirstFrame(second);
      await waitInPage(second, async () => {
        const keys = await caches.keys();
        return keys.length === 1 && keys[0] === 'heptad-00000000000000ff';
      }, 'only the new copies kept');
      const after = await kept(second);
      assert.deepEqual(Object.keys(after), ['heptad-00000000000000ff'], `old cache ${before[0]} deleted`);
      const text = await second.evaluate(async () => (await caches.match('heptad.js')).text());
      assert.ok(text.endsWith('\n// rebuilt\n'), 'the new program is the one kept');
      await context.close();
    } finally {
      await browser.close();
      await server.close();
      rmSync(dist, { recursive: true, force: true });
    }
  });
});

describe('the Android package', { skip: webOrigin ? false : 'only over the package\'s files' }, () => {
  test('registers no service worker', async () => {
    const server = await startGameServer();
    const browser = await launchBrowser();
    try {
      const context = await browser.newContext();
      // Counts the page's attempts, whatever would become of them at this origin.
      await context.addInitScript(() => {
        window.heptadWorkerRegistrations = 0;
        const container = navigator.serviceWorker;
        if (!container) return;
        const register = container.register.bind(container);
        container.register = (...args) => {
          ++window.heptadWorkerRegistrations;
          return register(...args);
        };
      });
      const page = await context.newPage();
      await page.goto(server.url);
      await waitForFirstFrame(page);
      await page.waitForTimeout(1000);
      assert.equal(await page.evaluate(() => window.heptadWorkerRegistrations), 0);
      await context.close();
    } finally {
      await browser.close();
      await server.close();
    }
  });
});
