import { declareScreen } from '../game/screens';

declareScreen({
  kind: 'notebook',
  title: 'Блокнот',
  icon: 'notebook-pen',
  load: () => import('./NotebookScreen.svelte'),
  failure: 'Не удалось загрузить блокнот.',
  button: { id: 'notebook', group: 'utility' },
});
