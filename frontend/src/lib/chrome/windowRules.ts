// Window-wide rules: no browser menu but over text, nothing dragged out of the
// window, and Ctrl+N opens another copy of the client.
import { invokeCommand } from '../bridge';
import { commandNames } from '../ipc/names';

// What the rest of the front end tells the hotkeys: whether a login or relogin
// runs, and whether the editor is capturing a chord.
export const hotkeyContext = {
  sessionBusy: (): boolean => false,
  capturing: false,
};

const editable = (target: EventTarget | null) => {
  const el = target as HTMLElement | null;
  if (!el || typeof el.closest !== 'function') return false;
  return !!el.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]');
};

function overSelection(event: MouseEvent, win: Window): boolean {
  const selection = win.getSelection?.();
  if (!selection || selection.isCollapsed || selection.toString().trim() === '') return false;
  for (let i = 0; i < selection.rangeCount; i += 1) {
    for (const rect of selection.getRangeAt(i).getClientRects?.() ?? []) {
      if (event.clientX >= rect.left && event.clientX <= rect.right && event.clientY >= rect.top && event.clientY <= rect.bottom)
        return true;
    }
  }
  return false;
}

export function startContextMenuRule(win: Window): () => void {
  const on = (event: MouseEvent) => {
    if (editable(event.target) || overSelection(event, win)) return;
    event.preventDefault();
  };
  win.addEventListener('contextmenu', on);
  return () => win.removeEventListener('contextmenu', on);
}

// The client's own reorderable rows say draggable="true" themselves and still
// drag; pictures, links and selected text, draggable by default, do not.
function ownDraggable(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.getAttribute !== 'function') return false;
  return el.getAttribute('draggable') === 'true' && !['IMG', 'A'].includes(el.tagName);
}

export function startDragRule(win: Window): () => void {
  const on = (event: Event) => {
    if (!ownDraggable(event.target)) event.preventDefault();
  };
  win.addEventListener('dragstart', on);
  return () => win.removeEventListener('dragstart', on);
}

export function startNewInstanceRule(win: Window): () => void {
  const on = (event: KeyboardEvent) => {
    if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey || event.code !== 'KeyN') return;
    if (hotkeyContext.capturing) return;
    event.preventDefault();
    if (event.repeat) return;
    invokeCommand(commandNames.openNewInstance).catch((error: unknown) =>
      console.error('[window] open_new_instance failed:', error),
    );
  };
  win.addEventListener('keydown', on);
  return () => win.removeEventListener('keydown', on);
}
