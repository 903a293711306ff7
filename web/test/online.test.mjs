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

import { browserOptions, build, dump, mainMenu, mapper, object, open, phoneContext, results, tapObject, waitFor, watch } from './phone.mjs';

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
function dropConnection(page) {
  return page.evaluate(() => Module.rkOnline.dropAll());
}

async function shot(page, name) {
  mkdirSync(results, { recursive: true });
  await page.screenshot({ path: join(results, `online-${name}.png`) });
}

describe('online play', { timeout: 300000 }, () => {
  before(async () => {
    ({ process: server, origin } = await startServer());
    browser = await chromium.launch({ ...browserOptions, args: [...browserOptions.args, ...webrtcArgs] });
  });
  after(async () => {
    await browser?.close();
    server?.kill();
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
