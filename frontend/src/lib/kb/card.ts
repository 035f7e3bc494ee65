// The item card's stats rows by category. Pure.
import type { CityHallRep, KbItem } from './catalog';
import { amountText } from './screen';

type Row = [label: string, key: string];

const PRICE: Row = ['Гос. цена, NV', 'price'];
const TIME: Row = ['Время изготовления', 'time'];
const WEAPONS: Row[] = [
  ['Тип', 'kind'],
  ['Треб. умения кузнеца', 'skill'],
  ['Треб. уровня', 'level'],
  PRICE,
  ['Масса', 'mass'],
  TIME,
  ['Затраты, NV', 'craft_cost'],
  ['Молот', 'hammer'],
];
const CARPENTER: Row[] = [PRICE, ['Треб. умения', 'skill'], ['Инструмент', 'tool'], ['Время роста', 'grow'], ['Время', 'time']];

const ROWS: Record<string, Row[]> = {
  tree: [PRICE, ['Треб. умения лесоруба', 'skill'], ['Группа трав', 'group'], ['Время роста', 'grow'], ['Вырастает, шт', 'yield']],
  herb: [
    PRICE,
    ['Треб. умения травника', 'skill'],
    ['Группа трав', 'group'],
    ['Биом', 'biome'],
    ['Время роста', 'grow'],
    ['Рост, шт', 'yield'],
    ['Очков в рейтинг', 'rating'],
  ],
  fish: [
    ['Умение рыбалки', 'skill'],
    ['Разд. инвентарь', 'inv'],
    ['Приманка', 'bait'],
    ['Цена приманки, NV', 'bait_price'],
    ['Вес 1 рыбы, кг', 'weight'],
  ],
  fish_part: [PRICE],
  hunt: [PRICE, ['Умение охотника', 'skill'], ['Боты', 'bot'], ['Уровни ботов', 'levels']],
  ore: [PRICE, ['Треб. умение добычи', 'skill']],
  gem: [PRICE, ['Умение добычи', 'skill'], ['АП (бонус)', 'bonus']],
  metal: [PRICE, ['Треб. умения сталевара', 'skill'], ['Тип', 'kind']],
  wood: CARPENTER,
  prep_carpenter: CARPENTER,
  prep_alchemist: [PRICE, ['Треб. алхимии', 'skill'], ['Инструментарий', 'tool'], ['Время заготовки', 'time'], ['Срок годности, суток', 'shelf_days']],
  prep_cook: [PRICE, ['Треб. кулинарии', 'skill'], ['Инструментарий', 'tool'], ['Срок заготовки', 'time']],
  elixir: [['Треб. умения', 'skill'], TIME],
  potion: [PRICE, ['Требование умения', 'skill']],
  dish: [PRICE, ['Треб. кулинарии', 'skill'], ['Уровень повара', 'level'], ['Инструмент', 'tool']],
  drink: [PRICE, ['Треб. кулинарии', 'skill'], ['Заряды', 'charges']],
  doctor_kit: [PRICE, ['Треб. умения доктора', 'skill'], ['Долговечность', 'durability']],
  weapon: WEAPONS,
  armor: WEAPONS,
  blueprint: [
    ['Треб. умения', 'skill'],
    ['Треб. уровня', 'level'],
    PRICE,
    TIME,
    ['Затраты, NV', 'craft_cost'],
    ['Профессия', 'prof'],
    ['Треб. профессии', 'prof_req'],
  ],
  calligraphy: [PRICE, ['Умение каллиграфии', 'skill'], TIME],
  scroll: [PRICE, ['Умение каллиграфии', 'skill'], TIME, ['Заряды', 'charges']],
  book: [PRICE, ['Ступень', 'step']],
  rune: [PRICE, ['Подкласс', 'subclass'], ['Слоты', 'slots']],
  tool: [PRICE, ['Треб. профессии', 'prof_req'], ['Долговечность', 'durability'], ['Масса', 'mass'], ['Тип ингредиента', 'usage']],
  misc: [PRICE, ['Треб. умения', 'skill'], TIME, ['Срок годности, суток', 'shelf_days']],
};

const HIDE_ROW: [label: string, key: string][] = [
  ['Цена за 1 кг, NV', 'price'],
  ['Затраты на изготовление, NV', 'craft_cost'],
];

function valueText(value: unknown): string | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return amountText(value);
  if (typeof value === 'string' && value.trim() !== '') return value;
  return undefined;
}

// The rows of the card's «Характеристики», each only with a value; the
// city hall's reputation last.
export function statRows(item: KbItem, rep: CityHallRep | undefined, hasToolItems: boolean): [string, string][] {
  let rows = ROWS[item.cat] ?? [];
  if (item.cat === 'repair_kit') rows = item.stats.kind === 'шкура' ? HIDE_ROW : [['Стоимость ресурсов, NV', 'craft_cost']];
  const out: [string, string][] = [];
  for (const [label, key] of rows) {
    if (key === 'tool' && (item.cat === 'wood' || item.cat === 'prep_carpenter') && hasToolItems) continue;
    const text = valueText(item.stats[key]);
    if (text === undefined) continue;
    out.push([label, key === 'hammer' ? `тир ${text}` : text]);
  }
  if (rep) out.push(['Репутация ратуши', `${amountText(rep.qty)} шт → ${amountText(rep.rep)}`]);
  return out;
}

export function placesLabel(item: KbItem): string {
  return item.cat === 'fish' ? 'Места ловли' : item.cat === 'hunt' ? 'Места обитания' : 'Место добычи';
}
