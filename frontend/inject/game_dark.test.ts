import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { page } from './lib/harness';

// Top-level rules of the stylesheet as (selector, declarations); the rule
// inside @supports is picked up on its own.
function rules(): [string, string][] {
  const css = readFileSync(new URL('./game_dark.css', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
  return [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((m) => [m[1].trim(), m[2]]);
}

describe('game dark stylesheet', () => {
  it('compares attribute values in any letter case', () => {
    const cases: [string, string][] = [
      ['<img id="e" src="/GAMEPLAY/LOGS/B1.GIF">', 'visibility:hidden'],
      ['<img id="e" src="/gameplay/logs/b2.gif">', 'visibility:hidden'],
      ['<table><tr><td id="e" style="background:url(/Gameplay/Logs/Bottom_BG.gif)">x</td></tr></table>',
        'background-image:none!important'],
      ['<div id="e" class="TextBoxWide">x</div>', 'background:var(--kdg-card)!important'],
      ['<div id="e" bgcolor="#FFFFFF">x</div>', 'background:var(--kdg-card)!important'],
    ];
    const all = rules();
    for (const [html, declaration] of cases) {
      const p = page(`<body>${html}</body>`);
      const element = p.doc.getElementById('e')!;
      const applied = all.filter(([selector]) => element.matches(selector)).map(([, body]) => body);
      expect(applied.join(';'), html).toContain(declaration);
    }
  });
});
