// Icon shapes on a 24 × 24 view box: outline paths by default, a few drawn
// bolder or filled.
export interface IconShape {
  paths: string[];
  weight?: 'bold' | 'filled';
}

export const ICONS: Record<string, IconShape> = {
  close: { paths: ['M6 6l12 12', 'M18 6L6 18'], weight: 'bold' },
  plus: { paths: ['M12 5v14', 'M5 12h14'], weight: 'bold' },
  'chevron-up': { paths: ['M6 15l6-6 6 6'] },
  'chevron-down': { paths: ['M6 9l6 6 6-6'] },
  reload: { paths: ['M20 11a8 8 0 1 0-2.3 5.7', 'M20 4v7h-7'] },
  trash: { paths: ['M4 7h16', 'M9 7V4h6v3', 'M6 7l1 13h10l1-13'] },
  copy: { paths: ['M9 9h11v11H9z', 'M5 15H4V4h11v1'] },
  key: { paths: ['M14.5 9.5a4 4 0 1 1-1 -1', 'M13.5 10.5L21 18v3h-3v-2h-2v-2l-3.5-3.5'] },
  grip: { paths: ['M9 6h.01', 'M15 6h.01', 'M9 12h.01', 'M15 12h.01', 'M9 18h.01', 'M15 18h.01'], weight: 'bold' },
  map: { paths: ['M3 6l6-3 6 3 6-3v15l-6 3-6-3-6 3z', 'M9 3v15', 'M15 6v15'] },
  swords: { paths: ['M4 4l10 10', 'M20 4L10 14', 'M6 16l-2 2 2 2 2-2', 'M18 16l2 2-2 2-2-2'] },
  rabbit: { paths: ['M10 9c-1-4-1-6 1-6s2 3 1 6', 'M14 9c1-4 2-6 0-6', 'M6 16a6 5 0 1 0 12 0a6 5 0 1 0-12 0'] },
  fish: { paths: ['M3 12c4-5 10-5 14 0-4 5-10 5-14 0z', 'M17 12l4-3v6z'] },
  pickaxe: { paths: ['M4 8c5-5 11-5 16 0', 'M12 6l-7 14'] },
  keyboard: { paths: ['M3 6h18v12H3z', 'M7 10h.01', 'M11 10h.01', 'M15 10h.01', 'M7 14h10'] },
  warning: { paths: ['M12 3l10 18H2z'], weight: 'filled' },
};
