// VAST ads through the real page on a touch screen: the ad server is the loopback server, which
// answers the IAB's own 4.2 linear sample with every address in it pointing back to itself and
// the IAB's sample video as its media file. A full board ends the run with a VAST interstitial
// (skippable from its five seconds on); the continue offer's "WATCH AD" plays a VAST rewarded ad
// to its end. The video is a real <video> whose clock moves, and the server sees every
// impression and tracking address of the document, in the order they happen.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import {
  Pointer, centre, closeGame, dropPiece, findItem, gameAndBrowser, openGame, prefsDocument, probe, readPrefs, remoteConfiguration,
  repoRoot, waitForProbe, waitForSettledPiece,
} from './harness.mjs';

const phone = { viewport: { width: 412, height: 732 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const SKIP = 'VastAdOverlay/card/skip';
const CLOSE = 'VastAdOverlay/card/close';
const SKIP_AFTER = 5;

const sample = readFileSync(path.join(repoRoot, 'tests', 'fixtures', 'vast', 'iab-4.2', 'Inline_Linear_Tag-test.xml'), 'utf8');
const video = readFileSync(path.join(repoRoot, 'tests', 'fixtures', 'video', 'VAST-4.0-Short-Intro-low-resolution.mp4'));

// A full board that cannot merge (neighbours always differ) with one cell left and a 1 to
// drop there: the drop ends the run.
function fullRun() {
  const cells = [];
  for (let y = 0; y < 5; ++y) for (let x = 0; x < 5; ++x) cells.push(((x + 2 * y) % 5) + 2);
  cells[24] = 0;
  return {
    version: 1, width: 5, height: 5, cells, piece: [1], turn: 0, score: 30, combo: 0, comboSecondsLeft: 0,
    showAdOffset: 50, showInterAdId: 0, interstitialDue: false, boosterPoint: 0, changeDicePoint: 0,
    highestDice: 6, offerPending: false,
  };
}

// The ad server, at an https origin of its own (answered inside the browser, so the same test
// runs over the Android package's https origin, which may not reach a plain-http server): the
// sample with its addresses rewritten to it, the media files as the sample video, and every
// tracking address counted (in `hits`, by the name of its event). The tag and the video are
// answered with CORS, as an ad server answers them; the pings are sent without CORS.
const AD_ORIGIN = 'https://ads.heptad.test';
function adServer(hits, served) {
  const doc = sample
    .replace('<Linear>', `<Linear skipoffset="00:00:0${SKIP_AFTER}">`)
    .replace(/https?:\/\/example\.com\/(?:track|tracking)\/([A-Za-z0-9-]+)/g, (m, name) => `${AD_ORIGIN}/t/${name}`)
    .replace('https://example.com/error', `${AD_ORIGIN}/t/error`)
    .replace(/https:\/\/iab-publicfiles\.s3\.amazonaws\.com\/vast\//g, `${AD_ORIGIN}/media/`);
  const cors = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
  return async (context) => {
    await context.route(`${AD_ORIGIN}/**`, (route) => {
      const url = new URL(route.request().url());
      if (url.pathname === '/tag.xml') return route.fulfill({ status: 200, headers: { ...cors, 'Content-Type': 'application/xml' }, body: doc });
      if (url.pathname.startsWith('/media/')) {
        served.media += 1;
        return route.fulfill({ status: 200, headers: { ...cors, 'Content-Type': 'video/mp4' }, body: video });
      }
      if (url.pathname.startsWith('/t/')) {
        hits.push(url.pathname.slice(3));
        return route.fulfill({ status: 204, headers: { 'Cache-Control': 'no-store' }, body: '' });
      }
      return route.fulfill({ status: 404, body: '' });
    });
  };
}

// The ad's <video>: where its clock is and whether it shows a picture.
function adVideo(page) {
  return page.evaluate(() => {
    const v = document.getElementById('heptad-ad-video');
    if (!v) return null;
    const r = v.getBoundingClientRect();
    return { time: v.currentTime, paused: v.paused, ended: v.ended, width: v.videoWidth, w: r.width, h: r.height,
             muted: v.muted, times: window.heptadAdVideoTimes ?? null };
  });
}

async function waitFor(what, fn, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

describe('VAST ads in the page', () => {
  const routes = {};
  const hits = [];
  const served = { media: 0 };
  const onContext = adServer(hits, served);
  routes['/vast-config.json'] = {
    body: remoteConfiguration({ timeIntersitialDefault: 0, LevelAllowADS: 0, startShowVideo: 0, endgameShowVideo: 0,
                                enableCrossPromotion: 0 }),
  };
  const env = gameAndBrowser(routes);

  test('an interstitial skipped at its offset, then a rewarded ad watched to its reward, every ping counted', async () => {
    const game = await openGame(env.browser, env.server, {
      ...phone,
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 },
                             strings: { run_state: JSON.stringify(fullRun()) } }),
      query: `config=/vast-config.json&vast=${encodeURIComponent(`${AD_ORIGIN}/tag.xml`)}`,
      onContext,
    });
    const { page } = game;
    const pointer = await Pointer.create(page, 'touch');
    // Both full-screen units load their ad, media file included, before anything is shown.
    await waitFor('the media files fetched', () => served.media >= 1);
    await waitFor('both ads loaded', () => game.logs.filter((l) => l.includes('VAST: loaded ad 20001')).length >= 2 ||
                                         game.logs.some((l) => l.includes('VAST: no ad')));
    assert.ok(!game.logs.some((l) => l.includes('VAST: no ad')), 'no load failed');
    assert.deepEqual(hits, [], 'nothing is tracked before a show');

    // The 1 dropped on the last cell fills the board: the run's end shows the interstitial.
    await waitForSettledPiece(page, 1);
    await dropPiece(page, pointer, 1, [centre(findItem(await probe(page), 'Table/cell 24'))]);
    await waitForProbe(page, (q) => q.items.some((i) => i.path.startsWith('VastAdOverlay/card')), 'the VAST interstitial', 20000);

    const first = await waitFor('the ad video playing', async () => {
      const v = await adVideo(page);
      return v && v.time > 0.3 && v.width > 0 ? v : null;
    });
    assert.ok(first.w > 0 && first.h > 0, 'the <video> has a place on the page');
    const times = first.times;
    const toFrame = (times.firstFrame || times.playing) - times.opened;
    console.log(`vast: show to first video frame ${toFrame.toFixed(0)} ms (playing after ${(times.playing - times.opened).toFixed(0)} ms)`);

    // No skip before its offset; it appears once the video is there.
    const early = await adVideo(page);
    if (early.time < SKIP_AFTER - 0.5) assert.equal(findItem(await probe(page), SKIP), null, `no skip at ${early.time} s`);
    const skip = await waitForProbe(page, (q) => findItem(q, SKIP), 'the skip button', 20000);
    const atSkip = await adVideo(page);
    assert.ok(atSkip.time >= SKIP_AFTER - 0.25, `the skip button appeared at ${atSkip.time} s of the video`);
    assert.ok(atSkip.time < SKIP_AFTER + 2, `the skip button appeared in time (${atSkip.time} s)`);
    await pointer.tap(centre(skip));
    await waitForProbe(page, (q) => !q.items.some((i) => i.path.startsWith('VastAdOverlay/card')), 'the interstitial gone');
    assert.equal(await adVideo(page), null, 'the <video> goes with the ad');
    await waitFor('the interstitial pings', () => hits.length >= 3);
    assert.deepEqual(hits.slice(0, 3), ['impression', 'start', 'firstQuartile'], 'the interstitial was tracked in order');

    // The continue offer's "WATCH AD": the rewarded ad, not skippable, closable at complete.
    const watch = await waitForProbe(page, (q) => q.items.find((i) => i.path.includes('ContinuePanel') && i.path.endsWith('/continue')),
      'the continue offer', 20000);
    await page.waitForTimeout(500);
    await pointer.tap(centre(watch));
    await waitForProbe(page, (q) => q.items.some((i) => i.path.startsWith('VastAdOverlay/card')), 'the VAST rewarded ad', 20000);
    await waitFor('the rewarded video playing', async () => ((await adVideo(page))?.time ?? 0) > 0.3);
    const cells = async () => JSON.parse((await readPrefs(page))?.strings?.run_state ?? 'null')?.cells ?? null;
    const close = await waitForProbe(page, (q) => {
      if (findItem(q, SKIP)) throw new Error('a rewarded ad shows no skip button');
      return findItem(q, CLOSE);
    }, 'the close button at complete', 40000);
    const atClose = await adVideo(page);
    assert.ok(atClose === null || atClose.ended || atClose.time > 10, `closable only at the end (${atClose?.time} s)`);
    await waitFor('the rewarded pings', () => hits.length >= 10);
    assert.deepEqual(hits.slice(3), ['impression', 'start', 'firstQuartile', 'midpoint', 'progress-10', 'thirdQuartile', 'complete'],
      'the rewarded ad was tracked in order');
    await pointer.tap(centre(close));
    // The reward: the continue clears the two bottom rows of the full board.
    const cleared = await waitFor('the reward', async () => {
      const c = await cells();
      return c && c.slice(0, 10).every((v) => v === 0) ? c : null;
    }, 20000);
    assert.ok(cleared.slice(10).some((v) => v !== 0), 'only the bottom rows went');
    if (process.env.HEPTAD_VAST_LOGS) console.log(game.logs.filter((l) => /VAST|Video|Admob|Table/.test(l)).join('\n'));
    assert.equal(hits.length, 10, `no ping more than the document names: ${hits.join(', ')}`);
    assert.deepEqual(await closeGame(game), []);
  });
});
