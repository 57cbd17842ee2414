// The loopback server the web game is played and tested through: what the browser needs from
// it (wasm MIME type for streaming compilation, no caching, and nothing more: the game has no
// threads, so no cross-origin isolation headers) and that no request reaches a file outside
// the served folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { request } from 'node:http';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';
import { acceptsGzip, resolveInRoot, startServer } from '../../platform/web/page/serve.mjs';

// A raw request: fetch() would normalise "../" away before it is sent.
function get(port, rawPath, method = 'GET', headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path: rawPath, method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        resolve({ status: res.statusCode, headers: res.headers, raw, body: raw.toString() });
      });
    });
    req.on('error', reject);
    req.end();
  });
}

describe('the loopback server', () => {
  let dir, root, server;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'heptad-serve-'));
    root = path.join(dir, 'dist');
    mkdirSync(path.join(root, 'sub'), { recursive: true });
    writeFileSync(path.join(root, 'index.html'), '<!doctype html>page');
    writeFileSync(path.join(root, 'heptad.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    writeFileSync(path.join(root, 'heptad.js'), 'var x;');
    writeFileSync(path.join(root, 'manifest.webmanifest'), '{}');
    writeFileSync(path.join(root, 'sub', 'index.html'), 'sub page');
    writeFileSync(path.join(dir, 'secret.txt'), 'outside the served folder');
    mkdirSync(path.join(dir, 'elsewhere'));
    writeFileSync(path.join(dir, 'elsewhere', 'leak.js'), 'outside the served folder');
    // Links inside the served folder: to a file outside it, to a folder outside it, and to
    // a file inside it (the only one that is served).
    symlinkSync(path.join(dir, 'secret.txt'), path.join(root, 'linked-secret.txt'));
    symlinkSync(path.join(dir, 'elsewhere'), path.join(root, 'linked-folder'));
    symlinkSync(path.join(root, 'heptad.js'), path.join(root, 'alias.js'));
    server = await startServer({ root, port: 0, routes: { '/config.json': { body: { a: 1 } } } });
  });
  after(async () => {
    await server?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  const files = [
    { path: '/', type: 'text/html; charset=utf-8', body: '<!doctype html>page' },
    { path: '/index.html?seed=7', type: 'text/html; charset=utf-8', body: '<!doctype html>page' },
    { path: '/heptad.wasm', type: 'application/wasm' },
    { path: '/heptad.js', type: 'text/javascript; charset=utf-8', body: 'var x;' },
    { path: '/manifest.webmanifest', type: 'application/manifest+json; charset=utf-8' },
    { path: '/sub/', type: 'text/html; charset=utf-8', body: 'sub page' },
    { path: '/config.json', type: 'application/json', body: '{"a":1}' },
  ];
  for (const f of files) {
    test(`serves ${f.path} as ${f.type}, revalidated every time, with no isolation headers`, async () => {
      const r = await get(server.port, f.path);
      assert.equal(r.status, 200);
      assert.equal(r.headers['content-type'], f.type);
      if (f.body !== undefined) assert.equal(r.body, f.body);
      assert.equal(r.headers['cache-control'], 'no-cache');
      assert.equal(r.headers['x-content-type-options'], 'nosniff');
      for (const h of ['cross-origin-opener-policy', 'cross-origin-embedder-policy', 'cross-origin-resource-policy'])
        assert.equal(r.headers[h], undefined, h);
    });
  }

  const refused = [
    { path: '/../secret.txt', status: 404 },        // normalised to /secret.txt inside the root
    { path: '/sub/../../secret.txt', status: 404 },
    { path: '/%2e%2e/secret.txt', status: 404 },
    { path: '/..%2fsecret.txt', status: 404 },
    { path: '/%2e%2e%5csecret.txt', status: 400 },  // a backslash is never a path here
    { path: '/%00index.html', status: 400 },
    { path: '/%E0%A4%A', status: 400 },             // undecodable
    { path: 'http://[', status: 400 },               // not an address at all (must not stop the server)
    { path: '/missing.js', status: 404 },
    { path: '/sub', status: 404 },                  // a folder is not a file
    { path: '/linked-secret.txt', status: 404 },    // a link that leads out of the folder
    { path: '/linked-folder/leak.js', status: 404 },
  ];
  for (const r of refused) {
    test(`answers ${r.path} with ${r.status} and never with a file outside the root`, async () => {
      const res = await get(server.port, r.path);
      assert.equal(res.status, r.status);
      assert.ok(!res.body.includes('outside the served folder'));
    });
  }

  test('follows a link that stays inside the folder', async () => {
    const r = await get(server.port, '/alias.js');
    assert.equal(r.status, 200);
    assert.equal(r.body, 'var x;');
  });

  test('refuses methods other than GET and HEAD; HEAD has no body', async () => {
    assert.equal((await get(server.port, '/', 'POST')).status, 405);
    const head = await get(server.port, '/heptad.js', 'HEAD');
    assert.equal(head.status, 200);
    assert.equal(head.body, '');
    assert.equal(head.headers['content-length'], '6');
  });

  test('compresses for browsers that take gzip and answers an unchanged file with 304', async () => {
    const plain = await get(server.port, '/heptad.wasm');
    assert.equal(plain.headers['content-encoding'], undefined);
    const zipped = await get(server.port, '/heptad.wasm', 'GET', { 'Accept-Encoding': 'br, gzip;q=0.8' });
    assert.equal(zipped.headers['content-encoding'], 'gzip');
    assert.deepEqual(gunzipSync(zipped.raw), plain.raw);
    assert.equal(zipped.headers['content-type'], 'application/wasm');
    const again = await get(server.port, '/heptad.wasm', 'GET', { 'Accept-Encoding': 'gzip', 'If-None-Match': zipped.headers.etag });
    assert.equal(again.status, 304);
    assert.equal(again.raw.length, 0);
    assert.equal(again.headers.etag, zipped.headers.etag);
    assert.equal(again.headers['cache-control'], 'no-cache');
  });

  const encodings = [
    ['gzip, deflate, br', true], ['GZIP', true], ['*', true], ['br', false], ['gzip;q=0', false],
    ['gzip;q=0.0, br', false], ['', false],
  ];
  test('reads Accept-Encoding as browsers send it', () => {
    for (const [header, want] of encodings) assert.equal(acceptsGzip(header), want, JSON.stringify(header));
  });

  test('resolveInRoot keeps every decoded path inside the root', () => {
    for (const p of ['/a/../../b', '/../../../etc/passwd', '/./x/./../y', '//double']) {
      const file = resolveInRoot(root, p);
      assert.ok(file === null || file.startsWith(root + path.sep), `${p} -> ${file}`);
    }
  });
});

// A port another program holds: one line that says so and what to run instead, and a failing
// exit status, from the script the README gives as well as from the server itself.
describe('serving on a port in use', () => {
  const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
  let dir, holder, port;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'heptad-busy-'));
    writeFileSync(path.join(dir, 'index.html'), '<!doctype html>page');
    holder = await startServer({ root: dir, port: 0 });
    port = holder.port;
  });
  after(async () => {
    await holder?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  function run(file, args) {
    return new Promise((resolve) => {
      execFile(file, args, { cwd: repo, timeout: 30000 }, (error, stdout, stderr) =>
        resolve({ code: error ? error.code : 0, stdout, stderr }));
    });
  }

  const cases = [
    {
      name: 'scripts/serve-web.sh',
      run: () => run('./scripts/serve-web.sh', [String(port)]),
      line: () => `serve-web: port ${port} is in use; give another: ./scripts/serve-web.sh ${port + 1} (0 picks a free one)`,
    },
    {
      name: 'serve.mjs run by hand',
      run: () => run(process.execPath, ['platform/web/page/serve.mjs', '--root', dir, '--port', String(port)]),
      line: () => `serve: port ${port} is in use; give another: --port ${port + 1} (0 picks a free one)`,
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const r = await c.run();
      assert.equal(r.code, 1, r.stderr);
      assert.equal(r.stderr, `${c.line()}\n`);
      assert.equal(r.stdout, '');
    });
  }
});
