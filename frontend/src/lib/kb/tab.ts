import { declareScreen } from '../game/screens';

declareScreen({
  kind: 'kb',
  title: 'База знаний',
  icon: 'book',
  load: () => import('./KnowledgeBaseScreen.svelte'),
  failure: 'Не удалось загрузить базу знаний.',
  keptAtLogout: true,
  button: { id: 'kb', group: 'utility' },
});
