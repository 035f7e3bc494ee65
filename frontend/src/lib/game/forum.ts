import { forumUrl } from './base';
import { declareScreen } from './screens';

// The game's forum, framed; its history is the tabs' own.
declareScreen({
  kind: 'forum',
  title: 'Форум',
  icon: 'forum',
  failure: 'Не удалось загрузить форум.',
  url: () => forumUrl(''),
  button: { id: 'forum', group: 'utility' },
});
