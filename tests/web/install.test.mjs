// Installability: Chromium itself judges the page, manifest and icons (no errors from its own
// installability check), and the generated icons are what the manifest says: the right sizes,
// opaque, in the theme colour, with the art inside the circle a maskable icon may be cut to.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { closeGame, distDir, launchBrowser, openGame, startGameServer, waitForFirstFrame } from './harness.mjs';
import { decodePng, pixelAt } from './png.mjs';

const manifest = () => JSON.parse(readFileSync(path.join(distDir, 'manifest.webmanifest'), 'utf8'));
const hex = (rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');

describe('installing the web game', () => {
  let server;
  before(async () => {
    server = await startGameServer();
  });
  after(async () => {
    await server?.close();
  });

  test('Chromium finds the page installable', async () => {
    // Installability is never granted in an incognito profile: a real one, thrown away after.
    const profile = mkdtempSync(path.join(tmpdir(), 'heptad-profile-'));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.HEPTAD_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
    });
    try {
      const page = context.pages()[0] ?? (await context.newPage());
      await page.goto(server.url);
      await waitForFirstFrame(page);
      const cdp = await context.newCDPSession(page);
      const app = await cdp.send('Page.getAppManifest');
      assert.equal(app.url, `${server.url}manifest.webmanifest`);
      assert.deepEqual(app.errors, []);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  test('a first visit downloads at most 1 MB, and no worker script', async () => {
    // A server of its own, so only this visit is counted.
    const counted = await startGameServer();
    const browser = await launchBrowser();
    try {
      const game = await openGame(browser, counted);
      await game.page.waitForTimeout(3000);  // the page's icon comes after the first frame
      const { bodyBytes, requests, paths } = counted.stats;
      console.log(`first visit: ${bodyBytes} bytes in ${requests} answers (${paths.join(' ')})`);
      assert.ok(bodyBytes <= 1048576, `${bodyBytes} bytes in ${requests} answers`);
      assert.ok(!paths.some((p) => p.endsWith('.worker.js')), `no worker script asked for: ${paths.join(' ')}`);
      assert.deepEqual(await closeGame(game), []);
    } finally {
      await browser.close();
      await counted.close();
    }
  });

  test('the manifest describes a portrait standalone app in the game colours', () => {
    const m = manifest();
    assert.equal(m.name, 'Heptad');
    assert.equal(m.display, 'standalone');
    assert.equal(m.orientation, 'portrait');
    assert.equal(m.theme_color, m.background_color);
    const purposes = new Set(m.icons.map((i) => `${i.sizes} ${i.purpose}`));
    for (const want of ['192x192 any', '512x512 any', '512x512 maskable']) assert.ok(purposes.has(want), want);
  });

  test('every icon is an opaque square of its size with the dice inside the safe circle', () => {
    const m = manifest();
    for (const src of new Set(m.icons.map((i) => i.src))) {
      const listed = m.icons.find((i) => i.src === src);
      const size = Number(listed.sizes.split('x')[0]);
      const image = decodePng(readFileSync(path.join(distDir, src)));
      assert.deepEqual([image.width, image.height], [size, size], src);
      if (image.channels === 4)
        for (let k = 3; k < image.data.length; k += 4) assert.equal(image.data[k], 255, `${src}: opaque`);
      const bg = pixelAt(image, 0, 0);
      assert.equal(hex(bg), m.background_color.toLowerCase(), `${src}: the corner is the background colour`);
      // Everything that is not background lies within 40 % of the side from the centre (the
      // maskable safe zone), and the art fills a good part of it.
      let art = 0, outside = 0;
      const c = (size - 1) / 2;
      for (let y = 0; y < size; ++y)
        for (let x = 0; x < size; ++x) {
          const p = pixelAt(image, x, y);
          if (Math.abs(p[0] - bg[0]) + Math.abs(p[1] - bg[1]) + Math.abs(p[2] - bg[2]) <= 12) continue;
          ++art;
          if (Math.hypot(x - c, y - c) > 0.4 * size) ++outside;
        }
      assert.equal(outside, 0, `${src}: art outside the safe circle`);
      assert.ok(art > 0.2 * size * size, `${src}: the dice covers ${(art / (size * size)).toFixed(2)} of the icon`);
    }
  });
});
