// The tree's state, read and composed once: the roots, the listings, the
// expanded folders, the visible rows, focus and selection, inline editing and
// the menu, as the one context its parts work on.

import { useCallback, useMemo, useState, type MutableRefObject } from 'react';
import { useStore } from 'zustand';
import { samePath } from '../core/paths';
import { appStore, type AppState } from '../core/store';
import { rootFolders } from '../files';
import { visibleRows } from './tree';
import { DEFAULT_LABELS, type FileTreeOptions, type TreeContext, type TreeMenuAt } from './treeOptions';
import { useInlineEdit, type Creation, type Renaming } from './useInlineEdit';
import { useTreeListings } from './useTreeListings';
import { useTreeSelection } from './useTreeSelection';

type ExpandedKey = 'explorerExpanded' | 'scriptsExpanded';

const NONE_EXPANDED: Set<string> = new Set();

// The store answers the same set until it changes (a fresh empty set would re-render forever).
function readExpanded(s: AppState, k: ExpandedKey): Set<string> {
  return (s[k] as Set<string> | undefined) ?? NONE_EXPANDED;
}

/** The context, the menu being shown, and the inline editing's own setters and commits for the rows. */
export interface FileTreeState {
  t: TreeContext;
  menu: TreeMenuAt | null;
  setCreating: (creation: Creation | null) => void;
  commitCreate: (cancel: boolean) => Promise<void>;
  setRenaming: (renaming: Renaming | null) => void;
  commitRename: (cancel: boolean) => Promise<void>;
  /** The drawn rows' elements by path key, which take the focus. */
  rowEls: MutableRefObject<Map<string, HTMLElement>>;
}

export function useFileTree(options: FileTreeOptions): FileTreeState {
  const optionMode = Object.values(options).some((v) => v !== undefined);
  const labels = options.labels ?? DEFAULT_LABELS;
  const readOnly = options.readOnly ?? false;
  const expandedKey: ExpandedKey = optionMode ? 'scriptsExpanded' : 'explorerExpanded';

  const folder = useStore(appStore, (s) => s.folder);
  const extraFolders = useStore(appStore, (s) => s.extraFolders);
  const expanded = useStore(appStore, (s) => readExpanded(s, expandedKey));
  const docs = useStore(appStore, (s) => s.docs);
  const activeId = useStore(appStore, (s) => s.activeId);

  const roots = useMemo(
    () => (options.root !== undefined ? [options.root] : rootFolders({ folder, extraFolders })),
    [options.root, folder, extraFolders],
  );
  const rootsKey = roots.join('\n');

  const { listings, listingsRef, setListings, loadFolder } = useTreeListings({ roots, rootsKey, expanded, optionMode, panel: options.panel });
  const [menu, setMenu] = useState<TreeMenuAt | null>(null);

  const setExpanded = useCallback(
    (next: Set<string>) => appStore.getState().set({ [expandedKey]: next } as Partial<AppState>),
    [expandedKey],
  );
  const currentExpanded = useCallback(() => readExpanded(appStore.getState(), expandedKey), [expandedKey]);

  const rows = useMemo(
    () => visibleRows(roots, listings, expanded, { optionMode, fileFilter: options.fileFilter }),
    [roots, listings, expanded, optionMode, options.fileFilter],
  );
  const rowPaths = useMemo(() => rows.map((r) => r.entry.path), [rows]);
  const activePath = docs.find((d) => d.id === activeId)?.path ?? null;
  const selection = useTreeSelection({ roots, rootsKey, rows, currentExpanded, setExpanded, activePath, optionMode });
  const { rowOf, focusRow, folderOfFocus } = selection;
  const isRoot = (path: string) => roots.some((r) => samePath(r, path));
  const isDirPath = (path: string) => rowOf(path)?.entry.isDir ?? false;
  const edit = useInlineEdit({
    readOnly,
    fixedRoot: options.root,
    newFileEvent: options.newFileEvent,
    newFile: options.newFile,
    isRoot,
    hasRow: (path) => rowOf(path) !== undefined,
    folderOfFocus,
    focusRow,
    currentExpanded,
    setExpanded,
    loadFolder,
  });

  const t: TreeContext = {
    options,
    optionMode,
    readOnly,
    labels,
    roots,
    rows,
    rowPaths,
    listings,
    listingsRef,
    setListings,
    loadFolder,
    expanded,
    currentExpanded,
    setExpanded,
    activePath,
    focused: selection.focused,
    setFocused: selection.setFocused,
    selection: selection.selection,
    setSelection: selection.setSelection,
    anchor: selection.anchor,
    setAnchor: selection.setAnchor,
    selected: selection.selected,
    rowOf,
    focusRow,
    folderOfFocus,
    isRoot,
    isDirPath,
    creating: edit.creating,
    renaming: edit.renaming,
    startCreate: edit.startCreate,
    startRename: edit.startRename,
    setMenu,
  };
  return {
    t,
    menu,
    setCreating: edit.setCreating,
    commitCreate: edit.commitCreate,
    setRenaming: edit.setRenaming,
    commitRename: edit.commitRename,
    rowEls: selection.rowEls,
  };
}
