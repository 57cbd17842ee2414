// A small static server for the web game's dist folder, on the loopback interface only.
// Node's standard library only, so playing needs no packages.
//   node platform/web/page/serve.mjs [--root DIR] [--port N] [--hint CMD]
//   (port 0 or none: a free port; CMD, the command that runs this, is what a port in use
//   suggests running again with another port)
// The game needs no special headers (no threads, so no cross-origin isolation): any static host
// serves it. This one only makes the browser check back before each use, so a rebuild shows on
// the next reload.
// Also importable: startServer({ root, port, routes, delays }) for the browser tests, where
// `routes` maps an exact path to extra answers ({ status, type, body, headers }, or
// { handler(req, res) } for an answer the test writes itself, such as an endless one) and `delays`
// an exact path to milliseconds to wait before answering (a slow connection).
import { createServer } from 'node:http';
import { gzipSync } from 'node:zlib';
import { readFile, realpath, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const defaultRoot = path.resolve(here, '..', 'build', 'web', 'dist');

export const mimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', // streaming compilation refuses anything else
  '.json': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.data': 'application/octet-stream',
  '.bin': 'application/octet-stream',
  '.mp4': 'video/mp4',
  '.webm': 'video/webm',
};

// "no-cache" is "ask every time", not "keep nothing": each use revalidates, so a rebuild shows on
// the next reload, while an unchanged file comes back as a bodiless 304 (by its ETag) instead
// of a full copy.
export const commonHeaders = {
  'Cache-Control': 'no-cache',
  'X-Content-Type-Options': 'nosniff',
};

// Sent compressed when the browser takes gzip, as any real host would: the first-load budget
// is counted in gzipped bytes. Images are compressed already.
const compressible = new Set(['.html', '.js', '.mjs', '.wasm', '.json', '.webmanifest', '.css', '.txt', '.svg', '.data', '.bin']);

// The file a request path names inside root, or null when it would leave root (../, encoded
// slashes, NUL) or cannot be decoded.
export function resolveInRoot(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  if (decoded.endsWith('/')) decoded += 'index.html';
  const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  const rel = path.relative(root, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  return file;
}

// Whether `file` (a real path) lies inside `root` (a real path).
export function insideRoot(root, file) {
  const rel = path.relative(root, file);
  return rel !== '' && !rel.startsWith('..') && !path.isAbsolute(rel);
}

function send(res, status, headers, body, method, stats) {
  res.writeHead(status, { ...commonHeaders, ...headers, 'Content-Length': Buffer.byteLength(body) });
  if (method !== 'HEAD') stats.bodyBytes += Buffer.byteLength(body);
  res.end(method === 'HEAD' ? undefined : body);
}

// "gzip" or "*" listed in Accept-Encoding without q=0.
export function acceptsGzip(acceptEncoding = '') {
  return acceptEncoding.split(',').some((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(';').map((x) => x.trim());
    if (coding !== 'gzip' && coding !== '*') return false;
    const q = params.find((x) => x.startsWith('q='));
    return !q || Number(q.slice(2)) > 0;
  });
}

// Compressed copies by file, kept while the file's size and time stay the same.
const gzipCache = new Map();
function gzipped(file, info, body) {
  const key = `${info.size}:${info.mtimeMs}`;
  const hit = gzipCache.get(file);
  if (hit && hit.key === key) return hit.body;
  const z = gzipSync(body, { level: 9 });
  gzipCache.set(file, { key, body: z });
  return z;
}

export function startServer({ root = defaultRoot, port = 0, routes = {}, delays = {} } = {}) {
  const absRoot = path.resolve(root);
  // Links are followed only to files that stay inside the folder: the check compares real
  // paths, with the root's own real path found once (it may itself sit behind a link).
  const realRootOnce = realpath(absRoot).catch(() => absRoot);
  // What went over the wire (bodies as sent, compressed or not, the paths asked for, and those
  // answered 304 with no body), for the size budget.
  const stats = { requests: 0, bodyBytes: 0, paths: [], notModified: [] };
  const server = createServer(async (req, res) => {
    ++stats.requests;
    if (stats.paths.length < 1000) stats.paths.push(String(req.url).split('?')[0]);
    const method = req.method;
    let url;
    try {
      url = new URL(req.url, 'http://127.0.0.1');
    } catch {
      send(res, 400, { 'Content-Type': 'text/plain' }, 'bad address\n', method, stats);
      return;
    }
    if (method !== 'GET' && method !== 'HEAD') {
      send(res, 405, { Allow: 'GET, HEAD', 'Content-Type': 'text/plain' }, 'method not allowed\n', method, stats);
      return;
    }
    const delay = delays[url.pathname];
    if (delay > 0) await new Promise((done) => setTimeout(done, delay));
    const route = routes[url.pathname];
    if (route && typeof route.handler === 'function') {
      await route.handler(req, res);
      return;
    }
    if (route) {
      const body = typeof route.body === 'string' || Buffer.isBuffer(route.body) ? route.body : JSON.stringify(route.body);
      send(res, route.status ?? 200, { 'Content-Type': route.type ?? 'application/json', ...(route.headers ?? {}) }, body, method, stats);
      return;
    }
    const file = resolveInRoot(absRoot, url.pathname);
    if (!file) {
      send(res, 400, { 'Content-Type': 'text/plain' }, 'bad path\n', method, stats);
      return;
    }
    try {
      const real = await realpath(file);
      if (!insideRoot(await realRootOnce, real)) {
        send(res, 404, { 'Content-Type': 'text/plain' }, 'not found\n', method, stats);
        return;
      }
      const info = await stat(real);
      if (!info.isFile()) throw Object.assign(new Error('not a file'), { code: 'ENOENT' });
      const ext = path.extname(file).toLowerCase();
      const type = mimeTypes[ext] ?? 'application/octet-stream';
      const zip = compressible.has(ext) && acceptsGzip(req.headers['accept-encoding']);
      // One tag per representation: the compressed copy is a different body.
      const etag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}${zip ? '-gz' : ''}"`;
      const headers = { 'Content-Type': type, ETag: etag, 'Last-Modified': info.mtime.toUTCString(), Vary: 'Accept-Encoding' };
      if (req.headers['if-none-match'] === etag) {
        if (stats.notModified.length < 1000) stats.notModified.push(String(req.url).split('?')[0]);
        res.writeHead(304, { ...commonHeaders, ETag: etag, Vary: 'Accept-Encoding' });
        res.end();
        return;
      }
      const body = await readFile(real);
      if (zip) send(res, 200, { ...headers, 'Content-Encoding': 'gzip' }, gzipped(file, info, body), method, stats);
      else send(res, 200, headers, body, method, stats);
    } catch (e) {
      const missing = e.code === 'ENOENT' || e.code === 'ENOTDIR';
      send(res, missing ? 404 : 500, { 'Content-Type': 'text/plain' }, missing ? 'not found\n' : 'cannot read\n', method, stats);
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      resolve({
        server,
        stats,
        port: bound,
        url: `http://127.0.0.1:${bound}/`,
        close: () => new Promise((done) => { server.closeAllConnections?.(); server.close(() => done()); }),
      });
    });
  });
}

function parseArgs(argv) {
  const opts = { root: defaultRoot, port: 0, hint: null };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--root' && i + 1 < argv.length) opts.root = path.resolve(argv[++i]);
    else if (a === '--port' && i + 1 < argv.length) opts.port = Number(argv[++i]);
    else if (a === '--hint' && i + 1 < argv.length) opts.hint = argv[++i];
    else if (a === '--help' || a === '-h') opts.help = true;
    else throw new Error(`unknown argument ${a}`);
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) throw new Error('--port takes 0 to 65535');
  return opts;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`serve: ${e.message}\nusage: node platform/web/page/serve.mjs [--root DIR] [--port N] [--hint CMD]`);
    process.exit(2);
  }
  if (opts.help) {
    console.log('usage: node platform/web/page/serve.mjs [--root DIR] [--port N] [--hint CMD]');
    process.exit(0);
  }
  try {
    await stat(path.join(opts.root, 'index.html'));
  } catch {
    console.error(`serve: no index.html in ${opts.root}; build the web game first (scripts/build-web.sh)`);
    process.exit(1);
  }
  try {
    const s = await startServer(opts);
    console.log(`Heptad is served from ${opts.root} at ${s.url} (Ctrl+C stops)`);
  } catch (e) {
    if (e.code === 'EADDRINUSE') {
      // Another server (often an earlier run of this one) holds the port: one line that says
      // so and how to go on, not a stack of node's.
      const name = opts.hint ? path.basename(opts.hint.split(' ')[0], '.sh') : 'serve';
      const next = opts.port < 65535 ? opts.port + 1 : 0;
      const again = opts.hint ? `${opts.hint} ${next}` : `--port ${next}`;
      console.error(`${name}: port ${opts.port} is in use; give another: ${again} (0 picks a free one)`);
    } else {
      console.error(`serve: cannot listen on 127.0.0.1:${opts.port}: ${e.message}`);
    }
    process.exit(1);
  }
}
