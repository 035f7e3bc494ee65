import { declareScreen } from '../../game/screens';

declareScreen({
  kind: 'chathistory',
  title: 'История чата',
  icon: 'history',
  load: () => import('./ChatHistoryScreen.svelte'),
  failure: 'Не удалось загрузить историю чата.',
  button: { id: 'chat-history', group: 'utility' },
});
