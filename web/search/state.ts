// The Search panel's state: the query, its scope, the streamed results and the
// undo record of the last Replace in Files.

import { addSlice, deepFreeze } from '../core/store';
import type { ReplaceUndoRecord, SearchMatch, SearchQuery } from './api';

/** The query a new search starts from. */
export const DEFAULT_SEARCH_QUERY: Readonly<SearchQuery> = deepFreeze({
  pattern: '',
  isRegex: false,
  caseSensitive: false,
  wholeWord: false,
  multiline: false,
  dotAll: false,
  include: [],
  exclude: [],
  respectGitignore: true,
  maxResults: 20000,
  preserveCase: false,
});

/** The Search panel: query, scope, results and view state. */
export interface SearchState {
  query: SearchQuery;
  replacement: string;
  scope: 'doc' | 'open' | 'folder' | 'custom';
  customRoots: string[];
  treeTargets: Array<{ path: string; isDir: boolean }>;
  inMemory: boolean;
  running: boolean;
  searchId: number;
  files: Array<{ path: string; matches: SearchMatch[] }>;
  totalMatches: number;
  filesSearched: number;
  truncated: boolean;
  error: string | null;
  collapsed: Set<string>;
  showReplace: boolean;
  cancelled: boolean;
  cappedPaths: string[];
  fileErrors: Record<string, string>;
  activeKey: string | null;
  excluded: Record<string, string[]>;
  leftOut: number;
  showFilters: boolean;
}

/** The search keys and actions of the store. */
export interface SearchSlice {
  search: SearchState;
  replaceUndo: ReplaceUndoRecord | null;
  /** Merges into a new search record. */
  setSearch: (patch: Partial<SearchState>) => void;
}

declare module '../core/store' {
  interface AppState extends SearchSlice {}
}

/** A fresh Search panel with the default query and no results. */
export function initialSearch(): SearchState {
  return {
    query: { ...DEFAULT_SEARCH_QUERY, include: [], exclude: [] },
    replacement: '',
    scope: 'doc',
    customRoots: [],
    treeTargets: [],
    inMemory: false,
    running: false,
    searchId: 0,
    files: [],
    totalMatches: 0,
    filesSearched: 0,
    truncated: false,
    error: null,
    collapsed: new Set(),
    showReplace: false,
    cancelled: false,
    cappedPaths: [],
    fileErrors: {},
    activeKey: null,
    excluded: {},
    leftOut: 0,
    showFilters: false,
  };
}

/** Adds the store keys of the search panel; app/slices.ts calls it once at start. */
export function registerSearchSlice(): void {
  addSlice<SearchSlice>('search', (set) => ({
    search: initialSearch(),
    replaceUndo: null,
    setSearch: (patch) => set((s) => ({ search: { ...s.search, ...patch } })),
  }));
}
