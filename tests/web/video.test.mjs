// What only a browser shows: the promotion video is a real <video> element that lies over the
// start video panel while it plays, keeps quiet when the player switched the music off, and
// goes when the panel is closed; and the game's sound, which the browser holds suspended
// until the player first touches the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../../platform/web/page/serve.mjs';
import {
  Pointer, centre, closeGame, distDir, findItem, gameAndBrowser, openGame, prefsDocument, probe, remoteConfiguration,
  waitForProbe,
} from './harness.mjs';

const VIDEO_ITEM = 'StartVideoPanel/video';
const CLOSE_ITEM = 'StartVideoPanel controls/close';

// A small clip made in a scratch page of the browser: a moving square on a canvas recorded
// with MediaRecorder, so the repository holds no media files.
async function recordClip(browser, seconds) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const base64 = await page.evaluate(async (ms) => {
    const canvas = document.createElement('canvas');
    canvas.width = 160;
    canvas.height = 90;
    document.body.appendChild(canvas);
    const g = canvas.getContext('2d');
    const recorder = new MediaRecorder(canvas.captureStream(30), { mimeType: 'video/webm;codecs=vp8' });
    const chunks = [];
    recorder.ondataavailable = (e) => e.data.size > 0 && chunks.push(e.data);
    const stopped = new Promise((done) => { recorder.onstop = done; });
    const t0 = performance.now();
    let drawing = true;
    const draw = () => {
      const t = (performance.now() - t0) / 1000;
      g.fillStyle = '#203060';
      g.fillRect(0, 0, 160, 90);
      g.fillStyle = '#f0c040';
      g.fillRect((t * 60) % 130, 30, 30, 30);
      if (drawing) requestAnimationFrame(draw);
    };
    draw();
    recorder.start(100);
    await new Promise((done) => setTimeout(done, ms));
    drawing = false;
    recorder.stop();
    await stopped;
    const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, seconds * 1000);
  await context.close();
  return Buffer.from(base64, 'base64');
}

// The <video> element's box relative to the canvas, and how far its playback has come.
function videoState(page) {
  return page.evaluate(() => {
    const v = document.getElementById('heptad-video');
    if (!v) return null;
    const c = document.getElementById('canvas').getBoundingClientRect();
    const r = v.getBoundingClientRect();
    return {
      x: r.left - c.left, y: r.top - c.top, w: r.width, h: r.height,
      src: v.currentSrc, muted: v.muted, time: v.currentTime, ready: v.readyState, width: v.videoWidth,
      error: v.error ? v.error.code : 0,
    };
  });
}

// The clip, served from another origin as a promoted app's media would be, with no CORS or
// resource-policy headers (the page is not isolated, so none are needed), and a
// configuration at /video-config.json on the game's server that plays it as the start video.
// Registered after gameAndBrowser(routes), whose browser records the clip.
function promotionVideo(env, routes) {
  const media = {};
  before(async () => {
    const clip = await recordClip(env.browser, 4);
    media.server = await startServer({
      root: distDir,
      port: 0,
      routes: {
        '/promo.webm': {
          type: 'video/webm',
          body: clip,
        },
      },
    });
    media.url = new URL('/promo.webm', media.server.url).href;
    routes['/video-config.json'] = {
      body: remoteConfiguration({
        enableCrossPromotion: 1, startShowVideo: 1, videoUrl: media.url, androidApp: 'https://example.org/app',
      }),
    };
  });
  after(async () => {
    await media.server?.close();
  });
  return media;
}

// Waits until the <video> element has decoded frames and played a little (or failed).
async function waitForPlayback(page) {
  await page.waitForFunction(() => {
    const v = document.getElementById('heptad-video');
    return v && (v.error || (v.readyState >= 2 && v.currentTime > 0.3));
  }, null, { timeout: 15000, polling: 100 });
  return videoState(page);
}

describe('the promotion video', () => {
  // Answers are added once the clip exists and the media server's address is known.
  const routes = {};
  const env = gameAndBrowser(routes);
  const media = promotionVideo(env, routes);

  // The "music" key stores the inverse: 1 is off. A phone's screen has two device pixels to
  // the CSS pixel, which the element's box must not take on.
  const cases = [
    { name: 'with the music on it plays with sound', ints: {}, muted: false, dpr: 1 },
    { name: 'with the music off it plays muted (2x screen)', ints: { music: 1 }, muted: true, dpr: 2 },
  ];
  for (const c of cases) {
    test(`lies over the start panel, plays, and goes with the panel: ${c.name}`, async () => {
      const game = await openGame(env.browser, env.server, {
        prefs: prefsDocument({ ints: { PlayedDragTutorial: 1, ...c.ints } }),
        query: 'config=/video-config.json', deviceScaleFactor: c.dpr,
      });
      assert.equal(game.crossOriginIsolated, false, 'played in a page without cross-origin isolation');
      const { page } = game;
      const panel = await waitForProbe(page, (p) => findItem(p, VIDEO_ITEM), 'the start video panel');
      const v = await waitForPlayback(page);
      assert.equal(v.error, 0, 'the browser decoded the clip');
      assert.equal(v.src, media.url, 'it streams the configured address');
      assert.ok(v.width > 0, 'frames were decoded');
      for (const k of ['x', 'y', 'w', 'h'])
        assert.ok(Math.abs(v[k] - panel[k]) <= 2, `the element's ${k} ${v[k]} lies on the panel's ${panel[k]}`);
      assert.equal(v.muted, c.muted);

      // The element lets presses through: the panel's close control is tapped on the canvas.
      const close = await waitForProbe(page, (p) => findItem(p, CLOSE_ITEM), 'the close control');
      const pointer = await Pointer.create(page, 'mouse');
      await pointer.tap(centre(close));
      await page.waitForFunction(() => !document.getElementById('heptad-video'), null, { timeout: 5000, polling: 100 });
      assert.equal(findItem(await probe(page), VIDEO_ITEM), null, 'the panel is closed');
      assert.deepEqual(await closeGame(game), []);
    });
  }

  test('plays to the end of its clip and goes then, not at a guessed length', async () => {
    const game = await openGame(env.browser, env.server, {
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }), query: 'config=/video-config.json',
    });
    const { page } = game;
    await waitForPlayback(page);
    // Watch the element until it goes: it must have played (nearly) to the clip's end, and go
    // with it, well before the game's guessed length of 15 s.
    const started = Date.now();
    let last = null;
    for (;;) {
      const now = await page.evaluate(() => {
        const v = document.getElementById('heptad-video');
        return v && { t: v.currentTime, d: Number.isFinite(v.duration) ? v.duration : null };
      });
      if (!now) break;
      last = now;
      assert.ok(Date.now() - started < 12000, 'the element outlived its clip');
      await page.waitForTimeout(50);
    }
    assert.ok(last && last.d !== null, 'the clip\'s length was known before the element went');
    assert.ok(last.t >= last.d - 0.35, `the clip played to its end (${last.t} of ${last.d} s)`);
    assert.deepEqual(await closeGame(game), []);
  });
});

// Playwright runs page.evaluate as a user gesture, which would unlock the sound by itself: the
// sound tests read the page through the DevTools protocol, without one.
async function quietEvaluate(cdp, expression) {
  const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true, userGesture: false });
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
  return r.result.value;
}

async function quietWaitFor(cdp, expression, what, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await quietEvaluate(cdp, expression);
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

describe('the sound', () => {
  // What a browser does by default: no sound before the player's first gesture on the page.
  // (Chromium's 'user-gesture-required' holds back media elements only, not Web Audio.)
  const routes = {};
  const env = gameAndBrowser(routes, { autoplay: 'document-user-activation-required' });
  const media = promotionVideo(env, routes);

  // The state of every audio context the game's OpenAL made, and whether the page has seen a
  // gesture at all (it must not have, or the check proves nothing).
  const AUDIO = `({
    states: Object.values(typeof AL !== 'undefined' && AL.contexts ? AL.contexts : {}).filter((c) => c && c.audioCtx).map((c) => c.audioCtx.state),
    gesture: navigator.userActivation.hasBeenActive,
  })`;
  const VIEW = `JSON.parse(Module.UTF8ToString(Module._heptad_probe())).viewCss`;
  const FRAMES = `new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))`;

  const pointers = [
    { kind: 'mouse', context: {} },
    // A finger: to the browser touchstart is no gesture, the lift is.
    { kind: 'touch', context: { isMobile: true, hasTouch: true } },
  ];
  for (const p of pointers) {
    test(`starts on the first ${p.kind} tap on the canvas`, async () => {
      const game = await openGame(env.browser, env.server, {
        prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }), gestureFree: true, ...p.context,
      });
      const { page } = game;
      const cdp = await page.context().newCDPSession(page);
      // The sound opens after the first frame has gone out (a frame or two later on a slow
      // machine), so wait for the context before looking at it.
      const before = await quietWaitFor(cdp, `(() => { const a = ${AUDIO}; return a.states.length > 0 ? a : null; })()`,
        'the game to open its audio context');
      assert.equal(before.gesture, false, 'no gesture yet');
      assert.deepEqual(before.states, before.states.map(() => 'suspended'), 'nothing plays before a gesture');

      const view = await quietEvaluate(cdp, VIEW);
      const at = { x: view.x + view.width / 2, y: view.y + view.height / 2 };
      if (p.kind === 'mouse') {
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
        await quietEvaluate(cdp, FRAMES);
        await page.mouse.up();
      } else {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...at, id: 1 }] });
        await quietEvaluate(cdp, FRAMES);
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      }
      await quietWaitFor(cdp, `(${AUDIO}).states.every((s) => s === 'running')`, 'the audio context to run');
      assert.deepEqual(await closeGame(game), []);
    });
  }

  // The page going to the background (another app in front, the screen locked): the sound
  // stops with it and comes back with it. The page's visibility is set the way the browser
  // reports it, through document.hidden and its event.
  test('stops in the background and comes back in the foreground', async () => {
    const game = await openGame(env.browser, env.server, {
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }), gestureFree: true,
    });
    const { page } = game;
    const cdp = await page.context().newCDPSession(page);
    const view = await quietEvaluate(cdp, VIEW);
    await page.mouse.move(view.x + view.width / 2, view.y + view.height / 2);
    await page.mouse.down();
    await quietEvaluate(cdp, FRAMES);
    await page.mouse.up();
    await quietWaitFor(cdp, `(${AUDIO}).states.every((s) => s === 'running')`, 'the audio context to run');
    const setHidden = (hidden) => quietEvaluate(cdp, `(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => ${hidden} });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => '${hidden ? 'hidden' : 'visible'}' });
      document.dispatchEvent(new Event('visibilitychange'));
      return true;
    })()`);
    await setHidden(true);
    await quietWaitFor(cdp, `(${AUDIO}).states.every((s) => s === 'suspended')`, 'the sound to stop in the background');
    await setHidden(false);
    await quietWaitFor(cdp, `(${AUDIO}).states.every((s) => s === 'running')`, 'the sound to come back');
    assert.ok(game.logs.some((l) => l.includes('Heptad: sound paused in the background')));
    assert.deepEqual(await closeGame(game), []);
  });

  test('the start video, refused its sound before any gesture, gets it on the first tap', async () => {
    // Wider than the view: the tap lands on the canvas beside the view, where it hits nothing.
    const game = await openGame(env.browser, env.server, {
      prefs: prefsDocument({ ints: { PlayedDragTutorial: 1 } }), query: 'config=/video-config.json', gestureFree: true,
      viewport: { width: 600, height: 732 },
    });
    const { page } = game;
    const cdp = await page.context().newCDPSession(page);
    await quietWaitFor(cdp, `(() => { const v = document.getElementById('heptad-video'); return v && v.readyState >= 2 && v.currentTime > 0.3; })()`,
                       'the video to play', 15000);
    const before = await quietEvaluate(cdp, `({ muted: document.getElementById('heptad-video').muted, gesture: navigator.userActivation.hasBeenActive })`);
    assert.deepEqual(before, { muted: true, gesture: false }, 'the browser let it play muted only');

    const view = await quietEvaluate(cdp, VIEW);
    assert.ok(view.x > 20, 'there is room beside the view');
    await page.mouse.move(view.x / 2, view.y + view.height / 2);
    await page.mouse.down();
    await quietEvaluate(cdp, FRAMES);
    await page.mouse.up();
    await quietWaitFor(cdp, `(() => { const v = document.getElementById('heptad-video'); return v && !v.muted; })()`, 'the video to have sound');
    // Unmuted in the gesture the browser keeps playing it rather than pausing it.
    const t0 = await quietEvaluate(cdp, `document.getElementById('heptad-video').currentTime`);
    await quietWaitFor(cdp, `(() => { const v = document.getElementById('heptad-video'); return !v.paused && v.currentTime > ${t0}; })()`,
                       'the video to play on with sound');
    assert.deepEqual(await closeGame(game), []);
  });
});
