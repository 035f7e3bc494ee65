// The world map's view and pictures, apart from the canvas so they can be
// checked on their own: tile <-> screen arithmetic, zoom limits, which
// pictures a view needs, the picture cache, the highlight colours and the
// pieces of the route line.

export const MAX_ZOOM = 180;
export const MIN_ZOOM = 8;
export const INITIAL_ZOOM = 100;
export const PICTURE_PX = 300;
export const PICTURE_LEVELS = [3, 6, 12, 24, 48] as const;
export const PICTURE_CACHE_LIMIT = 120;
export const PICTURE_TRIES = 3;

export interface View {
  zoom: number;
  centerX: number;
  centerY: number;
}

export interface Size {
  width: number;
  height: number;
}

export function toScreen(view: View, canvas: Size, x: number, y: number): [number, number] {
  return [(x - view.centerX) * view.zoom + canvas.width / 2, (y - view.centerY) * view.zoom + canvas.height / 2];
}

export function toTile(view: View, canvas: Size, sx: number, sy: number): [number, number] {
  return [
    Math.floor((sx - canvas.width / 2) / view.zoom + view.centerX),
    Math.floor((sy - canvas.height / 2) / view.zoom + view.centerY),
  ];
}

// The zoom that shows the whole world in the canvas.
export function fitZoom(world: Size, canvas: Size): number {
  if (world.width <= 0 || world.height <= 0 || canvas.width <= 0 || canvas.height <= 0) return MIN_ZOOM;
  return Math.min(canvas.width / world.width, canvas.height / world.height);
}

export function minZoom(world: Size, canvas: Size): number {
  return Math.max(MIN_ZOOM, fitZoom(world, canvas));
}

// The zoom kept within its limits and the centre kept inside the world (a
// world smaller than the view is centred).
export function clampView(view: View, world: Size, canvas: Size): View {
  const zoom = Math.min(MAX_ZOOM, Math.max(minZoom(world, canvas), view.zoom));
  const axis = (center: number, worldSide: number, canvasSide: number) => {
    const half = canvasSide / 2 / zoom;
    if (worldSide <= half * 2) return worldSide / 2;
    return Math.min(worldSide - half, Math.max(half, center));
  };
  return {
    zoom,
    centerX: axis(view.centerX, world.width, canvas.width),
    centerY: axis(view.centerY, world.height, canvas.height),
  };
}

// Zoom by `factor` keeping the tile under the screen point (sx, sy) in place.
export function zoomAround(view: View, world: Size, canvas: Size, factor: number, sx: number, sy: number): View {
  const zoom = Math.min(MAX_ZOOM, Math.max(minZoom(world, canvas), view.zoom * factor));
  const tx = (sx - canvas.width / 2) / view.zoom + view.centerX;
  const ty = (sy - canvas.height / 2) / view.zoom + view.centerY;
  return clampView(
    { zoom, centerX: tx - (sx - canvas.width / 2) / zoom, centerY: ty - (sy - canvas.height / 2) / zoom },
    world,
    canvas,
  );
}

// The largest level whose pictures are not magnified past their pixels.
export function pictureLevel(zoom: number): number {
  let level: number = PICTURE_LEVELS[0];
  for (const u of PICTURE_LEVELS) if (PICTURE_PX / u >= zoom) level = u;
  return level;
}

export interface PictureSpot {
  url: string;
  col: number;
  row: number;
  u: number;
}

// The pictures of the level that meet the visible rectangle.
export function visiblePictures(view: View, canvas: Size, world: Size, base: string, night: boolean): PictureSpot[] {
  const u = pictureLevel(view.zoom);
  const [left, top] = toTile(view, canvas, 0, 0);
  const [right, bottom] = toTile(view, canvas, canvas.width, canvas.height);
  const folder = night ? 'images-night' : 'images';
  const cols = Math.ceil(world.width / u);
  const rows = Math.ceil(world.height / u);
  const out: PictureSpot[] = [];
  for (let row = Math.max(0, Math.floor(top / u)); row <= Math.min(rows - 1, Math.floor(bottom / u)); row++) {
    for (let col = Math.max(0, Math.floor(left / u)); col <= Math.min(cols - 1, Math.floor(right / u)); col++) {
      out.push({ url: `${base}/map/${folder}/${u}_${col}x${row}.jpg`, col, row, u });
    }
  }
  return out;
}

export interface PictureLoader<P> {
  // Starts a load; calls back once with the picture or with null on failure.
  load(url: string, done: (picture: P | null) => void): void;
}

// Pictures as browser images.
export const IMAGE_LOADER: PictureLoader<HTMLImageElement> = {
  load(url, done) {
    const img = new Image();
    img.onload = () => done(img);
    img.onerror = () => done(null);
    img.src = url;
  },
};

// At most PICTURE_CACHE_LIMIT pictures, least recently used out first; a
// picture that failed PICTURE_TRIES times is not asked for again.
export class PictureCache<P> {
  private readonly entries = new Map<string, P>();
  private readonly failures = new Map<string, number>();
  private readonly pending = new Set<string>();

  constructor(
    private readonly loader: PictureLoader<P>,
    private readonly onLoaded: () => void,
  ) {}

  get size(): number {
    return this.entries.size;
  }

  // The picture when it is there; else starts a load and gives undefined.
  get(url: string): P | undefined {
    const hit = this.entries.get(url);
    if (hit !== undefined) {
      this.entries.delete(url);
      this.entries.set(url, hit);
      return hit;
    }
    if (this.pending.has(url) || (this.failures.get(url) ?? 0) >= PICTURE_TRIES) return undefined;
    this.pending.add(url);
    this.loader.load(url, (picture) => {
      this.pending.delete(url);
      if (picture === null) {
        this.failures.set(url, (this.failures.get(url) ?? 0) + 1);
        return;
      }
      this.entries.set(url, picture);
      while (this.entries.size > PICTURE_CACHE_LIMIT) {
        const oldest = this.entries.keys().next().value as string;
        this.entries.delete(oldest);
      }
      this.onLoaded();
    });
    return undefined;
  }
}

export const NAMED_COLORS: Record<string, [string, string]> = {
  bot: ['rgba(255,90,95,0.40)', '#ff5a5f'],
  herb: ['rgba(58,209,58,0.40)', '#3ad13a'],
  water: ['rgba(58,182,255,0.40)', '#3ab6ff'],
  city: ['rgba(202,161,78,0.45)', '#caa14e'],
  teleport: ['rgba(78,166,201,0.45)', '#4ea6c9'],
  castle: ['rgba(167,120,208,0.45)', '#a978d0'],
  fort: ['rgba(143,163,184,0.45)', '#8fa3b8'],
  object: ['rgba(207,95,166,0.45)', '#cf5fa6'],
  pier: ['rgba(43,183,163,0.45)', '#2bb7a3'],
  sawmill: ['rgba(169,191,58,0.45)', '#a9bf3a'],
  smelter: ['rgba(219,90,47,0.45)', '#db5a2f'],
  locate: ['rgba(255,45,149,0.45)', '#ff2d95'],
};

export const COLORS = {
  route: '#ffd166',
  routeEnd: '#9370db',
  player: '#ffff00',
  gate: '#ff8c00',
  landing: '#19c3ff',
  grid: 'rgba(0,0,0,0.30)',
  veil: 'rgba(244,247,250,0.45)',
};

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

// The tile a route step stands for; a town interior move has none.
export function stepTile(step: unknown): string | null {
  if (!isRecord(step)) return null;
  const [name] = Object.keys(step);
  const value = step[name];
  const then = (v: unknown) => (isRecord(v) && typeof v.Tile === 'string' ? v.Tile : null);
  if (name === 'Walk') return typeof value === 'string' ? value : null;
  if (!isRecord(value)) return null;
  switch (name) {
    case 'EnterTeleport':
      return typeof value.gate === 'string' ? value.gate : null;
    case 'SelectTeleport':
      return typeof value.dest === 'string' ? value.dest : null;
    case 'PlanarJump':
      return typeof value.landing === 'string' ? value.landing : null;
    case 'EnterTownBuilding':
      return typeof value.entrance === 'string' ? value.entrance : null;
    case 'ExitTown':
    case 'LeaveBuilding':
      return then(value.then);
    case 'TraverseCity':
      return typeof value.to === 'string' ? value.to : null;
    default:
      return null;
  }
}

const BREAK_BEFORE = new Set(['SelectTeleport', 'TraverseCity', 'PlanarJump']);
const BREAK_AROUND = new Set(['TownInteriorMove', 'ExitTown', 'LeaveBuilding']);

// The pieces of the route line as lists of tile ids: from the player's tile
// through the remaining steps (after the player's tile when it is on the
// route), broken before jumps and around town moves.
export function routeLines(route: unknown[], idx: number, playerTile: string | null): string[][] {
  let from = Math.max(0, idx);
  if (playerTile) {
    const at = route.findIndex((step, i) => i >= from && stepTile(step) === playerTile);
    if (at >= 0) from = at + 1;
  }
  const lines: string[][] = [];
  let current: string[] = playerTile ? [playerTile] : [];
  const flush = () => {
    if (current.length > 1) lines.push(current);
    current = [];
  };
  for (const step of route.slice(from)) {
    const name = isRecord(step) ? (Object.keys(step)[0] ?? '') : '';
    const tile = stepTile(step);
    if (BREAK_BEFORE.has(name) || BREAK_AROUND.has(name)) flush();
    if (tile) current.push(tile);
    if (BREAK_AROUND.has(name)) flush();
  }
  flush();
  return lines;
}

// A caption's words as lines no wider than `width`; a word wider than the
// tile keeps a line of its own.
export function wrapWords(text: string, width: number, measure: (line: string) => number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter((w) => w !== '')) {
    const next = line === '' ? word : `${line} ${word}`;
    if (line !== '' && measure(next) > width) {
      lines.push(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (line !== '') lines.push(line);
  return lines;
}

// A bot's caption: "<name> <min>" or "<name> <min>-<max>", the levels on a
// second line when the whole does not fit the tile.
export function botCaption(
  bot: { name: string; min_level: number; max_level: number },
  width: number,
  measure: (line: string) => number,
): string[] {
  const levels = bot.min_level === bot.max_level ? `${bot.min_level}` : `${bot.min_level}-${bot.max_level}`;
  const whole = `${bot.name} ${levels}`;
  return measure(whole) > width ? [bot.name, levels] : [whole];
}
