// Compiles the injected scripts and checks the styles into the build tree:
// node inject/build.mjs OUT_DIR
import { buildSync } from 'esbuild';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { OPTIONS, entries, entryPath, unfit } from './build-options.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node inject/build.mjs OUT_DIR');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

let failed = false;
for (const name of entries()) {
  let text;
  if (name.endsWith('.css')) {
    text = readFileSync(entryPath(name), 'utf8').trimEnd();
  } else {
    const result = buildSync({ ...OPTIONS, entryPoints: [entryPath(name)] });
    text = result.outputFiles[0].text.trimEnd();
  }
  const fault = unfit(name, text);
  if (fault) {
    console.error(fault);
    failed = true;
    continue;
  }
  writeFileSync(join(out, name.replace(/\.ts$/, '.js')), text);
}
process.exit(failed ? 1 : 0);
