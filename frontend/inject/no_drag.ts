// Stops native dragging of page content, except inside draggable="true".
import { eventElement, once, type Win } from './lib/page';

const w = window as unknown as Win;

once(w, '__kdNoDrag', () => {
  w.document.addEventListener(
    'dragstart',
    (event: Event) => {
      const element = eventElement(event);
      if (element && element.closest('[draggable="true"]')) return;
      event.preventDefault();
    },
    true,
  );
});
