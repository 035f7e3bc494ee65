// The look-around window «Оглядеться»: the map's "look" button asks the
// engine to look around the tile, the result opens the window, and a cut
// from it closes the window again. One look or cut runs at a time.
import { errorText, invokeCommand } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';
import { readSection } from '../../stores/settings.svelte';
import { type Profession, SECTION } from './gathering.svelte';

export const CODE_LENGTH = 5;
export const NO_CAPTCHA = '00000';
export const CODE_MISSING_TEXT = 'Введите код с картинки.';

export interface LookResource {
  id: number;
  name: string;
  count: number;
  max: number;
  cuttable: boolean;
  r_type: number;
  profession: Profession;
}

export interface LookResult {
  code_id: string;
  resources: LookResource[];
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function readLook(payload: unknown): LookResult {
  const o = (payload ?? {}) as Record<string, unknown>;
  const list = Array.isArray(o.resources) ? o.resources : [];
  return {
    code_id: typeof o.code_id === 'string' ? o.code_id : '',
    resources: list.map((r) => {
      const x = (r ?? {}) as Record<string, unknown>;
      return {
        id: num(x.id),
        name: typeof x.name === 'string' ? x.name : '',
        count: num(x.count),
        max: num(x.max),
        cuttable: x.cuttable === true,
        r_type: num(x.r_type),
        profession: x.profession === 'herbalist' ? 'herbalist' : 'lumberjack',
      };
    }),
  };
}

export const captchaAsked = (look: LookResult) => look.code_id !== '' && look.code_id !== NO_CAPTCHA;
export const cutLabel = (r: LookResource) => (r.r_type === 4 ? 'Срезать' : 'Срубить');
export const amountText = (r: LookResource) => `Количество: ${r.count} из ${r.max}`;
export const codeDigits = (text: string) => text.replace(/\D/g, '').slice(0, CODE_LENGTH);

// The client's own window unless the settings ask for the game's.
export const ownWindow = () => readSection(SECTION)?.enabled !== false;

// The frame colour of a tracked plant, or none.
export function trackedColor(id: number, profession: Profession): string | null {
  const s = readSection(SECTION) ?? {};
  if (s.trackerHighlighting === false) return null;
  const tracked = Array.isArray(s.trackedPlants) ? s.trackedPlants : [];
  if (!tracked.includes(id)) return null;
  const own = (s.plantColors ?? {}) as Record<string, unknown>;
  if (typeof own[String(id)] === 'string') return own[String(id)] as string;
  const defaults = (s.defaultColors ?? {}) as Record<string, unknown>;
  return typeof defaults[profession] === 'string' ? (defaults[profession] as string) : '#FFD700';
}

export const lookWindow: { result: LookResult | null; busy: boolean; error: string } = $state({
  result: null,
  busy: false,
  error: '',
});

export function closeLook(): void {
  lookWindow.result = null;
  lookWindow.error = '';
}

export async function lookAround(): Promise<void> {
  if (lookWindow.busy) return;
  lookWindow.busy = true;
  try {
    const result = readLook(await invokeCommand(commandNames.lookAround));
    lookWindow.error = '';
    lookWindow.result = result;
  } catch (error) {
    console.error('[gathering] look_around failed:', error);
    toast('warn', errorText(error));
  } finally {
    lookWindow.busy = false;
  }
}

export async function cut(resource: LookResource, code: string): Promise<void> {
  const look = lookWindow.result;
  if (!look || lookWindow.busy) return;
  if (captchaAsked(look) && code.length < CODE_LENGTH) {
    lookWindow.error = CODE_MISSING_TEXT;
    return;
  }
  lookWindow.busy = true;
  try {
    const reply = (await invokeCommand(commandNames.cutResource, { resId: resource.id, code })) as Record<string, unknown>;
    const message = typeof reply?.message === 'string' ? reply.message : '';
    toast(reply?.kind === 'done' && reply?.harvested === true ? 'info' : 'warn', message);
    closeLook();
  } catch (error) {
    lookWindow.error = errorText(error);
  } finally {
    lookWindow.busy = false;
  }
}
