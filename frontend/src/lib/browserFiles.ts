// In a browser (the loopback host) the file dialogs are the browser's own: an
// open shows its file chooser and hands the chosen file to the host, which
// keeps it and answers a path as the window's dialog does; a save answers a
// path the host keeps for this file, and once a command has written it the
// file comes back as a download under the proposed name.

import { commandNames } from './ipc/names';

export const DIALOG_OPEN = 'plugin:dialog|open';
export const DIALOG_SAVE = 'plugin:dialog|save';

export type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

// What the dialogs need of the page.
export interface FilePage {
  // Resolves with the chosen file, or null when the chooser was closed.
  chooseFile(accept: string): Promise<Blob & { name: string } | null>;
  download(name: string, bytes: Uint8Array): void;
}

const CHUNK = 0x8000;

export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(binary);
}

export function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

// ".json,.xml" of the dialog's first filter; empty (any file) without one.
export function acceptOf(args: Record<string, unknown>): string {
  const options = args.options as { filters?: { extensions?: unknown }[] } | undefined;
  const extensions = options?.filters?.[0]?.extensions;
  if (!Array.isArray(extensions)) return '';
  return extensions
    .filter((e): e is string => typeof e === 'string')
    .map((e) => `.${e}`)
    .join(',');
}

export function documentFilePage(doc: Document = document): FilePage {
  return {
    chooseFile(accept) {
      return new Promise((resolve) => {
        const input = doc.createElement('input');
        input.type = 'file';
        input.accept = accept;
        input.style.display = 'none';
        input.dataset.testid = 'browser-file-input';
        const done = (file: File | null) => {
          input.remove();
          resolve(file);
        };
        input.addEventListener('change', () => done(input.files?.[0] ?? null), { once: true });
        input.addEventListener('cancel', () => done(null), { once: true });
        doc.body.append(input);
        input.click();
      });
    },
    download(name, bytes) {
      const url = URL.createObjectURL(new Blob([bytes as BlobPart]));
      const link = doc.createElement('a');
      link.href = url;
      link.download = name;
      link.style.display = 'none';
      doc.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60_000);
    },
  };
}

// Wraps the host's invoke: the two dialog commands go through the page, and
// a command that wrote to a path a save answered hands its file to the page.
export function withBrowserFiles(invoke: Invoke, page: () => FilePage = () => documentFilePage()): Invoke {
  const saves = new Set<string>();
  return async (name, args) => {
    if (name === DIALOG_OPEN) {
      const file = await page().chooseFile(acceptOf(args));
      if (file === null) return null;
      const data = toBase64(new Uint8Array(await file.arrayBuffer()));
      return invoke(name, { ...args, file: { name: file.name, data } });
    }
    if (name === DIALOG_SAVE) {
      const path = await invoke(name, args);
      if (typeof path === 'string') saves.add(path);
      return path;
    }
    const answer = await invoke(name, args);
    const path = args.path;
    if (typeof path === 'string' && saves.delete(path)) {
      const taken = (await invoke(commandNames.takeSavedFile, { path })) as { name: string; data: string };
      page().download(taken.name, fromBase64(taken.data));
    }
    return answer;
  };
}
