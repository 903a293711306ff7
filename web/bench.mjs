// `make bench-web`: how the page runs on a phone. Serves the web build on 127.0.0.1 and
// plays it in headless Chromium as a phone (390x844 at 3 device pixels, touch) with the
// CPU slowed 4x: a solo match whose goals are put in with the page's script hook (the
// first goal of each side, a stretch of play with the puck sent about, then three matches
// to seven), and loads on two throttled links. Prints the figures, the medians of RUNS
// runs last:
//
//   web: cb_median_ms cb_p99_ms       animation frame callbacks during play
//        longest_task_ms              the longest task from the page's start to the end
//        goal1_cb_ms goal2_cb_ms      the worst callback from each side's first goal to its puck back
//        heap_mb_3matches             the wasm heap at the third game over screen
//        menu_redraws_per_s           canvas frames drawn a second on the menu with nothing moving
//        splash_s_slow menu_s_slow    first splash on screen and main menu on 1.6 Mbit/s, 150 ms
//        splash_s_fast menu_s_fast    the same on 9 Mbit/s, 40 ms
//
//   RK_WEB_BUILD  the folder with index.html (default ../build-web)   RUNS  runs (default 3)
//   CHROMIUM      the browser (default /usr/bin/chromium)             CPU   slow-down (default 4)
//
// The frames' figures spread as wide as a change's effect on a busy machine, so they are
// best taken in pairs: FRAMES=1 plays only the first goals and the stretch of play, RUNS
// times, and prints each key's median and spread (`key=median [min-max]`); BUILDS=A:B does so
// for two build folders in turn (A B B A A B ...), the same browser for both, and adds each
// key's median difference B - A over the pairs. TRACE=DIR writes Chrome's trace of each
// run's first goals and play there, and adds the main thread's own time in the callbacks
// (`goal1_cpu_ms goal2_cpu_ms cpu_median_ms cpu_p99_ms`: what a busy machine moves least;
// the trace slows the page, so its other timings are not the figures).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { chromium } from 'playwright-core';

import { serve } from './server.mjs';
import { browserOptions, build, closeInterstitial, dump, mainMenu, object, phoneContext, tapObject, waitFor } from './test/phone.mjs';

const RUNS = Number(process.env.RUNS || 3);
const CPU = Number(process.env.CPU || 4);
const links = {
  slow: { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 },
  fast: { latency: 40, downloadThroughput: 9e6 / 8, uploadThroughput: 2e6 / 8 },
};
const phoneAgent =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile Safari/537.36';

// Times every animation frame callback and keeps every long task, from the page's start.
function timing() {
  window.rkBench = { cb: [], long: [] };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) =>
    raf((t) => {
      const a = performance.now();
      try {
        f(t);
      } finally {
        window.rkBench.cb.push([a, performance.now() - a]);
      }
    });
  try {
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) window.rkBench.long.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  } catch {}
}

async function slowPage(context, link) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU });
  if (link) {
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', { offline: false, ...link });
  }
  await page.addInitScript(timing);
  return page;
}

const now = (page) => page.evaluate(() => performance.now());
const script = (page, line) => page.evaluate((l) => Module.ccall('rk_script', 'string', ['string'], [l]), line);
const inPlay = (b) => b?.visible && b.xScale === 1 && !b.sensor;
const worst = (cb, from, to) => Math.max(0, ...cb.filter(([t]) => t >= from && t <= to).map(([, d]) => d));
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
}

// One side's goal: the puck put past the other's goal line once it is in play; the worst
// callback from then until the puck is back in play.
async function goal(page, side, score) {
  const key = side === 1 ? 'player1Score' : 'player2Score';
  const d = await waitFor(page, 'the puck in play', (d) => d.scene !== '1player' || inPlay(object(d, 'ball')), 15000);
  if (d.scene !== '1player') return [0, 0];
  if (process.env.VERBOSE)
    console.log(`goal: side ${side} to ${score}, heap ${await page.evaluate(() => Module.HEAPU8.length / 1048576)} MB, pictures ${JSON.stringify(await page.evaluate(() => Module.rkPictures))}`);
  // Marked for the trace (TRACE) too.
  const t0 = await page.evaluate((s) => (performance.mark(`goal ${s}`), performance.now()), side);
  const err = await script(page, side === 1 ? 'place ball 160 -30 0 0' : 'place ball 160 600 0 0');
  if (err) throw new Error(err);
  await waitFor(page, `goal ${score} of side ${side}`, (d) => d.scene !== '1player' || d.match?.[key] >= score, 15000);
  await waitFor(page, 'the puck back', (d) => d.scene !== '1player' || inPlay(object(d, 'ball')), 15000);
  return [t0, await page.evaluate((s) => (performance.mark(`goal ${s} back`), performance.now()), side)];
}

async function soloMatch(page) {
  await tapObject(page, 'btnSolo');
  await waitFor(page, 'the difficulty selection', (d) => d.scene === 'GameModeSelection' && object(d, 'btnEasy'), 10000);
  await page.waitForTimeout(1200);
  await tapObject(page, 'btnEasy');
  await waitFor(page, 'the match', (d) => d.scene === '1player', 10000);
}

// Goals for side 1 until the match is over (play may have scored some already).
async function toSeven(page) {
  for (;;) {
    const d = await dump(page);
    if (d.scene !== '1player') break;
    await goal(page, 1, d.match.player1Score + 1);
  }
  if (process.env.VERBOSE) console.log(`match over: ${(await dump(page)).scene}`);
  await waitFor(page, 'the game over screen', (d) => d.scene === 'GameOverScene' && object(d, 'btnRestart')?.alpha === 1, 20000);
}

// Restart from the game over screen (a house ad may cover it first).
async function restart(page) {
  for (let tries = 0; ; ++tries) {
    await closeInterstitial(page, 500);
    await tapObject(page, 'btnRestart');
    try {
      return await waitFor(page, 'the match again', (d) => d.scene === '1player', 5000);
    } catch (e) {
      if (tries >= 3) throw e;
    }
  }
}

// Chrome's trace of the page's main thread (the timeline, JavaScript's samples, GC and
// WebGL's calls), from start() until stop() writes it to file.
async function tracer(context, page) {
  const cdp = await context.newCDPSession(page);
  const categories = [
    'devtools.timeline',
    'disabled-by-default-devtools.timeline',
    'disabled-by-default-devtools.timeline.frame',
    'disabled-by-default-v8.cpu_profiler',
    'v8',
    'v8.execute',
    'blink.user_timing',
    'gpu',
  ];
  return {
    start: () => cdp.send('Tracing.start', { traceConfig: { includedCategories: categories }, transferMode: 'ReturnAsStream' }),
    stop: async (file) => {
      const done = new Promise((ok) => cdp.once('Tracing.tracingComplete', ok));
      await cdp.send('Tracing.end');
      const { stream } = await done;
      const parts = [];
      for (let n = 0; n < 100000; ++n) {
        const r = await cdp.send('IO.read', { handle: stream });
        parts.push(r.base64Encoded ? Buffer.from(r.data, 'base64') : Buffer.from(r.data));
        if (r.eof) break;
      }
      await cdp.send('IO.close', { handle: stream });
      const bytes = Buffer.concat(parts);
      writeFileSync(file, bytes);
      return threadTimes(JSON.parse(bytes.toString()));
    },
  };
}

// The main thread's own time in each animation frame callback (a trace's thread time: none
// of the time it waited for the GPU process or for a core), which a busy machine moves far
// less than the callbacks' clock time: the worst in each goal's window, the median and p99
// in play.
function threadTimes(trace) {
  const ev = trace.traceEvents || trace;
  const frames = ev.filter((e) => e.name === 'FireAnimationFrame' && e.ph === 'X');
  const main = frames.length ? frames[0].pid : 0;
  const marks = {};
  for (const e of ev) if (e.pid === main && e.cat && e.cat.includes('user_timing') && !(e.name in marks)) marks[e.name] = e.ts;
  const within = (a, b) => frames.filter((e) => e.pid === main && e.ts >= marks[a] && e.ts <= marks[b]).map((e) => (e.tdur ?? e.dur) / 1000);
  const play = within('play', 'play end');
  return {
    goal1_cpu_ms: Math.max(0, ...within('goal 1', 'goal 1 back')),
    goal2_cpu_ms: Math.max(0, ...within('goal 2', 'goal 2 back')),
    cpu_median_ms: quantile(play, 0.5),
    cpu_p99_ms: quantile(play, 0.99),
  };
}

async function playRun(browser, url, { framesOnly = false, trace = '' } = {}) {
  const context = await browser.newContext(phoneContext);
  const page = await slowPage(context);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.rkFirstFrameMs, null, { timeout: 60000 });
  await page.waitForFunction(() => Module.rkLoad.stage === 3, null, { timeout: 60000 });
  await mainMenu(page);
  // The menu with nothing moving: frames drawn over 3 s.
  const r0 = await page.evaluate(() => [Module.rkFramesDrawn || 0, performance.now()]);
  await page.waitForTimeout(framesOnly ? 500 : 3000);
  const r1 = await page.evaluate(() => [Module.rkFramesDrawn || 0, performance.now()]);
  const tr = trace ? await tracer(context, page) : null;
  if (tr) await tr.start();
  await soloMatch(page);
  const g1 = await goal(page, 1, 1);
  const g2 = await goal(page, 2, 1);
  // Play: the puck sent about the table every 1.5 s while the computer plays.
  const p0 = await page.evaluate(() => (performance.mark('play'), performance.now()));
  if (process.env.VERBOSE) console.log(`play: pictures ${JSON.stringify(await page.evaluate(() => Module.rkPictures))}`);
  for (const v of ['300 -900', '-700 600', '500 1200', '-900 -400', '200 -1500', '-400 800', '800 300', '-300 -1100']) {
    await script(page, `place ball 160 285 ${v}`);
    await page.waitForTimeout(1500);
  }
  const p1 = await page.evaluate(() => (performance.mark('play end'), performance.now()));
  const cpu = tr ? await tr.stop(trace) : null;
  if (!framesOnly) {
    await toSeven(page);
    for (let m = 2; m <= 3; ++m) {
      await restart(page);
      await toSeven(page);
    }
    await page.waitForTimeout(1000);
  }
  const { cb, long, heap } = await page.evaluate(() => ({ ...window.rkBench, heap: Module.HEAPU8.length }));
  await context.close();
  const play = cb.filter(([t]) => t >= p0 && t <= p1).map(([, d]) => d);
  const figures = {
    cb_median_ms: quantile(play, 0.5),
    cb_p99_ms: quantile(play, 0.99),
    longest_task_ms: Math.max(0, ...long.map(([, d]) => d)),
    goal1_cb_ms: worst(cb, ...g1),
    goal2_cb_ms: worst(cb, ...g2),
    heap_mb_3matches: heap / 1048576,
    menu_redraws_per_s: ((r1[0] - r0[0]) * 1000) / (r1[1] - r0[1]),
  };
  Object.assign(figures, cpu || {});
  if (framesOnly) {
    delete figures.heap_mb_3matches;
    delete figures.menu_redraws_per_s;
    // The callbacks over 16 ms around the goals: how many, and the frames' share of them.
    figures.goal_cb_over16 = cb.filter(([t, d]) => d > 16 && ((t >= g1[0] && t <= g1[1]) || (t >= g2[0] && t <= g2[1]))).length;
  }
  if (process.env.VERBOSE) {
    for (const [name, [a, b]] of [['goal 1', g1], ['goal 2', g2]])
      console.log(`${name}: ${cb.filter(([t]) => t >= a && t <= b).map(([t, d]) => `${(t - a).toFixed(0)}:${d.toFixed(1)}`).join(' ')}`);
  }
  return figures;
}

// A phone's first visit on a link: seconds from the navigation to the first splash frame
// and to the main menu.
async function loadRun(browser, url, link) {
  const context = await browser.newContext({ ...phoneContext, userAgent: phoneAgent });
  const page = await slowPage(context, link);
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.Module && Module.rkFirstFrameMs, null, { timeout: 90000, polling: 50 });
  const menuMs = await page.evaluate(
    () =>
      new Promise((done) => {
        const look = () => {
          if (JSON.parse(Module.ccall('rk_dump', 'string', [], [])).scene === 'MainMenu') done(performance.now());
          else setTimeout(look, 50);
        };
        look();
      }),
  );
  // The first splash on screen: the page's own while the code comes, else the engine's.
  const splashMs = await page.evaluate(() => Module.rkLoad.splashMs || Module.rkFirstFrameMs);
  const longest = await page.evaluate(() => Math.max(0, ...window.rkBench.long.map(([, d]) => d)));
  await context.close();
  return { splash: splashMs / 1000, menu: menuMs / 1000, longest };
}

const median = (xs) => quantile(xs, 0.5);
const fmt = (x, d = 1) => (Number.isFinite(x) ? x.toFixed(d) : 'nan');
const spread = (xs) => `${fmt(median(xs))} [${fmt(Math.min(...xs))}-${fmt(Math.max(...xs))}]`;

// Frames only, one build or two in turn.
async function frameRuns() {
  const dirs = process.env.BUILDS ? process.env.BUILDS.split(':').map((d) => resolve(d)) : [build];
  const servers = await Promise.all(dirs.map((d) => serve(d)));
  const urls = servers.map((s) => `http://127.0.0.1:${s.address().port}/`);
  const browser = await chromium.launch(browserOptions);
  const rows = dirs.map(() => []);
  try {
    const warm = await browser.newContext(phoneContext);
    await (await warm.newPage()).goto(urls[0] + 'files.json');
    await warm.close();
    for (let r = 0; r < RUNS; ++r) {
      // A B, then B A: neither build always goes first.
      const order = dirs.length === 2 && r % 2 ? [1, 0] : dirs.map((_, i) => i);
      for (const b of order) {
        const trace = process.env.TRACE ? join(process.env.TRACE, `trace-${'AB'[b]}-${r + 1}.json`) : '';
        if (trace) mkdirSync(process.env.TRACE, { recursive: true });
        const row = await playRun(browser, urls[b], { framesOnly: true, trace });
        rows[b].push(row);
        console.log(`run ${r + 1}${dirs.length > 1 ? ' ' + 'AB'[b] : ''}: ${Object.entries(row).map(([k, v]) => `${k}=${fmt(v, 2)}`).join(' ')}`);
      }
    }
  } finally {
    await browser.close();
    for (const s of servers) s.close();
  }
  const keys = Object.keys(rows[0][0]);
  rows.forEach((all, b) =>
    console.log(`web${dirs.length > 1 ? ' ' + 'AB'[b] : ''} (${dirs[b]}): ${keys.map((k) => `${k}=${spread(all.map((r) => r[k]))}`).join(' ')}`),
  );
  if (dirs.length === 2)
    console.log(`web B-A: ${keys.map((k) => `${k}=${spread(rows[1].map((r, i) => r[k] - rows[0][i][k]))}`).join(' ')}`);
}

if (process.env.FRAMES || process.env.BUILDS) {
  await frameRuns();
  process.exit(0);
}

const server = await serve(build);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch(browserOptions);
const all = [];
try {
  // The first page starts the browser's graphics and network processes, as a phone's has.
  const warm = await browser.newContext(phoneContext);
  await (await warm.newPage()).goto(url + 'files.json');
  await warm.close();
  for (let r = 0; r < RUNS; ++r) {
    const play = await playRun(browser, url);
    const slow = await loadRun(browser, url, links.slow);
    const fast = await loadRun(browser, url, links.fast);
    const row = {
      ...play,
      longest_task_ms: Math.max(play.longest_task_ms, slow.longest, fast.longest),
      splash_s_slow: slow.splash,
      menu_s_slow: slow.menu,
      splash_s_fast: fast.splash,
      menu_s_fast: fast.menu,
    };
    all.push(row);
    console.log(`run ${r + 1}: ${Object.entries(row).map(([k, v]) => `${k}=${fmt(v, 2)}`).join(' ')}`);
  }
} finally {
  await browser.close();
  server.close();
}
const keys = Object.keys(all[0]);
console.log(`web: ${keys.map((k) => `${k}=${fmt(median(all.map((r) => r[k])), k.endsWith('_s_slow') || k.endsWith('_s_fast') ? 2 : 1)}`).join(' ')}`);
