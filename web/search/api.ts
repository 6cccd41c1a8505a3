// The folder-search and Replace in Files commands (`search`), with their records
// and the events that stream a search's results.

import { call, subscribe, type Args } from '../core/call';

/** The query of a folder search. */
export interface SearchQuery {
  pattern: string;
  isRegex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  multiline: boolean;
  dotAll: boolean;
  include: string[];
  exclude: string[];
  respectGitignore: boolean;
  maxResults: number;
  preserveCase: boolean;
}

/** One match of a folder search. */
export interface SearchMatch {
  path: string;
  line: number;
  col: number;
  len: number;
  preview: string;
  previewCol: number;
  previewCut: boolean;
}

/** The payload of "search:results": one batch of matches. */
export interface SearchResultsEvent {
  searchId: number;
  matches: SearchMatch[];
}

/** The payload of "search:done": how the search ended. */
export interface SearchSummary {
  searchId: number;
  filesSearched: number;
  matches: number;
  truncated: boolean;
  cancelled: boolean;
  cappedPaths: string[];
}

/** The payload of "search:error": why the search could not run. */
export interface SearchErrorEvent {
  searchId: number;
  error: string;
}

/** One file to replace in, with the matches the user left out. */
export interface ReplaceTarget {
  path: string;
  /** Left-out matches as [line, col] pairs. */
  skip: Array<[number, number]>;
  searchedMs?: number | null;
}

/** What a replace (or its undo) did to one file. */
export interface ReplaceResult {
  path: string;
  replaced: number;
  error: string | null;
  backup: string | null;
  digest: string | null;
}

/** One file that a replace changed, with its backup and the digest of the changed text. */
export interface UndoEntry {
  path: string;
  backup: string;
  digest: string;
}

/** The last Replace in Files, as its undo record keeps it. */
export interface ReplaceUndoRecord {
  summary: string;
  entries: UndoEntry[];
}

/** Folder search, regular-expression checks and Replace in Files with its undo. */
export const search = {
  start: (searchId: number, roots: string[], query: SearchQuery) =>
    call<null>('search_start', { searchId, roots, query }),
  cancel: (searchId: number) => call<null>('search_cancel', { searchId }),
  /** Every own key of `options` goes beside `pattern`, so a new option reaches the command. */
  validateRegex: (pattern: string, options: { caseSensitive: boolean; wholeWord: boolean; dotAll: boolean } & Args) =>
    call<string | null>('validate_regex', { pattern, ...options }),
  replaceInFiles: (files: ReplaceTarget[], query: SearchQuery, replacement: string) =>
    call<ReplaceResult[]>('replace_in_files', { files, query, replacement }),
  undoReplaceInFiles: (entries: UndoEntry[]) => call<ReplaceResult[]>('undo_replace_in_files', { entries }),
  /** `record` is the JSON text of a replace-undo record; null removes the record and its backups. */
  setUndoRecord: (record: string | null) => call<null>('replace_undo_record_set', { record }),
  undoRecord: () => call<string | null>('replace_undo_record'),
  onResults: (callback: (batch: SearchResultsEvent) => void) =>
    subscribe<SearchResultsEvent>('search:results', callback),
  onDone: (callback: (summary: SearchSummary) => void) => subscribe<SearchSummary>('search:done', callback),
  onError: (callback: (error: SearchErrorEvent) => void) => subscribe<SearchErrorEvent>('search:error', callback),
};
