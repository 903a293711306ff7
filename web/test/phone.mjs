// What the browser tests share: the page's engine seen through its state dump, taps on
// named objects, the phone the page runs on and the browser that plays it.
import assert from 'node:assert/strict';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
export const build = resolve(process.env.RK_WEB_BUILD || join(here, '../../build-web'));
export const results = join(build, 'test-results');
export const phone = { width: 390, height: 844, scale: 3 };
// WebGL through SwiftShader, as there is no GPU; root needs --no-sandbox.
export const browserOptions = {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'],
};
export const phoneContext = {
  viewport: { width: phone.width, height: phone.height },
  deviceScaleFactor: phone.scale,
  isMobile: true,
  hasTouch: true,
};

// Page errors and warnings go to the test's output.
export function watch(page, label = 'page') {
  page.on('pageerror', (e) => console.log(`${label} error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') console.log(`${label} ${m.type()}: ${m.text()}`);
  });
}

// Loads the page and waits for its first drawn frame; gives its time in ms.
export async function open(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  const ms = await page.waitForFunction(() => window.Module && Module.rkFirstFrameMs, null, { timeout: 30000 });
  return ms.jsonValue();
}

// The main menu once its fade has ended and the house interstitial is closed.
export async function mainMenu(page) {
  await waitFor(page, 'the main menu', (d) => d.scene === 'MainMenu' && object(d, 'vibrationToggle'), 20000);
  await waitFor(page, 'the menu to settle', (d) => object(d, 'btnTwoPlayers')?.alpha === 1 && !d.alerts.length, 5000);
  await closeInterstitial(page, 2500);
  return dump(page);
}

// ---- The page's engine, seen through its state dump ----

export async function dump(page) {
  return page.evaluate(() => JSON.parse(Module.ccall('rk_dump', 'string', [], [])));
}

export function object(d, name) {
  return d.objects.find((o) => o.name === name);
}

export async function waitFor(page, what, pred, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await dump(page).catch(() => null);
    if (last && pred(last)) return last;
    await page.waitForTimeout(50);
  }
  const seen = last && { match: last.match, ball: object(last, 'ball'), hidden: await page.evaluate(() => document.hidden).catch(() => null) };
  assert.fail(`timed out waiting for ${what}; last scene: ${last && last.scene}; ${JSON.stringify(seen)}`);
}

// Content units to CSS pixels: the canvas covers the page and is backed by device
// pixels; the engine letterboxes the content area inside it, centred.
export async function mapper(page, content) {
  const g = await page.evaluate(() => {
    const r = Module.canvas.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, pw: Module.canvas.width, ph: Module.canvas.height };
  });
  const s = Math.min(g.pw / content.width, g.ph / content.height);
  const ox = Math.floor((g.pw - Math.round(content.width * s)) / 2);
  const oy = Math.floor((g.ph - Math.round(content.height * s)) / 2);
  return (x, y) => ({ x: g.left + ((ox + x * s) * g.width) / g.pw, y: g.top + ((oy + y * s) * g.height) / g.ph });
}

// The scene on show once its change is over (a change waits for the new scene's pictures
// before its fade begins).
export async function sceneIn(page, name, timeoutMs = 8000) {
  return waitFor(page, `the scene ${name}`, (d) => d.scene === name && !d.changingScene, timeoutMs);
}

// As a player would, once the screen has come in: a scene's buttons answer once its
// fade (which waits for the scene's pictures) is over.
export async function tapObject(page, name) {
  let d = await dump(page);
  for (const end = Date.now() + 5000; d.changingScene && Date.now() < end; d = await dump(page)) await page.waitForTimeout(50);
  const o = object(d, name);
  assert.ok(o, `no object named ${name} in scene ${d.scene}`);
  const p = (await mapper(page, d.content))(o.x, o.y);
  await page.touchscreen.tap(p.x, p.y);
}

// The menu may put a house interstitial over itself soon after it is built (the game over
// screen its full-screen ad, name 'houseFullScreen'): close it the way a player would.
export async function closeInterstitial(page, waitMs, name = 'houseInterstitial') {
  const shown = (d) => d.objects.some((o) => o.name === name && o.visible && o.alpha === 1);
  const end = Date.now() + waitMs;
  while (Date.now() < end) {
    if (shown(await dump(page))) {
      // A covering ad takes no tap for its first 500 ms on screen.
      await page.waitForTimeout(600);
      await tapObject(page, `${name}Close`);
      await waitFor(page, 'the interstitial to close', (d) => !object(d, name), 3000);
      return true;
    }
    await page.waitForTimeout(100);
  }
  return false;
}


// ---- What the screen shows ----

// The share of a screenshot's pixels that are not black (8-bit RGB or RGBA PNG).
export function litShare(png, dark = 24) {
  let at = 8, w = 0, h = 0, channels = 4;
  const idat = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'an 8-bit picture');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    }
    if (type === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * channels;
  let prev = new Uint8Array(stride), lit = 0;
  for (let y = 0; y < h; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      row[i] = (row[i] + predictor) & 255;
    }
    for (let x = 0; x < stride; x += channels) if (Math.max(row[x], row[x + 1], row[x + 2]) > dark) ++lit;
    prev = row;
  }
  return lit / (w * h);
}
