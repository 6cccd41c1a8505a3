// The Explorer panel's state: which folders are expanded, and the open folder's
// file list as last walked.

import { addSlice } from '../core/store';

/** The explorer keys of the store. */
export interface ExplorerSlice {
  explorerExpanded: Set<string>;
  /** The open folders' files as last walked; null until walked or after a change on disk. */
  fileListCache: string[] | null;
}

declare module '../core/store' {
  interface AppState extends ExplorerSlice {}
}

addSlice<ExplorerSlice>('explorer', () => ({
  explorerExpanded: new Set(),
  fileListCache: null,
}));
