// What the browser tests share: `keldmark --serve` and Debian's chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const binary = process.env.KELDMARK_BIN ?? new URL('../../build/default/src/keldmark', import.meta.url).pathname;

// Starts the loopback host; resolves with it and the address it printed.
export function startServe() {
  return new Promise((resolve, reject) => {
    const host = { process: spawn(binary, ['--serve'], { stdio: ['ignore', 'pipe', 'pipe'] }), log: '', address: '' };
    host.process.stderr.on('data', (chunk) => (host.log += chunk));
    let out = '';
    host.process.stdout.on('data', (chunk) => {
      out += chunk;
      if (!host.address && out.includes('\n')) {
        host.address = out.split('\n')[0].trim();
        resolve(host);
      }
    });
    host.process.on('exit', (code) => reject(new Error(`keldmark --serve ended with ${code}: ${host.log}`)));
    setTimeout(() => reject(new Error('keldmark --serve printed no address')), 10000);
  });
}

export function stopServe(host) {
  host?.process.removeAllListeners('exit');
  host?.process.kill('SIGTERM');
}

// A headless chromium with its own profile folder; `close` removes both.
export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'keldmark-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
