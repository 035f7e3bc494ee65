// The tile field's rules and the map pick it can start: a tile is written as
// two numbers 1..65535 joined by "-", blanks around them allowed when typed.

// A tile of the loaded map, as far as the field shows it.
export interface KnownTile {
  label: string;
}

// What the field takes from the map, handed in by the shell: the loaded
// map's tiles by id (none while no map is loaded) and the map opened for a
// pick, with the way back. A field drawn before the shell fills it reads the
// map once it does.
export const tileMap: { known: () => ReadonlyMap<string, KnownTile>; openForPick: () => () => void } = $state({
  known: () => new Map(),
  openForPick: () => () => {},
});

export const TILE_MAX_LENGTH = 16;
export const BAD_FORM = 'Не похоже на клетку — не сохранено. Формат: область-номер, например 14-162.';
export const NOT_ON_MAP = 'Такой клетки нет на карте — не сохранено.';

const FORM = /^\s*(\d+)\s*-\s*(\d+)\s*$/;

export type TileCheck = { tile: string } | { clear: true } | { error: string };

// What committing `text` means: a tile to store, clearing, or the error shown.
// `known` is the loaded map's lookup (undefined while no map is loaded).
export function checkTile(text: string, known?: ReadonlyMap<string, KnownTile>): TileCheck {
  if (text.trim() === '') return { clear: true };
  const m = FORM.exec(text);
  if (!m) return { error: BAD_FORM };
  const [a, b] = [Number(m[1]), Number(m[2])];
  if (!(a >= 1 && a <= 65535 && b >= 1 && b <= 65535)) return { error: BAD_FORM };
  const tile = `${a}-${b}`;
  if (known && known.size > 0 && !known.has(tile)) return { error: NOT_ON_MAP };
  return { tile };
}

// A pick in progress: the next tile tapped on the map goes to `commit`;
// `stopped` runs once when the pick ends, however it ends.
export const tilePick: {
  owner: symbol | undefined;
  label: string;
  prompt: string;
  commit: ((tile: string) => void) | undefined;
  stopped: (() => void) | undefined;
} = $state({
  owner: undefined,
  label: '',
  prompt: '',
  commit: undefined,
  stopped: undefined,
});

export function startTilePick(owner: symbol, label: string, commit: (tile: string) => void, stopped?: () => void): void {
  // A pick that takes over another keeps the first one's way back.
  const back = tilePick.owner !== undefined ? tilePick.stopped : stopped;
  tilePick.owner = owner;
  tilePick.label = label;
  tilePick.prompt = `${label}: выберите клетку на карте`;
  tilePick.commit = commit;
  tilePick.stopped = back;
}

export function stopTilePick(owner?: symbol): void {
  if (owner !== undefined && tilePick.owner !== owner) return;
  const stopped = tilePick.stopped;
  tilePick.owner = undefined;
  tilePick.label = '';
  tilePick.prompt = '';
  tilePick.commit = undefined;
  tilePick.stopped = undefined;
  stopped?.();
}

// The map's tap while picking: true when the tap was taken.
export function offerPickedTile(id: string): boolean {
  const commit = tilePick.commit;
  if (!commit) return false;
  stopTilePick();
  commit(id);
  return true;
}
