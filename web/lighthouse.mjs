// web/lighthouse.sh's runs: serves the web build on 127.0.0.1 and has Lighthouse (its
// defaults: a mobile phone, simulated throttling) look at the page in Debian's Chromium,
// RUNS times. Prints each run, then the medians:
//
//   lighthouse: performance=0.NN tbt_ms=N fcp_ms=N lcp_ms=N tti_ms=N
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { serve } from './server.mjs';

const cli = process.argv[2];
const build = resolve(process.env.RK_WEB_BUILD || '../build-web');
const RUNS = Number(process.env.RUNS || 3);
const chrome = process.env.CHROMIUM || '/usr/bin/chromium';
const flags = '--headless=new --no-sandbox --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader';

const server = await serve(build);
const url = `http://127.0.0.1:${server.address().port}/`;
const dir = mkdtempSync(join(tmpdir(), 'rinkora-lighthouse-'));
const rows = [];
try {
  for (let r = 0; r < RUNS; ++r) {
    const report = join(dir, `run${r}.json`);
    // Not a blocking call: this process serves the page meanwhile.
    await promisify(execFile)(
      cli,
      [url, '--only-categories=performance', '--output=json', `--output-path=${report}`, `--chrome-flags=${flags}`],
      { env: { ...process.env, CHROME_PATH: chrome }, timeout: 280000, maxBuffer: 64 << 20 },
    );
    const lhr = JSON.parse(readFileSync(report, 'utf8'));
    const a = (id) => lhr.audits[id]?.numericValue ?? NaN;
    // A run Lighthouse could not score (NO_LCP, say) counts as no figure.
    const failed = Object.values(lhr.audits).find((x) => x.errorMessage)?.errorMessage;
    if (failed) console.log(`run ${r + 1}: ${failed}`);
    const row = {
      performance: lhr.categories.performance.score ?? NaN,
      tbt_ms: a('total-blocking-time'),
      fcp_ms: a('first-contentful-paint'),
      lcp_ms: a('largest-contentful-paint'),
      tti_ms: a('interactive'),
    };
    rows.push(row);
    console.log(`run ${r + 1}: ${Object.entries(row).map(([k, v]) => `${k}=${k === 'performance' ? v.toFixed(2) : v.toFixed(0)}`).join(' ')}`);
  }
} finally {
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
const median = (xs) => {
  const ok = xs.filter(Number.isFinite).sort((x, y) => x - y);
  return ok.length ? ok[Math.floor(ok.length / 2)] : NaN;
};
const keys = Object.keys(rows[0]);
console.log(`lighthouse: ${keys.map((k) => `${k}=${k === 'performance' ? median(rows.map((r) => r[k])).toFixed(2) : median(rows.map((r) => r[k])).toFixed(0)}`).join(' ')}`);
