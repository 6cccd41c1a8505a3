// The editor's keys of the store: the find bar, the cursor the status bar shows,
// column selection, whether Tab moves the focus, and the search history that the
// find bar and the Search panel share.

import { addSlice } from '../core/store';

/** The find and replace bar of the focused editor. */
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
  /** Null while the query is empty. */
  count: { current: number; total: number } | null;
}

/** The focused editor's cursor as the status bar shows it (1-based line and column). */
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

addSlice<EditorSlice>('editor', (set) => ({
  findBar: initialFindBar(),
  cursor: { line: 1, col: 1, selections: 1, selectedChars: 0 },
  columnMode: false,
  tabMovesFocus: false,
  searchHistory: { find: [], replace: [] },
  setFindBar: (patch) => set((s) => ({ findBar: { ...s.findBar, ...patch } })),
}));
