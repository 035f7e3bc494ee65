// The connection server picker's state: the routes and their measured
// response times live for the whole window session, so the section shows the
// last values at once while a new measurement runs.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { loginSession } from '../game/session.svelte';
import { commandNames } from '../ipc/names';
import { readSection, settingsMirror } from '../stores/settings.svelte';

export interface Route {
  id: string;
  label: string;
}

export const endpointState: {
  routes: Route[];
  times: Record<string, number | null>;
  measuring: boolean;
  switching: boolean;
} = $state({ routes: [], times: {}, measuring: false, switching: false });

let run = 0;
let open = false;
// Each opening of the section; an answer for an earlier one is dropped.
let opening = 0;

export const currentEndpoint = (): string => {
  void settingsMirror.data;
  const value = readSection('client')?.endpoint;
  return typeof value === 'string' && value !== '' ? value : 'default';
};

export const loggedOut = () => loginSession.phase === 'idle' || loginSession.phase === 'error';

export function fastestRoute(routes: readonly Route[], times: Record<string, number | null>): string | undefined {
  let best: { id: string; ms: number } | undefined;
  for (const route of routes) {
    const ms = times[route.id];
    if (typeof ms !== 'number') continue;
    if (!best || ms < best.ms) best = { id: route.id, ms };
  }
  return best?.id;
}

export function timeMark(ms: number | null | undefined): string {
  if (ms === undefined) return '…';
  if (ms === null) return 'недоступен';
  return `${Math.round(ms)} мс`;
}

export async function measure(): Promise<void> {
  const mine = ++run;
  endpointState.measuring = true;
  try {
    const answer = await invokeCommand(commandNames.probeEndpoints);
    if (mine !== run || !open) return;
    const times: Record<string, number | null> = {};
    for (const item of Array.isArray(answer) ? answer : []) {
      if (item && typeof item.id === 'string') times[item.id] = typeof item.ttfbMs === 'number' ? item.ttfbMs : null;
    }
    endpointState.times = times;
  } catch (error) {
    if (mine === run) console.warn('[EndpointPicker] probe_endpoints failed:', error);
  } finally {
    if (mine === run) endpointState.measuring = false;
  }
}

export async function openPicker(): Promise<void> {
  open = true;
  const mine = ++opening;
  void measure();
  try {
    const answer = await invokeCommand(commandNames.listEndpoints);
    if (!open || mine !== opening) return;
    endpointState.routes = (Array.isArray(answer) ? answer : [])
      .filter((r) => r && typeof r.id === 'string')
      .map((r) => ({ id: r.id as string, label: typeof r.label === 'string' ? r.label : (r.id as string) }));
  } catch (error) {
    console.warn('[EndpointPicker] list_endpoints failed:', error);
  }
}

export function closePicker(): void {
  open = false;
  opening += 1;
  run += 1;
  endpointState.measuring = false;
}

export async function chooseRoute(id: string): Promise<void> {
  if (endpointState.switching || id === currentEndpoint() || !loggedOut()) return;
  endpointState.switching = true;
  try {
    // The native side saves the route into the client settings; the mirror
    // follows its "settings:updated".
    await invokeCommand(commandNames.setEndpoint, { id });
    toast('info', 'Сервер подключения изменён');
  } catch (error) {
    const text = errorText(error);
    console.error('[EndpointPicker] set_endpoint failed:', error);
    toast('error', text === 'logged-in' ? 'Сначала выйдите из игры' : `Не удалось сменить сервер: ${text}`);
  } finally {
    endpointState.switching = false;
  }
}
