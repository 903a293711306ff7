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
import { browserOptions, build, dump, mainMenu, mapper, object, open, phone, phoneContext, results, sceneIn, tapObject, waitFor, watch } from './phone.mjs';

// What the page asks of the browser, recorded: full screen, the orientation lock (the
// headless browser would refuse both) and vibration.
function recordRequests() {
  window.rkAsked = { fullScreen: 0, lock: [], vibrate: [], share: [] };
  Navigator.prototype.vibrate = (pattern) => {
    window.rkAsked.vibrate.push(pattern);
    return true;
  };
  Navigator.prototype.share = (data) => {
    window.rkAsked.share.push(data);
    return Promise.resolve();
  };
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

// Two-player match: the shooter's finger goes behind the puck and drives it through
// towards the far goal while the other finger holds the other mallet out of the way.
// Gives once the goal has counted; tries again when the shot missed.
async function scoreGoal(page, context, shooter) {
  const cdp = await context.newCDPSession(page);
  const scoreKey = shooter === 1 ? 'player1Score' : 'player2Score';
  const before = (await dump(page)).match[scoreKey];
  try {
    for (let attempt = 0; attempt < 4; ++attempt) {
      const d = await waitFor(page, 'the puck in play', (d) => object(d, 'ball')?.visible && !d.match.physicsPaused, 5000);
      const toCss = await mapper(page, d.content);
      const touch = (id, x, y) => ({ id, ...toCss(x, y), radiusX: 8, radiusY: 8, force: 1 });
      const mine = object(d, `Player${shooter}Mallet`), theirs = object(d, `Player${3 - shooter}Mallet`);
      const ball = object(d, 'ball');
      const dir = shooter === 1 ? -1 : 1; // up the screen for player 1, down for player 2
      const points = (k, at) => [touch(shooter, ...at), touch(3 - shooter, theirs.x + (40 - theirs.x) * k, theirs.y)];
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(0, [mine.x, mine.y]) });
      const behind = [ball.x, ball.y - dir * 70];
      for (let i = 1; i <= 6; ++i) {
        const k = i / 6;
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(k, [mine.x + (behind[0] - mine.x) * k, mine.y + (behind[1] - mine.y) * k]) });
        await page.waitForTimeout(40);
      }
      await page.waitForTimeout(400);
      const at = object(await dump(page), 'ball');
      for (let i = 1; i <= 4; ++i) {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(1, [at.x, at.y - dir * 70 + dir * 120 * (i / 4)]) });
        await page.waitForTimeout(16);
      }
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      const end = Date.now() + 4000;
      while (Date.now() < end) {
        if ((await dump(page)).match[scoreKey] > before) return;
        await page.waitForTimeout(100);
      }
    }
    assert.fail(`player ${shooter} could not score`);
  } finally {
    await cdp.detach();
  }
}

async function twoPlayerMatch(page) {
  await mainMenu(page);
  await tapObject(page, 'btnTwoPlayers');
  // The fade in and the puck's arrival, after which the mallets answer touches.
  await waitFor(page, 'the two-player match', (d) => d.scene === '2player' && object(d, 'ball'), 8000);
  await sceneIn(page, '2player');
  await page.waitForTimeout(1000);
}

async function leaveMatch(page) {
  if (!object(await dump(page), 'homeButton')?.visible) await tapObject(page, 'pauseButton');
  await waitFor(page, 'the pause menu', (d) => object(d, 'homeButton')?.visible, 3000);
  await tapObject(page, 'homeButton');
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
    // From here on: no house ads in the way of the taps, and the internet check asks
    // this test's server.
    const settings = {
      interstitialMode: 'off',
      fullScreenMode: 'off',
      connectivityHost: '127.0.0.1',
      connectivityPort: server.address().port,
    };
    await page.evaluate((text) => {
      Module.FS.writeFile('/documents/settings.json', text);
      Module.rkKeepDocument('/documents/settings.json');
    }, JSON.stringify(settings));
    await page.waitForFunction(() => Module.rkDocuments.pending === 0);
    await open(page, url);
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

  it('shows the "turn your phone upright" screen when held sideways, with the match paused behind it', async () => {
    const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('upright')).display !== 'none');
    await twoPlayerMatch(page);
    assert.equal(await shown(), false);
    await page.setViewportSize({ width: phone.height, height: phone.width });
    await page.waitForFunction(() => Module.rkApp.turned, null, { timeout: 3000 });
    assert.equal(await shown(), true);
    assert.match(await page.locator('#upright').innerText(), /turn your phone upright/i);
    await page.screenshot({ path: join(results, 'landscape.png') });
    await page.setViewportSize({ width: phone.width, height: phone.height });
    await page.waitForFunction(() => !Module.rkApp.turned, null, { timeout: 3000 });
    assert.equal(await shown(), false);
    const d = await waitFor(page, 'the pause menu', (d) => object(d, 'resumeButton')?.visible === true, 3000);
    assert.equal(d.match.physicsPaused, true);
    await leaveMatch(page);
  });

  it('vibrates once on switching vibration on and once at each goal', async () => {
    const asked = () => page.evaluate(() => window.rkAsked.vibrate.length);
    let d = await mainMenu(page);
    assert.equal(object(d, 'vibrateEnable').visible, false);
    await tapObject(page, 'vibrationToggle');
    await waitFor(page, 'vibration on', (d) => object(d, 'vibrateEnable')?.visible === true, 3000);
    assert.equal(await asked(), 1);
    assert.deepEqual(await page.evaluate(() => window.rkAsked.vibrate), [100], 'a short pulse');
    await twoPlayerMatch(page);
    await scoreGoal(page, context, 1);
    assert.equal(await asked(), 2);
    await scoreGoal(page, context, 2);
    assert.equal(await asked(), 3);
    d = await dump(page);
    assert.deepEqual([d.match.player1Score, d.match.player2Score], [1, 1]);
    await leaveMatch(page);
  });

  it('records a solo win that another open tab sees, and shares it through the phone\'s share sheet', async () => {
    const other = await context.newPage();
    watch(other, 'second tab');
    await open(other, url);
    await Promise.all([mainMenu(page), mainMenu(other)]);
    await tapObject(page, 'btnSolo');
    await waitFor(page, 'the difficulty selection', (d) => d.scene === 'GameModeSelection' && object(d, 'btnEasy'), 5000);
    await page.waitForTimeout(700); // its fade in
    await tapObject(page, 'btnEasy');
    // Seven goals: the puck is put past the computer's goal line each time it is in play
    // (grown back to its size and solid again: put there while it shrinks back into place,
    // it would score, and its return's end would then set it going unseen).
    const inPlay = (b) => b?.visible && b.xScale === 1 && !b.sensor;
    for (let goals = 1; goals <= 7; ++goals) {
      await waitFor(page, 'the puck in play', (d) => d.scene === '1player' && inPlay(object(d, 'ball')) && d.match.player1Score === goals - 1, 8000);
      assert.equal(await page.evaluate(() => Module.ccall('rk_script', 'string', ['string'], ['place ball 160 -30 0 0'])), '');
      if (goals < 7) await waitFor(page, `goal ${goals}`, (d) => d.match.player1Score === goals, 5000);
    }
    await waitFor(page, 'the game over screen', (d) => d.scene === 'GameOverScene' && object(d, 'btnShare')?.alpha === 1, 8000);

    // The other tab, open all along, counts the win on its statistics screen.
    await tapObject(other, 'btnStats');
    const stats = await waitFor(other, 'the statistics', (d) => d.scene === 'Stats' && object(d, 'beginnerCount'), 5000);
    assert.equal(object(stats, 'beginnerCount').text, '1');
    await other.close();
    // Back to the first tab, as a player would: a hidden page holds its game.
    await page.bringToFront();
    // A tap within about a second of coming back to this tab was lost in some runs (cause
    // not found yet; the game runs its frames meanwhile): the player looks first, as here.
    await page.waitForTimeout(1500);

    // Share: the internet check passes (this test's server answers), the consent dialog
    // comes, and Allow hands the post to the share sheet.
    await tapObject(page, 'btnShare');
    const consent = await waitFor(page, 'the consent dialog', (d) => d.alerts.length === 1, 6000);
    assert.equal(consent.alerts[0].title, 'Share on your feed?');
    assert.deepEqual(consent.alerts[0].buttons, ['Allow', 'Cancel']);
    const allow = (await mapper(page, consent.content))(...consent.alerts[0].buttonCentres[0]);
    await page.touchscreen.tap(allow.x, allow.y);
    await page.waitForFunction(() => window.rkAsked.share.length === 1, null, { timeout: 5000 });
    const [shared] = await page.evaluate(() => window.rkAsked.share);
    assert.deepEqual(shared, {
      title: 'Rinkora for iPhone and iPod',
      text: 'Just won a Solo Game... I love playing Rinkora...\nI just beat my opponent and won by 7-0.',
      url: 'https://rinkora.example/app',
    });
    await tapObject(page, 'btnHome');
  });

  it('keeps the saves of two tabs, and a fresh page sees both', async () => {
    const other = await context.newPage();
    watch(other, 'second tab');
    await open(other, url);
    await Promise.all([mainMenu(page), mainMenu(other)]);
    // The first tab switches vibration off, the second sets the volume to 0.4 meanwhile.
    const vibrated = await page.evaluate(() => window.rkAsked.vibrate.length);
    await tapObject(page, 'vibrationToggle');
    await waitFor(page, 'vibration off', (d) => object(d, 'vibrateEnable')?.visible === false, 3000);
    assert.equal(await page.evaluate(() => window.rkAsked.vibrate.length), vibrated, 'switching off does not vibrate');
    await tapObject(other, 'btnOptions');
    const s = await waitFor(other, 'the settings', (d) => d.scene === 'Settings' && object(d, 'sliderTrack'), 5000);
    await other.waitForTimeout(700);
    const track = object(s, 'sliderTrack');
    const toCss = await mapper(other, s.content);
    const p = toCss(track.x - 10, track.y); // 40 of 100
    await other.touchscreen.tap(p.x, p.y);
    await other.waitForFunction(() => JSON.parse(new TextDecoder().decode(Module.FS.readFile('/documents/userDefaults.json'))).volume === 0.4, null, { timeout: 3000 });
    await tapObject(other, 'btnBack');
    // Back on its menu, the second tab reads the vibration switch the first one saved.
    const menu = await waitFor(other, 'the main menu', (d) => d.scene === 'MainMenu' && object(d, 'vibrateEnable'), 5000);
    assert.equal(object(menu, 'vibrateEnable').visible, false);
    const idle = () => Module.rkDocuments.pending === 0;
    await page.waitForFunction(idle);
    await other.waitForFunction(idle);
    await other.close();

    const fresh = await context.newPage();
    watch(fresh, 'fresh page');
    await open(fresh, url);
    await mainMenu(fresh);
    const read = (name) => fresh.evaluate((name) => JSON.parse(new TextDecoder().decode(Module.FS.readFile('/documents/' + name))), name);
    assert.deepEqual(await read('vibrationState.json'), { flag: false });
    assert.equal((await read('userDefaults.json')).volume, 0.4);
    assert.equal((await read('numberOfWins.json')).beginner, 1);
    assert.equal(object(await dump(fresh), 'vibrateEnable').visible, false);
    await fresh.close();
  });

  it('draws nothing of the folded colour pickers on the settings screen', async () => {
    await mainMenu(page);
    await tapObject(page, 'btnOptions');
    const d = await waitFor(page, 'the settings', (d) => d.scene === 'Settings' && object(d, 'player1Picker'), 5000);
    await page.waitForTimeout(800); // its fade in
    // The pickers hang folded from y = 280/480 of the height; left of the current mallets
    // the row there should carry on from the rows just above and below it.
    const toCss = await mapper(page, d.content);
    const top = toCss(20, (280 / 480) * d.content.height), right = toCss(140, 0);
    const png = await page.screenshot({ clip: { x: top.x, y: top.y - 3, width: right.x - top.x, height: 6 } });
    await page.screenshot({ path: join(results, 'settings.png') });
    const jump = await page.evaluate(async (bytes) => {
      const img = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, img.width, img.height).data;
      const at = (x, y, k) => px[(y * img.width + x) * 4 + k];
      // For each row, how far it stands from the mean of its neighbours two rows away.
      let worst = 0;
      for (let y = 2; y < img.height - 2; ++y) {
        let sum = 0;
        for (let x = 0; x < img.width; ++x)
          for (let k = 0; k < 3; ++k) sum += Math.abs(at(x, y, k) - (at(x, y - 2, k) + at(x, y + 2, k)) / 2);
        worst = Math.max(worst, sum / (img.width * 3));
      }
      return worst;
    }, [...png]);
    assert.ok(jump < 12, `a line across the folded pickers' row: ${jump.toFixed(1)} levels off its neighbours`);
    await tapObject(page, 'btnBack');
  });

  it('starts from its offline copy with the server gone and plays a match', async () => {
    // The worker has kept every file of this version: it fills its cache whole, with a
    // download of its own once the page has all it needs, before it becomes active. (The
    // open page it usually claims too, but Chromium now and then leaves it unclaimed: the
    // next start goes through the worker all the same.)
    const active = await page.evaluate(() =>
      Promise.race([
        navigator.serviceWorker.ready.then((reg) => reg.active.state),
        new Promise((ok) => setTimeout(() => ok('none within 60 s'), 60000)),
      ]),
    );
    assert.ok(['activating', 'activated'].includes(active), `the offline copy's worker: ${active}`);
    server.close();
    await context.setOffline(true);
    await open(page, url);
    await mainMenu(page);
    await tapObject(page, 'btnTwoPlayers');
    await waitFor(page, 'the two-player match', (d) => d.scene === '2player' && object(d, 'ball'), 8000);
    assert.ok(object(await dump(page), 'Player1Mallet'));
    assert.ok(await page.evaluate(() => !!navigator.serviceWorker.controller), 'the page came from the worker');
    await context.setOffline(false);
  });
});
