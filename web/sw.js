// The offline copy of one version of the game. The build puts VERSION (a hash of this
// version's files), FILES (kept from the start) and ON_USE (kept once a page used them:
// the images of one screen scale) with each file's SHA-256 above this text.
//
// Every version has a cache of its own, filled whole before the worker takes over and
// read only by that version's worker; the old version's cache is dropped when the new
// one takes over, so a page never mixes files of two versions.
'use strict';

const CACHE = 'rinkora-' + VERSION;
const KNOWN = new Map([...FILES, ...ON_USE].map((f) => [f.name, f.sha256]));
const scope = new URL(self.registration.scope);

// The file a request asks for, by its name in the site folder, or null.
function nameOf(url) {
  const u = new URL(url);
  if (u.origin !== scope.origin || !u.pathname.startsWith(scope.pathname)) return null;
  const name = u.pathname.slice(scope.pathname.length) || 'index.html';
  return KNOWN.has(name) ? name : null;
}

async function sha256(buffer) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Fetches a file of this version and checks it is this version's (a cache on the way,
// or a newer deploy, could give other bytes); once more past every cache if not.
async function fetchChecked(name) {
  for (const mode of ['no-cache', 'reload']) {
    const res = await fetch(new URL(name, scope), { cache: mode });
    if (!res.ok) throw new Error(`${name}: HTTP ${res.status}`);
    const body = await res.clone().arrayBuffer();
    if ((await sha256(body)) === KNOWN.get(name)) return res;
  }
  throw new Error(`${name} on the server is not this version's`);
}

const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));

// A phone's link drops a request now and then: one lost file must not lose the install.
async function keep(cache, name) {
  if (await cache.match(name)) return;
  for (let attempt = 1; ; ++attempt) {
    try {
      await cache.put(name, await fetchChecked(name));
      return;
    } catch (e) {
      if (attempt === 3) throw e;
      await pause(1000 * attempt);
    }
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      await Promise.all(FILES.map((f) => keep(cache, f.name)));
      // The running pages loaded all they need at their start: nothing of theirs is lost.
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const key of await caches.keys()) if (key.startsWith('rinkora-') && key !== CACHE) await caches.delete(key);
      await self.clients.claim();
    })(),
  );
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = nameOf(event.request.url);
  if (!name) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      const hit = await cache.match(name);
      if (hit) return hit;
      const res = await fetchChecked(name);
      await cache.put(name, res.clone());
      return res;
    })(),
  );
});

// A page tells which files it used before this worker ran (its first visit).
self.addEventListener('message', (event) => {
  const urls = (event.data && event.data.keep) || [];
  const names = [...new Set(urls.map(nameOf).filter(Boolean))];
  event.waitUntil(
    caches.open(CACHE).then((cache) =>
      Promise.all(names.map((n) => keep(cache, n).catch((e) => console.warn('rinkora offline copy:', e.message)))),
    ),
  );
});
