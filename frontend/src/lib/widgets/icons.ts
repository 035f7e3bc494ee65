// The icons the screens name, each imported on its own so the bundle carries
// only these. Most names are the icon set's own; the rest are the screens'
// older names for one of its icons.
import { mount, unmount, type Component } from 'svelte';
import Ambulance from '@lucide/svelte/icons/ambulance';
import Axe from '@lucide/svelte/icons/axe';
import BadgeEuro from '@lucide/svelte/icons/badge-euro';
import Bell from '@lucide/svelte/icons/bell';
import Book from '@lucide/svelte/icons/book';
import BottleWine from '@lucide/svelte/icons/bottle-wine';
import BriefcaseMedical from '@lucide/svelte/icons/briefcase-medical';
import BuildingComplex from '@lucide/svelte/icons/building-complex';
import Castle from '@lucide/svelte/icons/castle';
import ChartNoAxesCombined from '@lucide/svelte/icons/chart-no-axes-combined';
import ChevronDown from '@lucide/svelte/icons/chevron-down';
import ChevronUp from '@lucide/svelte/icons/chevron-up';
import ChevronsRight from '@lucide/svelte/icons/chevrons-right';
import CircleQuestionMark from '@lucide/svelte/icons/circle-question-mark';
import Clock from '@lucide/svelte/icons/clock';
import Coins from '@lucide/svelte/icons/coins';
import Copy from '@lucide/svelte/icons/copy';
import Crosshair from '@lucide/svelte/icons/crosshair';
import Dices from '@lucide/svelte/icons/dices';
import Dumbbell from '@lucide/svelte/icons/dumbbell';
import Pause from '@lucide/svelte/icons/pause';
import Play from '@lucide/svelte/icons/play';
import Skull from '@lucide/svelte/icons/skull';
import Sparkles from '@lucide/svelte/icons/sparkles';
import Target from '@lucide/svelte/icons/target';
import Download from '@lucide/svelte/icons/download';
import FileUp from '@lucide/svelte/icons/file-up';
import Share2 from '@lucide/svelte/icons/share-2';
import Upload from '@lucide/svelte/icons/upload';
import Lock from '@lucide/svelte/icons/lock';
import Droplet from '@lucide/svelte/icons/droplet';
import Fish from '@lucide/svelte/icons/fish';
import FlaskConical from '@lucide/svelte/icons/flask-conical';
import FlaskRound from '@lucide/svelte/icons/flask-round';
import Flower from '@lucide/svelte/icons/flower';
import Gamepad from '@lucide/svelte/icons/gamepad';
import Gift from '@lucide/svelte/icons/gift';
import Grip from '@lucide/svelte/icons/grip';
import Hammer from '@lucide/svelte/icons/hammer';
import HandCoins from '@lucide/svelte/icons/hand-coins';
import HatGlasses from '@lucide/svelte/icons/hat-glasses';
import Key from '@lucide/svelte/icons/key';
import Keyboard from '@lucide/svelte/icons/keyboard';
import Landmark from '@lucide/svelte/icons/landmark';
import LogIn from '@lucide/svelte/icons/log-in';
import MapIcon from '@lucide/svelte/icons/map';
import MessageCircle from '@lucide/svelte/icons/message-circle';
import MessageSquareOff from '@lucide/svelte/icons/message-square-off';
import MessagesSquare from '@lucide/svelte/icons/messages-square';
import NotebookPen from '@lucide/svelte/icons/notebook-pen';
import Orbit from '@lucide/svelte/icons/orbit';
import Palette from '@lucide/svelte/icons/palette';
import PanelTop from '@lucide/svelte/icons/panel-top';
import Pickaxe from '@lucide/svelte/icons/pickaxe';
import Plus from '@lucide/svelte/icons/plus';
import Podium from '@lucide/svelte/icons/podium';
import Rabbit from '@lucide/svelte/icons/rabbit';
import Radar from '@lucide/svelte/icons/radar';
import Repeat from '@lucide/svelte/icons/repeat';
import RobotVacuum from '@lucide/svelte/icons/robot-vacuum';
import RotateCcwClock from '@lucide/svelte/icons/rotate-ccw-clock';
import RotateCw from '@lucide/svelte/icons/rotate-cw';
import ScanEye from '@lucide/svelte/icons/scan-eye';
import School from '@lucide/svelte/icons/school';
import Scroll from '@lucide/svelte/icons/scroll';
import Send from '@lucide/svelte/icons/send';
import Settings from '@lucide/svelte/icons/settings';
import ShieldExclamationPoint from '@lucide/svelte/icons/shield-exclamation-point';
import ShieldQuestionMark from '@lucide/svelte/icons/shield-question-mark';
import Shirt from '@lucide/svelte/icons/shirt';
import ShoppingBag from '@lucide/svelte/icons/shopping-bag';
import Shovel from '@lucide/svelte/icons/shovel';
import StickyNote from '@lucide/svelte/icons/sticky-note';
import Swords from '@lucide/svelte/icons/swords';
import Timer from '@lucide/svelte/icons/timer';
import Trash from '@lucide/svelte/icons/trash';
import TreePalm from '@lucide/svelte/icons/tree-palm';
import TriangleExclamationPoint from '@lucide/svelte/icons/triangle-exclamation-point';
import User from '@lucide/svelte/icons/user';
import UserSearch from '@lucide/svelte/icons/user-search';
import Users from '@lucide/svelte/icons/users';
import Volume2 from '@lucide/svelte/icons/volume-2';
import VolumeOff from '@lucide/svelte/icons/volume-off';
import X from '@lucide/svelte/icons/x';
import Zap from '@lucide/svelte/icons/zap';
import Pencil from '@lucide/svelte/icons/pencil';
import Shield from '@lucide/svelte/icons/shield';
import ShoppingBasket from '@lucide/svelte/icons/shopping-basket';
import Sprout from '@lucide/svelte/icons/sprout';
import Trophy from '@lucide/svelte/icons/trophy';
import Info from '@lucide/svelte/icons/info';
import Mails from '@lucide/svelte/icons/mails';
import MapPinned from '@lucide/svelte/icons/map-pinned';
import Star from '@lucide/svelte/icons/star';
import UserX from '@lucide/svelte/icons/user-x';
import UserCheck from '@lucide/svelte/icons/user-check';
import Gavel from '@lucide/svelte/icons/gavel';
import Medal from '@lucide/svelte/icons/medal';
import Sword from '@lucide/svelte/icons/sword';
import Package from '@lucide/svelte/icons/package';
import ReceiptCent from '@lucide/svelte/icons/receipt-cent';
import Signpost from '@lucide/svelte/icons/signpost';
import WandSparkles from '@lucide/svelte/icons/wand-sparkles';
import BoneFracture from '@lucide/svelte/icons/bone-fracture';
import Check from '@lucide/svelte/icons/check';
import Square from '@lucide/svelte/icons/square';
import LoaderCircle from '@lucide/svelte/icons/loader-circle';
import MapPin from '@lucide/svelte/icons/map-pin';

// Outline at stroke 1.6 unless an icon is drawn bolder (stroke 2) or filled.
export type IconWeight = 'regular' | 'bold' | 'filled';

export interface IconShape {
  // The icon set's own components all take these props.
  draw: Component<Record<string, unknown>>;
  weight?: IconWeight;
}

const shape = (draw: unknown, weight?: IconWeight): IconShape => ({ draw: draw as IconShape['draw'], weight });

export const ICONS: Readonly<Record<string, IconShape>> = {
  ambulance: shape(Ambulance),
  axe: shape(Axe),
  bag: shape(ShoppingBag),
  'badge-euro': shape(BadgeEuro),
  bell: shape(Bell),
  book: shape(Book),
  'bottle-wine': shape(BottleWine),
  'briefcase-medical': shape(BriefcaseMedical),
  'building-2': shape(BuildingComplex),
  castle: shape(Castle),
  'chart-no-axes-combined': shape(ChartNoAxesCombined),
  chat: shape(MessageCircle),
  'chevron-down': shape(ChevronDown),
  'chevron-up': shape(ChevronUp),
  'chevrons-right': shape(ChevronsRight),
  'circle-question': shape(CircleQuestionMark),
  clock: shape(Clock),
  close: shape(X, 'bold'),
  coin: shape(Coins),
  copy: shape(Copy),
  dices: shape(Dices),
  droplet: shape(Droplet),
  fish: shape(Fish),
  flask: shape(FlaskConical),
  flower: shape(Flower),
  forum: shape(MessagesSquare),
  gamepad: shape(Gamepad),
  gift: shape(Gift),
  grip: shape(Grip, 'bold'),
  hammer: shape(Hammer),
  'hand-coins': shape(HandCoins),
  'hat-glasses': shape(HatGlasses),
  history: shape(RotateCcwClock),
  key: shape(Key),
  keyboard: shape(Keyboard),
  landmark: shape(Landmark),
  'log-in': shape(LogIn),
  map: shape(MapIcon),
  'message-square-off': shape(MessageSquareOff),
  note: shape(StickyNote),
  'notebook-pen': shape(NotebookPen),
  palette: shape(Palette),
  'panel-top': shape(PanelTop),
  pickaxe: shape(Pickaxe),
  plus: shape(Plus, 'bold'),
  podium: shape(Podium),
  potion: shape(FlaskRound),
  rabbit: shape(Rabbit),
  radar: shape(Radar),
  reload: shape(RotateCw),
  repeat: shape(Repeat),
  'robot-vacuum': shape(RobotVacuum),
  scanEye: shape(ScanEye),
  school: shape(School),
  scroll: shape(Scroll),
  send: shape(Send),
  settings: shape(Settings),
  'shield-alert': shape(ShieldExclamationPoint),
  'shield-question': shape(ShieldQuestionMark),
  shirt: shape(Shirt),
  shovel: shape(Shovel),
  swords: shape(Swords),
  teleport: shape(Orbit),
  timer: shape(Timer),
  trash: shape(Trash),
  'tree-palm': shape(TreePalm),
  user: shape(User),
  'user-search': shape(UserSearch),
  users: shape(Users),
  'volume-2': shape(Volume2),
  'volume-off': shape(VolumeOff),
  warning: shape(TriangleExclamationPoint),
  biceps: shape(Dumbbell),
  bolt: shape(Zap),
  download: shape(Download),
  drop: shape(Droplet),
  'file-up': shape(FileUp),
  share: shape(Share2),
  upload: shape(Upload),
  pause: shape(Pause),
  play: shape(Play),
  rune: shape(Sparkles),
  skull: shape(Skull),
  target: shape(Target),
  crosshair: shape(Crosshair),
  lock: shape(Lock),
  zap: shape(Zap),
  pencil: shape(Pencil),
  shield: shape(Shield),
  'shopping-basket': shape(ShoppingBasket),
  sprout: shape(Sprout),
  trophy: shape(Trophy),
  info: shape(Info),
  mails: shape(Mails),
  'map-pinned': shape(MapPinned),
  star: shape(Star),
  block: shape(UserX),
  unblock: shape(UserCheck),
  gavel: shape(Gavel),
  medal: shape(Medal),
  sword: shape(Sword),
  package: shape(Package),
  'receipt-cent': shape(ReceiptCent),
  signpost: shape(Signpost),
  'wand-sparkles': shape(WandSparkles),
  'bone-fracture': shape(BoneFracture),
  check: shape(Check, 'bold'),
  square: shape(Square),
  loader: shape(LoaderCircle),
  'map-pin': shape(MapPin),
};

export const STROKE: Record<Exclude<IconWeight, 'filled'>, number> = { regular: 1.6, bold: 2 };

const drawnShapes = new Map<string, readonly Element[]>();

// The shapes of an icon, drawn once by its component and copied from then on:
// a screen shows the same few icons hundreds of times, and the component's own
// rendering costs far more than copying what it made.
export function shapesOf(name: string): readonly Element[] | undefined {
  const known = drawnShapes.get(name);
  if (known) return known;
  const shape = ICONS[name];
  if (!shape || typeof document === 'undefined') return undefined;
  const target = document.createElement('div');
  const app = mount(shape.draw, { target, props: {} });
  const shapes = [...(target.querySelector('svg')?.children ?? [])].map((e) => e.cloneNode(true) as Element);
  void unmount(app);
  drawnShapes.set(name, shapes);
  return shapes;
}

// Svelte action: puts copies of the icon's shapes into its <svg>, after the
// title if there is one.
export function drawShapes(svg: SVGSVGElement, name: string) {
  let drawn: Element[] = [];
  const draw = (next: string) => {
    for (const e of drawn) e.remove();
    drawn = (shapesOf(next) ?? []).map((e) => e.cloneNode(true) as Element);
    svg.append(...drawn);
  };
  draw(name);
  return { update: draw };
}
