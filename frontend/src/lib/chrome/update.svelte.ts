// Updates of the client: the check in source order, the manual check that
// installs and restarts, the automatic check that only stages, and applying a
// staged update.
import { ELSEWHERE_TEXT, errorText, invokeCommand, watchElsewhere } from '../bridge';
import { commandNames } from '../ipc/names';
import { loadSettings, settingsMirror } from '../stores/settings.svelte';
import { toast } from './toast.svelte';

export type UpdatePhase = 'idle' | 'checking' | 'downloading' | 'installing' | 'ready';

// `unaddressed`: a check found that this build names no update address.
export const updateState: {
  phase: UpdatePhase;
  progress: number;
  lastError: string | undefined;
  version: string;
  unaddressed: boolean;
} = $state({ phase: 'idle', progress: -1, lastError: undefined, version: '', unaddressed: false });

export const UNADDRESSED_TEXT = 'В этой сборке не задан адрес обновлений: клиент не проверяет новые версии, новую версию ставят вручную.';

export const isUpdateBusy = () => updateState.phase !== 'idle' && updateState.phase !== 'ready';

export interface UpdateInfo {
  rid: unknown;
  currentVersion?: string;
  version?: string;
  [key: string]: unknown;
}

export type Progress = { event: 'started'; total: number } | { event: 'chunk'; length: number } | { event: 'finished' };

// The framework's updater and process facilities.
export interface UpdaterFacility {
  download(update: UpdateInfo, onProgress: (p: Progress) => void): Promise<void>;
  install(update: UpdateInfo): Promise<void>;
  restart(): Promise<void>;
}

export const frameworkUpdater: UpdaterFacility = {
  async download(update, onProgress) {
    onProgress({ event: 'started', total: 0 });
    await invokeCommand('plugin:updater|download', { rid: update.rid });
    onProgress({ event: 'finished' });
  },
  async install(update) {
    await invokeCommand('plugin:updater|install', { rid: update.rid });
  },
  async restart() {
    await invokeCommand('plugin:process|restart');
  },
};

export const AUTO_FIRST_MS = 8_000;
export const AUTO_EVERY_MS = 360 * 60_000;
export const RETRIES = 4;
export const retryDelay = (n: number) => Math.min(600_000, 30_000 * 2 ** (n - 1));

const ABSENT = 'plugin updater not found';
const isAbsent = (error: unknown) => errorText(error).includes(ABSENT);
// The primary answers this only when the build names no address at all.
const NO_ENDPOINTS = 'Updater does not have any endpoints set.';
const isUnaddressed = (error: unknown) => errorText(error).includes(NO_ENDPOINTS);

// Primary first; the mirror when the primary fails for a reason other than a
// missing updater or a missing address. `mirrorUsed` is told before the
// mirror is asked.
export async function checkInOrder(mirrorUsed: () => void = () => {}): Promise<UpdateInfo | null> {
  try {
    return (await invokeCommand(commandNames.updateCheck, { source: 'primary' })) as UpdateInfo | null;
  } catch (primary) {
    if (isAbsent(primary) || isUnaddressed(primary) || errorText(primary) === ELSEWHERE_TEXT) throw primary;
    console.info(`updater: primary failed (${errorText(primary)}); trying the GitHub mirror`);
    mirrorUsed();
    let answer: UpdateInfo | null;
    try {
      answer = (await invokeCommand(commandNames.updateCheck, { source: 'mirror' })) as UpdateInfo | null;
    } catch (mirror) {
      // A mirror without an address says nothing of this build: the primary's
      // failure (a refused manifest, say) is what the check tells.
      if (isAbsent(mirror) || isUnaddressed(mirror)) throw primary;
      throw mirror;
    }
    if (!answer) throw primary;
    return answer;
  }
}

let facility: UpdaterFacility = frameworkUpdater;
let staged: UpdateInfo | undefined;
let absent = false;
let retryCount = 0;
let retryTimer: ReturnType<typeof setTimeout> | undefined;
let autoTimer: ReturnType<typeof setTimeout> | undefined;
// Another page of the loopback host holds the client: this one checks nothing.
let elsewhere = false;
const refusedHere = (error: unknown) => elsewhere || errorText(error) === ELSEWHERE_TEXT;

export function useUpdater(next: UpdaterFacility): void {
  facility = next;
}

async function download(update: UpdateInfo): Promise<void> {
  let total = 0;
  let got = 0;
  updateState.phase = 'downloading';
  updateState.progress = -1;
  await facility.download(update, (p) => {
    if (p.event === 'started') total = p.total;
    else if (p.event === 'chunk') got += p.length;
    updateState.progress = total > 0 ? Math.floor((got * 100) / total) : -1;
  });
}

export async function runUpdate(currentVersion: string): Promise<void> {
  if (updateState.phase !== 'idle') return;
  updateState.phase = 'checking';
  updateState.progress = -1;
  console.info('updater: manual check started');
  let installed = false;
  try {
    const update = await checkInOrder(() => toast('info', 'Основной сервер не отвечает — загружаю с зеркала GitHub.'));
    if (!update) {
      toast('info', 'У вас последняя версия.');
      retryCount = 0;
      updateState.lastError = undefined;
      updateState.phase = 'idle';
      return;
    }
    console.info(`updater: update available ${currentVersion} -> ${String(update.version)}; downloading`);
    await download(update);
    updateState.phase = 'installing';
    await facility.install(update);
    installed = true;
    staged = undefined;
    console.info(`updater: installed ${String(update.version)}; restarting`);
    await facility.restart();
  } catch (error) {
    if (isUnaddressed(error)) {
      console.info('updater: this build has no update address');
      noAddress();
      toast('info', UNADDRESSED_TEXT);
      updateState.phase = 'idle';
      return;
    }
    console.error('updater: manual check failed:', error);
    if (isAbsent(error)) {
      absent = true;
      stopAutoTimers();
      toast('error', 'Обновления недоступны в этой сборке.');
    } else {
      toast('error', `Не удалось проверить обновления: ${errorText(error)}`);
    }
    updateState.phase = installed ? 'ready' : 'idle';
  }
}

export async function applyUpdate(): Promise<void> {
  if (updateState.phase !== 'ready') return;
  updateState.phase = 'installing';
  try {
    if (staged) await facility.install(staged);
    staged = undefined;
    await facility.restart();
  } catch (error) {
    console.error('updater: applying the update failed:', error);
    toast('error', `Не удалось применить обновление: ${errorText(error)}`);
    updateState.phase = 'ready';
  }
}

const autoOn = () => settingsMirror.loaded && settingsMirror.data.plugins.client?.autoupdate !== false;

export async function autoCheck(): Promise<void> {
  if (absent || elsewhere || updateState.phase !== 'idle') return;
  updateState.phase = 'checking';
  try {
    const update = await checkInOrder();
    if (!update) {
      updateState.phase = 'idle';
      retryCount = 0;
      updateState.lastError = undefined;
      return;
    }
    await download(update);
    staged = update;
    updateState.version = String(update.version ?? '');
    updateState.phase = 'ready';
    retryCount = 0;
    updateState.lastError = undefined;
    toast('info', 'Обновление загружено — установите его, когда будет удобно.');
  } catch (error) {
    updateState.phase = 'idle';
    // A page that lost the client to another tab was refused, not failed: the
    // tab that holds the client runs its own checks.
    if (refusedHere(error)) {
      console.info('updater: the client is open in another tab; this page checks no more');
      return;
    }
    if (isUnaddressed(error)) {
      console.info('updater: this build has no update address; automatic checks stop');
      noAddress();
      return;
    }
    console.error('updater: automatic check failed:', error);
    if (isAbsent(error)) {
      absent = true;
      stopAutoTimers();
      return;
    }
    updateState.lastError = errorText(error);
    scheduleRetry();
  }
}

function noAddress(): void {
  absent = true;
  stopAutoTimers();
  updateState.unaddressed = true;
  updateState.lastError = undefined;
}

function scheduleRetry(): void {
  if (retryCount >= RETRIES) {
    retryCount = 0;
    toast('error', 'Не удалось загрузить обновление. Проверьте соединение или обновите вручную в настройках.');
    return;
  }
  retryCount += 1;
  clearTimeout(retryTimer);
  retryTimer = setTimeout(() => {
    retryTimer = undefined;
    if (autoOn() && updateState.phase === 'idle') void autoCheck();
  }, retryDelay(retryCount));
}

function stopAutoTimers(): void {
  clearTimeout(autoTimer);
  clearTimeout(retryTimer);
  autoTimer = retryTimer = undefined;
  retryCount = 0;
}

function scheduleAuto(ms: number): void {
  autoTimer = setTimeout(() => {
    void autoCheck();
    scheduleAuto(AUTO_EVERY_MS);
  }, ms);
}

// Follows `client.autoupdate`: on starts the timers, off cancels them and any retry.
export function startAutoUpdate(): () => void {
  let running = false;
  const stopWatch = watchElsewhere((value) => (elsewhere = value));
  const stop = $effect.root(() => {
    $effect(() => {
      const on = autoOn();
      if (on && !running && !absent) {
        running = true;
        scheduleAuto(AUTO_FIRST_MS);
      } else if (!on && running) {
        running = false;
        stopAutoTimers();
      }
    });
  });
  loadSettings().catch(() => {});
  return () => {
    stopWatch();
    stop();
    stopAutoTimers();
  };
}

export function resetUpdateForTests(): void {
  stopAutoTimers();
  facility = frameworkUpdater;
  staged = undefined;
  absent = false;
  elsewhere = false;
  Object.assign(updateState, { phase: 'idle', progress: -1, lastError: undefined, version: '', unaddressed: false });
}

export function updateLabel(): string {
  switch (updateState.phase) {
    case 'checking':
      return 'Проверка…';
    case 'downloading':
      return updateState.progress >= 0 ? `Загрузка ${updateState.progress}%…` : 'Загрузка…';
    case 'installing':
      return 'Установка…';
    case 'ready':
      return 'Установить обновление';
    default:
      return 'Проверить обновления';
  }
}
