// Promotion images in the browser: the game decodes them with the browser's own decoder (no
// decoder compiled in). A good PNG and a good JPEG come back as their pixels; the hostile
// sample files and other formats come back as "no image" with a reason, and the game goes
// on drawing frames. The bytes go through the game's test hook, as a download's would.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { closeGame, gameAndBrowser, openGame, prefsDocument, repoRoot } from './harness.mjs';

const hostile = (name) => [...readFileSync(path.join(repoRoot, 'tests', 'fixtures', 'hostile', name))];

// Decodes `bytes` (an array of numbers) in the page through the game; resolves with the
// hook's answer { width, height, reason, rgba }.
async function decode(page, bytes) {
  return page.evaluate(async (list) => {
    const handle = Module.ccall('heptad_image_probe_start', 'number', ['array', 'number'], [list, list.length]);
    if (!handle) throw new Error('the game has no image decoder');
    for (let i = 0; i < 600; ++i) {
      const answer = JSON.parse(Module.UTF8ToString(Module._heptad_image_probe_result(handle)));
      if (answer.done) return answer;
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error('no answer from the decoder');
  }, bytes);
}

// A picture drawn in the page and encoded by the browser: four flat 8 x 8 blocks.
const BLOCKS = [[220, 30, 30], [30, 200, 40], [20, 40, 210], [250, 250, 250]];
async function encodeBlocks(page, type) {
  return page.evaluate(async ([mime, blocks]) => {
    const canvas = document.createElement('canvas');
    canvas.width = 16;
    canvas.height = 16;
    const ctx = canvas.getContext('2d');
    blocks.forEach(([r, g, b], i) => {
      ctx.fillStyle = `rgb(${r},${g},${b})`;
      ctx.fillRect((i % 2) * 8, Math.floor(i / 2) * 8, 8, 8);
    });
    const blob = await new Promise((done) => canvas.toBlob(done, mime, 1.0));
    return [...new Uint8Array(await blob.arrayBuffer())];
  }, [type, BLOCKS]);
}

function blockColour(answer, block) {
  const x = (block % 2) * 8 + 4, y = Math.floor(block / 2) * 8 + 4;
  const i = (y * answer.width + x) * 4;
  return answer.rgba.slice(i, i + 4);
}

describe('promotion images in the browser', () => {
  const env = gameAndBrowser();

  test('a good PNG and JPEG decode to their pixels; hostile and other files give no image', async () => {
    const game = await openGame(env.browser, env.server, { prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }) });
    const { page } = game;

    for (const [type, tolerance] of [['image/png', 0], ['image/jpeg', 8]]) {
      const bytes = await encodeBlocks(page, type);
      const answer = await decode(page, bytes);
      assert.equal(answer.reason, '', `${type}: decoded`);
      assert.equal(answer.width, 16, type);
      assert.equal(answer.height, 16, type);
      assert.equal(answer.rgba.length, 16 * 16 * 4, type);
      BLOCKS.forEach((want, block) => {
        const got = blockColour(answer, block);
        for (let c = 0; c < 3; ++c)
          assert.ok(Math.abs(got[c] - want[c]) <= tolerance, `${type} block ${block} channel ${c}: ${got[c]} vs ${want[c]}`);
        assert.equal(got[3], 255, `${type} block ${block} is opaque`);
      });
    }

    const framesBefore = await page.evaluate(() => Module._heptad_frame());
    const refused = [
      { what: 'radiance HDR whose run never ends', bytes: hostile('hdr-rle-never-ends.hdr'), reason: 'not a PNG or JPEG' },
      { what: 'PNM whose header overflows', bytes: hostile('pnm-header-overflow.pnm'), reason: 'not a PNG or JPEG' },
      { what: 'JPEG with Huffman counts over 256', bytes: hostile('jpeg-huffman-counts-over-256.jpg'), reason: 'no picture size' },
      { what: 'GIF', bytes: [...Buffer.from('GIF89a\x01\x00\x01\x00\x00\x00\x00;', 'latin1')], reason: 'not a PNG or JPEG' },
      { what: 'empty', bytes: [], reason: 'empty' },
    ];
    // A PNG whose header claims a picture wider than the game takes, and one cut short.
    const png = await encodeBlocks(page, 'image/png');
    const wide = png.slice();
    wide[16] = 0; wide[17] = 1; wide[18] = 0; wide[19] = 0;  // width 65536
    refused.push({ what: 'PNG claiming 65536 pixels across', bytes: wide, reason: 'larger than 4096' });
    refused.push({ what: 'PNG cut short', bytes: png.slice(0, 40), reason: 'cannot decode' });
    for (const c of refused) {
      const answer = await decode(page, c.bytes);
      assert.equal(answer.width, 0, `${c.what}: no image`);
      assert.equal(answer.rgba.length, 0, `${c.what}: no pixels`);
      assert.ok(answer.reason.includes(c.reason), `${c.what}: "${answer.reason}" names "${c.reason}"`);
    }
    // The game ran on meanwhile (at its idle pace: a frame a second at least).
    await page.waitForFunction((before) => Module._heptad_frame() > before + 3, framesBefore, { timeout: 10000 });
    assert.deepEqual(await closeGame(game), [], 'no console errors');
  });
});
