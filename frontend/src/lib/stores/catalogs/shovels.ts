// The shovels digging can put on, in their default order.
export const SHOVELS: readonly string[] = ['Лопата', 'Походная лопатка', 'Лопата археолога', 'Лопата кладоискателя'];
