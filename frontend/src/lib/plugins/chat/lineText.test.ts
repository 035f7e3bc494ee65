import { describe, expect, it } from 'vitest';
import { type LineBit, type LineKind, type Mark, type RenderedLine, type TextPiece, pieces, renderLine } from './lineText';

// The game numbers its tiles "<area>-<number>"; only known ones are links.
const rules = {
  walkable: (id: string) => id === '8-380' || id === '12-7',
  opens: (link: string) => !link.includes('/nowhere'),
};
const text = (t: string): TextPiece => ({ kind: 'text', text: t });

describe('the pieces of a chat line', () => {
  it.each<[string, TextPiece[]]>([
    ['сбор на 8-380!', [text('сбор на '), { kind: 'tile', id: '8-380', text: '8-380' }, text('!')]],
    ['(12-7)', [text('('), { kind: 'tile', id: '12-7', text: '12-7' }, text(')')]],
    // Not a walkable tile, or inside a longer number: plain text.
    ['на 8-381 и 18-380 и 8-3801 и 108-380', [text('на 8-381 и 18-380 и 8-3801 и 108-380')]],
    ['привет :001: и :999:', [text('привет '), { kind: 'smiley', code: '001' }, text(' и :999:')]],
    ['лог [[[777]]] тут', [text('лог '), { kind: 'battlelog', fid: '777' }, text(' тут')]],
    ['[[[ 7 ]]]', [text('[[[ 7 ]]]')]],
  ])('%s', (line, expected) => {
    expect(pieces(line, rules)).toEqual(expected);
  });
});

const plain = (t: string): LineBit => ({ kind: 'text', text: t });
const bold = (t: string, mark?: Mark): LineBit => (mark ? { kind: 'text', text: t, strong: true, mark } : { kind: 'text', text: t, strong: true });
const marked = (t: string, mark: Mark): LineBit => ({ kind: 'text', text: t, mark });
const nick = (n: string): LineBit => ({ kind: 'nick', nick: n });
const system = (sys?: string, notice?: boolean): LineKind => ({ sender: false, client: false, sys, notice });
const client = (sys?: string, notice?: boolean): LineKind => ({ sender: false, client: true, sys, notice });

describe('a chat line as the dock draws it', () => {
  it.each<[string, string, LineKind, Partial<RenderedLine>]>([
    ['a player says it as he writes it', 'Внимание! «всем» 8-380', { sender: true, client: false }, {
      bits: [text('Внимание! «всем» '), { kind: 'tile', id: '8-380', text: '8-380' }],
    }],
    ['the game marks its notice word and quoted names', 'Внимание! Открыт «Склад» у 8-380', system(), {
      bits: [bold('Внимание!'), plain(' Открыт '), bold('«Склад»'), plain(' у '), { kind: 'tile', id: '8-380', text: '8-380' }],
    }],
    ['a battle won shows its figures', 'Бой завершен. Всего нанесено урона: 120, получено опыта: 35.', system(), {
      bits: [plain('Бой завершен. Всего нанесено урона: '), bold('120'), plain(', получено опыта: '), bold('35'), plain('.')],
      look: 'win',
    }],
    ['an achievement marks its name and its reward', 'Поздравляем! Вы получили достижение «Лесоруб I». Награда: 1.5 кр и 300 опыта.', system('achievement'), {
      bits: [plain('Поздравляем! Вы получили достижение '), bold('«Лесоруб I»', 'achievement'), plain('. Награда: '), marked('1.5 кр и 300 опыта', 'reward'), plain('.')],
    }],
    ['an achievement named without quotes', 'Вы получили достижение Рыбак, ваша награда 5 кр', system('achievement'), {
      bits: [plain('Вы получили достижение '), marked('Рыбак', 'achievement'), plain(', ваша награда '), marked('5 кр', 'reward')],
    }],
    ['an achievement named without quotes, the reward after «и»', 'Вы получили достижение Старый рыбак и награду 5 кр.', system('achievement'), {
      bits: [plain('Вы получили достижение '), marked('Старый рыбак', 'achievement'), plain(' и награду '), marked('5 кр', 'reward'), plain('.')],
    }],
    ['an exchange line marks its heading', 'БИРЖА РЕСУРСОВ Торги по «Кора дуба» открыты', system('exchange'), {
      bits: [marked('БИРЖА РЕСУРСОВ', 'heading'), plain(' Торги по '), bold('«Кора дуба»'), plain(' открыты')],
    }],
    ['the heading is only an exchange line\'s', 'БИРЖА РЕСУРСОВ закрыта', system(), { bits: [plain('БИРЖА РЕСУРСОВ закрыта')] }],
    ['a boss attack names its target as a nick', 'Внимание! Случайное событие! Огр напал на игрока Тёмный Лорд.', system('boss'), {
      bits: [bold('Внимание!'), plain(' Случайное событие! Огр напал на игрока '), nick('Тёмный Лорд'), plain('.')],
    }],
    ['a gift names its giver as a nick, past the quoted item', 'Вам передан предмет «Защита от огня» от игрока Фрося.', system('gift'), {
      bits: [plain('Вам передан предмет '), bold('«Защита от огня»'), plain(' от игрока '), nick('Фрося'), plain('.')],
    }],
    ['a present from a player with a blank in his nick', 'Вам сделан подарок от Старый Лис: «Роза»', system('gift'), {
      bits: [plain('Вам сделан подарок от '), nick('Старый Лис'), plain(': '), bold('«Роза»')],
    }],
    ['a bot search sets its finds apart', 'Результат обыска бота: Вещь «Кольцо» Денежные средства «1 250 NV»', system('loot'), {
      bits: [plain('Результат обыска бота: '), marked('Вещь ', 'loot'), bold('«Кольцо»', 'loot'), marked(' Денежные средства ', 'loot'), bold('«1 250 NV»', 'loot')],
    }],
    ['a client line marks its label and the quoted name', 'Авто-невидимость: использован «Свиток» — вы невидимы.', client(), {
      bits: [bold('Авто-невидимость:'), plain(' использован '), bold('«Свиток»'), plain(' — вы невидимы.')],
    }],
    ['a client line marks an item with its bracketed part and count', 'Добыча: Кора дуба (0,35) ×3 и «Смола»', client('digg'), {
      bits: [bold('Добыча:'), plain(' '), bold('Кора дуба (0,35) ×3'), plain(' и «Смола»')],
    }],
    ['a client line with a gain after the bracket', 'Лесоруб: ресурс «Дуб» (8-381) 12,5 +1', client('lumberjack'), {
      bits: [bold('Лесоруб:'), plain(' ресурс '), bold('«Дуб»'), plain(' (8-381) '), bold('12,5 +1')],
    }],
    ['a client line whose rest is a gain', 'Опыт: 1520 +35, уровень 12', client(), {
      bits: [bold('Опыт:'), plain(' '), bold('1520 +35'), plain(', уровень 12')],
    }],
    ['a word ending in «х» before a number is no item count', 'Охота: в лесах 3 зайца', client('hunt'), {
      bits: [bold('Охота:'), plain(' в лесах 3 зайца')],
    }],
    ['a Latin x count after a blank is one', 'Добыча: Руда x2', client('digg'), {
      bits: [bold('Добыча:'), plain(' '), bold('Руда x2')],
    }],
    ['a client attack line marks its label alone', 'Нападение: Лесной бот [12] ×3, «Волк» ×2', client('attack'), {
      bits: [bold('Нападение:'), plain(' Лесной бот [12] ×3, «Волк» ×2')],
    }],
    ['junk in a client line', 'Найден: Бесполезный хлам х2 на 8-380', client('digg'), {
      bits: [bold('Найден:'), plain(' '), bold('Бесполезный хлам', 'junk'), bold(' х2'), plain(' на '), { kind: 'tile', id: '8-380', text: '8-380' }],
    }],
    ['a stopped sequence has its own look', 'Последовательность «Доски» остановлена на шаге 2/5', client(), {
      bits: [plain('Последовательность '), bold('«Доски»'), plain(' остановлена на шаге 2/5')],
      look: 'stopped',
    }],
    ['a notice about an invisible player', 'Появились невидимки: 3', client(undefined, true), {
      bits: [bold('Появились невидимки:'), plain(' 3')],
      invisible: true,
    }],
    ['the same words outside a notice', 'Появился невидимка', client(), { bits: [plain('Появился невидимка')], invisible: false }],
    ['markup in a line stays text', 'Внимание! <img src=x onerror=alert(1)> «<b>»', system(), {
      bits: [bold('Внимание!'), plain(' <img src=x onerror=alert(1)> '), bold('«<b>»')],
    }],
  ])('%s', (_, line, kind, expected) => {
    const got = renderLine(line, kind, rules);
    expect(got.bits).toEqual(expected.bits);
    expect(got.look).toBe(expected.look);
    expect(got.invisible).toBe(expected.invisible ?? false);
  });
});
