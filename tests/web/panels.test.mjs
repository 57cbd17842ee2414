// The panels in the browser: the settings come in through their animation (the backdrop fading,
// the card growing, the buttons following) and go out the same way; and with a configuration
// that switches cross promotion on, the promoted app's icon shows in the top bar and its banner
// in the settings, each opening the promoted page when tapped. Screenshots of the moments
// half-way in and out, and of each placement, stay in build/web/shots/.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import {
  Pointer, centre, closeGame, findItem, gameAndBrowser, openGame, prefsDocument, probe, remoteConfiguration, screenshot,
  waitForProbe,
} from './harness.mjs';

const PROMOTED = 'https://example.org/apps/promoted';
const PAUSE = 'Canvas/pause';
const RESUME = 'SettingPanel/close';
const CARD = 'SettingPanel/card';
const MENU_ICON = 'CrossIconSlot/CrossIcon';
const SETTINGS_BANNER = 'SettingPanel/CrossBanner';

// A PNG of one colour, made here so the repository holds no image files.
function solidPng(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);  // 8-bit RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) rows.set([r, g, b, 255], y * (width * 4 + 1) + 1 + x * 4);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
                        chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

const returning = prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } });

const frame = (page) => page.evaluate(() => Module._heptad_frame());

// Probes as fast as the page answers until `done(probe)` holds; every probe on the way is kept,
// with the number of frames the game drew meanwhile. A loaded machine may draw a panel's whole
// animation in two or three long frames: only with enough frames must a moment on the way show.
// The wait is long because a two-core machine running the whole suite can take seconds for a tap
// to reach a page that is still busy starting; a panel that never settles still fails.
async function watch(page, done, what, timeout = 30000) {
  const seen = [];
  const first = await frame(page);
  const end = Date.now() + timeout;
  for (;;) {
    const p = await probe(page);
    seen.push(p);
    if (done(p)) return { seen, frames: (await frame(page)) - first };
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
  }
}
const ENOUGH_FRAMES = 8;

const alphaOf = (p, path) => findItem(p, path)?.alpha ?? 0;

describe('the panels', () => {
  const routes = {
    '/promo/icon.png': { type: 'image/png', body: solidPng(64, 64, [240, 90, 40]) },
    '/promo/banner.png': { type: 'image/png', body: solidPng(320, 80, [40, 130, 240]) },
  };
  const env = gameAndBrowser(routes);
  // The pictures' addresses name the server, known once it runs.
  before(() => {
    routes['/promo-config.json'] = {
      body: remoteConfiguration({
        enableCrossPromotion: 1, menuShowIcon: 1, endgameShowIcon: 1, settingShowBanner: 1, endgameShowBanner: 1,
        iconUrl: new URL('/promo/icon.png', env.server.url).href, bannerUrl: new URL('/promo/banner.png', env.server.url).href,
        androidApp: PROMOTED,
      }),
    };
  });

  test('the settings come in and go out through their animation, at a tap each way', async () => {
    const game = await openGame(env.browser, env.server, { prefs: returning });
    const { page } = game;
    const pointer = await Pointer.create(page, 'touch');
    const pause = await waitForProbe(page, (p) => findItem(p, PAUSE), 'the pause button');

    await pointer.tap(centre(pause));
    await screenshot(page, 'panels-settings-appearing');
    const coming = await watch(page, (p) => alphaOf(p, RESUME) >= 0.99, 'the settings at rest');
    const rest = coming.seen.at(-1);
    if (coming.frames >= ENOUGH_FRAMES) {
      assert.ok(coming.seen.some((p) => alphaOf(p, RESUME) < 0.99 && findItem(p, CARD)),
        `the card showed before its buttons had come in (${coming.frames} frames)`);
    }
    await screenshot(page, 'panels-settings');

    const resume = findItem(rest, RESUME);
    await pointer.tap(centre(resume));
    await screenshot(page, 'panels-settings-closing');
    const going = await watch(page, (p) => !findItem(p, CARD), 'the settings gone');
    if (going.frames >= ENOUGH_FRAMES) {
      assert.ok(going.seen.slice(0, -1).some((p) => findItem(p, CARD) && alphaOf(p, CARD) < 0.99),
        `the card faded out before the panel went (${going.frames} frames)`);
    }
    assert.deepEqual(await closeGame(game), []);
  });

  test('every promotion placement shows with its switch on and opens the promoted page', async () => {
    const game = await openGame(env.browser, env.server, { prefs: returning, query: 'config=/promo-config.json' });
    const { page } = game;
    // What the game opens, recorded instead of opening a tab.
    await page.evaluate(() => {
      window.heptadOpened = [];
      window.open = (address) => { window.heptadOpened.push(address); return null; };
    });
    const pointer = await Pointer.create(page, 'touch');
    const opened = () => page.evaluate(() => window.heptadOpened.splice(0));

    const icon = await waitForProbe(page, (p) => findItem(p, MENU_ICON), 'the icon in the top bar');
    await screenshot(page, 'panels-promotion-icon');
    await pointer.tap(centre(icon));
    assert.deepEqual(await opened(), [PROMOTED], 'the icon opens the promoted page');

    await pointer.tap(centre(await waitForProbe(page, (p) => findItem(p, PAUSE), 'the pause button')));
    const banner = await waitForProbe(page, (p) => (alphaOf(p, RESUME) >= 0.99 ? findItem(p, SETTINGS_BANNER) : null),
      'the banner in the settings');
    await screenshot(page, 'panels-promotion-settings-banner');
    await pointer.tap(centre(banner));
    assert.deepEqual(await opened(), [PROMOTED], 'the banner opens the promoted page');
    assert.deepEqual(await closeGame(game), []);
  });
});
