// What a panel that shows the folder tree can set, and what the tree's parts
// (its mouse, keys, menu and Expand All) share once the tree has read its state.
// The Explorer is the tree without options; with any option it serves another
// panel (one fixed root, no root rows, its own expanded set).

import type { Dispatch, MutableRefObject, ReactNode, SetStateAction } from 'react';
import type { PanelId } from '../app/panels';
import type { DirListEntry } from '../files';
import type { FileMenuItem } from './FileMenu';
import type { VisibleRow } from './tree';
import type { Creation, EntryKind, Renaming } from './useInlineEdit';

export interface TreeLabels {
  newFile: string;
  newFolder: string;
  filePlaceholder: string;
  folderPlaceholder: string;
}

export const DEFAULT_LABELS: TreeLabels = {
  newFile: 'New File',
  newFolder: 'New Folder',
  filePlaceholder: 'file name',
  folderPlaceholder: 'folder name',
};

export interface FileTreeOptions {
  root?: string;
  panel?: PanelId;
  readOnly?: boolean;
  fileFilter?: (entry: DirListEntry) => boolean;
  title?: string;
  labels?: TreeLabels;
  headerExtra?: ReactNode;
  menuLead?: (entry: DirListEntry, close: () => void) => FileMenuItem[];
  onActivate?: (entry: DirListEntry) => boolean;
  onSelect?: (entry: DirListEntry) => void;
  newFile?: (name: string) => { name: string; content: string };
  newFileEvent?: string;
}

/** The open context menu: where, and for which entry (null: the empty space). */
export interface TreeMenuAt {
  x: number;
  y: number;
  entry: DirListEntry | null;
}

/** The tree's state and actions that its mouse, keys and menu work on. */
export interface TreeContext {
  options: FileTreeOptions;
  optionMode: boolean;
  readOnly: boolean;
  labels: TreeLabels;
  roots: string[];
  rows: VisibleRow[];
  rowPaths: string[];
  listings: Map<string, DirListEntry[]>;
  listingsRef: MutableRefObject<Map<string, DirListEntry[]>>;
  setListings: Dispatch<SetStateAction<Map<string, DirListEntry[]>>>;
  loadFolder: (path: string, force?: boolean, silent?: boolean) => Promise<void>;
  expanded: Set<string>;
  currentExpanded: () => Set<string>;
  setExpanded: (next: Set<string>) => void;
  activePath: string | null;
  focused: string | null;
  setFocused: (path: string | null) => void;
  selection: string[];
  setSelection: Dispatch<SetStateAction<string[]>>;
  anchor: string | null;
  setAnchor: (path: string | null) => void;
  /** The selection, else the focused row. */
  selected: string[];
  rowOf: (path: string | null) => VisibleRow | undefined;
  focusRow: (path: string) => void;
  folderOfFocus: () => string | null;
  isRoot: (path: string) => boolean;
  isDirPath: (path: string) => boolean;
  creating: Creation | null;
  renaming: Renaming | null;
  startCreate: (kind: EntryKind, dir: string) => void;
  startRename: (path: string) => void;
  setMenu: (menu: TreeMenuAt | null) => void;
}
