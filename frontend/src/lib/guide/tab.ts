import { declareScreen } from '../game/screens';

declareScreen({
  kind: 'guide',
  title: 'Руководство',
  icon: 'circle-question',
  load: () => import('./GuideScreen.svelte'),
  failure: 'Не удалось загрузить руководство.',
  keptAtLogout: true,
  button: { id: 'guide', group: 'utility' },
});
