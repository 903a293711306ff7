// The saved tables of the web build, in IndexedDB: two tabs that save at once keep both
// saves, a record that cannot be read does not stop the game, the earlier build's saves
// are taken over, and a browser that refuses to keep them still plays and says so once.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { chromium } from 'playwright-core';

import { serve } from '../server.mjs';
import { browserOptions, build, dump, mainMenu, object, open, phoneContext, results, tapObject, waitFor, watch } from './phone.mjs';

// House ads off (they would take taps), seeded as the page's own record.
const settings = { interstitialMode: 'off', fullScreenMode: 'off' };
const bytes = (v) => [...new TextEncoder().encode(JSON.stringify(v))];

// Runs fn(arg) on the site's origin before any page of the game has opened there.
async function onOrigin(context, url, fn, arg) {
  const p = await context.newPage();
  await p.goto(url + 'manifest.webmanifest');
  await p.evaluate(fn, arg);
  await p.close();
}

// Records of the page's own store: [key, value] with value.data given as a byte list.
async function seedStore(records) {
  const db = await new Promise((ok, fail) => {
    const r = indexedDB.open('rinkora', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('documents');
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
  });
  const tx = db.transaction('documents', 'readwrite');
  for (const [key, value] of records)
    tx.objectStore('documents').put(Array.isArray(value?.data) ? { ...value, data: new Uint8Array(value.data) } : value, key);
  await new Promise((ok) => (tx.oncomplete = ok));
  db.close();
}

function storedText(page, name) {
  return page.evaluate(
    (name) =>
      new Promise((ok, fail) => {
        const r = indexedDB.open('rinkora', 1);
        r.onsuccess = () => {
          const g = r.result.transaction('documents').objectStore('documents').get(name);
          g.onsuccess = () => ok(g.result ? new TextDecoder().decode(g.result.data) : null);
        };
        r.onerror = () => fail(r.error);
      }),
    name,
  );
}

function folderTable(page, name) {
  return page.evaluate((name) => JSON.parse(new TextDecoder().decode(Module.FS.readFile('/documents/' + name))), name);
}

// Console lines of the page, kept for the checks.
function lines(page) {
  const seen = [];
  page.on('console', (m) => seen.push(m.text()));
  page.on('pageerror', (e) => seen.push('uncaught: ' + e.message));
  return seen;
}

// A solo match at the level's button, played to `goals` by putting the puck past the
// computer's goal line each time it is in play.
async function soloTo(page, level, goals) {
  await tapObject(page, 'btnSolo');
  await waitFor(page, 'the difficulty selection', (d) => d.scene === 'GameModeSelection' && object(d, level), 5000);
  await page.waitForTimeout(700);
  await tapObject(page, level);
  for (let g = 1; g <= goals; ++g) await goal(page, g);
}
const inPlay = (b) => b?.visible && b.xScale === 1 && !b.sensor;
async function puckInPlay(page, g) {
  await waitFor(page, 'the puck in play', (d) => d.scene === '1player' && inPlay(object(d, 'ball')) && d.match.player1Score === g - 1, 8000);
}
async function goal(page, g) {
  await puckInPlay(page, g);
  assert.equal(await page.evaluate(() => Module.ccall('rk_script', 'string', ['string'], ['place ball 160 -30 0 0'])), '');
  if (g < 7) await waitFor(page, `goal ${g}`, (d) => d.match.player1Score === g, 5000);
}

describe('saved tables in the browser', () => {
  let server, browser, url;

  before(async () => {
    server = await serve(build);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await chromium.launch(browserOptions);
  });

  after(async () => {
    await browser?.close();
    server?.close();
  });

  it('keeps both wins of two tabs whose seventh goals land at once', async () => {
    const context = await browser.newContext(phoneContext);
    // Another tab's save reaches this one late, as when both land in the same moment.
    await context.addInitScript(() => {
      const post = BroadcastChannel.prototype.postMessage;
      BroadcastChannel.prototype.postMessage = function (m) {
        setTimeout(() => post.call(this, m), 1500);
      };
    });
    await onOrigin(context, url, seedStore, [
      ['settings.json', { name: 'settings.json', data: bytes(settings), stamp: [1, 'seed'] }],
      ['numberOfWins.json', { name: 'numberOfWins.json', data: bytes({ beginner: 2, intermediate: 0, champ: 0 }), stamp: [1, 'seed'] }],
    ]);
    const a = await context.newPage(), b = await context.newPage();
    watch(a, 'tab A');
    watch(b, 'tab B');
    await Promise.all([open(a, url), open(b, url)]);
    await Promise.all([mainMenu(a), mainMenu(b)]);
    await Promise.all([soloTo(a, 'btnEasy', 6), soloTo(b, 'btnHard', 6)]);
    await Promise.all([puckInPlay(a, 7), puckInPlay(b, 7)]);
    await Promise.all([goal(a, 7), goal(b, 7)]);
    for (const p of [a, b]) await waitFor(p, 'the game over screen', (d) => d.scene === 'GameOverScene', 8000);
    const both = { beginner: 3, intermediate: 0, champ: 1 };
    await a.waitForFunction(() => Module.rkDocuments.pending === 0);
    await b.waitForFunction(() => Module.rkDocuments.pending === 0);
    assert.deepEqual(JSON.parse(await storedText(a, 'numberOfWins.json')), both, 'IndexedDB');
    const redone = async (p) => p.evaluate(() => Module.rkDocuments.redone);
    assert.ok((await redone(a)) + (await redone(b)) >= 1, 'one win was counted again on the other tab\'s copy');
    // Each tab's folder follows once the other's save has arrived.
    await a.waitForTimeout(2000);
    assert.deepEqual(await folderTable(a, 'numberOfWins.json'), both, "tab A's folder");
    assert.deepEqual(await folderTable(b, 'numberOfWins.json'), both, "tab B's folder");
    await a.screenshot({ path: join(results, 'two-tabs-won.png') });
    await context.close();
  });

  it('starts past records that cannot be read, saying which', async () => {
    const context = await browser.newContext(phoneContext);
    await onOrigin(context, url, seedStore, [
      ['settings.json', { name: 'settings.json', data: bytes(settings), stamp: [1, 'seed'] }],
      ['vibrationState.json', { name: 'vibrationState.json', data: bytes({ flag: true }), stamp: [1, 'seed'] }],
      ['numberOfWins.json', { name: 'numberOfWins.json', data: 42, stamp: [1, 'seed'] }],
      ['userDefaults.json', { name: 'userDefaults.json', data: '{"volume":0.5}', stamp: [1, 'seed'] }],
      ['achievedAchievements.json', { name: 'achievedAchievements.json', data: bytes({}), stamp: 'now' }],
      ['../outside', { name: '../outside', data: bytes({}), stamp: [1, 'seed'] }],
      ['nothing', null],
    ]);
    const page = await context.newPage();
    const said = lines(page);
    await open(page, url);
    const d = await mainMenu(page);
    assert.equal(object(d, 'vibrateEnable').visible, true, 'the readable record is read');
    assert.deepEqual(
      (await page.evaluate(() => Module.rkDocuments.skipped)).sort(),
      ['../outside', 'achievedAchievements.json', 'nothing', 'numberOfWins.json', 'userDefaults.json'],
    );
    assert.ok(said.some((l) => /skipped the saved record "numberOfWins.json": its data is not bytes/.test(l)), said.join('\n'));
    assert.deepEqual(said.filter((l) => l.startsWith('uncaught')), []);
    // The earlier build's database is looked for, never made.
    assert.deepEqual((await page.evaluate(() => indexedDB.databases())).map((d) => d.name), ['rinkora']);
    // The statistics screen then writes a good table over the bad record.
    await tapObject(page, 'btnStats');
    const s = await waitFor(page, 'the statistics', (d) => d.scene === 'Stats' && object(d, 'beginnerCount'), 5000);
    assert.equal(object(s, 'beginnerCount').text, '0');
    await page.waitForFunction(() => Module.rkDocuments.pending === 0);
    assert.deepEqual(JSON.parse(await storedText(page, 'numberOfWins.json')), { beginner: 0, intermediate: 0, champ: 0 });
    await context.close();
  });

  it("takes over the earlier build's saves once, where this page has no such file", async () => {
    const context = await browser.newContext(phoneContext);
    // The earlier build's store (Emscripten's IDBFS on /documents): one record per path.
    await onOrigin(
      context,
      url,
      async (files) => {
        const db = await new Promise((ok, fail) => {
          const r = indexedDB.open('/documents', 21);
          r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
          r.onsuccess = () => ok(r.result);
          r.onerror = () => fail(r.error);
        });
        const tx = db.transaction('FILE_DATA', 'readwrite');
        const os = tx.objectStore('FILE_DATA');
        os.put({ timestamp: new Date(), mode: 16877 }, '/documents');
        for (const [name, data] of files)
          os.put({ timestamp: new Date(), mode: 33188, contents: typeof data === 'string' ? data : new Uint8Array(data) }, '/documents/' + name);
        await new Promise((ok) => (tx.oncomplete = ok));
        db.close();
      },
      [
        ['numberOfWins.json', bytes({ beginner: 3, intermediate: 1, champ: 0 })],
        ['vibrationState.json', bytes({ flag: true })],
        ['userDefaults.json', 'not bytes'],
      ],
    );
    await onOrigin(context, url, seedStore, [
      ['settings.json', { name: 'settings.json', data: bytes(settings), stamp: [1, 'seed'] }],
      ['vibrationState.json', { name: 'vibrationState.json', data: bytes({ flag: false }), stamp: [1, 'seed'] }],
    ]);
    const page = await context.newPage();
    const said = lines(page);
    await open(page, url);
    await mainMenu(page);
    assert.deepEqual(await page.evaluate(() => Module.rkDocuments.imported), ['numberOfWins.json']);
    assert.ok(said.some((l) => l.includes("numberOfWins.json taken from the earlier version's saves")), said.join('\n'));
    assert.equal(object(await dump(page), 'vibrateEnable').visible, false, "this page's own switch stays");
    await tapObject(page, 'btnStats');
    const s = await waitFor(page, 'the statistics', (d) => d.scene === 'Stats' && object(d, 'beginnerCount'), 5000);
    assert.equal(object(s, 'beginnerCount').text, '3');
    assert.deepEqual(JSON.parse(await storedText(page, 'numberOfWins.json')), { beginner: 3, intermediate: 1, champ: 0 });
    // Once: the next start reads this page's own copy.
    await open(page, url);
    await mainMenu(page);
    assert.deepEqual(await page.evaluate(() => Module.rkDocuments.imported), []);
    await context.close();
  });

  // Storage refused before the game starts, or a save refused later for quota.
  for (const [what, refuse] of [
    ['IndexedDB blocked', 'blocked'],
    ['a save refused for quota', 'quota'],
  ]) {
    it(`plays on with ${what}, and says once that progress is not kept`, async () => {
      const context = await browser.newContext(phoneContext);
      if (refuse === 'blocked')
        await context.addInitScript(() =>
          Object.defineProperty(window, 'indexedDB', {
            get() {
              throw new DOMException('The operation is insecure.', 'SecurityError');
            },
          }),
        );
      const page = await context.newPage();
      const said = lines(page);
      if (refuse === 'quota') {
        // Chromium looks at the quota as the site's database is first opened: set before
        // the page opens it; every save then fails. (The override ends with the session.)
        const cdp = await context.newCDPSession(page);
        await cdp.send('Storage.overrideQuotaForOrigin', { origin: url.replace(/\/$/, ''), quotaSize: 1 });
      }
      await open(page, url);
      // Told as the game starts (its first saves are then), in a note that goes by itself.
      const noted = (d) => d.objects.filter((o) => o.text === 'Progress could not be saved');
      const d = await waitFor(page, 'the note', (d) => noted(d).some((o) => o.visible), 10000);
      assert.equal(noted(d).length, 1);
      await page.screenshot({ path: join(results, `not-kept-${refuse}.png`) });
      await waitFor(page, 'the note to go', (d) => noted(d).length === 0, 6000);
      // No settings seeded: the menu's house interstitial may show, and mainMenu closes it.
      await mainMenu(page);
      // Still playing, with more saves refused, and nothing said again.
      for (const on of [true, false, true]) {
        await tapObject(page, 'vibrationToggle');
        await waitFor(page, 'the switch', (d) => object(d, 'vibrateEnable')?.visible === on, 3000);
      }
      await page.waitForFunction(() => Module.rkDocuments.pending === 0);
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => Module.rkDocuments.kept), false);
      assert.equal(await page.evaluate(() => Module.rkDocuments.told), 1);
      assert.deepEqual(noted(await dump(page)), [], 'not shown again');
      assert.deepEqual(said.filter((l) => l.startsWith('uncaught')), [], 'no uncaught error');
      await context.close();
    });
  }
});
