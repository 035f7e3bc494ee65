import { describe, expect, it } from 'vitest';
import { fixture, page } from '../../lib/harness';

describe('craft select-all', () => {
  it('enables the header box, ticks every resource and fills fractional stocks only', () => {
    const p = page(fixture('craft.html'));
    p.run('craft_select_all.ts');
    const header = p.doc.querySelector('#craft input[type="checkbox"]:not([name])') as HTMLInputElement;
    expect(header.disabled).toBe(false);
    header.checked = true;
    header.dispatchEvent(new p.win.Event('change'));
    const value = (name: string) => (p.doc.querySelector(`[name="${name}"]`) as HTMLInputElement).value;
    const checked = (name: string) => (p.doc.querySelector(`[name="${name}"]`) as HTMLInputElement).checked;
    expect([checked('res_21'), checked('res_22'), checked('res_23'), checked('tool_1')]).toEqual([true, true, true, false]);
    expect([value('use_21'), value('use_22'), value('use_23')]).toEqual(['0.92', '0', '0.3']);
  });
});
