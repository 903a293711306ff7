// The offline copy checked as it is served, and a deploy that renames files while a
// first-time visitor is loading the page.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { chromium } from 'playwright-core';

import { serve } from '../server.mjs';
import { browserOptions, build, mainMenu, open, phoneContext, results, watch } from './phone.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The page's own words on screen: the loader's, or the worker's page in place of index.html.
const shownText = (page) =>
  page.evaluate(() => (document.getElementById('loader-text') || document.getElementById('update') || document.body).textContent);

// The site of the build alone, in a folder of its own that a test may change.
function siteCopy() {
  const dir = mkdtempSync(join(tmpdir(), 'rinkora-site-'));
  cpSync(build, dir, {
    recursive: true,
    filter: (src) => src === build || /\.(gz|html|json|js|css|png|ico|ttf|webmanifest)$/.test(src) && !/(compile_commands|rinkora\.js$)/.test(src),
  });
  return dir;
}

// Renames one of the site's files as a deploy of new contents would, in every list that
// names it; gives the new name.
function renameInSite(dir, name) {
  const renamed = name.replace(/\.[0-9a-f]{16}\./, '.0123456789abcdef.');
  renameSync(join(dir, name), join(dir, renamed));
  const hashes = {};
  for (const f of ['files.json', 'index.html', 'sw.js']) {
    const before = readFileSync(join(dir, f));
    writeFileSync(join(dir, f), before.toString('utf8').split(name).join(renamed));
    hashes[sha256(before)] = sha256(readFileSync(join(dir, f)));
  }
  // The worker's list of hashes, as the build would write it.
  let sw = readFileSync(join(dir, 'sw.js'), 'utf8');
  for (const [was, is] of Object.entries(hashes)) sw = sw.split(was).join(is);
  writeFileSync(join(dir, 'sw.js'), sw);
  return renamed;
}

describe('the offline copy and a deploy meanwhile', () => {
  let browser;
  before(async () => {
    browser = await chromium.launch(browserOptions);
  });
  after(async () => {
    await browser?.close();
  });

  it('checks what it serves: a damaged copy is fetched again online, and offline the page says an update is needed', async () => {
    const server = await serve(build);
    const url = `http://127.0.0.1:${server.address().port}/`;
    const context = await browser.newContext(phoneContext);
    const page = await context.newPage();
    watch(page);
    try {
      await open(page, url);
      await mainMenu(page);
      // The worker has this version's files once it is active.
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(async () => !!navigator.serviceWorker.controller || (await navigator.serviceWorker.ready).active.state === 'activated', null, { timeout: 60000 });
      const used = await page.evaluate(() => Module.rkLoad.files);
      const splash = used.find((n) => n.startsWith('splash-'));
      const wasm = used.find((n) => n.endsWith('.wasm.gz'));
      const js = used.find((n) => n.endsWith('.js.gz'));
      const cases = [
        ['a truncated package', splash, { cut: true }],
        ['a replaced wasm', wasm, { from: js }],
        ['an empty index.html', 'index.html', { empty: true }],
      ];
      for (const [what, name, how] of cases) {
        await page.evaluate(
          async ({ name, how }) => {
            const key = (await caches.keys()).find((k) => k.startsWith('rinkora-'));
            const cache = await caches.open(key);
            const old = await cache.match(name);
            let body = await old.arrayBuffer();
            if (how.cut) body = body.slice(0, body.byteLength >> 1);
            if (how.from) body = await (await cache.match(how.from)).arrayBuffer();
            if (how.empty) body = new ArrayBuffer(0);
            await cache.put(name, new Response(body, { headers: old.headers }));
          },
          { name, how },
        );
        await context.setOffline(true);
        await page.goto(url, { waitUntil: 'load' });
        // The words as shown (the page's own script holds them too); a package the menu
        // does not need waits for the menu's.
        await page
          .waitForFunction(
            () =>
              /Rinkora needs to download an update/.test(
                (document.getElementById('loader-text') || document.getElementById('update') || document.body).textContent,
              ),
            null,
            { timeout: 20000 },
          )
          .catch(() => {});
        assert.match(await shownText(page), /Rinkora needs to download an update/, `${what}, offline`);
        if (name !== splash) await page.screenshot({ path: join(results, name === wasm ? 'offline-update-needed.png' : 'offline-update-page.png') });
        await context.setOffline(false);
        await open(page, url);
        await mainMenu(page);
        const mended = await page.evaluate(async (name) => {
          const key = (await caches.keys()).find((k) => k.startsWith('rinkora-'));
          const body = await (await (await caches.open(key)).match(name)).arrayBuffer();
          return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', body)), (b) => b.toString(16).padStart(2, '0')).join('');
        }, name);
        assert.equal(mended, sha256(readFileSync(join(build, name))), `${what}: the copy is mended online`);
      }
    } finally {
      await context.close();
      server.close();
    }
  });

  // A first-time visitor got the page of one version; the files it lists are then
  // replaced by the next version's.
  for (const [what, pick] of [
    ['a package', (files) => files.find((f) => f.package === 'menu-4x').name],
    ['the code', (files) => files.find((f) => f.file === 'rinkora.wasm').name],
  ]) {
    it(`goes on with the new version when a deploy renames ${what} while it loads`, async () => {
      const dir = siteCopy();
      const server = await serve(dir);
      const url = `http://127.0.0.1:${server.address().port}/`;
      const context = await browser.newContext(phoneContext);
      try {
        const oldPage = readFileSync(join(dir, 'index.html'), 'utf8');
        const name = pick(JSON.parse(readFileSync(join(dir, 'files.json'), 'utf8')).files);
        const renamed = renameInSite(dir, name);
        let pages = 0;
        await context.route(url, (route) => (pages++ === 0 ? route.fulfill({ body: oldPage, contentType: 'text/html' }) : route.continue()));
        const page = await context.newPage();
        watch(page);
        const said = [];
        page.on('console', (m) => said.push(m.text()));
        await open(page, url);
        await mainMenu(page);
        assert.ok((await page.evaluate(() => Module.rkLoad.files)).includes(renamed));
        assert.ok(said.some((l) => /a new version is on the server/.test(l)), said.join('\n'));
        assert.equal(pages, what === 'the code' ? 2 : 1, 'pages loaded');
      } finally {
        await context.close();
        server.close();
        rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});
