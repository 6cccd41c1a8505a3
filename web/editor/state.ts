// The editor's keys of the store: the find bar, the cursor shown in the status
// bar, column mode, whether Tab moves the focus, and the search history that the
// find bar and the Search panel share. The frame's key router and status bar and
// the large-file viewer (which publishes its own cursor) read them through the
// editor's index.

import { addSlice } from '../core/store';

/** The find and replace bar of the active editor. */
export interface FindBarState {
  open: boolean;
  replace: boolean;
  preserveCase: boolean;
  inSelection: boolean;
  query: string;
  replaceText: string;
  regex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  count: { current: number; total: number } | null;
}

/** The active editor's cursor as the status bar shows it (1-based line and column). */
export interface CursorState {
  line: number;
  col: number;
  selections: number;
  selectedChars: number;
}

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

/** The editor's keys and actions of the store. */
export interface EditorSlice {
  findBar: FindBarState;
  cursor: CursorState;
  columnMode: boolean;
  tabMovesFocus: boolean;
  searchHistory: SearchHistoryModel;
  /** Merges into a new find-bar record. */
  setFindBar: (patch: Partial<FindBarState>) => void;
}

declare module '../core/store' {
  interface AppState extends EditorSlice {}
}

/** A closed, empty find bar. */
export function initialFindBar(): FindBarState {
  return {
    open: false,
    replace: false,
    preserveCase: false,
    inSelection: false,
    query: '',
    replaceText: '',
    regex: false,
    caseSensitive: false,
    wholeWord: false,
    count: null,
  };
}

/** The cursor before any editor reports one. */
export function initialCursor(): CursorState {
  return { line: 1, col: 1, selections: 1, selectedChars: 0 };
}

/** Adds the editor's store keys; app/slices.ts calls it once at start. */
export function registerEditorSlice(): void {
  addSlice<EditorSlice>('editor', (set) => ({
    findBar: initialFindBar(),
    cursor: initialCursor(),
    columnMode: false,
    tabMovesFocus: false,
    searchHistory: { find: [], replace: [] },
    setFindBar: (patch) => set((s) => ({ findBar: { ...s.findBar, ...patch } })),
  }));
}
