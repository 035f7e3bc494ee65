// When the client's map is on screen and what it is asked to do: the page
// flags that decide whether it replaces the game's map, the hand-opened
// flag of the toolbar's «Карта», the day and night look, the requests to
// centre on a tile, and the tile chip of the status bar.
import { invokeCommand, listenEvent } from '../../bridge';
import { reportFailure, toast } from '../../chrome/toast.svelte';
import { isGameActive, showGame } from '../../game/tabs.svelte';
import { pageKindOfAnswer } from '../../game/pageKind';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { SECTION, locateHooks } from './movement.svelte';

function freshScreen() {
  return {
    onMapPage: false,
    onMinePage: false,
    onCityPage: false,
    onBuildingPage: false,
    mineUnderground: false,
    preferIframeOnMap: false,
    manuallyOpen: false,
    questFloat: false,
    // The quest dialog was asked of the game frame, which has not answered yet.
    questOpening: false,
    // A tile the map should centre on; `seq` tells two requests apart.
    centerOn: null as { id: string; seq: number } | null,
    // Bumped when the map should frame the located player.
    frameLocate: 0,
  };
}

export const mapScreen = $state(freshScreen());

const NOT_BUILDING = new Set(['map', 'mine', 'city', 'battle', 'login']);
// Pages that show something of the character, not where it stands (the
// inventory a reveal scroll left open): the place stays the last one seen.
const NO_PLACE = new Set(['inventory', 'info', 'chat', 'addon', 'unknown']);
let lastPlace = '';

export function setPageKind(kind: string): void {
  const wasMap = mapScreen.onMapPage;
  if (NO_PLACE.has(kind)) kind = lastPlace === 'map' || lastPlace === 'mine' ? '' : lastPlace;
  else lastPlace = kind;
  mapScreen.onMapPage = kind === 'map';
  mapScreen.onMinePage = kind === 'mine';
  mapScreen.onCityPage = kind === 'city';
  mapScreen.onBuildingPage = kind !== '' && !NOT_BUILDING.has(kind);
  if (wasMap && !mapScreen.onMapPage) {
    mapScreen.questFloat = false;
    mapScreen.questOpening = false;
  }
  if ((mapScreen.onMapPage || mapScreen.onMinePage) && nativeMap()) {
    mapScreen.manuallyOpen = false;
    mapScreen.preferIframeOnMap = false;
  }
}

export const nativeMap = () => readSection(SECTION)?.nativeMap !== false;

// «Клиентская карта» in the settings: switched on, the client's map takes the
// game's place again even where the toolbar had flipped to the game's; off,
// the game's map page keeps its own.
export function setNativeMap(on: boolean): Promise<void> {
  if (on) mapScreen.preferIframeOnMap = false;
  else if (mapScreen.onMapPage || mapScreen.onMinePage) mapScreen.manuallyOpen = false;
  return patchSection(SECTION, { nativeMap: on });
}

export const routingPossible = () => mapScreen.onMapPage || mapScreen.onCityPage || mapScreen.onBuildingPage;

// The game's map page, or a mine underground, where the client's map stands in for the game's.
const replacesGameMap = () => nativeMap() && (mapScreen.onMapPage || (mapScreen.onMinePage && mapScreen.mineUnderground));

// Whether the client's map is shown over the game frame.
export function mapShown(): boolean {
  if (replacesGameMap()) return !mapScreen.preferIframeOnMap;
  return mapScreen.manuallyOpen;
}

export function openMapScreen(): void {
  if (replacesGameMap()) {
    mapScreen.preferIframeOnMap = false;
  } else {
    mapScreen.manuallyOpen = true;
  }
}

// Opens the client's map for a tile pick; the call returned puts the game's
// page back when the pick was all the map was opened for.
export function openMapForPick(): () => void {
  if (mapShown()) return () => {};
  openMapScreen();
  return () => {
    if (replacesGameMap()) mapScreen.preferIframeOnMap = true;
    else mapScreen.manuallyOpen = false;
  };
}

// The toolbar's «Карта»: on the game's map page it flips between the two maps;
// with another tab in front it brings the game tab forward with the map on it.
export function toggleMapScreen(): void {
  if (!isGameActive()) {
    showGame();
    openMapScreen();
    return;
  }
  if (replacesGameMap()) {
    mapScreen.preferIframeOnMap = !mapScreen.preferIframeOnMap;
  } else if (mapScreen.manuallyOpen) {
    mapScreen.manuallyOpen = false;
  } else {
    openMapScreen();
  }
}

let centerSeq = 0;

locateHooks.located = () => {
  showGame();
  openMapScreen();
  mapScreen.frameLocate += 1;
};

export function centerOnTile(id: string): void {
  centerSeq += 1;
  mapScreen.centerOn = { id, seq: centerSeq };
}

// ---- Day and night --------------------------------------------------------

export type MapTime = 'auto' | 'day' | 'night';
export const MAP_TIME_LABELS: Record<MapTime, string> = { auto: 'Авто', day: 'День', night: 'Ночь' };

export function mapTimeMode(): MapTime {
  const value = readSection(SECTION)?.mapTime;
  return value === 'day' || value === 'night' ? value : 'auto';
}

export function effectiveLook(mode: MapTime, page: Record<string, unknown> | null): 'day' | 'night' {
  if (mode !== 'auto') return mode;
  return page?.time_of_day === 'night' ? 'night' : 'day';
}

const NEXT_TIME: Record<MapTime, MapTime> = { auto: 'day', day: 'night', night: 'auto' };

export async function cycleMapTime(): Promise<void> {
  try {
    await patchSection(SECTION, { mapTime: NEXT_TIME[mapTimeMode()] });
  } catch (error) {
    reportFailure(SECTION, 'settings patch', 'сохранить', error);
  }
}

// ---- Tile chip ------------------------------------------------------------

export const tileChip = $state({ label: null as string | null });

export async function copyTileNumber(id: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(id);
    toast('info', `Номер клетки ${id} скопирован`);
  } catch (error) {
    console.error('[movement] copying the tile number failed:', error);
    toast('warn', 'Не удалось скопировать номер клетки');
  }
}

let started: Promise<void> | undefined;

async function startOnce(): Promise<void> {
  await listenEvent(eventNames.pageChanged, (event) => {
    const kind = (event.payload as { kind?: unknown } | null)?.kind;
    if (typeof kind === 'string') setPageKind(kind.toLowerCase());
  });
  await listenEvent(eventNames.movementMinePage, (event) => {
    const page = event.payload as { level?: unknown; mine_id?: unknown } | null;
    mapScreen.mineUnderground = Number(page?.level) > 0 && Number(page?.mine_id) > 0;
  });
  await listenEvent(eventNames.playerTile, (event) => {
    const label = event.payload;
    tileChip.label = typeof label === 'string' && label !== '' ? label : null;
  });
  const [page, tile] = await Promise.all([
    invokeCommand(commandNames.getCurrentPage).catch(() => null),
    invokeCommand(commandNames.getWorldTile).catch(() => null),
  ]);
  const kind = pageKindOfAnswer(page);
  if (kind !== null) setPageKind(kind);
  if (tileChip.label === null && typeof tile === 'string' && tile !== '') tileChip.label = tile;
}

// Once per front end; a failed start is tried again on the next call.
export function startMapScreenState(): Promise<void> {
  started ??= startOnce().catch((error: unknown) => {
    console.error('[movement] page flags failed:', error);
    started = undefined;
  });
  return started;
}

export function resetMapScreenForTests(): void {
  started = undefined;
  centerSeq = 0;
  tileChip.label = null;
  lastPlace = '';
  Object.assign(mapScreen, freshScreen());
}
