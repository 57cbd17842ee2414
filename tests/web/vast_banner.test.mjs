// The VAST banner through the real page: the configuration names a banner tag, the ad server
// (an https origin answered inside the browser, as in vast_play.test.mjs) answers the IAB's own
// 4.2 NonLinear sample with its addresses pointing back to it and a small PNG as its picture.
// The page has no worker thread, so the banner is loaded answer by answer; its picture takes
// the VAST strip and its impression reaches the server.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { closeGame, gameAndBrowser, openGame, prefsDocument, remoteConfiguration, repoRoot, waitForProbe } from './harness.mjs';

const phone = { viewport: { width: 412, height: 732 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const sample = readFileSync(path.join(repoRoot, 'tests', 'fixtures', 'vast', 'iab-4.2', 'Inline_Non-Linear_Tag-test.xml'), 'utf8');
// A 4 by 2 PNG (the sample's address names a JPEG; the picture is known by its bytes).
const png = Buffer.from('89504e470d0a1a0a0000000d49484452000000040000000208060000007fa87d630000001249444154789c63f8cf'
  + 'c0f01f1933a00b00000f210ff10437c69f0000000049454e44ae426082', 'hex');
const AD_ORIGIN = 'https://ads.heptad.test';

function adServer(hits, served) {
  const doc = sample
    .replace(/https?:\/\/example\.com\/(?:track|tracking)\/([A-Za-z0-9-]+)/g, (m, name) => `${AD_ORIGIN}/t/${name}`)
    .replace('https://example.com/error', `${AD_ORIGIN}/t/error`)
    .replace(/https:\/\/mms\.businesswire\.com\/[^\]]*\.jpg/, `${AD_ORIGIN}/banner.png`);
  const cors = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
  return async (context) => {
    await context.route(`${AD_ORIGIN}/**`, (route) => {
      const url = new URL(route.request().url());
      if (url.pathname === '/banner.xml') return route.fulfill({ status: 200, headers: { ...cors, 'Content-Type': 'application/xml' }, body: doc });
      if (url.pathname === '/banner.png') {
        served.image += 1;
        return route.fulfill({ status: 200, headers: { ...cors, 'Content-Type': 'image/png' }, body: png });
      }
      if (url.pathname.startsWith('/t/')) {
        hits.push(url.pathname.slice(3));
        return route.fulfill({ status: 204, headers: { 'Cache-Control': 'no-store' }, body: '' });
      }
      return route.fulfill({ status: 404, body: '' });
    });
  };
}

describe('the VAST banner in the page', () => {
  const hits = [];
  const served = { image: 0 };
  const routes = {
    '/banner-config.json': {
      body: remoteConfiguration({ enableCrossPromotion: 0, vastBannerTag: `${AD_ORIGIN}/banner.xml` }),
    },
  };
  const env = gameAndBrowser(routes);

  test("a banner tag's picture shows in the strip and its impression arrives", async () => {
    const game = await openGame(env.browser, env.server, {
      ...phone,
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } }),
      query: 'config=/banner-config.json',
      onContext: adServer(hits, served),
    });
    const { page } = game;
    const strip = await waitForProbe(page, (q) => q.items.find((i) => i.path.startsWith('VastAdOverlay/banner') && i.kind === 'image'),
      'the VAST banner strip', 30000);
    assert.ok(strip.w > 0 && strip.h > 0, `the strip has a place: ${JSON.stringify(strip)}`);
    assert.equal(served.image, 1, 'the picture was fetched once');
    const end = Date.now() + 10000;
    while (!hits.includes('impression') && Date.now() < end) await new Promise((done) => setTimeout(done, 100));
    assert.deepEqual(hits, ['impression'], 'the impression arrived, nothing else');
    await waitForProbe(page, (q) => !q.items.some((i) => i.path.startsWith('DemoAdOverlay/banner')), 'no demo strip');
    assert.ok(!game.logs.some((l) => l.includes('VAST: no banner') || l.includes('banner refused')), 'no banner failed');
    assert.deepEqual(await closeGame(game), []);
  });
});
