// The offline copy of one version of the game. The build puts VERSION (a hash of this
// version's files), FILES (kept from the start) and ON_USE (kept once a page used them:
// the images of one screen scale) with each file's SHA-256 above this text.
//
// Every version has a cache of its own, filled whole before the worker takes over and
// read only by that version's worker; the old version's cache is dropped when the new
// one takes over, so a page never mixes files of two versions.
//
// What it serves from the cache is checked against its SHA-256 first: a damaged copy
// (storage gone bad, a file cut short) is fetched again, and when that cannot be done
// (offline, or the server has moved on to another version) the page is told that
// Rinkora needs to download an update, never a "check the connection" that cannot help.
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

const UPDATE = 'Rinkora needs to download an update';

// The answer for a file whose copy is damaged and cannot be mended now: the page's
// loader reads the header, and a page asked for itself says it in its own words.
function updateNeeded(name) {
  const headers = { 'X-Rinkora-Offline-Copy': 'damaged', 'Cache-Control': 'no-store' };
  if (name !== 'index.html') return new Response(UPDATE, { status: 503, headers: { ...headers, 'Content-Type': 'text/plain' } });
  const page =
    '<!doctype html><html lang="en"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1"><title>Rinkora</title></head>' +
    '<body style="margin:0;height:100vh;display:flex;flex-direction:column;align-items:center;justify-content:center;' +
    'background:#05081a;color:#7fe9ff;font:600 16px/1.4 system-ui,sans-serif;text-align:center">' +
    `<p id="update">${UPDATE}</p>` +
    '<button onclick="location.reload()" style="font:inherit;color:#ff9ac0;background:none;border:2px solid #ff4f8f;' +
    'border-radius:20px;padding:8px 22px">Retry</button></body></html>';
  return new Response(page, { status: 503, headers: { ...headers, 'Content-Type': 'text/html; charset=utf-8' } });
}

// This version's copy of a file, checked; a damaged one is fetched again.
async function serveChecked(name) {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(name);
  if (hit) {
    const body = await hit.arrayBuffer();
    if ((await sha256(body)) === KNOWN.get(name))
      return new Response(body, { status: hit.status, statusText: hit.statusText, headers: hit.headers });
    console.warn(`rinkora offline copy: ${name} is damaged; fetching it again`);
  }
  let res;
  try {
    res = await fetchChecked(name);
  } catch (e) {
    // Not kept yet, and no network: the page says to check the connection.
    if (!hit) throw e;
    console.warn(`rinkora offline copy: ${name} could not be mended: ${e.message}`);
    return updateNeeded(name);
  }
  await cache.put(name, res.clone());
  return res;
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = nameOf(event.request.url);
  if (!name) return;
  event.respondWith(serveChecked(name));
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
