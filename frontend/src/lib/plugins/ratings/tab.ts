import { declareScreen } from '../../game/screens';

declareScreen({
  kind: 'ratings',
  title: 'Рейтинги',
  icon: 'podium',
  load: () => import('./RatingsScreen.svelte'),
  failure: 'Не удалось загрузить рейтинги.',
  button: { id: 'ratings', group: 'utility' },
});
