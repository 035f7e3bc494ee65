import { describe, expect, it } from 'vitest';
import { acceptOf, fromBase64, toBase64, withBrowserFiles, type FilePage } from './browserFiles';

function fakePage(chosen: (Blob & { name: string }) | null) {
  const downloads: { name: string; text: string }[] = [];
  const accepts: string[] = [];
  const page: FilePage = {
    async chooseFile(accept) {
      accepts.push(accept);
      return chosen;
    },
    download(name, bytes) {
      downloads.push({ name, text: new TextDecoder().decode(bytes) });
    },
  };
  return { page, downloads, accepts };
}

function host(answers: Record<string, unknown>) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const invoke = async (name: string, args: Record<string, unknown>) => {
    calls.push({ name, args });
    if (name in answers) return answers[name];
    throw new Error(`no answer for ${name}`);
  };
  return { invoke, calls };
}

const FILTER = { options: { filters: [{ name: 'Знания', extensions: ['json', 'txt'] }] } };

describe('browser file dialogs', () => {
  it('hands the chosen file to the host and answers its path', async () => {
    const file = Object.assign(new Blob(['Привет']), { name: 'мой.json' });
    const { page, accepts } = fakePage(file);
    const { invoke, calls } = host({ 'plugin:dialog|open': '/kept/0/мой.json' });
    const open = withBrowserFiles(invoke, () => page);
    expect(await open('plugin:dialog|open', FILTER)).toBe('/kept/0/мой.json');
    expect(accepts).toEqual(['.json,.txt']);
    expect(calls[0].args.file).toEqual({ name: 'мой.json', data: toBase64(new TextEncoder().encode('Привет')) });
  });

  it('asks the host nothing when the chooser was closed', async () => {
    const { page } = fakePage(null);
    const { invoke, calls } = host({});
    expect(await withBrowserFiles(invoke, () => page)('plugin:dialog|open', FILTER)).toBeNull();
    expect(calls).toEqual([]);
  });

  it('downloads a saved file once the command that wrote it succeeded, and only that one', async () => {
    const { page, downloads } = fakePage(null);
    const data = toBase64(new TextEncoder().encode('{"a":1}'));
    const { invoke, calls } = host({
      'plugin:dialog|save': '/kept/1/keldmark-a.json',
      export_mine_tiles: null,
      take_saved_file: { name: 'keldmark-a.json', data },
    });
    const call = withBrowserFiles(invoke, () => page);
    const path = await call('plugin:dialog|save', { options: { defaultPath: 'keldmark-a.json' } });
    await call('export_mine_tiles', { path: '/elsewhere', json: '{}' });
    expect(downloads).toEqual([]);
    await call('export_mine_tiles', { path, json: '{"a":1}' });
    expect(downloads).toEqual([{ name: 'keldmark-a.json', text: '{"a":1}' }]);
    await call('export_mine_tiles', { path, json: '{"a":1}' });
    expect(downloads.length).toBe(1);
    expect(calls.filter((c) => c.name === 'take_saved_file')).toEqual([{ name: 'take_saved_file', args: { path } }]);
  });

  it('takes nothing back after a failed write', async () => {
    const { page, downloads } = fakePage(null);
    const { invoke, calls } = host({ 'plugin:dialog|save': '/kept/2/x.json' });
    const call = withBrowserFiles(invoke, () => page);
    const path = await call('plugin:dialog|save', {});
    await expect(call('export_theme', { path })).rejects.toThrow('no answer for export_theme');
    expect(downloads).toEqual([]);
    expect(calls.map((c) => c.name)).toEqual(['plugin:dialog|save', 'export_theme']);
  });

  it('round-trips bytes through Base64 and reads the first filter', () => {
    const bytes = new Uint8Array(70000).map((_, i) => i % 256);
    expect(fromBase64(toBase64(bytes))).toEqual(bytes);
    expect(acceptOf({})).toBe('');
    expect(acceptOf({ options: { filters: [{ extensions: ['xml'] }, { extensions: ['json'] }] } })).toBe('.xml');
  });
});
