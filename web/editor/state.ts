// The editor's keys of the store: the search history that the find bar and the
// Search panel share.

import { addSlice } from '../core/store';

// The find bar, the cursor, column mode and Tab-moves-focus are core keys (the
// frame's key router and status bar read them without importing the editor).
export { initialFindBar, type CursorState, type FindBarState } from '../core/store';

/** One remembered search or replacement text. */
export interface SearchHistoryEntry {
  text: string;
  /** Time of last use, Unix milliseconds; 0 when unknown. */
  at: number;
  /** Times used, 1 or more. */
  count: number;
}

/** Which of the two history lists. */
export type SearchHistoryKind = 'find' | 'replace';

/** Both history lists, newest first, each text at most once per list. */
export type SearchHistoryModel = Record<SearchHistoryKind, SearchHistoryEntry[]>;

/** The editor's own keys of the store. */
export interface EditorSearchSlice {
  searchHistory: SearchHistoryModel;
}

declare module '../core/store' {
  interface AppState extends EditorSearchSlice {}
}

/** Adds the store keys of the editor's search history; app/slices.ts calls it once at start. */
export function registerEditorSlice(): void {
  addSlice<EditorSearchSlice>('editor', () => ({
    searchHistory: { find: [], replace: [] },
  }));
}
