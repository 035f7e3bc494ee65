import { describe, expect, it } from 'vitest';
import { otherPlayerOf } from './playerTabs';
import type { Tab } from './tabs.svelte';

const tab = (over: Partial<Tab>): Tab => ({
  id: 'pinfo:x',
  kind: 'pinfo',
  title: 'x',
  url: '',
  icon: 'user',
  reloadKey: 0,
  loaded: true,
  dirty: false,
  ...over,
});

describe('a profile of another player', () => {
  it.each([
    [tab({ nick: 'Гном' }), 'Тролль', 'Гном'],
    [tab({ nick: ' Тролль ' }), 'тролль', undefined],
    [tab({ nick: 'Ёжик' }), 'ежик', undefined],
    [tab({ nick: '' }), 'Тролль', undefined],
    [tab({ kind: 'forum', nick: 'Гном' }), 'Тролль', undefined],
    [undefined, 'Тролль', undefined],
  ])('%j seen by %j', (t, own, other) => expect(otherPlayerOf(t, own)).toBe(other));
});
