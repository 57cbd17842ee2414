// The music in the browser, seen from Web Audio's side: while it plays and nobody touches the
// board, the track is one looped source that the browser plays by itself (its 16-bit samples in
// an audio worklet: no buffers queued again, no panner, no script processor; the worklet plays
// what a Web Audio buffer of the same samples would) and the page runs no animation frames
// and no interval; a hidden page is silent with its context suspended and plays on when it is
// back; an effect plays over the music at once; the music switch stops the track and brings it
// back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { centre, closeGame, findItem, gameAndBrowser, openGame, prefsDocument, waitForProbe } from './harness.mjs';

// Installed before the page's first script: counts the page's animation-frame and interval
// callbacks and every Web Audio node made, and keeps a record of each buffer source started
// (its loop, length, when it was asked to start against the context's clock, and whether it
// was stopped or ended).
const hookAudio = () => {
  const seen = { frames: 0, intervals: 0, made: {}, started: [], hints: [] };
  window.heptadAudio = seen;
  const wrap = (name, kind) => {
    const original = window[name];
    window[name] = function (fn, ...rest) {
      if (typeof fn !== 'function') return original.call(window, fn, ...rest);
      return original.call(window, function (...args) { seen[kind]++; return fn.apply(this, args); }, ...rest);
    };
  };
  wrap('requestAnimationFrame', 'frames');
  wrap('setInterval', 'intervals');
  const proto = BaseAudioContext.prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    // (the prototype's other properties are getters that throw without a context)
    if (!/^create[A-Z]/.test(name) || name === 'createBuffer') continue;
    const original = proto[name];
    if (typeof original !== 'function') continue;
    proto[name] = function (...args) {
      seen.made[name.slice(6)] = (seen.made[name.slice(6)] ?? 0) + 1;
      return original.apply(this, args);
    };
  }
  const Original = window.AudioContext;
  window.AudioContext = class extends Original {
    constructor(options) {
      super(options);
      seen.hints.push(options?.latencyHint ?? 'default');
    }
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
    const record = { loop: this.loop, seconds: this.buffer?.duration ?? 0, late: when - this.context.currentTime,
                     stopped: false, ended: false };
    this.heptadRecord = record;
    this.addEventListener('ended', () => { record.ended = true; });
    seen.started.push(record);
    return start.call(this, when, ...rest);
  };
  // A track held as 16-bit samples: a worklet node, told by messages to play and to stop.
  seen.held = [];
  const Worklet = window.AudioWorkletNode;
  if (Worklet) {
    window.AudioWorkletNode = class extends Worklet {
      constructor(context, name, options) {
        super(context, name, options);
        if (name !== 'heptad-music') return;
        const { rate } = options.processorOptions;
        const held = { pcm: null, rate };
        seen.held.push(held);
        let record = null;
        const post = this.port.postMessage.bind(this.port);
        this.port.postMessage = (m, ...rest) => {
          if (m.pcm) held.pcm = m.pcm.slice();  // the page moves its samples to the worklet
          const pcm = held.pcm ?? [];
          if (m.play !== undefined) {
            if (record) record.stopped = true;
            record = { loop: !!m.loop, seconds: pcm.length / rate, late: 0, stopped: false, ended: false, held: true };
            seen.started.push(record);
          }
          if ((m.stop || m.drop) && record) record.stopped = true;
          return post(m, ...rest);
        };
      }
    };
  }
  const stop = AudioBufferSourceNode.prototype.stop;
  AudioBufferSourceNode.prototype.stop = function (...args) {
    if (this.heptadRecord) this.heptadRecord.stopped = true;
    return stop.apply(this, args);
  };
};

// What the page's audio is doing now.
const state = (page) => page.evaluate(() => {
  const contexts = typeof AL !== 'undefined' && AL.contexts ? Object.values(AL.contexts).filter((c) => c && c.audioCtx) : [];
  const seen = window.heptadAudio;
  return {
    states: contexts.map((c) => c.audioCtx.state),
    clock: contexts.length ? contexts[0].audioCtx.currentTime : 0,
    frames: seen.frames, intervals: seen.intervals, made: { ...seen.made }, hints: [...seen.hints],
    started: seen.started.map((r) => ({ ...r })),
    engineFrames: Module._heptad_frame(), idle: Module._heptad_idle(),
  };
});
// The music: sources started looping on a buffer of a track's length (tens of seconds).
const tracks = (s) => s.started.filter((r) => r.loop && r.seconds > 30);
const playing = (r) => !r.stopped && !r.ended;

// Waits from this side, so the page runs no timers of the test's own.
async function until(page, check, what, timeout = 30000) {
  const end = Date.now() + timeout;
  let last = null;
  for (;;) {
    last = await state(page);
    if (check(last)) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify({ ...last, started: last.started.length })}`);
    await page.waitForTimeout(100);
  }
}

async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

async function click(page, path) {
  const item = await waitForProbe(page, (q) => findItem(q, path), path);
  const at = centre(item);
  await page.mouse.click(at.x, at.y);
}

describe('music in the browser', () => {
  const env = gameAndBrowser();
  // A returning player's game on a page whose audio is watched (hookAudio), after any
  // `before` script of the page's own.
  const openHooked = (before = null) => openGame({ newContext: async (o) => {
    const context = await env.browser.newContext(o);
    if (before) await context.addInitScript(before);
    await context.addInitScript(hookAudio);
    return context;
  } }, env.server, { prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } }) });

  test('plays as one looped source while the page idles, follows visibility and the music switch', async () => {
    const game = await openHooked();
    const { page } = game;
    // The track starts after a short pause and fades in; then the page idles.
    await until(page, (s) => tracks(s).some(playing) && s.idle === 1 && s.states.every((x) => x === 'running'),
                'the music to play on an idle page');
    // A stretch of 3 s in which the game itself stood still (a banner's turn may wake it for a
    // while; then the next stretch is taken).
    let before, after;
    for (let attempt = 0; attempt < 4; ++attempt) {
      before = await state(page);
      await page.waitForTimeout(3000);
      after = await state(page);
      if (after.engineFrames - before.engineFrames <= 5) break;
    }
    assert.ok(after.engineFrames - before.engineFrames <= 5, `the game kept running frames: ${after.engineFrames - before.engineFrames}`);
    assert.equal(after.frames - before.frames, 0, 'animation frames in 3 s idle with the music on');
    assert.equal(after.intervals - before.intervals, 0, 'interval callbacks in 3 s idle with the music on');
    assert.equal(after.started.length, before.started.length, 'sources started while idle: the track is queued again');
    assert.equal(tracks(after).filter(playing).length, 1, 'one track playing');
    assert.ok(after.clock - before.clock > 1, `the audio clock moved ${after.clock - before.clock} s in 3 s`);
    assert.deepEqual(after.states, ['running']);
    assert.equal(after.made.Panner ?? 0, 0, 'panners made for sounds that are not placed in space');
    assert.equal(after.made.ScriptProcessor ?? 0, 0, 'script processors made');
    assert.deepEqual(after.hints, ['playback'], 'the latency the audio context asks for');
    assert.ok(tracks(after).filter(playing).every((r) => r.held), 'a track playing from a float buffer, not its 16-bit samples');

    // A hidden page is silent (its context suspended) and plays the same track on when back.
    const track = tracks(after).findIndex(playing);
    await setHidden(page, true);
    await until(page, (s) => s.states.every((x) => x === 'suspended'), 'the context to suspend with the page hidden', 5000);
    await setHidden(page, false);
    const back = await until(page, (s) => s.states.every((x) => x === 'running'), 'the context to resume with the page back', 5000);
    assert.ok(playing(back.started[track]), 'the track plays on after the page was hidden');
    assert.equal(tracks(back).length, tracks(after).length, 'no new track started for the page coming back');

    // An effect over the music, at once: the back key opens the settings, whose "how to play"
    // button clicks (and opens the rules' card, which its own button closes again).
    await page.keyboard.press('Escape');
    await click(page, 'how to play');
    const clicked = await until(page, (s) => s.started.length > back.started.length, 'the click to play', 5000);
    const effect = clicked.started.at(-1);
    assert.ok(!effect.loop && effect.seconds < 1, `an effect started: ${JSON.stringify(effect)}`);
    assert.ok(effect.late < 0.05, `the effect was set to start ${effect.late} s after it was asked for`);
    assert.ok(playing(clicked.started[track]), 'the track plays on under the effect');
    await click(page, 'HowToPlay/close');
    await waitForProbe(page, (q) => !findItem(q, 'HowToPlay/close'), 'the rules\' card to close');

    // The music switch: off stops the track and nothing starts in its place; on brings one back.
    await click(page, 'SettingPanel/card/music');
    const off = await until(page, (s) => !tracks(s).some(playing), 'the track to stop with the music off', 5000);
    await page.waitForTimeout(1000);
    const stillOff = await state(page);
    assert.equal(tracks(stillOff).length, tracks(off).length, 'a track started with the music off');
    await click(page, 'SettingPanel/card/music');
    await until(page, (s) => tracks(s).length > tracks(off).length && tracks(s).some(playing),
                'a track to start with the music back on', 15000);
    assert.deepEqual(await closeGame(game), []);
  });

  // The fade-in is a gain ramp that Web Audio plays by itself: the level climbs on the same line
  // as when each frame stepped it (0.2 of full volume a second, to half volume, through the
  // source's √½), while the game's loop rests instead of running a frame for each step.
  test('the music fades in on its line while the loop rests', async () => {
    const game = await openHooked();
    const { page } = game;
    const sample = () => page.evaluate(() => {
      const c = Object.values(AL.contexts).find((x) => x && x.heptadMusic);
      const t = c ? Object.values(c.heptadMusic.tracks).find((x) => x.playing) : null;
      return t ? { clock: c.audioCtx.currentTime, gain: t.gain.gain.value, running: c.audioCtx.state === 'running',
                   engineFrames: Module._heptad_frame() } : null;
    });
    const end = Date.now() + 30000;
    let first = null;
    while (!first || !first.running) {
      assert.ok(Date.now() < end, 'timed out waiting for a track to play');
      first = await sample();
      if (!first) await page.waitForTimeout(20);
    }
    // (a gain's value is the one the audio thread last computed: let it run a little first)
    const playedAt = first.clock;
    while (first.clock - playedAt < 0.05) {
      await page.waitForTimeout(20);
      first = await sample();
    }
    const samples = [first];
    while (samples.at(-1).clock - first.clock < 3.2) {
      await page.waitForTimeout(100);
      samples.push(await sample());
    }
    const top = 0.5 * Math.SQRT1_2;
    const slope = 0.2 * Math.SQRT1_2;
    assert.ok(first.gain < top - 0.05, `the track started at ${first.gain}, not in its fade`);
    // The line through the first sample: the level at each later one is on it (within a
    // frame's step either side), capped at half volume.
    for (const s of samples) {
      const expected = Math.min(top, first.gain + slope * (s.clock - first.clock));
      assert.ok(Math.abs(s.gain - expected) < slope / 30 + 1e-3,
                `level ${s.gain} at ${(s.clock - first.clock).toFixed(3)} s into the fade, the line says ${expected}`);
    }
    assert.ok(Math.abs(samples.at(-1).gain - top) < 1e-4, `the fade ends at ${samples.at(-1).gain}`);
    // Through the fade's seconds the loop ran a few frames (a banner's turn may add some), not
    // one for each step of the level.
    const ran = samples.at(-1).engineFrames - first.engineFrames;
    assert.ok(ran <= 40, `the game ran ${ran} frames while the music faded in`);
    assert.deepEqual(await closeGame(game), []);
  });

  // The track the game holds as 16-bit samples sounds as its float buffer did: the worklet's
  // output and a looped buffer source on the samples as floats (s / 32768, what Web Audio made of
  // them) are rendered offline from a second before the loop's end, across the seam, at the
  // track's own rate (the same floats) and at 48 kHz (both stepping between samples).
  test('a track held as 16-bit samples plays as its float buffer did', async () => {
    const game = await openHooked();
    const { page } = game;
    await until(page, (s) => tracks(s).some(playing), 'a track to play');
    const results = await page.evaluate(async () => {
      const c = Object.values(AL.contexts).find((x) => x && x.heptadMusic);
      const { pcm, rate } = window.heptadAudio.held.at(-1);
      const out = [];
      for (const contextRate of [rate, 48000]) {
        const frames = contextRate * 2;
        const from = pcm.length / rate - 1;
        const render = async (held) => {
          const ac = new OfflineAudioContext(1, frames, contextRate);
          let node;
          if (held) {
            await ac.audioWorklet.addModule(c.heptadMusic.url);
            node = new AudioWorkletNode(ac, 'heptad-music', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
                                                             processorOptions: { pcm, rate, play: from * rate, loop: true } });
          } else {
            const buffer = ac.createBuffer(1, pcm.length, rate);
            const data = buffer.getChannelData(0);
            for (let i = 0; i < pcm.length; ++i) data[i] = pcm[i] / 32768;
            node = ac.createBufferSource();
            node.buffer = buffer;
            node.loop = true;
            node.start(0, from);
          }
          node.connect(ac.destination);
          return (await ac.startRendering()).getChannelData(0);
        };
        const held = await render(true);
        const float = await render(false);
        let worst = 0, signal = 0, noise = 0;
        for (let i = 0; i < frames; ++i) {
          const d = held[i] - float[i];
          worst = Math.max(worst, Math.abs(d));
          signal += float[i] * float[i];
          noise += d * d;
        }
        out.push({ contextRate, worst, signalRms: Math.sqrt(signal / frames), snrDb: noise ? 10 * Math.log10(signal / noise) : Infinity });
      }
      return out;
    });
    for (const r of results) {
      assert.ok(r.signalRms > 0.01, `the track is heard in the window: ${JSON.stringify(r)}`);
      assert.ok(r.worst < 1 / 16384, `the held track differs from its float buffer: ${JSON.stringify(r)}`);
    }
    console.log(`held track vs float buffer: ${JSON.stringify(results.map((r) => ({ ...r, snrDb: String(r.snrDb) })))}`);
    assert.deepEqual(await closeGame(game), []);
  });

  // A page without audio worklets (not a secure context, an older browser) still plays the
  // music: the track goes into a Web Audio buffer as before.
  test('without audio worklets a track plays from a Web Audio buffer', async () => {
    const game = await openHooked(() => { delete window.AudioWorkletNode; });
    const s = await until(game.page, (x) => tracks(x).some(playing), 'a track to play without audio worklets');
    assert.ok(tracks(s).filter(playing).every((r) => !r.held && r.loop), JSON.stringify(tracks(s)));
    assert.deepEqual(await closeGame(game), []);
  });

  // The sources are played without a panner and with their gain scaled by √½: the browser's
  // panner puts a mono source on the listener at equal power (each side at cos(π/4)), while a
  // plain mono source reaches both sides whole. Rendered offline, both ways must match.
  test('a plain mono source at √½ gain is as loud as the panner made it', async () => {
    const game = await openGame(env.browser, env.server, {});
    const levels = await game.page.evaluate(async () => {
      const render = async (centred) => {
        const ac = new OfflineAudioContext(2, 4410, 44100);
        const buffer = ac.createBuffer(1, 4410, 44100);
        buffer.getChannelData(0).forEach((_, i, a) => { a[i] = Math.sin(i / 10); });
        const source = ac.createBufferSource();
        source.buffer = buffer;
        const gain = ac.createGain();
        source.connect(gain);
        if (centred) {
          const panner = ac.createPanner();  // as OpenAL's sources had it: at the listener
          gain.connect(panner).connect(ac.destination);
        } else {
          gain.gain.value = Math.SQRT1_2;
          gain.connect(ac.destination);
        }
        source.start();
        const out = await ac.startRendering();
        return [0, 1].map((c) => Math.sqrt(out.getChannelData(c).reduce((s, v) => s + v * v, 0) / out.length));
      };
      return { panned: await render(true), plain: await render(false) };
    });
    for (const c of [0, 1]) {
      assert.ok(Math.abs(levels.plain[c] - levels.panned[c]) < 1e-3 * levels.panned[c],
                `channel ${c}: ${levels.plain[c]} plain against ${levels.panned[c]} through the panner`);
    }
    assert.deepEqual(await closeGame(game), []);
  });
});
