// The page left alone on the board: the frame loop pauses (a few polls a second at most, and
// no new canvas frames once the renderer tells an unchanged frame), and a tap brings the frames back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { centre, closeGame, findItem, gameAndBrowser, openGame, prefsDocument, probe, waitForProbe } from './harness.mjs';

const returning = prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1, music: 1 } });
const counters = (page) => page.evaluate(() => ({
  frames: Module._heptad_frame(), presented: Module._heptad_frames_presented(), idle: Module._heptad_idle(),
}));

describe('idle page', () => {
  const env = gameAndBrowser();

  test('pauses while nothing moves and draws again on a tap', async () => {
    const game = await openGame(env.browser, env.server, { prefs: returning });
    const { page } = game;
    await page.waitForFunction(() => Module._heptad_idle() === 1, null, { timeout: 30000, polling: 100 });
    // The loop may first rest between two steps of the start (the banner arrives a moment
    // later): the board is unchanged once a second has passed without a new picture.
    for (let last = await counters(page), k = 0; k < 20; ++k) {
      await page.waitForTimeout(1000);
      const now = await counters(page);
      if (now.presented === last.presented) break;
      last = now;
    }
    const before = await counters(page);
    await page.waitForTimeout(2000);
    const after = await counters(page);
    // At most one poll a quarter second (and a little slack for the wait's edges).
    assert.ok(after.frames - before.frames <= 12, `${after.frames - before.frames} frames in 2 s idle`);
    const idleFrames = after.frames - before.frames;
    const idlePresents = after.presented - before.presented;
    if (idlePresents < idleFrames) assert.equal(idlePresents, 0, 'an unchanged board drew new canvas frames');
    else console.log(`note: the renderer does not tell unchanged frames yet (${idlePresents} presents)`);

    const pause = findItem(await probe(page), 'Canvas/pause');
    assert.ok(pause, 'the pause button is on the screen');
    const at = centre(pause);
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction((n) => Module._heptad_frames_presented() > n + 5, after.presented, { timeout: 5000 });
    assert.deepEqual(await closeGame(game), []);
  });

  // Every timer and animation-frame callback the page runs, counted from before its first
  // script; and what the game's OpenAL contexts are doing.
  const countCallbacks = () => {
    const calls = { interval: 0, timeout: 0, frame: 0, sounds: 0 };
    window.heptadCallbacks = calls;
    const wrap = (name, kind) => {
      const original = window[name];
      window[name] = function (fn, ...rest) {
        if (typeof fn !== 'function') return original.call(window, fn, ...rest);
        return original.call(window, function (...args) { calls[kind]++; return fn.apply(this, args); }, ...rest);
      };
    };
    wrap('setInterval', 'interval');
    wrap('setTimeout', 'timeout');
    wrap('requestAnimationFrame', 'frame');
    // Every sound Web Audio is asked to play (OpenAL plays each through one of these).
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) { calls.sounds++; return start.apply(this, args); };
  };
  const audioState = (page) => page.evaluate(() => {
    const all = typeof AL !== 'undefined' && AL.contexts ? Object.values(AL.contexts) : [];
    const contexts = all.filter((c) => c && c.audioCtx);
    return {
      states: contexts.map((c) => c.audioCtx.state),
      // OpenAL's sources playing, and the music tracks the page plays from their 16-bit samples
      playing: contexts.reduce((n, c) => n + Object.values(c.sources).filter((s) => s.state === 0x1012).length +
                                     Object.values(c.heptadMusic?.tracks ?? {}).filter((t) => t.playing).length, 0),
      calls: { ...window.heptadCallbacks },
      engineFrames: Module._heptad_frame(),
    };
  });
  // Waits from this side (page timers of the test's own would be counted).
  async function until(page, test, what, timeout = 30000) {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await test();
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await page.waitForTimeout(100);
    }
  }

  const cases = [
    // With the music off nothing sounds while idle: the audio context is suspended as well.
    { name: 'music off', ints: { music: 1 }, idleAudio: 'suspended' },
    // A playing track keeps the audio running, but not the page's timers or frames.
    // The track starts a few seconds after the board appears, by which time the loop has
    // already rested: the idle stretch is taken once it plays.
    { name: 'music on', ints: {}, idleAudio: 'running', track: true },
  ];
  for (const c of cases) {
    test(`${c.name}: no page timers or frames run while idle, and a tap is heard`, async () => {
      const counting = { newContext: async (o) => {
        const context = await env.browser.newContext(o);
        await context.addInitScript(countCallbacks);
        return context;
      } };
      const game = await openGame(counting, env.server, {
        prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1, ...c.ints } }),
      });
      const { page } = game;
      await until(page, () => page.evaluate(() => Module._heptad_idle() === 1), 'the loop to pause');
      // The context outlasts the last sound by a moment before it is suspended.
      await until(page, async () => {
        const a = await audioState(page);
        return a.states.length > 0 && a.states.every((s) => s === c.idleAudio) && (!c.track || a.playing > 0);
      }, `the audio context to be ${c.idleAudio} while idle${c.track ? ' with a track playing' : ''}`);
      // A stretch of 3 s in which the game itself stood still (a banner's turn or the next
      // track may wake it for a while; then the next stretch is taken).
      let before, after;
      for (let attempt = 0; attempt < 4; ++attempt) {
        before = await audioState(page);
        await page.waitForTimeout(3000);
        after = await audioState(page);
        if (after.engineFrames - before.engineFrames <= 5) break;
      }
      const ran = after.engineFrames - before.engineFrames;
      assert.ok(ran <= 5, `the game kept running frames: ${ran}`);
      assert.deepEqual(after.states, before.states.map(() => c.idleAudio), 'the audio context while idle');
      assert.equal(after.calls.interval - before.calls.interval, 0, 'interval callbacks in 3 s idle');
      assert.equal(after.calls.frame - before.calls.frame, 0, 'animation frames in 3 s idle');
      // The idle poll: at most one a second, and a little slack for the wait's edges.
      const timeouts = after.calls.timeout - before.calls.timeout;
      assert.ok(timeouts <= 5, `${timeouts} timeouts in 3 s idle`);

      // A button's click after the idle stretch is heard: the context runs and an OpenAL
      // source plays. The back key opens the settings; their "how to play" button clicks.
      await page.keyboard.press('Escape');
      const open = await waitForProbe(page, (q) => findItem(q, 'how to play'), 'the settings\' how to play button');
      const at = centre(open);
      await page.mouse.click(at.x, at.y);
      let last = null;
      const heard = await until(page, async () => {
        last = await audioState(page);
        return last.calls.sounds > after.calls.sounds && last.states.every((s) => s === 'running') ? last : null;
      }, 'a sound to play after the idle stretch', 5000).catch((e) => {
        throw new Error(`${e.message}: ${JSON.stringify(last)}`);
      });
      assert.ok(heard.calls.sounds > after.calls.sounds);
      assert.deepEqual(await closeGame(game), []);
    });
  }

  // A sound that starts while the context's suspend is still settling is heard: the browser
  // here holds every suspend until the test lets it settle, after the sound has started.
  test('a sound that starts while the audio context is being suspended is heard', async () => {
    const holdSuspends = () => {
      const held = [];
      window.heptadHeldSuspends = held;
      const suspend = AudioContext.prototype.suspend;
      AudioContext.prototype.suspend = function () {
        return new Promise((resolve, reject) => held.push(() => suspend.call(this).then(resolve, reject)));
      };
    };
    const holding = { newContext: async (o) => {
      const context = await env.browser.newContext(o);
      await context.addInitScript(countCallbacks);
      await context.addInitScript(holdSuspends);
      return context;
    } };
    const game = await openGame(holding, env.server, {
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1, music: 1 } }),
    });
    const { page } = game;
    // Nothing sounds on the board with the music off, so the game soon asks for a suspend (the
    // pointer moving over the canvas runs frames if the loop has rested before).
    await until(page, async () => {
      if (await page.evaluate(() => window.heptadHeldSuspends.length > 0)) return true;
      await page.mouse.move(40 + Math.random() * 40, 300);
      return false;
    }, 'the game to ask for a suspend');
    const quiet = await audioState(page);
    await page.keyboard.press('Escape');
    const open = await waitForProbe(page, (q) => findItem(q, 'how to play'), 'the settings\' how to play button');
    const at = centre(open);
    await page.mouse.click(at.x, at.y);
    await until(page, async () => (await audioState(page)).calls.sounds > quiet.calls.sounds, 'the click to play', 5000);
    await page.evaluate(() => { for (const settle of window.heptadHeldSuspends.splice(0)) settle(); });
    let last = null;
    await until(page, async () => {
      last = await audioState(page);
      return last.states.length > 0 && last.states.every((s) => s === 'running');
    }, 'the context to run again for the click', 3000).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(last)}`);
    });
    assert.deepEqual(await closeGame(game), []);
  });
});
