// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { HP_POTIONS, POTIONS, SCROLLS, SHIELDS, SPELLS, TECHNIQUES } from './catalogs';
import {
  IMPORT_ERRORS,
  NEWER_VERSION,
  addImported,
  addNewGroup,
  dropGroup,
  editName,
  exportFileName,
  exportObject,
  groupCode,
  importMatch,
  moveGroup,
  parseImport,
  readGroups,
  removeGroup,
  removeRefusal,
  replaceImported,
  rowDetail,
} from './groups';
import {
  STEPS,
  addTech,
  chosenSpells,
  mergeStop,
  noBlockAt,
  potionInstead,
  readBlocks,
  readHits,
  readMagic,
  readRecovery,
  readScrolls,
  readSeq,
  readStop,
  readTechs,
  whatHappens,
} from './scenario';

const ids = (list: { id: string }[]) => list.map((g) => g.id);

describe('battle catalogs', () => {
  it('hold the rows and defaults the group editor counts on', () => {
    expect([SPELLS.length, SPELLS.filter((s) => s.defaultOn).length]).toEqual([58, 17]);
    expect([TECHNIQUES.length, TECHNIQUES.filter((t) => t.defaultOn).length]).toEqual([64, 9]);
    expect(SHIELDS.map((s) => s.baseMana)).toEqual([20, 40, 65, 0, 0, 20]);
    expect(POTIONS.length).toBe(63);
    expect(POTIONS.filter((p) => p.target === 'enemy').length).toBe(4);
    expect(SCROLLS.map((s) => s.gameId)).toEqual([273, 274, 275, 276, 277, 279, 280, 338, 355]);
    expect(HP_POTIONS.map((p) => p.display ?? p.name)).toEqual([
      'Восстановление HP',
      'Зелье Лечения',
      'Превосходное Зелье Лечения',
      'Зелье Энергии',
      'Малое тыквенное зелье',
    ]);
    expect(TECHNIQUES.find((t) => t.id === 't63')).toMatchObject({ class: 'tournament', tier: null, od: 50, mp: 30, cooldown: 3 });
  });
});

describe('group list', () => {
  it.each([
    ['nothing stored', undefined, ['people', 'bosses', 'default']],
    ['an empty list', [], ['people', 'bosses', 'default']],
    ['default first', [{ id: 'default' }, { id: 'x' }], ['people', 'bosses', 'x', 'default']],
    ['people not first', [{ id: 'x' }, { id: 'people' }], ['bosses', 'x', 'people', 'default']],
    ['doubled reserved ids and no ids', [{ id: 'people' }, { id: 'people' }, { name: 'y' }, 5, { id: 'bosses' }], ['people', 'bosses', 'default']],
  ])('%s reads in order', (_, stored, want) => {
    expect(ids(readGroups(stored))).toEqual(want);
  });

  it('creates the reserved groups with their fixed fields', () => {
    const [people, bosses, fallback] = readGroups(undefined);
    expect(people).toMatchObject({ name: 'Люди', enemyKind: 'players', range: [0, 99], stop: { instant: true } });
    expect(bosses).toMatchObject({ name: 'Боссы', enemyKind: 'bosses', stop: { instant: true } });
    expect(fallback).toMatchObject({ name: 'Уровни 0–99', on: true, stop: { instant: false } });
    const stored = readGroups([{ id: 'default', on: false, name: 'Мой', range: [5, 6], enemyNames: ['a'] }]).at(-1);
    expect(stored).toMatchObject({ on: true, name: 'Уровни 0–99', range: [0, 99], enemyNames: [] });
  });

  it.each([
    [[20, 10], [10, 20]],
    [[-5, 150.6], [0, 99]],
    [[3.6, 'x'], [0, 99]],
    ['bad', [0, 99]],
  ])('range %j reads as %j', (range, want) => {
    expect(readGroups([{ id: 'x', range }])[2].range).toEqual(want);
  });

  // [dragged, target, side, order]; the list is people, n1, bosses, default.
  it.each([
    ['bosses', 'people', 'before', ['bosses', 'people', 'n1', 'default']],
    ['people', 'n1', 'after', ['n1', 'people', 'bosses', 'default']],
    ['people', 'bosses', 'after', ['n1', 'bosses', 'people', 'default']],
    ['n1', 'bosses', 'before', ['people', 'n1', 'bosses', 'default']],
    ['bosses', 'people', 'after', ['people', 'bosses', 'n1', 'default']],
    ['people', 'default', 'before', ['people', 'n1', 'bosses', 'default']],
    ['default', 'people', 'before', ['people', 'n1', 'bosses', 'default']],
  ] as const)('drops %s %s… %s it', (id, target, where, want) => {
    const list = moveGroup(addNewGroup(readGroups(undefined), 'n1'), 'n1', -1);
    expect(ids(dropGroup(list, id, target, where))).toEqual(want);
  });

  it('adds, moves, drops and removes groups around the fixed last place', () => {
    let list = addNewGroup(readGroups(undefined), 'n1');
    expect(ids(list)).toEqual(['people', 'bosses', 'n1', 'default']);
    expect(list[2]).toMatchObject({ name: 'Новая группа', on: true, range: [0, 99] });
    expect(rowDetail(list[2])).toBe('ур. 0–99 · по уровню');
    expect(ids(moveGroup(list, 'n1', 1))).toEqual(ids(list));
    expect(ids(moveGroup(list, 'default', -1))).toEqual(ids(list));
    list = moveGroup(list, 'n1', -1);
    expect(ids(list)).toEqual(['people', 'n1', 'bosses', 'default']);
    expect(ids(dropGroup(list, 'people', 'default', 'before'))).toEqual(ids(list));
    expect(ids(dropGroup(list, 'default', 'people', 'before'))).toEqual(ids(list));
    expect(removeRefusal(list, 'default')).toBe('Группа по умолчанию не удаляется');
    expect(removeRefusal(list, 'people')).toBe('Группа «Люди» не удаляется — её можно отключить');
    expect(removeRefusal(list, 'n1')).toBeUndefined();
    expect(removeGroup(list, 'n1')).toEqual({ list: list.filter((g) => g.id !== 'n1'), selected: 'people' });
    const kept = removeGroup(list, 'bosses');
    expect([ids(kept.list), kept.selected]).toEqual([ids(list), 'n1']);
  });

  it.each([
    [['a', 'b'], 0, ' c ', ['c', 'b']],
    [['a', 'b'], 0, '', ['b']],
    [['a', 'b'], 0, 'b', ['b']],
  ])('editing chip %j at %i to %j gives %j', (names, at, text, want) => {
    expect(editName(names, at, text)).toEqual(want);
  });
});

describe('turn scenario', () => {
  it('reads the steps', () => {
    const nine = STEPS.slice(0, 9).map(([kind]) => ({ kind, enabled: true }));
    expect(readSeq(nine).map((s) => [s.kind, s.enabled]).at(-1)).toEqual(['use-scroll', false]);
    expect(readSeq(nine)).toHaveLength(10);
    const swapped = readSeq([{ kind: 'block', enabled: false }, { kind: 'bogus', enabled: true }, { kind: 'block', enabled: true }]);
    expect(swapped[0]).toEqual({ kind: 'block', enabled: false });
    expect(swapped.filter((s) => s.kind === 'block')).toHaveLength(1);
    expect(readSeq('x').map((s) => s.kind)).toEqual(STEPS.map(([k]) => k));
    expect(readSeq([{ kind: 'aim', enabled: 'yes' }])[0].kind).toBe('basic-hit');
  });

  it.each([
    [3, 5],
    [1000, 240],
    [17.4, 17],
    ['x', 5],
  ])('strike_mana %j reads as %i', (stored, want) => {
    expect(readHits({ mode: 'magical', strike_mana: stored }).strike_mana).toBe(want);
  });

  it('never stores the second triple and falls back on malformed block lists', () => {
    expect(readBlocks({ triples: [true, true, true, true] }).triples).toEqual([true, false, true, true]);
    expect(readBlocks({ doubles: [true, 'x', true, true, false, true] }).doubles).toEqual([true, false, true, true, false, true]);
    const shields = readBlocks({ magic: [{ id: 'bsp3', on: true, maxMana: 70000 }, { id: 'zz', on: true }, { id: 'bsp3', on: false }] }).magic;
    expect(shields.map((m) => m.id)).toEqual(['bsp3', 'bsp1', 'bsp2', 'bsp4', 'bsp5', 'bsp6']);
    expect(shields[0]).toEqual({ id: 'bsp3', on: true, maxMana: 65535 });
  });

  it.each([
    ['all blocks at Щит III', {}, 3, false],
    ['only singles at Щит III', { doubles: [false, false, false, false, false, false], triples: [false, false, false, false] }, 3, true],
    ['a shield on at Щит III', { zones: { head: true }, doubles: [], triples: [false, false, false, false], magic: [{ id: 'bsp1', on: true }] }, 3, false],
  ])('%s: no block is %s', (_, stored, stance, want) => {
    expect(noBlockAt(readBlocks(stored), stance)).toBe(want);
  });

  it('reads spells and techniques against the catalogs', () => {
    const magic = readMagic({ magic: [{ id: 'sp2', on: true, weight: 5 }, { id: 'nope', on: true }, { id: 'sp1', on: true, weight: 5 }] });
    expect(magic).toHaveLength(58);
    expect(magic.some((m) => m.id === 'nope')).toBe(false);
    expect(chosenSpells(magic).map((m) => m.id)).toEqual(['sp2', 'sp1']);
    expect(readMagic({ spells: [{ id: 'sp3', on: true }] })[0]).toEqual({ id: 'sp3', on: true, weight: 100 });
    expect(readMagic({}).filter((m) => m.on)).toHaveLength(17);
    const off = readTechs([{ id: 't5', on: false }]).map((t) => ({ ...t, on: false }));
    expect(addTech(off, 't9')[0]).toEqual({ id: 't9', on: true });
    const some = addTech(addTech(off, 't9'), 't2');
    expect(some.slice(0, 2).map((t) => t.id)).toEqual(['t9', 't2']);
  });

  it('reads recovery with the older flags and drops unknown items', () => {
    const r = readRecovery({ hp: { useSpell: true }, mp: { useMpPotion: true }, potions: { items: [{ id: 'nope' }, { id: 'sily', trigger: 'every-turn' }] } });
    expect(r.hp.healSpells).toEqual(['Исцеление', 'Лечение', 'Малое лечение', 'Жизненная сила', 'Защита пламени']);
    expect(r.mp.manaPotions).toEqual(['Восстановление MP']);
    expect(r.potions.items).toEqual([{ id: 'sily', trigger: 'every-turn' }]);
    expect(readRecovery({ hp: { threshold: 150, potionFirstPct: 0 } }).hp).toMatchObject({ threshold: 99, potionFirstPct: 1 });
    expect(potionInstead('threshold', 50, 60)).toBe(true);
    expect(readScrolls({ items: [{ id: 'snezhok' }, { id: 'snezhok' }] }).items).toEqual([{ id: 'snezhok', trigger: 'once-per-battle' }]);
  });
});

describe('stop rules', () => {
  it('clamps and merges', () => {
    const stop = readStop({ hpBelow: { on: true, percent: 300 }, firstStep: { mode: 'odd', pauseMin: 70000 } });
    expect(stop.hpBelow).toEqual({ on: true, percent: 255 });
    expect(stop.firstStep).toEqual({ on: false, mode: 'stop', pauseMin: 65535, count: 'turn' });
    expect(mergeStop(stop, { hpBelow: { percent: 30 } }).hpBelow).toEqual({ on: true, percent: 30 });
  });

  const base = (patch: object) => mergeStop(readStop({}), patch as Record<string, unknown>);
  it.each([
    ['give up and instant', { giveUp: true, instant: true }, ['сдаться в первом же раунде'], undefined],
    ['instant', { instant: true }, ['остановка сразу, ни одного хода'], undefined],
    ['nothing', {}, ['обычный темп'], undefined],
    ['minute 0 counts as off', { startDelay: { on: true, delayMin: 0 } }, ['обычный темп'], undefined],
    [
      'first-step stop under a turn-first delay',
      { firstStep: { on: true }, startDelay: { on: true } },
      ['один ход', 'остановка'],
      '«Пауза с начала боя» не сработает: остановка наступает раньше.',
    ],
    [
      'first-step pause under a turn-first delay',
      { firstStep: { on: true, mode: 'pause' }, startDelay: { on: true } },
      ['один ход', 'пауза (до 3-й минуты боя или 5 мин — что дольше)', 'обычный темп'],
      undefined,
    ],
    [
      'damage count with stop under a turn-first delay',
      { firstStep: { on: true, count: 'damage' }, startDelay: { on: true } },
      ['один ход', 'пауза до 3-й минуты боя, если урона нет', 'ходы до первого урона', 'остановка'],
      undefined,
    ],
    ['pause-first delay with a stop', { firstStep: { on: true }, startDelay: { on: true, firstTurn: false } }, ['пауза до 3-й минуты боя', 'один ход', 'остановка'], undefined],
    ['pause-first delay alone', { startDelay: { on: true, firstTurn: false } }, ['пауза до 3-й минуты боя', 'обычный темп'], undefined],
    ['first step pause without a delay', { firstStep: { on: true, mode: 'pause', pauseMin: 7 } }, ['один ход', 'пауза 7 мин'], undefined],
  ])('%s', (_, patch, steps, warning) => {
    expect(whatHappens(base(patch))).toEqual(warning ? { steps, warning } : { steps });
  });
});

describe('group sharing', () => {
  const list = () => addNewGroup(readGroups(undefined), 'n1');

  it('exports without id and on, with the reserved id', () => {
    const [people] = readGroups(undefined);
    const out = exportObject(people, 100);
    expect(out).toMatchObject({ kind: 'keldmark.battle-group', version: 1, appVersion: '1.1.9', exportedAt: 100 });
    expect(out.group).toMatchObject({ reserved: 'people', name: 'Люди' });
    expect(Object.keys(out.group as object)).not.toContain('id');
    expect(Object.keys(out.group as object)).not.toContain('on');
    expect(exportFileName('a/b:c*?"<>|')).toBe('бой-a_b_c______.json');
    expect(exportFileName('')).toBe('бой-группа.json');
  });

  it('decodes a code pasted whole, broken over lines, or with words after it', async () => {
    const group = { ...list()[2], name: 'Волки', range: [10, 20] as [number, number] };
    const code = await groupCode(group, 1);
    expect(code.startsWith('KDB1:')).toBe(true);
    expect(code).toMatch(/^KDB1:[A-Za-z0-9_-]+$/);
    const broken = `Держи: ${code.slice(0, 20)}\n  ${code.slice(20, 45)} \r\n${code.slice(45)}`;
    for (const text of [code, broken, `${code} спасибо всем`]) {
      const parsed = await parseImport(text);
      expect(parsed.ok ? [parsed.group.name, parsed.group.range] : parsed.error).toEqual(['Волки', [10, 20]]);
    }
  });

  it.each([
    ['no code', 'привет', 'notFound'],
    ['bad JSON', '{"kind":', 'badFile'],
    ['a JSON list', '[1]', 'notGroup'],
    ['a character file', '{"kind":"keldmark.character-config"}', 'characterConfig'],
    ['no group', '{"kind":"keldmark.battle-group","group":3}', 'noGroup'],
    ['too big', 'x'.repeat(1_048_577), 'tooBig'],
  ])('%s is refused', async (_, text, error) => {
    expect(await parseImport(text)).toEqual({ ok: false, error });
  });

  it('says a cut code is damaged and an inflated bomb too big', async () => {
    const code = await groupCode(list()[2], 1);
    const cut = await parseImport(code.slice(0, code.length - 12));
    expect(cut.ok ? 'ok' : IMPORT_ERRORS[cut.error]).toBe('Код повреждён — скопируйте его целиком');
    const bomb = await groupCode({ ...list()[2], name: 'x'.repeat(300_000) }, 1);
    expect(await parseImport(bomb)).toEqual({ ok: false, error: 'tooBig' });
  });

  it('warns of newer versions and unknown entries', async () => {
    const text = JSON.stringify({
      kind: 'keldmark.battle-group',
      version: 2,
      group: { name: 'g', magic: [{ id: 'sp999', on: true }, { id: 'sp998', on: false }], scrolls: { items: [{ id: 'nope' }] } },
    });
    const parsed = await parseImport(text);
    expect(parsed.ok && parsed.warnings).toEqual([
      NEWER_VERSION,
      '2 позиции из файла (заклинания, приёмы, зелья, свитки) неизвестны этой версии клиента и пропущены — обновите клиент',
    ]);
  });

  it('replaces a reserved group but keeps its name and kind, and adds copies under unique names', async () => {
    const mine = list();
    const bosses = { ...mine[1], hits: readHits({ mode: 'magical' }), on: false };
    const parsed = await parseImport(await groupCode(bosses, 1));
    if (!parsed.ok) throw new Error(parsed.error);
    expect(parsed.reserved).toBe('bosses');
    const target = importMatch(mine, parsed.group);
    expect(target?.id).toBe('bosses');
    const replaced = replaceImported(mine, target!, parsed.group);
    expect(replaced[1]).toMatchObject({ id: 'bosses', name: 'Боссы', enemyKind: 'bosses', on: true, hits: { mode: 'magical' } });

    const same = await parseImport(await groupCode(mine[2], 1));
    if (!same.ok) throw new Error(same.error);
    expect(importMatch(mine, same.group)?.id).toBe('n1');
    const added = addImported(mine, same.group, 'n2');
    expect(ids(added.list)).toEqual(['people', 'bosses', 'n1', 'n2', 'default']);
    expect(added.list[3]).toMatchObject({ name: 'Новая группа (2)', on: false });
  });

  it('answers any pasted junk with one of its error texts, never a throw', async () => {
    let seed = 7;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % n;
    };
    const ALPHABET = 'ABCXYZabcxyz0189-_ \n{}[]":,KDB1';
    const real = await groupCode(list()[2], 1);
    for (let round = 0; round < 200; round++) {
      const junk = Array.from({ length: rand(80) }, () => ALPHABET[rand(ALPHABET.length)]).join('');
      const cut = real.slice(0, rand(real.length)) + junk;
      for (const text of [`KDB1:${junk}`, junk, cut]) {
        const parsed = await parseImport(text);
        if (!parsed.ok) expect(Object.keys(IMPORT_ERRORS)).toContain(parsed.error);
      }
    }
  });
});
