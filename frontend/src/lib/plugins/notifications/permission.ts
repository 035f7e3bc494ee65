// The system's permission for desktop notifications, asked once at start:
// when notifications are not allowed yet, the page requests them.

export interface NotificationApi {
  permission: string;
  requestPermission(): Promise<string>;
}

function pageApi(): NotificationApi | undefined {
  return typeof Notification === 'undefined' ? undefined : (Notification as unknown as NotificationApi);
}

export async function ensureNotificationPermission(api: NotificationApi | undefined = pageApi()): Promise<void> {
  try {
    if (!api) throw new Error('no notification interface');
    if (api.permission === 'granted') return;
    const answer = api.permission === 'denied' ? 'denied' : await api.requestPermission();
    if (answer !== 'granted') console.warn('[notifications] OS permission not granted');
  } catch (error) {
    console.warn('[notifications] permission check failed:', error);
  }
}
