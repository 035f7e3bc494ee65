// Stops the browser's context menu, except over text entry and over a
// non-empty text selection.
import { eventElement, once, type Win } from './lib/page';

const w = window as unknown as Win;

const overSelection = (event: MouseEvent): boolean => {
  const selection = w.getSelection ? w.getSelection() : null;
  if (!selection || selection.isCollapsed || !String(selection)) return false;
  for (let i = 0; i < selection.rangeCount; i++) {
    const rects = selection.getRangeAt(i).getClientRects();
    for (let j = 0; j < rects.length; j++) {
      const r = rects[j];
      if (event.clientX >= r.left && event.clientX <= r.right && event.clientY >= r.top && event.clientY <= r.bottom) {
        return true;
      }
    }
  }
  return false;
};

once(w, '__kdNoMenu', () => {
  w.document.addEventListener(
    'contextmenu',
    (event: MouseEvent) => {
      const element = eventElement(event) as HTMLElement | null;
      if (element) {
        if (element.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(element.tagName)) return;
      }
      if (overSelection(event)) return;
      event.preventDefault();
    },
    true,
  );
});
