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

self.addEventListener('install', (event) => {
  // Every file or none: a cache with the script of one build and the program of another
  // would not start. 'no-cache' revalidates, so files the page has just loaded cost a 304.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(BUILD.files.map((f) => new Request(new URL(f, scope), { cache: 'no-cache' })))));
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
