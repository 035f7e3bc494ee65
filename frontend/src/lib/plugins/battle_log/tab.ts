import { declareScreen } from '../../game/screens';

// One tab per fight: the tab's address is the fight's id.
declareScreen({
  kind: 'battlelog',
  title: 'Лог боя',
  icon: 'scroll',
  load: () => import('./BattleLogScreen.svelte'),
  failure: 'Не удалось загрузить лог боя.',
  perAddress: true,
  props: (url) => ({ fid: url }),
});
