// The panel's own state, kept beside the global store because nothing else reads it: the
// query as it was searched, the texts an in-page search saw, stale results, the last
// replace message, focus and multi-selection of the tree, the row budget and the back
// end's answer to the live pattern check.

import type { Text } from '@codemirror/state';
import { create } from 'zustand';
import type { SearchQuery } from './api';
import { appStore } from '../core/store';
import { pathKey } from '../core/paths';
import { resultKey, ROW_BUDGET } from './results';

export interface SearchLocal {
  searchedQuery: SearchQuery | null;
  searchedMs: number;
  snapshots: Map<string, Text>;
  stale: Set<string>;
  replaceMessage: string | null;
  focusedKey: string | null;
  selection: string[];
  anchor: string | null;
  budget: number;
  /** The back end's answer for `validatedFor` (null: valid). */
  backendError: string | null;
  validatedFor: string;
  lastJump: { docId: string; from: number; to: number } | null;
  replacing: boolean;
}

export const useSearchLocal = create<SearchLocal>(() => ({
  searchedQuery: null,
  searchedMs: 0,
  snapshots: new Map(),
  stale: new Set(),
  replaceMessage: null,
  focusedKey: null,
  selection: [],
  anchor: null,
  budget: ROW_BUDGET,
  backendError: null,
  validatedFor: '',
  lastJump: null,
  replacing: false,
}));

export function local(): SearchLocal {
  return useSearchLocal.getState();
}
export function setLocal(patch: Partial<SearchLocal>): void {
  useSearchLocal.setState(patch);
}

/** After an undo of Replace in Files: the restored files hold again what the search found,
    so their results are current again, and the replace message no longer holds. */
export function forgetReplaceOf(restored: readonly string[]): void {
  const keys = new Set(restored.map(pathKey));
  const stale = new Set(local().stale);
  for (const f of appStore.getState().search.files) {
    if (keys.has(pathKey(f.path))) for (const m of f.matches) stale.delete(resultKey(m));
  }
  setLocal({ stale, replaceMessage: null });
}
