// The items that make the character invisible, in their default order.
export const INVIS_ITEMS: readonly string[] = ['Свиток Искажающего Тумана', 'Зелье Невидимости'];
