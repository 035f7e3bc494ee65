import { declareScreen } from '../../game/screens';

declareScreen({
  kind: 'cityhall',
  title: 'Ратуша',
  icon: 'building-2',
  load: () => import('./CityHallScreen.svelte'),
  failure: 'Не удалось загрузить ратушу.',
  button: { id: 'cityhall', group: 'utility' },
});
