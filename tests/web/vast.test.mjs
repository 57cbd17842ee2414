// The VAST ad reader as the browser build has it (pugixml compiled from Debian's sources with
// Emscripten) and the browser's answer to "which video types do you play", through the game's
// test hooks: the IAB's samples read as on the desktop, and a media file is chosen by what
// this browser plays (a WebM-only ad plays here; a script-only one never does).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { closeGame, gameAndBrowser, openGame, prefsDocument, repoRoot } from './harness.mjs';

const sample = (name) => readFileSync(path.join(repoRoot, 'tests', 'fixtures', 'vast', name), 'utf8');

function linearAd(mediaFiles) {
  return `<VAST version="4.2"><Ad id="a1"><InLine><AdSystem>s</AdSystem><AdTitle>t</AdTitle>
    <Impression><![CDATA[https://t.test/imp]]></Impression><Creatives><Creative id="c1"><Linear>
    <Duration>00:00:10</Duration><MediaFiles>${mediaFiles}</MediaFiles></Linear></Creative></Creatives>
    </InLine></Ad></VAST>`;
}
const media = (id, type, extra = '') =>
  `<MediaFile id="${id}" delivery="progressive" type="${type}" width="1280" height="720"${extra}><![CDATA[https://m.test/${id}]]></MediaFile>`;

async function canPlay(page, mime) {
  return page.evaluate((m) => Module.ccall('heptad_can_play_video_type', 'number', ['string'], [m]), mime);
}

async function read(page, xml, width = 1080, height = 1920) {
  return page.evaluate(([x, w, h]) =>
    JSON.parse(Module.ccall('heptad_vast_read', 'string', ['string', 'number', 'number'], [x, w, h])), [xml, width, height]);
}

describe('VAST reading in the browser', () => {
  const env = gameAndBrowser();

  test('the video-type predicate says what Chromium plays, and only for video types', async () => {
    const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }) });
    const { page } = game;
    const rows = [
      ['video/mp4', 1],
      ['video/mp4; codecs="avc1.42E01E, mp4a.40.2"', 1],
      ['video/webm', 1],
      ['video/webm; codecs="vp9"', 1],
      ['application/javascript', 0],
      ['application/x-shockwave-flash', 0],
      ['video/x-flv', 0],
      ['audio/mp4', 0],    // the browser plays it, but it is no video
      ['image/png', 0],
      ['', 0],
      ['video/' + 'x'.repeat(300), 0],
    ];
    for (const [mime, want] of rows) {
      assert.equal(await canPlay(page, mime), want, `${mime.slice(0, 40)}`);
      assert.equal(await canPlay(page, mime), want, `${mime.slice(0, 40)}, asked again (kept answer)`);
    }
    assert.deepEqual(game.errors, []);
    await closeGame(game);
  });

  test('the build reads the IAB samples and chooses media by what the browser plays', async () => {
    const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }) });
    const { page } = game;

    const inline = await read(page, sample('iab-4.2/Inline_Linear_Tag-test.xml'));
    assert.equal(inline.ok, true, inline.message);
    assert.equal(inline.ad.id, '20001');
    assert.equal(inline.ad.creativeId, '5480');
    assert.equal(inline.ad.media.id, '5241', 'the 1280x720 file is nearest a 1080x1920 box');
    assert.equal(inline.ad.durationMs, 16000);
    assert.deepEqual(inline.ad.impressions, ['https://example.com/track/impression']);
    assert.equal(inline.ad.mediaFiles.length, 3);

    const rows = [
      { what: 'a 3.0 sample', xml: sample('iab-3.0/Inline_Linear_Tag-test.xml'), ok: true },
      { what: 'a wrapper (nothing is fetched here)', xml: sample('iab-4.2/Wrapper_Tag-test.xml'), code: 301 },
      { what: 'WebM only: Chromium plays it', xml: linearAd(media('w', 'video/webm')), ok: true, mediaId: 'w' },
      { what: 'mp4 preferred size over a WebM further from the box',
        xml: linearAd(media('w', 'video/webm', ' bitrate="900"').replace('1280', '320').replace('720', '180') +
                      media('m', 'video/mp4', ' bitrate="900"')), ok: true, mediaId: 'm' },
      { what: 'Flash and FLV only', xml: linearAd(media('f', 'application/x-shockwave-flash') + media('v', 'video/x-flv')), code: 403 },
      { what: 'VPAID script only', xml: linearAd(media('j', 'application/javascript', ' apiFramework="VPAID"')), code: 403 },
      { what: 'no ad at all', xml: '<VAST version="4.2"><Error><![CDATA[https://t.test/e]]></Error></VAST>', code: 303 },
      { what: 'not XML', xml: '<VAST version="4.2"><Ad>', code: 100 },
    ];
    for (const row of rows) {
      const got = await read(page, row.xml);
      if (row.ok) {
        assert.equal(got.ok, true, `${row.what}: ${got.message}`);
        if (row.mediaId) assert.equal(got.ad.media.id, row.mediaId, row.what);
      } else {
        assert.equal(got.ok, false, row.what);
        assert.equal(got.code, row.code, `${row.what}: ${got.message}`);
      }
    }
    assert.deepEqual(game.errors, []);
    await closeGame(game);
  });
});
