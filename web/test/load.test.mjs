// How fast the page reaches a player over a phone's network: headless Chromium as a phone
// (390x844 at 3 device pixels, touch, a phone's user agent) and as a desktop browser
// (1280x800 at 1), both on a link throttled to 9 Mbit/s down with 40 ms latency, against
// the plain static server (no compression). Counts the bytes on the wire (the browser's
// own network events) up to the first splash frame and up to the main menu, and prints
// the figures.
//
//   RK_WEB_BUILD   the folder with index.html and files.json (default ../../build-web)
//   CHROMIUM       the browser (default /usr/bin/chromium)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { serve } from '../server.mjs';
import { mainMenu, mapper, object, tapObject, waitFor } from './phone.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.env.RK_WEB_BUILD || join(here, '../../build-web'));
const MB = 1e6;
const link = { latency: 40, downloadThroughput: (9e6 / 8), uploadThroughput: (2e6 / 8) };

const phone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile Safari/537.36',
};
const desktop = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 };

let server, browser, url;

before(async () => {
  JSON.parse(readFileSync(join(build, 'files.json'), 'utf8'));
  server = await serve(build);
  url = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'],
  });
  await warmUp();
});

// The browser's first page also starts its graphics and network processes, which a
// phone's browser has running already: start them before the clock does.
async function warmUp() {
  const warm = await browser.newContext(phone);
  const page = await warm.newPage();
  await page.goto(url + 'files.json');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await warm.close();
}

after(async () => {
  await browser?.close();
  server?.close();
});

// Opens the page in a fresh context on the throttled link and follows it to the main
// menu. Times are from the navigation's start, in ms; bytes are as on the wire.
async function loadToMenu(device) {
  const context = await browser.newContext(device);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  await cdp.send('Network.emulateNetworkConditions', { offline: false, ...link });

  const received = []; // [seconds on the browser's clock, bytes]
  const urls = [];
  let start = null;
  cdp.on('Network.requestWillBeSent', (e) => {
    urls.push(e.request.url);
    if (start === null && e.type === 'Document') start = e.timestamp;
  });
  cdp.on('Network.dataReceived', (e) => received.push([e.timestamp, e.encodedDataLength]));
  cdp.on('Network.responseReceived', (e) => received.push([e.timestamp, e.response.encodedDataLength || 0]));
  const bytesBy = (ms) => received.filter(([t]) => (t - start) * 1000 <= ms).reduce((n, [, b]) => n + b, 0);

  // The bar as drawn, sampled from the start.
  await page.addInitScript(() => {
    window.rkBarSamples = [];
    const sample = () => {
      const bar = document.getElementById('loader-bar');
      const fill = document.getElementById('loader-fill');
      if (bar && fill) {
        const shown = bar.getBoundingClientRect().width > 0 && getComputedStyle(document.getElementById('loader')).opacity > 0;
        window.rkBarSamples.push({ ms: performance.now(), shown, fill: fill.getBoundingClientRect().width / bar.getBoundingClientRect().width });
      }
      if (!window.Module || !Module.rkLoad || Module.rkLoad.stage < 3) requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  });

  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.Module && Module.rkFirstFrameMs, null, { timeout: 30000, polling: 20 });
  const menuMs = await page.evaluate(
    () =>
      new Promise((done) => {
        const look = () => {
          const d = JSON.parse(Module.ccall('rk_dump', 'string', [], []));
          if (d.scene === 'MainMenu') done(performance.now());
          else setTimeout(look, 20);
        };
        look();
      }),
  );
  const facts = await page.evaluate(() => ({
    firstFrameMs: Module.rkFirstFrameMs,
    load: Module.rkLoad,
    paint: performance.getEntriesByType('paint').map((p) => [p.name, p.startTime]),
    bar: window.rkBarSamples,
  }));
  await context.close();
  return { ...facts, menuMs, urls, bytesToFrame: bytesBy(facts.firstFrameMs), bytesToMenu: bytesBy(menuMs) };
}

function report(name, r) {
  const fcp = r.paint.find(([n]) => n === 'first-contentful-paint');
  const bar = r.bar.find((s) => s.shown);
  console.log(
    `${name}: @${r.load.scale}x art; bar in the first frame at ${bar ? bar.ms.toFixed(0) : '?'} ms, ` +
      `painted (first contentful paint) at ${fcp ? fcp[1].toFixed(0) : '?'} ms; ` +
      `the page's splash at ${(r.load.splashMs / 1000).toFixed(2)} s, first splash frame at ${(r.firstFrameMs / 1000).toFixed(2)} s after ${(r.bytesToFrame / MB).toFixed(2)} MB; ` +
      `main menu at ${(r.menuMs / 1000).toFixed(2)} s after ${(r.bytesToMenu / MB).toFixed(2)} MB; ` +
      (r.load.allInMs ? `everything in at ${(r.load.allInMs / 1000).toFixed(2)} s, ` : 'the rest still arriving, ') +
      `${(r.load.total / MB).toFixed(2)} MB of files in all`,
  );
}

describe('the page over a 9 Mbit/s, 40 ms link', () => {
  it('starts a phone on its splash within 5 s and 4 MB, and on the menu within 9 s and 8 MB', async () => {
    const r = await loadToMenu(phone);
    report('phone 390x844 at 3', r);
    assert.equal(r.load.scale, 4, 'a phone at 3 device pixels draws @4x art');
    assert.ok(r.bytesToFrame <= 4 * MB, `bytes before the first splash frame: ${r.bytesToFrame}`);
    assert.ok(r.firstFrameMs <= 5000, `first splash frame at ${r.firstFrameMs} ms`);
    // The page shows the splash itself while the code comes.
    assert.ok(r.load.splashMs > 0 && r.load.splashMs <= Math.min(2000, r.firstFrameMs), `the page's splash at ${r.load.splashMs} ms`);
    assert.ok(r.bytesToMenu <= 8 * MB, `bytes before the main menu: ${r.bytesToMenu}`);
    assert.ok(r.menuMs <= 9000, `main menu at ${r.menuMs} ms`);
    // The bar: in the page's first frame, within 500 ms, and filling as bytes come. (The
    // browser's paint of that frame follows it by the time its compositor takes, which
    // on a busy machine running SwiftShader can be a few hundred ms more.)
    const first = r.bar[0];
    assert.ok(first && first.shown && first.ms <= 500, `the bar in the first frame: ${JSON.stringify(first)}`);
    const fcp = r.paint.find(([n]) => n === 'first-contentful-paint');
    assert.ok(fcp, 'the loader is painted');
    const before = r.bar.filter((s) => s.ms <= r.firstFrameMs).map((s) => s.fill);
    const steps = new Set(before.map((f) => f.toFixed(2))).size;
    assert.ok(steps >= 5, `the bar moved in ${steps} steps before the first frame`);
    for (let i = 1; i < r.bar.length; ++i) assert.ok(r.bar[i].fill >= r.bar[i - 1].fill - 1e-6, 'the bar never goes back');
  });

  it('says when a download fails and finishes it on a retry', async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    let refused = 0;
    await page.route(/\/art-4x\.[0-9a-f]+\.pkg\.gz$/, (route) => (refused++ ? route.continue() : route.fulfill({ status: 503 })));
    await page.goto(url);
    const loader = page.locator('#loader');
    await page.locator('#loader-retry').waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await loader.textContent(), /The download failed/);
    // The splashes came; the menu waits for the rest.
    await page.waitForFunction(() => Module.rkFirstFrameMs && Module.rkAssetStage === 2, null, { timeout: 30000 });
    await page.locator('#loader-retry').click();
    await page.waitForFunction(() => Module.rkAssetStage === 3, null, { timeout: 30000 });
    assert.equal(refused, 2, 'fetched again after the retry');
    assert.equal(await page.locator('#loader-retry').isVisible(), false);
    await context.close();
  });

  it('keeps the bar, while the art still comes, off the buttons of a 360x640 phone\'s menu and out of their taps, and the menu on show with a note when Solo waits for it', async () => {
    const context = await browser.newContext({ ...phone, viewport: { width: 360, height: 640 } });
    const page = await context.newPage();
    // The last package held back until the test is done: the bar stays on show.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route(/\/art-4x\.[0-9a-f]+\.pkg\.gz$/, async (route) => {
      await held;
      await route.continue().catch(() => {});
    });
    await page.goto(url);
    await page.waitForFunction(() => window.Module && Module.rkFirstFrameMs, null, { timeout: 30000 });
    const d = await mainMenu(page);
    const bar = await page.evaluate(() => {
      const l = document.getElementById('loader');
      const r = l.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, low: l.classList.contains('low'), shown: getComputedStyle(l).opacity > 0 };
    });
    assert.ok(bar.low && bar.shown, `the bar is on show, low: ${JSON.stringify(bar)}`);
    const toCss = await mapper(page, d.content);
    const buttons = d.objects.filter((o) => o.visible && o.alpha > 0 && /^btn|Toggle$/.test(o.name || ''));
    assert.ok(buttons.some((o) => o.name === 'btnStats') && buttons.some((o) => o.name === 'vibrationToggle'), buttons.map((o) => o.name).join(', '));
    for (const o of buttons) {
      const a = toCss(o.bounds[0], o.bounds[1]), b = toCss(o.bounds[2], o.bounds[3]);
      const apart = b.x <= bar.left || a.x >= bar.right || b.y <= bar.top || a.y >= bar.bottom;
      assert.ok(apart, `the bar ${JSON.stringify(bar)} lies over ${o.name} (${a.x.toFixed(0)}, ${a.y.toFixed(0)})-(${b.x.toFixed(0)}, ${b.y.toFixed(0)})`);
    }
    // A tap on the bottom row reaches the game.
    const before = object(d, 'vibrateEnable').visible;
    await tapObject(page, 'vibrationToggle');
    await waitFor(page, 'the vibration switch to turn', (d) => object(d, 'vibrateEnable')?.visible === !before, 3000);
    assert.ok((await page.evaluate(() => Module.rkLoad.stage)) < 3, 'the art was still held back');
    // Solo before its art came: the menu stays on show, with the note after a moment; the
    // difficulty screen comes once the art is in, and the note goes.
    await tapObject(page, 'btnSolo');
    await page.locator('#wait-note').waitFor({ state: 'visible', timeout: 5000 });
    assert.equal(await page.locator('#wait-note').textContent(), 'Loading…');
    const waiting = await waitFor(page, 'the menu still on show', (d) => object(d, 'btnSolo')?.visible, 5000);
    assert.equal(object(waiting, 'btnSolo').alpha, 1, 'the menu, not a black screen');
    await page.screenshot({ path: join(build, 'test-results', 'loading-note.png') });
    release();
    await waitFor(page, 'the difficulty screen', (d) => d.scene === 'GameModeSelection', 60000);
    await page.locator('#wait-note').waitFor({ state: 'hidden', timeout: 2000 });
    await context.close();
  });

  it('names its loading bar and describes itself', async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(url);
    assert.equal(await page.getByRole('progressbar', { name: 'Loading Rinkora' }).count(), 1);
    const description = await page.locator('meta[name="description"]').getAttribute('content');
    assert.match(description || '', /air hockey/);
    await context.close();
  });

  it('never fetches @4x art on a desktop browser at 1 device pixel', async () => {
    const r = await loadToMenu(desktop);
    report('desktop 1280x800 at 1', r);
    assert.ok(r.load.scale < 4);
    const big = r.urls.filter((u) => /-4x\./.test(u));
    assert.deepEqual(big, [], 'no @4x package requested');
  });
});
