import { declareScreen } from '../../game/screens';

// Opened from its rail panel, so no toolbar button of its own.
declareScreen({
  kind: 'craft',
  title: 'Крафт',
  icon: 'hammer',
  load: () => import('./CraftScreen.svelte'),
  failure: 'Не удалось загрузить крафт.',
});
