// The search history: the texts searched for and replaced with, most recent
// first, in the store's `searchHistory` and in "search-history.json" of the
// application data folder. The file is read once per run (entries added before
// it arrived stay in front) and written whole, 1 s after the last change. Problems
// with the file never reach the user: a bad file or entry is dropped, a failed
// write is forgotten.

import { appStore } from '../core/store';
import { appData } from '../settings';
import type { SearchHistoryEntry, SearchHistoryKind, SearchHistoryModel } from './state';

export const HISTORY_FILE = 'search-history.json';
export const HISTORY_TEXT_MAX = 10_000;
export const HISTORY_SAVE_DELAY_MS = 1_000;

const KINDS: readonly SearchHistoryKind[] = ['find', 'replace'];

function validText(text: unknown): text is string {
  return typeof text === 'string' && text.length > 0 && text.length <= HISTORY_TEXT_MAX;
}

/** The entries of one list read from the file: bad and repeated entries dropped, fields repaired. */
export function sanitiseHistoryList(value: unknown): SearchHistoryEntry[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const out: SearchHistoryEntry[] = [];
  for (const item of value) {
    if (item === null || typeof item !== 'object' || Array.isArray(item)) continue;
    const { text, at, count } = item as Record<string, unknown>;
    if (!validText(text) || seen.has(text)) continue;
    seen.add(text);
    out.push({
      text,
      at: typeof at === 'number' && Number.isFinite(at) ? at : 0,
      count: typeof count === 'number' && count >= 1 ? Math.trunc(count) : 1,
    });
  }
  return out;
}

function limited(list: SearchHistoryEntry[], limit: number): SearchHistoryEntry[] {
  return limit > 0 && list.length > limit ? list.slice(0, limit) : list;
}

/** The list with the text moved to the front, its use counted; unchanged for a text that cannot be kept. */
export function withUse(list: SearchHistoryEntry[], text: string, now: number, limit: number): SearchHistoryEntry[] {
  if (!validText(text)) return list;
  const old = list.find((e) => e.text === text);
  const entry = { text, at: now, count: (old?.count ?? 0) + 1 };
  return limited([entry, ...list.filter((e) => e !== old)], limit);
}

/** The lists in memory first, then the file's entries whose text is not in memory yet. */
export function mergeHistory(memory: SearchHistoryModel, file: SearchHistoryModel, limit: number): SearchHistoryModel {
  const merged = {} as SearchHistoryModel;
  for (const kind of KINDS) {
    const known = new Set(memory[kind].map((e) => e.text));
    merged[kind] = limited([...memory[kind], ...file[kind].filter((e) => !known.has(e.text))], limit);
  }
  return merged;
}

function historyLimit(): number {
  const limit = appStore.getState().settings.searchHistoryLimit;
  return Number.isFinite(limit) && limit > 0 ? Math.floor(limit) : 0;
}

function setModel(model: SearchHistoryModel): void {
  appStore.getState().set({ searchHistory: model });
}

let loading: Promise<void> | null = null;
let saveTimer: ReturnType<typeof setTimeout> | null = null;

async function readFile(): Promise<void> {
  try {
    const text = await appData.read(HISTORY_FILE);
    if (typeof text !== 'string' || text === '') return;
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== 'object') return;
    const record = parsed as Record<string, unknown>;
    const file = { find: sanitiseHistoryList(record.find), replace: sanitiseHistoryList(record.replace) };
    setModel(mergeHistory(appStore.getState().searchHistory, file, historyLimit()));
  } catch {
    // A missing or unreadable file leaves the history as it is.
  }
}

function scheduleSave(): void {
  if (saveTimer !== null) clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    void searchHistory.load().then(async () => {
      try {
        await appData.write(HISTORY_FILE, JSON.stringify(appStore.getState().searchHistory));
      } catch {
        // The next change writes the whole model again.
      }
    });
  }, HISTORY_SAVE_DELAY_MS);
}

function change(model: SearchHistoryModel): void {
  setModel(model);
  scheduleSave();
}

/** The operations on the history; the lists themselves are the store's `searchHistory`. */
export const searchHistory = {
  /** Reads the file once per run; later calls share the first call's promise. */
  load(): Promise<void> {
    loading ??= readFile();
    return loading;
  },

  list(kind: SearchHistoryKind): SearchHistoryEntry[] {
    return appStore.getState().searchHistory[kind];
  },

  /** Records one use of a text; empty and over-long texts are not kept. */
  add(kind: SearchHistoryKind, text: string): void {
    if (!validText(text)) return;
    const model = appStore.getState().searchHistory;
    change({ ...model, [kind]: withUse(model[kind], text, Date.now(), historyLimit()) });
    void searchHistory.load();
  },

  remove(kind: SearchHistoryKind, text: string): void {
    const model = appStore.getState().searchHistory;
    change({ ...model, [kind]: model[kind].filter((e) => e.text !== text) });
  },

  /** Empties one list, or both without a kind. */
  clear(kind?: SearchHistoryKind): void {
    const model = appStore.getState().searchHistory;
    change(kind ? { ...model, [kind]: [] } : { find: [], replace: [] });
  },

  /** Cuts both lists to the setting `searchHistoryLimit` when it is set and a list is longer. */
  applyLimit(): void {
    const limit = historyLimit();
    const model = appStore.getState().searchHistory;
    if (limit === 0 || KINDS.every((k) => model[k].length <= limit)) return;
    change({ find: limited(model.find, limit), replace: limited(model.replace, limit) });
  },

  /** Calls the listener whenever either list changes; answers the unsubscribe function. */
  subscribe(listener: () => void): () => void {
    return appStore.subscribe((s, old) => {
      if (s.searchHistory !== old.searchHistory) listener();
    });
  },
};
