// The web build as an app on a phone: installable, full screen on the first touch,
// asking for the phone upright when it is held sideways, quiet while hidden, and
// playing from its offline copy when the server is gone.
//
// It runs in a browser profile of its own (an incognito one is never installable).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { chromium } from 'playwright-core';

import { serve } from '../server.mjs';
import { browserOptions, build, dump, mainMenu, object, open, phone, phoneContext, results, tapObject, waitFor, watch } from './phone.mjs';

// What the page asks of the browser, recorded: full screen, the orientation lock. The
// headless browser would refuse both.
function recordRequests() {
  window.rkAsked = { fullScreen: 0, lock: [] };
  Element.prototype.requestFullscreen = function () {
    window.rkAsked.fullScreen++;
    return Promise.resolve();
  };
  if (screen.orientation)
    screen.orientation.lock = (o) => {
      window.rkAsked.lock.push(o);
      return Promise.resolve();
    };
}

function setHidden(page, hidden) {
  return page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

describe('the web build as an installed app', () => {
  let server, context, page, url, profile;

  before(async () => {
    mkdirSync(results, { recursive: true });
    profile = mkdtempSync(join(tmpdir(), 'rinkora-profile-'));
    server = await serve(build);
    url = `http://127.0.0.1:${server.address().port}/`;
    context = await chromium.launchPersistentContext(profile, { ...browserOptions, ...phoneContext });
    await context.addInitScript(recordRequests);
    page = context.pages()[0] || (await context.newPage());
    watch(page);
  });

  after(async () => {
    await context?.close();
    server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it('passes the browser\'s installability check', async () => {
    await open(page, url);
    assert.equal(await page.evaluate(() => window.rkAsked.fullScreen), 0, 'no full screen before a touch');
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'the manifest parses');
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await cdp.detach();
  });

  it('asks for full screen and portrait on the first touch only', async () => {
    await mainMenu(page);
    // Taps where nothing answers, above the Solo button (the menu's interstitial may have
    // taken the first one already).
    await page.touchscreen.tap(phone.width / 2, phone.height * 0.3);
    await page.touchscreen.tap(phone.width / 2, phone.height * 0.3);
    const asked = await page.evaluate(() => window.rkAsked);
    assert.equal(asked.fullScreen, 1);
    assert.deepEqual(asked.lock, ['portrait']);
    await page.screenshot({ path: join(results, 'installed.png') });
  });

  it('suspends its sound while hidden and resumes it on return', async () => {
    const state = () => page.evaluate(() => Module.SDL2.audioContext.state);
    await page.waitForFunction(() => Module.SDL2?.audioContext?.state === 'running', null, { timeout: 3000 });
    await setHidden(page, true);
    await page.waitForFunction(() => Module.SDL2.audioContext.state === 'suspended', null, { timeout: 3000 });
    await setHidden(page, false);
    await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 3000 });
    assert.equal(await state(), 'running');
  });

  it('shows the "turn your phone upright" screen when held sideways, and the game again upright', async () => {
    const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('upright')).display !== 'none');
    assert.equal(await shown(), false);
    await page.setViewportSize({ width: phone.height, height: phone.width });
    await page.waitForFunction(() => Module.rkApp.turned, null, { timeout: 3000 });
    assert.equal(await shown(), true);
    assert.match(await page.locator('#upright').innerText(), /turn your phone upright/i);
    await page.screenshot({ path: join(results, 'landscape.png') });
    await page.setViewportSize({ width: phone.width, height: phone.height });
    await page.waitForFunction(() => !Module.rkApp.turned, null, { timeout: 3000 });
    assert.equal(await shown(), false);
  });

  it('starts from its offline copy with the server gone and plays a match', async () => {
    // The worker has taken over and kept every file of this version.
    await page.waitForFunction(() => navigator.serviceWorker.controller, null, { timeout: 20000 });
    server.close();
    await context.setOffline(true);
    await open(page, url);
    await mainMenu(page);
    await tapObject(page, 'btnTwoPlayers');
    await waitFor(page, 'the two-player match', (d) => d.scene === '2player' && object(d, 'ball'), 8000);
    assert.ok(object(await dump(page), 'Player1Mallet'));
    await context.setOffline(false);
  });
});
