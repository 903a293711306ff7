// Plays the web build in headless Chromium as a phone: a 390x844 portrait screen at
// three device pixels per CSS pixel, with touch. Taps through the splashes and the menu
// into a two-player match, drags both mallets with two fingers at once, and checks
// that a setting changed on the menu is still there after a reload.
//
//   RK_WEB_BUILD   the folder with index.html and files.json (default ../../build-web)
//   CHROMIUM       the browser (default /usr/bin/chromium)
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { chromium } from 'playwright-core';

import { serve } from '../server.mjs';
import { browserOptions, build, closeInterstitial, dump, litShare, mapper, object, phoneContext, results, sceneIn, tapObject, waitFor, watch } from './phone.mjs';

function kib(n) {
  return `${(n / 1024).toFixed(0)} KiB`;
}

// ---- The run ----

describe('the web build on a phone', () => {
  let server, browser, context, page, url, files;
  const timings = [];

  before(async () => {
    files = JSON.parse(readFileSync(join(build, 'files.json'), 'utf8')).files;
    mkdirSync(results, { recursive: true });
    server = await serve(build);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await chromium.launch(browserOptions);
    context = await browser.newContext(phoneContext);
    page = await context.newPage();
    watch(page);
  });

  after(async () => {
    await browser?.close();
    server?.close();
    console.log(`downloaded files (gzipped): ${files.map((f) => `${f.name} ${kib(f.size)}`).join(', ')}`);
    if (timings.length) console.log(`page load to first drawn frame: ${timings.map((t) => `${t.toFixed(0)} ms`).join(', then after the reload ')}`);
  });

  async function load() {
    if (page.url().startsWith(url)) {
      // How fast this browser drew the page that is being left.
      const rate = await page.evaluate(() => (Module.rkFramesDrawn * 1000) / (performance.now() - Module.rkFirstFrameMs));
      console.log(`frames drawn per second: ${rate.toFixed(0)}`);
    }
    await page.goto(url, { waitUntil: 'load' });
    const ms = await page.waitForFunction(() => window.Module && Module.rkFirstFrameMs, null, { timeout: 30000 });
    timings.push(await ms.jsonValue());
  }

  it('draws its first frame with the phone\'s real pixel size behind the content area', async () => {
    await load();
    const d = await dump(page);
    // 390x844 CSS pixels at 3: 1170x2532 device pixels, taller than 1.72:1.
    assert.deepEqual(d.device, { model: 'Emscripten', pixelWidth: 1170, pixelHeight: 2532 });
    assert.deepEqual(d.content, { width: 320, height: 570 });
    const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height, Module.canvas.clientWidth, Module.canvas.clientHeight]);
    assert.deepEqual(canvas, [1170, 2532, 390, 844], 'the canvas fills the screen, backed by device pixels');
  });

  it('goes through both splashes to the main menu and switches vibration on', async () => {
    const d = await waitFor(page, 'the main menu', (d) => d.scene === 'MainMenu' && object(d, 'vibrationToggle'), 15000);
    assert.equal(object(d, 'vibrateEnable').visible, false, 'vibration starts off');
    // Let the menu's fade end before tapping.
    await waitFor(page, 'the menu to settle', (d) => object(d, 'btnTwoPlayers')?.alpha === 1 && !d.alerts.length, 5000);
    await closeInterstitial(page, 2500);
    await tapObject(page, 'vibrationToggle');
    const on = await waitFor(page, 'vibration on', (d) => object(d, 'vibrateEnable')?.visible === true, 3000);
    assert.ok(on.vibrations >= 1, 'switching vibration on vibrates once');
    // A finger lifted is the gesture that lets the page play sound.
    await page.waitForFunction(() => Module.SDL2?.audioContext?.state === 'running', null, { timeout: 3000 });
    // The table is on its way to IndexedDB.
    await page.waitForFunction(() => Module.rkDocuments.saves > 0 && Module.rkDocuments.pending === 0, null, { timeout: 5000 });
    await page.screenshot({ path: join(results, 'menu.png') });
  });

  it('opens the two-player match from the menu button', async () => {
    const d = await dump(page);
    const btn = object(d, 'btnTwoPlayers');
    // The button sits at W/2, H/2 + 70/480 H.
    assert.ok(Math.abs(btn.x - d.content.width / 2) < 0.01 && Math.abs(btn.y - (d.content.height / 2 + (35 / 480) * d.content.height)) < 0.01);
    await tapObject(page, 'btnTwoPlayers');
    await waitFor(page, 'the two-player match', (d) => d.scene === '2player' && object(d, 'Player1Mallet') && object(d, 'Player2Mallet'), 5000);
  });

  it('drags both mallets with two fingers at the same time', async () => {
    // The change, its fade and the puck's arrival, after which the mallets answer touches.
    await sceneIn(page, '2player');
    await page.waitForTimeout(1000);
    const d0 = await dump(page);
    const p1 = object(d0, 'Player1Mallet'), p2 = object(d0, 'Player2Mallet');
    const toCss = await mapper(page, d0.content);
    // Player 1 (bottom) goes up and right, player 2 (top) down and left, each staying in its half.
    const path = (m, dx, dy, k) => toCss(m.x + dx * k, m.y + dy * k);
    const touch = (id, p) => ({ id, x: p.x, y: p.y, radiusX: 8, radiusY: 8, force: 1 });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [touch(1, path(p1, 0, 0, 0)), touch(2, path(p2, 0, 0, 0))] });
    const steps = 20;
    for (let i = 1; i <= steps; ++i) {
      const k = i / steps;
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [touch(1, path(p1, 50, -60, k)), touch(2, path(p2, -50, 60, k))] });
      await page.waitForTimeout(25);
    }
    // Both fingers still down: both mallets have followed their own finger.
    await page.waitForTimeout(400);
    const d1 = await dump(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const q1 = object(d1, 'Player1Mallet'), q2 = object(d1, 'Player2Mallet');
    const moved = (a, b) => `from (${a.x.toFixed(1)}, ${a.y.toFixed(1)}) to (${b.x.toFixed(1)}, ${b.y.toFixed(1)})`;
    console.log(`Player1Mallet ${moved(p1, q1)}; Player2Mallet ${moved(p2, q2)}`);
    assert.ok(q1.x - p1.x > 25 && p1.y - q1.y > 30, `player 1's mallet followed its finger: ${moved(p1, q1)}`);
    assert.ok(p2.x - q2.x > 25 && q2.y - p2.y > 30, `player 2's mallet followed its finger: ${moved(p2, q2)}`);
    await page.screenshot({ path: join(results, 'match.png') });
  });

  it('pauses the match while the page is hidden, as a phone does for another app', async () => {
    const setHidden = (hidden) =>
      page.evaluate((hidden) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    assert.equal((await dump(page)).match.physicsPaused, false);
    await setHidden(true);
    await page.waitForTimeout(200);
    await setHidden(false);
    const d = await waitFor(page, 'the pause menu', (d) => object(d, 'resumeButton')?.visible === true, 3000);
    assert.equal(d.match.physicsPaused, true);
    await page.screenshot({ path: join(results, 'paused.png') });
    await tapObject(page, 'resumeButton');
    await waitFor(page, 'play to resume', (d) => d.match.physicsPaused === false, 3000);
  });

  it('has the match\'s pictures decoded by the browser off the main thread, both goal bursts among them', async () => {
    // Two sheets stored by rows, 4 rows of 3 frames each, each frame made a texture in a
    // drawn frame of its own; the match's other pictures as they were made.
    const pictures = await (await page.waitForFunction(() => Module.rkPictures.frames >= 24 && Module.rkPictures, null, { timeout: 10000 })).jsonValue();
    assert.equal(pictures.byRows, 2);
    assert.equal(pictures.failed, 0);
    assert.ok(pictures.sheets > 2, `the other pictures went to the worker too: ${JSON.stringify(pictures)}`);
    assert.equal(await page.evaluate(() => Module.ccall('rk_script', 'string', ['string'], ['place ball 160 -30 0 0'])), '');
    await waitFor(page, 'the goal burst', (d) => object(d, 'goalAnimation')?.visible, 3000);
    await page.waitForTimeout(150);
    await page.screenshot({ path: join(results, 'goal.png') });
  });

  it('keeps WebGL\'s answer that a texture can be drawn into, and asks again once the texture is defined anew', async () => {
    const answers = await page.evaluate(() => {
      const gl = GLctx;
      const was = { tex: gl.getParameter(gl.TEXTURE_BINDING_2D), fb: gl.getParameter(gl.FRAMEBUFFER_BINDING) };
      const tex = gl.createTexture(), fb = gl.createFramebuffer();
      const define = (size) => gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, size, size, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      const check = () => gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
      gl.bindTexture(gl.TEXTURE_2D, tex);
      define(4);
      gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
      const out = [check(), check()];
      define(0); // nothing to draw into
      out.push(check());
      define(4);
      out.push(check());
      // Another texture in its place, one with no pixels: not the kept answer.
      const empty = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, empty);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, empty, 0);
      out.push(check());
      // The game's own state as it was (SDL remembers what it bound).
      gl.bindFramebuffer(gl.FRAMEBUFFER, was.fb);
      gl.bindTexture(gl.TEXTURE_2D, was.tex);
      gl.deleteFramebuffer(fb);
      gl.deleteTexture(tex);
      gl.deleteTexture(empty);
      return { kept: !!gl.rkKeptChecks, out };
    });
    assert.deepEqual(answers, { kept: true, out: [true, true, false, true, false] });
  });

  it('still has vibration on after a reload', async () => {
    await load();
    const d = await waitFor(page, 'the main menu after the reload', (d) => d.scene === 'MainMenu' && object(d, 'vibrationToggle'), 15000);
    assert.equal(object(d, 'vibrateEnable').visible, true, 'the saved vibration switch came back from IndexedDB');
    const table = await page.evaluate(() => new TextDecoder().decode(Module.FS.readFile('/documents/vibrationState.json')));
    assert.deepEqual(JSON.parse(table), { flag: true });
  });

  it('keeps the difficulty screen on show while the solo match\'s pictures come in, never a black screen', async () => {
    await waitFor(page, 'the menu to settle', (d) => object(d, 'btnSolo')?.alpha === 1 && !d.alerts.length, 5000);
    await closeInterstitial(page, 2500);
    // A slow phone's CPU: the match's pictures take a while to decode once asked for.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    try {
      await tapObject(page, 'btnSolo');
      await waitFor(page, 'the difficulty screen', (d) => d.scene === 'GameModeSelection' && object(d, 'btnEasy')?.alpha === 1 && !d.changingScene, 8000);
      await tapObject(page, 'btnEasy');
      // The middle of the screen, where the level buttons are, until the match is in.
      const clip = { x: 95, y: 250, width: 200, height: 300 };
      const seen = [];
      for (const end = Date.now() + 6000; Date.now() < end; ) {
        const d = await dump(page);
        if (d.scene === '1player' && !d.changingScene) break;
        const lit = litShare(await page.screenshot({ clip }));
        seen.push(`${d.scene}${d.changingScene ? ' (changing)' : ''} ${lit.toFixed(2)}`);
      }
      assert.ok(seen.length > 0, 'the change took a while');
      for (const s of seen) assert.ok(Number(s.split(' ').pop()) > 0.4, `a black screen on the way to the match: ${seen.join(', ')}`);
      await waitFor(page, 'the solo match', (d) => d.scene === '1player' && !d.changingScene, 5000);
      assert.ok(litShare(await page.screenshot({ clip })) > 0.4, 'the match is drawn');
    } finally {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    }
  });
});
