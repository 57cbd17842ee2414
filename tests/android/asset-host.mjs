// The game's files answered the way the Android package's activity answers them: at the
// activity's own origin, from a folder of unpacked assets, with the package's MIME table
// (platform/android/mime-types.tsv) and the activity's cache headers (Cache-Control: no-cache,
// the package's build tag as ETag; a revalidation answered in full, since the activity cannot
// answer 304), no others (no
// cross-origin isolation: the WebView never grants it). The browser never reaches a server: Playwright's context.route
// answers each request to the origin, as shouldInterceptRequest does on the phone; every other
// address goes on to the network as usual.
import { existsSync, readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const defaultOrigin = 'https://appassets.androidplatform.net/';

// A phone as the package's WebView shows the game: Pixel 7's screen in CSS pixels, touch,
// and the user agent of Android's WebView ("wv").
export const androidDevice = {
  viewport: { width: 412, height: 915 },
  deviceScaleFactor: 2.625,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 7 Build/UQ1A.240205.004; wv) AppleWebKit/537.36 ' +
             '(KHTML, like Gecko) Version/4.0 Chrome/120.0.6099.230 Mobile Safari/537.36',
};

// [{ ending, type, charset | null }] in the table's order: the first ending that matches wins.
export function readMimeTable(file = path.join(here, '..', '..', 'platform', 'android', 'mime-types.tsv')) {
  return readFileSync(file, 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#'))
    .map((line) => line.split('\t'))
    .filter((cols) => cols.length >= 3)
    .map(([ending, type, charset]) => ({ ending, type, charset: charset === '-' ? null : charset }));
}

// The Content-Type the WebView sends for an intercepted answer of this type and charset.
export function contentType(name, table) {
  const entry = table.find((e) => name.endsWith(e.ending));
  if (!entry) return 'application/octet-stream';
  return entry.charset ? `${entry.type}; charset=${entry.charset}` : entry.type;
}

// The activity's AssetClient.assetPath: the asset a request path names, or null when the path
// tries to leave the folder. The path arrives decoded (Uri.getPath).
export function assetPath(urlPath) {
  let p = urlPath ?? '/';
  if (p.startsWith('/')) p = p.slice(1);
  if (p.includes('..') || p.startsWith('/')) return null;
  if (p === '' || p.endsWith('/')) p += 'index.html';
  return p;
}

// The tag the package's code carries (tests/android/check-apk.sh writes it beside the package).
export function readBuildTag(dir = process.env.HEPTAD_ANDROID_DIR ?? path.join(here, '..', '..', 'build', 'android')) {
  const file = path.join(dir, 'build-tag.txt');
  return existsSync(file) ? readFileSync(file, 'utf8').trim() : 'unbuilt';
}

// The activity's AssetClient.cacheHeaders.
export function cacheHeaders(tag) {
  return { 'Cache-Control': 'no-cache', ETag: `"${tag}"` };
}

// `routes` and `delays` as platform/web/page/serve.mjs takes them (exact path to an extra answer, or to
// milliseconds to wait before answering), read on every request.
export function startAssetHost({ root, origin = defaultOrigin, routes = {}, delays = {}, buildTag = readBuildTag() }) {
  const table = readMimeTable();
  const cache = cacheHeaders(buildTag);
  const base = new URL(origin);
  const stats = { requests: 0, bodyBytes: 0, notModified: 0 };
  let open = true;
  const host = {
    url: base.href,
    origin: base.origin,
    stats,
    routes,
    delays,
    // For context.route: true when the request is the origin's (the same test as isOwnOrigin).
    owns(url) {
      const u = new URL(url);
      return u.protocol === base.protocol && u.hostname === base.hostname && u.port === base.port;
    },
    async answer(route) {
      if (!open) return route.abort('connectionrefused');
      ++stats.requests;
      const url = new URL(route.request().url());
      let decoded;
      try {
        decoded = decodeURIComponent(url.pathname);
      } catch {
        decoded = null;
      }
      const delay = delays[url.pathname];
      if (delay > 0) await new Promise((done) => setTimeout(done, delay));
      const extra = routes[url.pathname];
      if (extra) {
        const body = typeof extra.body === 'string' || Buffer.isBuffer(extra.body) ? extra.body : JSON.stringify(extra.body);
        stats.bodyBytes += Buffer.byteLength(body);
        return route.fulfill({ status: extra.status ?? 200, headers: { 'Content-Type': extra.type ?? 'application/json', ...(extra.headers ?? {}) }, body });
      }
      const name = decoded === null ? null : assetPath(decoded);
      let body = null;
      if (name !== null && !name.includes('\0')) {
        try {
          body = await readFile(path.join(root, ...name.split('/')));
        } catch {
          body = null;
        }
      }
      if (body === null) return route.fulfill({ status: 404, headers: { 'Content-Type': 'text/plain; charset=utf-8' }, body: '' });
      const headers = { 'Content-Type': contentType(name, table), ...cache };
      stats.bodyBytes += body.length;
      return route.fulfill({ status: 200, headers, body });
    },
    async install(context) {
      await context.route((url) => host.owns(url.href), (route) => host.answer(route));
    },
    async close() {
      open = false;
    },
  };
  return host;
}
