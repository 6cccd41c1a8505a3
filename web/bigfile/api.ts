// The large-document commands (`big`), with their records: pages of lines, line
// edits, search, filters, follow, and and follow.

import { call, given, subscribe } from '../core/call';
import type { BigInfo } from '../files';
import { saveAskingOverReplaced } from './replacedOnDisk';


export type { BigInfo };

/** One page of lines. */
export interface BigLines {
  start: number;
  lines: string[];
  totalLines: number;
  indexed: boolean;
  truncated: boolean;
  lossy: number[];
}

/** The query of a large-document search. */
export interface BigSearchArgs {
  pattern: string;
  isRegex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  dotAll: boolean;
  maxResults?: number | null;
  preserveCase?: boolean;
}

/** One match of a large-document search. */
export interface BigMatch {
  line: number;
  col: number;
  len: number;
  preview: string;
  previewCol: number;
}

/** The matches of a large-document search. */
export interface BigSearchResult {
  matches: BigMatch[];
  total: number;
  truncated: boolean;
}

/** One page of the lines a filter kept. */
export interface BigFilterPage {
  total: number;
  /** [line number from 0, text] per returned line. */
  lines: Array<[number, string]>;
}

/** What a follow step found at the file's end. */
export interface BigFollowResult {
  appended: 'unchanged' | 'grew' | 'replaced';
  info: BigInfo;
  filterTotal: number | null;
}

/** The payload of "bigfile:progress": how far the line index has come. */
export interface BigProgress {
  id: number;
  newlines: number;
  indexedBytes: number;
  totalBytes: number;
  complete: boolean;
}

/** The commands of open large documents. */
export const big = {
  open: (path: string) => call<BigInfo>('big_open', { path }),
  close: (id: number) => call<null>('big_close', { id }),
  info: (id: number) => call<BigInfo>('big_info', { id }),
  lines: (id: number, start: number, count: number) => call<BigLines>('big_lines', { id, start, count }),
  replaceLine: (id: number, line: number, text: string) =>
    call<BigInfo>('big_replace_line', { id, line, text }),
  deleteLines: (id: number, from: number, to: number) => call<BigInfo>('big_delete_lines', { id, from, to }),
  insertLines: (id: number, at: number, text: string) => call<BigInfo>('big_insert_lines', { id, at, text }),
  undo: (id: number) => call<BigInfo>('big_undo', { id }),
  redo: (id: number) => call<BigInfo>('big_redo', { id }),
  search: (id: number, query: BigSearchArgs) => call<BigSearchResult>('big_search', { id, query }),
  replaceAll: (id: number, query: BigSearchArgs, replacement: string) =>
    call<number>('big_replace_all', { id, query, replacement }),
  /** Asks before saving over a file that another program renamed into the document's place. */
  save: (id: number, path?: string | null) =>
    saveAskingOverReplaced(
      () => call<BigInfo>('big_save', given({ id, path })),
      () => call<BigInfo>('big_save', given({ id, path, overwrite: true })),
    ),
  filter: (id: number, query: BigSearchArgs, invert: boolean) => call<number>('big_filter', { id, query, invert }),
  filterClear: (id: number) => call<null>('big_filter_clear', { id }),
  filterLines: (id: number, start: number, count: number) =>
    call<BigFilterPage>('big_filter_lines', { id, start, count }),
  follow: (id: number) => call<BigFollowResult>('big_follow', { id }),
  onProgress: (callback: (progress: BigProgress) => void) => subscribe<BigProgress>('bigfile:progress', callback),
  lineOfOffset: (id: number, offset: number) => call<number>('big_line_of_offset', { id, offset }),
};
