// Phone sheets whose subtitle is a live figure rather than a fixed text.
import { PRICES_SECTION, lootStore, ownPrices, valuate } from '../plugins/loot/loot.svelte';
import { nvText, tradeStore } from '../plugins/trade/trade.svelte';
import { readSection } from '../stores/settings.svelte';
import { groupedNumber } from '../widgets/priority';

export function liveSubtitle(variant: string): string | undefined {
  if (variant === 'loot') return `Σ ${groupedNumber(valuate(lootStore.totals, ownPrices(readSection(PRICES_SECTION))).total)} NV`;
  if (variant === 'trade') return `Всего продано ${nvText(tradeStore.totals.total_sold_nv)}`;
  return undefined;
}
