// Statistics copied as plain text: the signs a chat or a forum post may not
// show are written as plain characters, and the outcome is a toast.
import { toast } from './toast.svelte';

export function plainStatsText(text: string): string {
  return text.replace(/≈ ?/g, '~').replace(/×/g, 'x').replace(/−/g, '-');
}

export async function copyStatsText(text: string, clipboard: Pick<Clipboard, 'writeText'> = navigator.clipboard): Promise<void> {
  try {
    await clipboard.writeText(plainStatsText(text));
    toast('info', 'Статистика скопирована');
  } catch (error) {
    console.error('[stats] copying the statistics failed:', error);
    toast('error', 'Не удалось скопировать статистику');
  }
}
