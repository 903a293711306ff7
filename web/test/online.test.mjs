// Two phones meet online: two headless Chromium pages and the real rinkora-server on
// 127.0.0.1, every step through the pages' own touch input. Over a WebRTC data channel with
// a dropped connection and its return; over the server's relay (no WebRTC in the page),
// joined by the invite link, with a forfeit after the friend's page has gone.
//
// The desktop build, headless and scripted, hosts a page over the relay too.
//
//   RK_SERVER   the rinkora-server program (default: build-web-native/rinkora-server)
//   RK_RINKORA  the desktop game (default: build-web-native/rinkora)
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { chromium } from 'playwright-core';

import { browserOptions, build, closeInterstitial, dump, mainMenu, mapper, object, open, phoneContext, results, tapObject, waitFor, watch } from './phone.mjs';

const serverProgram = process.env.RK_SERVER || join(build, '../build-web-native/rinkora-server');
const gameProgram = process.env.RK_RINKORA || join(build, '../build-web-native/rinkora');
// Chromium gives a data channel on 127.0.0.1 with no STUN only with these and one
// getUserMedia call (which the fake device answers).
const webrtcArgs = ['--allow-loopback-in-peer-connection', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'];

let server, origin, browser;

function startServer() {
  return new Promise((resolve, reject) => {
    const p = spawn(serverProgram, ['--bind', '127.0.0.1', '--port', '0', '--web', build], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`rinkora-server did not start: ${out}`)), 10000);
    const read = (b) => {
      out += b;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve({ process: p, origin: `http://127.0.0.1:${m[1]}` });
      }
    };
    p.stdout.on('data', read);
    p.stderr.on('data', read);
    p.on('exit', (code) => reject(new Error(`rinkora-server ended (${code}): ${out}`)));
  });
}

// A phone on the page; relay: a browser without WebRTC.
async function phonePage(label, { relay = false } = {}) {
  const context = await browser.newContext({ ...phoneContext, permissions: ['clipboard-read', 'clipboard-write'] });
  if (relay) await context.addInitScript(() => { delete window.RTCPeerConnection; window.RTCPeerConnection = undefined; });
  else await context.addInitScript(() => { navigator.mediaDevices.getUserMedia({ audio: true }).catch(() => {}); });
  const page = await context.newPage();
  watch(page, label);
  return { context, page };
}

async function toOnlineScreen(page) {
  await mainMenu(page);
  await tapObject(page, 'btnOnline');
  const d = await waitFor(page, 'the Online screen', (d) => d.scene === 'Online' && object(d, 'btnInvite')?.visible, 8000);
  // Its buttons answer once the fade into it is over.
  await page.waitForTimeout(800);
  return d;
}

// Host invites; gives the code as shown.
async function invite(page) {
  await toOnlineScreen(page);
  await tapObject(page, 'btnInvite');
  const d = await waitFor(page, 'the code', (d) => /^[2-9A-Z]{3} [2-9A-Z]{3}$/.test(object(d, 'inviteCode')?.text || ''), 8000);
  assert.ok(object(d, 'inviteQr').visible);
  assert.equal(object(d, 'waitingText').text, 'Waiting for your friend\u2026');
  return object(d, 'inviteCode').text.replace(' ', '');
}

// Guest types the code on the keypad.
async function joinByCode(page, code) {
  await toOnlineScreen(page);
  await tapObject(page, 'btnJoin');
  await waitFor(page, 'the keypad', (d) => object(d, 'keypad')?.visible, 3000);
  for (const c of code) {
    await tapObject(page, `key${c}`);
    await page.waitForTimeout(60);
  }
  await waitFor(page, 'the typed code', (d) => object(d, 'typedCode').text.replace(' ', '') === code, 3000);
  await tapObject(page, 'btnJoinCode');
}

async function bothInMatch(host, guest) {
  const inMatch = (d) => d.scene === 'online' && d.match && !d.match.paused && object(d, 'ball')?.visible !== false;
  const h = await waitFor(host, 'the host in the match', inMatch, 15000);
  const g = await waitFor(guest, 'the guest in the match', inMatch, 15000);
  assert.equal(h.match.role, 'host');
  assert.equal(g.match.role, 'guest');
  // Each sees its own mallet at the bottom: the guest's table is the host's turned.
  for (const d of [h, g]) assert.ok(d.match.ownMallet[1] > d.content.height / 2 && d.match.otherMallet[1] < d.content.height / 2, JSON.stringify(d.match));
}

// The page's WebSocket drops (as a lost network does); the game reconnects by itself.
// The page's connection to the server drops, and the network stays away for holdMs: its
// first tries to come back fail (left to themselves they come back within a frame or two,
// too soon for the other's "Reconnecting…" to be seen).
function dropConnection(page, holdMs = 2000) {
  return page.evaluate((holdMs) => {
    const Real = window.WebSocket, until = performance.now() + holdMs;
    window.WebSocket = function (url, protocols) {
      if (performance.now() < until) throw new Error('the network is away');
      return new Real(url, protocols);
    };
    Module.rkOnline.dropAll();
  }, holdMs);
}

async function shot(page, name) {
  mkdirSync(results, { recursive: true });
  await page.screenshot({ path: join(results, `online-${name}.png`) });
}

// ---- A match to seven, each page's finger playing its own half ----

// One page's player. Its finger lands on its own mallet and stays down; whenever the puck
// is in play in its half (its screen's bottom half: the guest's table is turned), it comes
// round behind the puck and strikes it towards the far goal; otherwise it waits by the
// side wall, leaving its goal open so matches end soon. At 6-0 it only passes the puck
// across, so both fingers score. All in the page's own content units, as its screen shows.
async function playHalf(side, stop) {
  const { page, context } = side;
  const cdp = await context.newCDPSession(page);
  let d = await dump(page);
  const toCss = await mapper(page, d.content);
  const W = d.content.width, H = d.content.height, u = H / 480;
  // The centre line: 260 of the host's 480, turned about 265 on the guest's screen. The puck
  // starts on it, where the host takes it.
  const host = d.match.role === 'host';
  const line = (host ? 260 : 270) * u, mine = (y) => y > line + (host ? -2 : 2) * u;
  // How far down the own mallet's centre goes: 37.5 of 480 above the host's goal line; the
  // guest's 100 below its top.
  const bottom = (host ? 442.5 : 430) * u;
  const finger = (x, y) => [{ id: 1, ...toCss(x, y), radiusX: 8, radiusY: 8, force: 1 }];
  let m = object(d, 'ownMallet'), at = [m.x, m.y], shots = 0, lands = 0;
  const send = (type) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : finger(...at) });
  const move = async (x, y, steps, ms) => {
    const [x0, y0] = at;
    for (let i = 1; i <= steps; ++i) {
      at = [x0 + ((x - x0) * i) / steps, Math.min(y0 + ((y - y0) * i) / steps, H - 30 * u)];
      await send('touchMove');
      await page.waitForTimeout(ms);
    }
  };
  let down = false;
  try {
    while (!stop.done) {
      d = await dump(page).catch(() => null);
      if (!d || d.scene !== 'online') break;
      const ball = object(d, 'ball');
      m = object(d, 'ownMallet');
      // Our own landing on the pause button over the mallet paused both: go on.
      if (d.match.status === 'Paused by you') {
        if (down) await send('touchEnd');
        down = false;
        await tapObject(page, 'resumeButton');
        await page.waitForTimeout(100);
        continue;
      }
      // The finger lands on the mallet (again, when the mallet is not under it: a touch
      // that came down before the match took touches holds nothing), on its left or right
      // part when the pause button stands over its middle.
      if (!down || Math.hypot(m.x - at[0], m.y - at[1]) > 30 * u) {
        if (down) await send('touchEnd');
        const [l, t, r, b] = object(d, 'pauseButton')?.bounds || [0, 0, 0, 0];
        const under = (x) => x > l - 10 && x < r + 10 && m.y > t - 10 && m.y < b + 10;
        at = [[m.x, m.x - 28, m.x + 28].find((x) => !under(x)) ?? m.x - 28, m.y];
        await send('touchStart');
        lands++;
        down = true;
        await page.waitForTimeout(50);
        continue;
      }
      const [px, py] = d.match.puck;
      if (!(ball.visible && ball.xScale === 1 && mine(py) && !d.match.paused)) {
        const rest = [40 * u, H - 90 * u];
        if (Math.hypot(at[0] - rest[0], at[1] - rest[1]) > 5) await move(...rest, 6, 20);
        else await page.waitForTimeout(30);
        continue;
      }
      // Too deep for the mallet to come behind it (its centre stops at its line): swept out
      // from the side towards the middle instead.
      if (py + 60 * u > bottom) {
        const from = px < W / 2 ? -1 : 1;
        await move(px + from * 60 * u, Math.min(py, bottom), 6, 20);
        await move(W / 2, py - 40 * u, 6, 16);
        await page.waitForTimeout(300);
        continue;
      }
      const pass = d.match.ownScore === 6 && d.match.otherScore === 0;
      const len = Math.hypot(W / 2 - px, py), ux = (W / 2 - px) / len, uy = -py / len;
      // Round the puck when the mallet is above it, then behind it on the line to the goal.
      if (m.y < py + 40 * u) await move(px + (px < W / 2 ? 80 : -80) * u, py + 60 * u, 6, 20);
      await move(px - ux * 65 * u, py - uy * 65 * u, 6, 20);
      await page.waitForTimeout(150);
      const now = await dump(page);
      if (now.scene !== 'online') break;
      const [qx, qy] = now.match.puck;
      if (pass) await move(qx, qy - 70 * u, 12, 40);
      else await move(qx + ux * 140 * u, qy + uy * 140 * u, 5, 16);
      shots++;
      await page.waitForTimeout(300);
    }
  } finally {
    await send('touchEnd').catch(() => {});
    await cdp.detach().catch(() => {});
  }
  return `${shots} (${lands} landings)`;
}

// Both pages play until both show the game over screen; gives the scores each page showed,
// in order (own-other), and the two game over screens.
async function playToSeven(h, g, limitMs) {
  const stop = { done: false };
  const seen = { host: [], guest: [] };
  let goalShots = false;
  const watchBoth = async () => {
    const end = Date.now() + limitMs;
    try {
      while (Date.now() < end) {
        const both = await Promise.all([dump(h.page), dump(g.page)]);
        both.forEach((d, i) => {
          const list = seen[i ? 'guest' : 'host'];
          const now = d.scene === 'online' ? `${d.match.ownScore}-${d.match.otherScore}` : d.scene;
          if (list[list.length - 1] !== now) list.push(now);
        });
        if (both.every((d) => d.scene === 'GameOverScene')) return both;
        // Both screens at the first goal, its text on show.
        if (!goalShots && both.some((d) => object(d, 'goalText')?.alpha > 0.5)) {
          goalShots = true;
          await Promise.all([shot(h.page, 'goal-host'), shot(g.page, 'goal-guest')]);
        }
        await h.page.waitForTimeout(40);
      }
      const last = await Promise.all([dump(h.page), dump(g.page)]).catch(() => []);
      assert.fail(`no end within ${limitMs / 1000} s: ${JSON.stringify(seen)}; last: ${JSON.stringify(last.map((d) => d.match))}`);
    } finally {
      stop.done = true;
    }
  };
  const [shotsHost, shotsGuest, over] = await Promise.all([playHalf(h, stop), playHalf(g, stop), watchBoth()]);
  return { seen, over, shots: [shotsHost, shotsGuest] };
}

describe('online play', { timeout: 600000 }, () => {
  before(async () => {
    ({ process: server, origin } = await startServer());
    browser = await chromium.launch({ ...browserOptions, args: [...browserOptions.args, ...webrtcArgs] });
  });
  after(async () => {
    await browser?.close();
    server?.kill();
  });

  it('plays a match to seven through both pages\' touch, the same score on both screens throughout', async () => {
    const h = await phonePage('host'), g = await phonePage('guest');
    try {
      await open(h.page, origin + '/');
      await open(g.page, origin + '/');
      const code = await invite(h.page);
      await joinByCode(g.page, code);
      await bothInMatch(h.page, g.page);
      const t0 = Date.now();
      const { seen, over, shots } = await playToSeven(h, g, 150000);
      console.log(`match to seven: ${((Date.now() - t0) / 1000).toFixed(0)} s, shots ${shots.join(' and ')}, scores ${seen.host.join(' ')}`);
      // The game over screen's full-screen ad closed as a player would, to see the result.
      await Promise.all([closeInterstitial(h.page, 5000, 'houseFullScreen'), closeInterstitial(g.page, 5000, 'houseFullScreen')]);
      await shot(h.page, 'over-host');
      await shot(g.page, 'over-guest');
      // Every score one screen showed, the other showed too, turned round, in the same order.
      assert.deepEqual(seen.host, seen.guest.map((s) => s.split('-').reverse().join('-')));
      // The last goal ends the match: each says who won, and by what.
      const [hs, gs] = object(over[0], 'onlineDetail').text.split('-').map(Number);
      assert.equal(Math.max(hs, gs), 7);
      assert.ok(hs > 0 && gs > 0, `both fingers scored: ${hs}-${gs}`);
      assert.equal(object(over[1], 'onlineDetail').text, `${gs}-${hs}`);
      assert.equal(object(over[0], 'onlineTitle').text, hs === 7 ? 'You win!' : 'Your friend wins');
      assert.equal(object(over[1], 'onlineTitle').text, gs === 7 ? 'You win!' : 'Your friend wins');
      // The score before the end was one goal short of it.
      assert.ok([`${hs - 1}-${gs}`, `${hs}-${gs - 1}`].includes(seen.host.at(-2)), JSON.stringify(seen.host));
    } finally {
      await h.context.close();
      await g.context.close();
    }
  });

  it('meets over a data channel, pauses both for a dropped connection and goes on after its return', async () => {
    const h = await phonePage('host'), g = await phonePage('guest');
    try {
      await open(h.page, origin + '/');
      await open(g.page, origin + '/');
      const code = await invite(h.page);
      await shot(h.page, 'waiting');
      await joinByCode(g.page, code);
      await bothInMatch(h.page, g.page);
      assert.ok(await h.page.waitForFunction(() => Module.rkOnline.stats.directOpened > 0, null, { timeout: 8000 }));
      await shot(h.page, 'match-host');
      await shot(g.page, 'match-guest');
      const before = await dump(h.page);

      await dropConnection(g.page);
      const paused = await waitFor(h.page, 'the reconnecting pause', (d) => /Reconnecting/.test(d.match?.status || ''), 8000);
      assert.match(paused.match.status, /Reconnecting/);
      await waitFor(g.page, 'the guest back', (d) => d.scene === 'online' && !d.match.paused, 15000);
      const back = await waitFor(h.page, 'the host going on', (d) => d.scene === 'online' && !d.match.paused && d.match.frame > before.match.frame, 15000);
      assert.deepEqual([back.match.ownScore, back.match.otherScore], [before.match.ownScore, before.match.otherScore]);
      // The direct path comes back too.
      await h.page.waitForFunction(() => Module.rkOnline.stats.directOpened > 1, null, { timeout: 10000 });
    } finally {
      await h.context.close();
      await g.context.close();
    }
  });

  it('plays over the relay without WebRTC, joined by the invite link, and a friend gone for good loses by forfeit', async () => {
    const h = await phonePage('host', { relay: true }), g = await phonePage('guest', { relay: true });
    try {
      await open(h.page, origin + '/');
      await invite(h.page);
      await tapObject(h.page, 'btnShareInvite');
      await waitFor(h.page, 'the link copied', (d) => object(d, 'onlineMessage')?.text === 'Invite link copied', 5000);
      const link = await h.page.evaluate(() => navigator.clipboard.readText());
      assert.match(link, new RegExp(`^${origin}/#join=[0-9a-f]{32}$`));
      await open(g.page, link);
      await bothInMatch(h.page, g.page);
      await waitFor(h.page, 'the relayed figure', (d) => /Relayed/.test(d.match?.connection || ''), 8000);
      assert.equal(await h.page.evaluate(() => Module.rkOnline.stats.directOpened), 0);

      // The guest's page is gone: after the 20 s grace the host wins by forfeit.
      await g.context.close();
      await waitFor(h.page, 'the reconnecting count', (d) => /Reconnecting/.test(d.match?.status || ''), 8000);
      await shot(h.page, 'reconnecting');
      const over = await waitFor(h.page, 'the forfeit', (d) => d.scene === 'GameOverScene', 30000);
      assert.equal(object(over, 'onlineTitle').text, 'You win!');
      assert.equal(object(over, 'onlineDetail').text, 'Your friend left the match');
      await shot(h.page, 'forfeit');
    } finally {
      await h.context.close();
      await g.context.close().catch(() => {});
    }
  });

  it('lets the desktop build host a page over the relay', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'rk-online-'));
    const g = await phonePage('guest');
    let game;
    try {
      await open(g.page, origin + '/');
      await toOnlineScreen(g.page);
      await tapObject(g.page, 'btnJoin');
      await waitFor(g.page, 'the keypad', (d) => object(d, 'keypad')?.visible, 3000);
      // The desktop invites at once, says its code, and reports where it is later on.
      writeFileSync(join(dir, 'settings.json'), JSON.stringify({ onlineServer: origin.replace('http:', 'ws:') + '/ws', bannerMode: 'off', interstitialMode: 'off', fullScreenMode: 'off' }));
      writeFileSync(join(dir, 'script.txt'), ['40 tap 160 243', '150 dump ' + join(dir, 'code.json'), '1200 dump ' + join(dir, 'match.json'), '1210 quit', ''].join('\n'));
      game = spawn(gameProgram, ['--headless', '--realtime', '--scene', 'Online', '--documents', dir, '--settings', join(dir, 'settings.json'), '--script', join(dir, 'script.txt')], { stdio: 'ignore' });
      const end = Date.now() + 15000;
      while (!existsSync(join(dir, 'code.json')) && Date.now() < end) await g.page.waitForTimeout(100);
      const code = (JSON.parse(readFileSync(join(dir, 'code.json'), 'utf8')).objects.find((o) => o.name === 'inviteCode')?.text || '').replace(' ', '');
      assert.match(code, /^[2-9A-Z]{6}$/);
      for (const c of code) {
        await tapObject(g.page, `key${c}`);
        await g.page.waitForTimeout(60);
      }
      await tapObject(g.page, 'btnJoinCode');
      const d = await waitFor(g.page, 'the guest in the match', (d) => d.scene === 'online' && /Relayed/.test(d.match?.connection || ''), 15000);
      assert.equal(d.match.role, 'guest');
      const code2 = await new Promise((resolve) => game.on('exit', resolve));
      assert.equal(code2, 0);
      const host = JSON.parse(readFileSync(join(dir, 'match.json'), 'utf8'));
      assert.equal(host.scene, 'online');
      assert.equal(host.match.role, 'host');
    } finally {
      game?.kill();
      await g.context.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
