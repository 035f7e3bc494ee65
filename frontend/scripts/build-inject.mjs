// Builds the scripts that the native window injects into pages (plain scripts,
// not modules) from their TypeScript sources.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import ts from 'typescript';

const source = 'src/inject';
const out = process.env.KELDMARK_INJECT_OUT ?? 'build-inject';
mkdirSync(out, { recursive: true });

for (const name of readdirSync(source)) {
  if (!name.endsWith('.ts') || name.endsWith('.test.ts')) continue;
  const text = readFileSync(join(source, name), 'utf8');
  const result = ts.transpileModule(text, {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.None, removeComments: true },
    reportDiagnostics: true,
    fileName: name,
  });
  if (result.diagnostics?.length) {
    for (const d of result.diagnostics) console.error(ts.flattenDiagnosticMessageText(d.messageText, '\n'));
    process.exit(1);
  }
  writeFileSync(join(out, name.replace(/\.ts$/, '.js')), result.outputText);
}
