// web/deps.sh builds the libraries into a cache that every checkout of the machine
// shares: a second build must wait for the first, never remove or install into the
// folders the first is using.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';

const deps = join(dirname(fileURLToPath(import.meta.url)), '..', 'deps.sh');

// Starts a process in a group of its own, so that it and its children can be ended.
function start(cmd, args, env) {
  const p = spawn(cmd, args, { env: { ...process.env, ...env }, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  p.out = '';
  p.stdout.on('data', (b) => (p.out += b));
  p.stderr.on('data', (b) => (p.out += b));
  p.ended = new Promise((ok) => p.on('exit', ok));
  return p;
}
const end = (p) => {
  try {
    process.kill(-p.pid, 'SIGTERM');
  } catch {}
  return p.ended;
};

describe('the web libraries\' cache', () => {
  it('lets a second build wait while another holds it', async () => {
    const cache = mkdtempSync(join(tmpdir(), 'rinkora-webdeps-'));
    // Another checkout's build, in the middle of (re)building the cache.
    const other = start('flock', [join(cache, '.lock'), 'sleep', '60'], {});
    let mine;
    try {
      await new Promise((ok) => setTimeout(ok, 200));
      mine = start('bash', [deps], { RK_WEB_DEPS: cache });
      const until = Date.now() + 60000;
      while (!mine.out.includes('waiting for another build') && mine.exitCode === null && Date.now() < until)
        await new Promise((ok) => setTimeout(ok, 100));
      assert.match(mine.out, /waiting for another build/);
      assert.equal(mine.exitCode, null, 'still waiting');
      assert.ok(!existsSync(join(cache, 'prefix')) && !existsSync(join(cache, 'build')), 'nothing made while it waits');
    } finally {
      if (mine) await end(mine);
      await end(other);
      rmSync(cache, { recursive: true, force: true });
    }
  });
});
