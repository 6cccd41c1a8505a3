// The workspace's state: which folders of the roots are expanded (the Explorer
// draws them, the session keeps them), the roots' file list as last walked, and
// the trusted folders (git and the language servers follow them).

import { addSlice } from '../core/store';

/** The workspace keys of the store. */
export interface WorkspaceSlice {
  explorerExpanded: Set<string>;
  /** The open folders' files as last walked; null until walked or after a change on disk. */
  fileListCache: string[] | null;
  /** The folders of "trust.json", canonical; the setting `trustAllFolders` trusts every folder besides. */
  trustedFolders: string[];
}

declare module '../core/store' {
  interface AppState extends WorkspaceSlice {}
}

/** Adds the store keys of the workspace; app/slices.ts calls it once at start. */
export function registerWorkspaceSlice(): void {
  addSlice<WorkspaceSlice>('workspace', () => ({
    explorerExpanded: new Set(),
    fileListCache: null,
    trustedFolders: [],
  }));
}
