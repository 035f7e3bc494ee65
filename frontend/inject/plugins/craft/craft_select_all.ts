// The craft resources form: the game's idle header checkbox ticks every
// resource, and a ticked resource whose stock is a fraction of a unit gets
// that fraction as its quantity (the game would round it down to nothing).
import { once, type Win } from '../../lib/page';

const w = window as unknown as Win;

function stockBefore(field: Element): number | null {
  const cell = field.closest('td');
  const before = cell ? cell.previousElementSibling : null;
  if (!before) return null;
  const text = (before.textContent || '').replace(/\s+/g, '').replace(',', '.');
  if (!/^\d+(\.\d+)?$/.test(text)) return null;
  return Number(text);
}

once(w, '__kdCraftSelectAll', () => {
  const form = w.document.getElementById('FRES');
  if (!form) return;
  // The form sits in the table (its rows outside it), or a parser moved it
  // just before the table.
  let next = form.nextElementSibling;
  while (next && next.tagName !== 'TABLE') next = next.nextElementSibling;
  const table = form.closest('table') || form.querySelector('table') || next;
  if (!table) return;
  const boxes = Array.prototype.slice.call(
    table.querySelectorAll('input[type="checkbox"][name^="res_"]'),
  ) as HTMLInputElement[];
  const header = (Array.prototype.slice.call(table.querySelectorAll('input[type="checkbox"]')) as HTMLInputElement[]).find(
    (box) => box.disabled && !box.name,
  );
  if (!header || !boxes.length) return;
  const fill = (box: HTMLInputElement) => {
    if (!box.checked) return;
    const id = box.name.slice(4);
    const field = table.querySelector('input[name="use_' + id + '"]') as HTMLInputElement | null;
    if (!field) return;
    const typed = Number(field.value.replace(',', '.'));
    if (isFinite(typed) && typed > 0) return;
    const stock = stockBefore(field);
    if (stock !== null && stock > 0 && stock < 1) field.value = String(stock);
  };
  header.disabled = false;
  header.checked = false;
  header.addEventListener('change', () => {
    for (const box of boxes) {
      box.checked = header.checked;
      fill(box);
    }
  });
  for (const box of boxes) box.addEventListener('change', () => fill(box));
});
