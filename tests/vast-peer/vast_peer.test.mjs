// The game's VAST reader against a widely used JavaScript VAST client (@dailymotion/vast-client):
// both read every IAB sample and a set of wrapper chains of our own, served from local files,
// and what they make of each is compared field by field: the chosen ad and creative, the
// media files, the merged impression, tracking, click and error addresses, skip offset and
// duration, and the error code with the addresses it is reported to. Every difference is
// either none or a row of EXPECTED below with its reason; a new difference, or one that goes
// away, fails the test.
//
// Our side is build/ci/tests/vast_dump (the desktop build; VAST_DUMP names another).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DOMParser } from '@xmldom/xmldom';
import { VASTClient } from '@dailymotion/vast-client';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
const fixtures = path.join(repoRoot, 'tests', 'fixtures', 'vast');
const dumpTool = process.env.VAST_DUMP ?? path.join(repoRoot, 'build', 'ci', 'tests', 'vast_dump');
// The standard asks a player to accept five wrappers. vast-client's wrapperLimit counts the
// requests that reach a wrapper, the inline answer's included, so 6 lets it follow five as the
// game's reader does (with 5 it refuses the fifth wrapper with 302).
const PEER_WRAPPER_LIMIT = 6;

// vast-client reports errors by loading an image from each Error address (in a browser); here
// the image records the address it was given.
let pinged = [];
globalThis.window ??= globalThis;
globalThis.Image = class {
  set src(url) { pinged.push(url); }
};

// ---- the two readings -----------------------------------------------------------------------

// What the game's reader makes of the chain starting at `top`, answered from `files`
// (address -> file).
function ours(top, files) {
  const args = ['--tag', top];
  for (const [url, file] of Object.entries(files)) args.push('--map', url, file);
  const out = execFileSync(dumpTool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return JSON.parse(out);
}

async function peer(top, files) {
  const memory = new Map();
  const storage = { getItem: (k) => memory.get(k), setItem: (k, v) => memory.set(k, v) };
  const client = new VASTClient(0, 0, storage);
  const codes = [];
  client.getParser().on('VAST-error', (e) => codes.push(e.ERRORCODE));
  const urlHandler = {
    get: async (url) => {
      const file = files[url];
      if (!file) return { error: new Error(`no answer for ${url}`), statusCode: 404 };
      const text = readFileSync(file, 'utf8');
      return { xml: new DOMParser().parseFromString(text, 'text/xml'), details: { byteLength: text.length, statusCode: 200, rawXml: text } };
    },
  };
  pinged = [];
  let response = null;
  let thrown = null;
  try {
    response = await client.get(top, { urlHandler, wrapperLimit: PEER_WRAPPER_LIMIT });
  } catch (e) {
    thrown = e;
  }
  return { response, thrown, codes, pinged: [...pinged] };
}

// ---- both as one shape ------------------------------------------------------------------------

const sorted = (list) => [...list].sort();
const sortedKeys = (map) => Object.fromEntries(Object.keys(map).sort().map((k) => [k, sorted(map[k])]));
const seconds = (ms) => (ms === null || ms === undefined ? null : ms / 1000);

function trackingMap(list) {
  const map = {};
  for (const { event, offset, url } of list) {
    let key = event;
    if (event === 'progress') key = typeof offset === 'string' ? `progress-${offset}` : `progress-${offset / 1000}`;
    (map[key] ??= []).push(url);
  }
  return sortedKeys(map);
}

function fromOurs(r) {
  const pings = sorted(r.failures.flatMap((f) => f.errors.map((u) => u.replaceAll('[ERRORCODE]', String(f.code)))));
  if (!r.ok) return { code: r.code, errorPings: pings };
  const a = r.ad;
  let skip = a.skipOffset;
  if (typeof skip === 'string') skip = a.durationMs === null ? null : (a.durationMs / 1000) * (parseFloat(skip) / 100);
  else skip = seconds(skip);
  return {
    code: 0,
    errorPings: pings,
    adId: a.id,
    creativeId: a.creativeId,
    mediaFiles: a.mediaFiles.map((m) => ({ id: m.id, url: m.url, type: m.type, delivery: m.delivery, width: m.width, height: m.height, bitrate: m.bitrate, apiFramework: m.apiFramework })),
    impressions: sorted(a.impressions),
    errors: sorted(a.errors),
    tracking: trackingMap(a.tracking),
    clickThrough: a.clickThrough || null,
    clickTracking: sorted(a.clickTracking),
    duration: seconds(a.durationMs),
    skipOffset: skip,
  };
}

function fromPeer({ response, thrown, codes, pinged: pings }) {
  const errorPings = sorted(pings);
  if (thrown) return { code: 'thrown: ' + thrown.message.slice(0, 60), errorPings };
  // The first ad with a linear creative that has media files is the one a player would show.
  for (const ad of response.ads) {
    const creative = ad.creatives.find((c) => c.type === 'linear' && c.mediaFiles.length > 0);
    if (!creative) continue;
    const tracking = sortedKeys(creative.trackingEvents);
    return {
      code: 0,
      errorPings,
      adId: ad.id ?? '',
      creativeId: creative.id ?? '',
      mediaFiles: creative.mediaFiles.map((m) => ({ id: m.id ?? '', url: m.fileURL ?? '', type: m.mimeType ?? '', delivery: m.deliveryType ?? '', width: m.width, height: m.height, bitrate: m.bitrate, apiFramework: m.apiFramework ?? '' })),
      impressions: sorted(ad.impressionURLTemplates.map((t) => t.url)),
      errors: sorted(ad.errorURLTemplates),
      tracking,
      clickThrough: creative.videoClickThroughURLTemplate?.url ?? null,
      clickTracking: sorted(creative.videoClickTrackingURLTemplates.map((t) => t.url)),
      duration: creative.duration >= 0 ? creative.duration : null,
      // -1: not skippable.
      skipOffset: creative.skipDelay === null || creative.skipDelay < 0 ? null : creative.skipDelay,
    };
  }
  return { code: codes.length ? codes[0] : 'no linear ad', errorPings };
}

// ---- the cases --------------------------------------------------------------------------------

const work = mkdtempSync(path.join(os.tmpdir(), 'vast-peer-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
function file(name, text) {
  const p = path.join(work, name);
  writeFileSync(p, text);
  return p;
}

// The samples' wrappers name the IAB's own addresses: answered with the inline samples they name.
const SAMPLE_ADDRESSES = {
  'https://raw.githubusercontent.com/InteractiveAdvertisingBureau/VAST_Samples/master/VAST%203.0%20Samples/Inline_Companion_Tag-test.xml': 'iab-3.0/Inline_Companion_Tag-test.xml',
  'https://raw.githubusercontent.com/InteractiveAdvertisingBureau/VAST_Samples/master/VAST%204.0%20Samples/Inline_Companion_Tag-test.xml': 'iab-4.0/Inline_Companion_Tag-test.xml',
  'https://raw.githubusercontent.com/InteractiveAdvertisingBureau/VAST_Samples/master/VAST%204.2%20Samples/Inline_Companion_Tag-test.xml': 'iab-4.2/Inline_Companion_Tag-test.xml',
};

function sampleCases() {
  const cases = [];
  for (const version of ['iab-3.0', 'iab-4.0', 'iab-4.2']) {
    for (const name of readdirSync(path.join(fixtures, version)).filter((n) => n.endsWith('.xml')).sort()) {
      const files = { 'https://top.test/': path.join(fixtures, version, name) };
      for (const [url, rel] of Object.entries(SAMPLE_ADDRESSES)) files[url] = path.join(fixtures, rel);
      cases.push({ name: `${version}/${name}`, top: 'https://top.test/', files });
    }
  }
  return cases;
}

// A wrapper at level `n` adds one of everything: impression, error, start and 25% progress
// tracking, click tracking.
function wrapper(n, next) {
  return `<VAST version="4.2"><Ad id="w${n}"><Wrapper><AdSystem>w</AdSystem>
  <Impression><![CDATA[https://t.test/imp/w${n}]]></Impression>
  <Error><![CDATA[https://t.test/err/w${n}?code=[ERRORCODE]]]></Error>
  <Creatives><Creative><Linear><TrackingEvents>
    <Tracking event="start"><![CDATA[https://t.test/start/w${n}]]></Tracking>
    <Tracking event="progress" offset="25%"><![CDATA[https://t.test/p25/w${n}]]></Tracking>
  </TrackingEvents><VideoClicks><ClickTracking><![CDATA[https://t.test/click/w${n}]]></ClickTracking></VideoClicks>
  </Linear></Creative></Creatives>
  <VASTAdTagURI><![CDATA[${next}]]></VASTAdTagURI></Wrapper></Ad></VAST>`;
}

function inline(extraMedia = '') {
  return `<VAST version="4.2"><Ad id="in"><InLine><AdSystem>i</AdSystem><AdTitle>t</AdTitle>
  <Impression><![CDATA[https://t.test/imp/in]]></Impression>
  <Error><![CDATA[https://t.test/err/in?code=[ERRORCODE]]]></Error>
  <Creatives><Creative id="c-in"><Linear skipoffset="00:00:05.500"><Duration>00:00:15</Duration>
  <TrackingEvents>
    <Tracking event="start"><![CDATA[https://t.test/start/in]]></Tracking>
    <Tracking event="complete"><![CDATA[https://t.test/complete/in]]></Tracking>
    <Tracking event="progress" offset="00:00:05"><![CDATA[https://t.test/p5s/in]]></Tracking>
  </TrackingEvents>
  <VideoClicks><ClickThrough><![CDATA[https://t.test/landing]]></ClickThrough>
    <ClickTracking><![CDATA[https://t.test/click/in]]></ClickTracking></VideoClicks>
  <MediaFiles>${extraMedia || '<MediaFile id="m1" delivery="progressive" type="video/mp4" width="1280" height="720" bitrate="1500"><![CDATA[https://m.test/a.mp4]]></MediaFile>'}</MediaFiles>
  </Linear></Creative></Creatives></InLine></Ad></VAST>`;
}

// A chain of `levels` wrappers ending in `last` (the inline ad unless given).
function chain(name, levels, last = inline()) {
  const files = {};
  for (let i = 1; i <= levels; ++i) files[`https://w.test/${name}/${i}`] = file(`${name}-${i}.xml`, wrapper(i, `https://w.test/${name}/${i + 1}`));
  files[`https://w.test/${name}/${levels + 1}`] = file(`${name}-end.xml`, last);
  return { name, top: `https://w.test/${name}/1`, files };
}

function chainCases() {
  const loop = chain('loop', 2);
  loop.files['https://w.test/loop/2'] = file('loop-2.xml', wrapper(2, 'https://w.test/loop/1'));
  delete loop.files['https://w.test/loop/3'];
  const unreachable = chain('unreachable', 2);
  delete unreachable.files['https://w.test/unreachable/3'];
  const emptyTop = { name: 'empty top answer', top: 'https://w.test/empty', files: { 'https://w.test/empty': file('empty.xml', '<VAST version="4.2"><Error><![CDATA[https://t.test/err/root?code=[ERRORCODE]]]></Error></VAST>') } };
  const pod = { name: 'a pod out of order beside a stand-alone ad', top: 'https://w.test/pod', files: { 'https://w.test/pod': file('pod.xml',
    inline().replace('<Ad id="in">', '<Ad id="alone">') .replace('</VAST>', '') +
    inline().replace('<VAST version="4.2">', '').replace('<Ad id="in">', '<Ad id="second" sequence="2">').replace('</VAST>', '') +
    inline().replace('<VAST version="4.2">', '').replace('<Ad id="in">', '<Ad id="first" sequence="1">')) } };
  const percentSkip = chain('percent', 1, inline().replace('skipoffset="00:00:05.500"', 'skipoffset="20%"'));
  return [
    pod,
    { ...percentSkip, name: 'a skip offset in percent' },
    { ...chain('two', 1), name: 'two levels' },
    { ...chain('three', 2), name: 'three levels' },
    { ...chain('five', 4), name: 'five levels (four wrappers)' },
    { ...chain('six', 5), name: 'six levels (five wrappers)' },
    { ...chain('seven', 6), name: 'seven levels (six wrappers)' },
    { ...loop, name: 'a loop' },
    { ...unreachable, name: 'unreachable inline' },
    { ...chain('noad', 2, '<VAST version="4.2"><Error><![CDATA[https://t.test/err/noad?code=[ERRORCODE]]]></Error></VAST>'), name: 'no-ad answer after wrappers' },
    emptyTop,
    { ...chain('vpaid', 1, inline('<MediaFile id="v" delivery="progressive" type="application/javascript" apiFramework="VPAID"><![CDATA[https://m.test/v.js]]></MediaFile>')), name: 'VPAID only' },
  ];
}

// ---- what is known to differ, and why --------------------------------------------------------

// Each row: the case, the fields that differ, and why ours is right (or why both are).
const NON_LINEAR = 'a video slot answered with only a NonLinear ad: ours refuses it with 200 ("Trafficking error: ' +
  'the player received an ad type it was not expecting and/or cannot play") and reports it to the ad\'s Error ' +
  'address; vast-client returns the ad and leaves the decision (and the report) to the player';
const EXPECTED = [
  { name: 'iab-3.0/Inline_Non-Linear_Tag-test.xml', fields: ['code', 'errorPings'], reason: NON_LINEAR },
  { name: 'iab-4.0/Inline_Non-Linear_Tag-test.xml', fields: ['code', 'errorPings'], reason: NON_LINEAR },
  { name: 'iab-4.2/Inline_Non-Linear_Tag-test.xml', fields: ['code', 'errorPings'], reason: NON_LINEAR },
  { name: 'a loop', fields: ['errorPings'],
    reason: 'vast-client has no loop check: it follows the loop until its wrapper limit and reports 302 to each ' +
      'Error address once per time it passed it (w1 and w2 three times each); ours sees the address come back, ' +
      'stops at once and reports 302 to each address once, as the standard asks of one error' },
  { name: 'VPAID only', fields: ['adId', 'clickThrough', 'clickTracking', 'code', 'creativeId', 'duration', 'errorPings',
    'errors', 'impressions', 'mediaFiles', 'skipOffset', 'tracking'],
    reason: 'the only media file is VPAID script: ours never runs code and refuses the ad with 403 ("could not find ' +
      'MediaFile that is supported"), reported to every Error address of the chain; vast-client returns the ad ' +
      'and leaves the choice of file to the player' },
];

function differences(a, b) {
  const fields = new Set([...Object.keys(a), ...Object.keys(b)]);
  const out = [];
  for (const f of fields) {
    if (JSON.stringify(a[f]) !== JSON.stringify(b[f])) out.push(f);
  }
  return out.sort();
}

test('the game reads every sample and chain as the peer client does, but for the known differences', async () => {
  assert.ok(existsSync(dumpTool), `${dumpTool} is missing: build the desktop tests (cmake --build --preset ci)`);
  const report = [];
  for (const c of [...sampleCases(), ...chainCases()]) {
    const a = fromOurs(ours(c.top, c.files));
    const b = fromPeer(await peer(c.top, c.files));
    const diff = differences(a, b);
    report.push({ name: c.name, diff, a, b });
  }
  const problems = [];
  for (const r of report) {
    const expected = EXPECTED.find((e) => e.name === r.name);
    const want = expected ? [...expected.fields].sort() : [];
    if (JSON.stringify(r.diff) === JSON.stringify(want)) continue;
    problems.push(`${r.name}: differs in [${r.diff.join(', ')}], expected [${want.join(', ')}]` +
      r.diff.map((f) => `\n   ${f}: ours ${JSON.stringify(r.a[f])}\n   ${' '.repeat(f.length)}  peer ${JSON.stringify(r.b[f])}`).join(''));
  }
  for (const e of EXPECTED) {
    if (!report.some((r) => r.name === e.name)) problems.push(`${e.name}: an expected difference for a case that no longer exists`);
  }
  // The whole table, for the log: every case and what differed.
  for (const r of report) console.log(`${r.name}: ${r.diff.length ? r.diff.join(', ') : 'same'}`);
  assert.equal(problems.length, 0, problems.join('\n'));
  // The readings compared were real ones: the three-level chain merged one of each list per level
  // on both sides, and the empty answer was refused with 303 and reported at its root Error.
  const three = report.find((r) => r.name === 'three levels');
  assert.equal(three.a.impressions.length, 3);
  assert.equal(three.a.tracking.start.length, 3);
  assert.equal(three.a.clickTracking.length, 3);
  const empty = report.find((r) => r.name === 'empty top answer');
  assert.equal(empty.a.code, 303);
  assert.deepEqual(empty.a.errorPings, ['https://t.test/err/root?code=303']);
});
