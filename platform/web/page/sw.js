// Heptad's service worker: keeps the game's own files so the installed app starts without a
// network. Online everything comes from the server as before (it revalidates each file); when
// the network is gone the copies taken at install answer instead. Only those files are taken
// over: the remote configuration, promotion pictures and videos always go to the network; when
// that fails the game keeps the configuration an earlier run applied (its own document on a
// first start).
'use strict';

// scripts/build-web.sh writes this line for each build: a hash of the files and their list.
// A new build is a new worker with a cache of its own; the old cache goes when it takes over.
const BUILD = { version: 'dev', files: ['index.html', 'heptad.js', 'heptad.wasm', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'] };

const PREFIX = 'heptad-';
const CACHE = PREFIX + BUILD.version;
const scope = new URL(self.registration.scope);
// The page itself answers for the folder's address too ("./").
const paths = new Set(BUILD.files.map((f) => new URL(f, scope).pathname));
const page = new URL('index.html', scope).href;
paths.add(scope.pathname);

// The page is taken at the address it was just opened at (mostly the folder's, "./", maybe with
// options in its query): revalidating that address costs a 304, where "index.html" would be a
// second download of the same page.
async function pageRequest() {
  const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  for (const client of windows) {
    const url = new URL(client.url);
    url.hash = '';
    const bare = url.origin + url.pathname;
    if (url.origin === scope.origin && (url.pathname === scope.pathname || bare === page)) {
      return new Request(url.href, { cache: 'no-cache' });
    }
  }
  return new Request(page, { cache: 'no-cache' });
}

self.addEventListener('install', (event) => {
  // Every file or none: a cache with the script of one build and the program of another
  // would not start. 'no-cache' revalidates, so files the page has just loaded cost a 304.
  event.waitUntil((async () => {
    const requests = await Promise.all(BUILD.files.map((f) => {
      const url = new URL(f, scope).href;
      return url === page ? pageRequest() : new Request(url, { cache: 'no-cache' });
    }));
    const answers = await Promise.all(requests.map((r) => fetch(r)));
    const failed = answers.findIndex((a) => !a.ok);
    if (failed >= 0) throw new Error(`install: ${requests[failed].url} answered ${answers[failed].status}`);
    const cache = await caches.open(CACHE);
    try {
      // The page is kept under its own name, whatever address it was taken at.
      await Promise.all(answers.map((a, i) => cache.put(BUILD.files[i] === 'index.html' ? page : requests[i], a)));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
    }
    // The page that installed the first worker is looked after from now, not after a reload.
    await self.clients.claim();
  })());
});

// The copy kept at install; the page comes with its options in the query (?seed=7), and any
// query is the same page.
async function keptCopy(request, path) {
  const cache = await caches.open(CACHE);
  return cache.match(path === scope.pathname || request.mode === 'navigate' ? page : request,
                     { ignoreSearch: true, ignoreVary: true });
}

// The server's answer while there is one; the kept copy when the network is gone, or when the
// answer is an error (a proxy's 502, a host that is down for maintenance).
async function fromNetworkOrCache(request, path) {
  let answer;
  try {
    answer = await fetch(request);
  } catch (offline) {
    const kept = await keptCopy(request, path);
    if (kept) return kept;
    throw offline;
  }
  if (answer.ok) return answer;
  return (await keptCopy(request, path)) ?? answer;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !paths.has(url.pathname)) return;
  event.respondWith(fromNetworkOrCache(request, url.pathname));
});
