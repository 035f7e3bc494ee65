// The knowledge base's shared state: the catalog, loaded once on demand, and
// the request that opens the screen at an item.
import { openTab } from '../game/tabs.svelte';
import { makeCatalog, type KbCatalog } from './catalog';

export interface KbCatalogBundle {
  catalog: KbCatalog;
  iconUrl: (file: string | undefined) => string;
}

let loading: Promise<KbCatalogBundle> | undefined;

export const kbCatalog: { value: KbCatalogBundle | undefined } = $state({ value: undefined });

// The catalog's bundle; a failed load is tried again by the next call.
export function loadKbCatalog(): Promise<KbCatalogBundle> {
  loading ??= import('./data').then(
    (data) => {
      const bundle = { catalog: makeCatalog(data.KB_ITEMS, data.KB_CITY_HALL_REP), iconUrl: data.iconUrl };
      kbCatalog.value = bundle;
      return bundle;
    },
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

export const kbOpenRequest: { id: string; nonce: number } = $state({ id: '', nonce: 0 });

// Opens the knowledge base tab at the item `id`.
export function openKnowledgeBaseAt(id: string): void {
  kbOpenRequest.id = id;
  kbOpenRequest.nonce += 1;
  openTab({ url: '', kind: 'kb', title: 'База знаний' });
}
