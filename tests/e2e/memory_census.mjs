// A scan of another process's whole memory for secrets, as the secrets
// tests of the C++ suites make of their own: each copy found, whether it lies
// in guarded memory (locked pages, or the end of a mapping just before an
// unreadable guard page) or anywhere else, and where.
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

function regions(pid) {
  const out = [];
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      out.push({ start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`), readable: head[3][0] === 'r', name: head[4], rss: 0, locked: 0 });
      continue;
    }
    const field = /^(Rss|Locked):\s+(\d+) kB/.exec(line);
    if (field && out.length) out[out.length - 1][field[1] === 'Rss' ? 'rss' : 'locked'] = Number(field[2]);
  }
  return out;
}

// For each of `needles` (texts): { guarded, plain, places }.
export function countCopies(pid, needles) {
  const wanted = needles.map((n) => Buffer.from(n, 'utf8'));
  const census = wanted.map(() => ({ guarded: 0, plain: 0, places: [] }));
  const all = regions(pid);
  const mem = openSync(`/proc/${pid}/mem`, 'r');
  const CHUNK = 1n << 22n;
  try {
    for (const region of all) {
      if (!region.readable || region.rss === 0 || region.name === '[vvar]' || region.name === '[vsyscall]') continue;
      const next = all.find((r) => r.start === region.end);
      const guardAfter = next !== undefined && !next.readable;
      for (let at = region.start; at < region.end; at += CHUNK) {
        const size = Number(region.end - at < CHUNK + 64n ? region.end - at : CHUNK + 64n);
        const buffer = Buffer.alloc(size);
        let got = 0;
        try {
          got = readSync(mem, buffer, 0, size, at);
        } catch {
          continue;
        }
        const text = buffer.subarray(0, got);
        wanted.forEach((needle, n) => {
          for (let found = text.indexOf(needle); found !== -1 && BigInt(found) < CHUNK; found = text.indexOf(needle, found + 1)) {
            const where = at + BigInt(found);
            const guarded = region.locked > 0 || (guardAfter && where + BigInt(needle.length) + 1n === region.end);
            census[n][guarded ? 'guarded' : 'plain'] += 1;
            census[n].places.push(`0x${where.toString(16)} ${region.name || '[anonymous]'}${guarded ? ' (guarded)' : ''}`
              + ` after ${JSON.stringify(text.subarray(Math.max(0, found - 40), found + needle.length + 40).toString('latin1').replace(/[^\x20-\x7e]/g, '.'))}`);
          }
        });
      }
    }
  } finally {
    closeSync(mem);
  }
  return census;
}
