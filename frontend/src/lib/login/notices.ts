// Trouble the player must act on, reported by the native side as events:
// a persisted store that could not be read or written, a runaway of game
// requests, and an automatic relogin that gave up. Also the notices the desktop could not show, which
// the page shows as cards of their own.
import { invokeCommand, listenEvent } from '../bridge';
import { toast, type ToastLevel } from '../chrome/toast.svelte';
import { loginSession } from '../game/session.svelte';
import { commandNames, eventNames } from '../ipc/names';

export const STORAGE_TOAST_MS = 15_000;

const AREAS: Record<string, { words: string; extra?: string }> = {
  chat_history: { words: 'историю чата' },
  battle_journal: { words: 'журнал боёв' },
  mine_journal: { words: 'журнал добычи' },
  battle_logs: { words: 'логи боёв' },
  session: { words: 'данные входа', extra: 'При каждом запуске клиент будет входить заново.' },
  login_throttle: { words: 'учёт попыток входа', extra: 'Защита от блокировки входа (~30 мин) не работает.' },
  settings: { words: 'настройки' },
  character_records: { words: 'данные персонажа' },
};

export interface StorageFailure {
  op: string;
  area: string;
  error: string;
  path?: string;
}

export function storageText(failure: StorageFailure): string {
  const verb = failure.op === 'read' ? 'прочитать' : 'сохранить';
  const area = AREAS[failure.area];
  let text = `Клиент не может ${verb} ${area?.words ?? failure.area}: ${failure.error}.`;
  if (failure.path) text += ` Файл: ${failure.path} в папке клиента.`;
  if (area?.extra) text += ` ${area.extra}`;
  return `${text} Как исправить — руководство, раздел FAQ.`;
}

function asFailure(value: unknown): StorageFailure | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const v = value as Record<string, unknown>;
  if (typeof v.area !== 'string') return undefined;
  return {
    op: typeof v.op === 'string' ? v.op : 'write',
    area: v.area,
    error: typeof v.error === 'string' ? v.error : String(v.error ?? ''),
    path: typeof v.path === 'string' && v.path !== '' ? v.path : undefined,
  };
}

// One storage toast per window session; later failures are left to the log.
export async function startStorageHealth(): Promise<() => void> {
  let shown = false;
  const handle = (value: unknown) => {
    const failure = asFailure(value);
    if (!failure || shown) return;
    shown = true;
    toast('error', storageText(failure), STORAGE_TOAST_MS);
  };
  const stop = await listenEvent(eventNames.storageError, (e) => handle(e.payload));
  try {
    handle(await invokeCommand(commandNames.getStorageFailure));
  } catch (error) {
    console.warn('[storageHealth] hydrate failed:', error);
  }
  return stop;
}

export const STORM_TEXT =
  'Клиент отправляет слишком много запросов к игре — это ошибка клиента. Подробности в журнале; если повторится, перезапустите клиент.';

// One runaway toast per window session: the guard reports once a minute while
// the flood lasts, and the log keeps every report.
export function startStormNotice(): Promise<() => void> {
  let shown = false;
  return listenEvent(eventNames.stormRunaway, () => {
    if (shown) return;
    shown = true;
    toast('error', STORM_TEXT, STORAGE_TOAST_MS);
  });
}

export const NOTICE_TOAST_MS = 8_000;

export function startPageNotices(): Promise<() => void> {
  return listenEvent(eventNames.notificationShown, (e) => {
    const { title, body } = (e.payload ?? {}) as { title?: unknown; body?: unknown };
    const head = typeof title === 'string' ? title : '';
    const text = typeof body === 'string' ? body : '';
    if (!head && !text) return;
    if (head && text) toast('info', text, NOTICE_TOAST_MS, head);
    else toast('info', head || text, NOTICE_TOAST_MS);
  });
}

const GAVE_UP: Record<string, { level: ToastLevel; text: string }> = {
  too_many_incidents: { level: 'error', text: 'Сессия многократно прерывается — войдите вручную.' },
  throttled: { level: 'error', text: 'Слишком много попыток входа — войдите вручную позже.' },
  exhausted: { level: 'error', text: 'Не удалось переподключиться — войдите вручную.' },
  no_credentials: { level: 'warn', text: 'Сессия прервана — войдите заново.' },
};

export function startAutoRelogin(interrupted: () => Promise<void>): Promise<() => void> {
  return listenEvent(eventNames.reloginState, (e) => {
    const { kind, reason } = (e.payload ?? {}) as { kind?: unknown; reason?: unknown };
    if (kind === 'restored') {
      console.info('[autorelogin] session restored');
      return;
    }
    console.warn(`[autorelogin] relogin gave up: ${String(reason)}`);
    // A login under way starts a new session: the old one's end is no news.
    if (loginSession.phase === 'logging-in') return;
    const notice = GAVE_UP[String(reason)] ?? {
      level: 'warn' as ToastLevel,
      text: 'Переподключение не удалось — войдите вручную.',
    };
    toast(notice.level, notice.text);
    void interrupted();
  });
}
