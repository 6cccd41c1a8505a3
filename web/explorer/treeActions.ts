// The tree's actions that its mouse, keys and menu share: opening and closing a
// folder, opening a file into the editor, what follows a paste or a move to the
// trash, the search targets, and reading every listing again.

import { dirName, isAtOrInside, samePath } from '../core/paths';
import { appStore } from '../core/store';
import { openPath } from '../documents';
import { editor } from '../editor';
import { pasteFromClipboard } from './actions';
import { isUnderFolder } from './tree';
import type { TreeContext } from './treeOptions';

export interface TreeActions {
  /** Opens or closes a folder (`open` forces the one); closing moves a focus inside it to the folder. */
  toggleFolder: (path: string, open?: boolean) => void;
  /**
   * Opens a file in a tab (kept with `keep`, else as `openPath` leaves it) and then moves the
   * focus into the editor, unless the user has pressed a key or a pointer meanwhile.
   */
  openInEditor: (path: string, keep: boolean) => Promise<void>;
  /** Shows what a paste produced: the folder opened and read again, the first entry focused, all selected. */
  afterPaste: (dest: string, produced: string[]) => Promise<void>;
  /** Drops what went to the trash from the selection and the focus. */
  afterTrash: (removed: string[]) => void;
  /** Pastes the clipboard's files into the folder. */
  paste: (dest: string | null) => Promise<void>;
  /** The Explorer's selection becomes the folder search's targets. */
  setSearchTargets: (paths: readonly string[]) => void;
  /** Forgets every listing and reads the roots and the open folders again. */
  refresh: () => void;
}

export function treeActions(t: TreeContext): TreeActions {
  const toggleFolder = (path: string, open?: boolean) => {
    const set = t.currentExpanded();
    const willOpen = open ?? !set.has(path);
    const next = new Set(set);
    if (willOpen) next.add(path);
    else {
      next.delete(path);
      if (t.focused !== null && isUnderFolder(t.focused, path)) t.focusRow(path);
    }
    t.setExpanded(next);
  };

  const openInEditor = async (path: string, keep: boolean) => {
    // The tree keeps the focus until the text is shown (FileTree), then hands it over.
    const mark = editor.pressMark();
    const doc = await openPath(path);
    if (keep && doc?.preview) appStore.getState().updateDoc(doc.id, { preview: false });
    if (doc) editor.focusAfterOpen(mark);
  };

  const afterPaste = async (dest: string, produced: string[]) => {
    if (produced.length === 0) return;
    if (t.roots.length > 1 || !samePath(dest, t.roots[0])) {
      const set = t.currentExpanded();
      if (!set.has(dest)) t.setExpanded(new Set([...set, dest]));
    }
    await t.loadFolder(dest, true);
    t.focusRow(produced[0]);
    if (produced.length > 1) t.setSelection(produced);
  };

  const afterTrash = (removed: string[]) => {
    if (removed.length === 0) return;
    const gone = (p: string) => removed.some((r) => isAtOrInside(p, r));
    t.setSelection((sel) => sel.filter((p) => !gone(p)));
    if (t.focused !== null && gone(t.focused)) t.setFocused(dirName(t.focused));
  };

  const paste = async (dest: string | null) => {
    if (dest === null) return;
    await afterPaste(dest, await pasteFromClipboard(dest));
  };

  const setSearchTargets = (paths: readonly string[]) => {
    if (t.optionMode) return;
    appStore.getState().setSearch({ treeTargets: paths.map((path) => ({ path, isDir: t.isDirPath(path) })) });
  };

  const refresh = () => {
    if (t.roots.length === 0) return;
    t.setListings(new Map());
    t.listingsRef.current = new Map();
    for (const r of t.roots) void t.loadFolder(r, true);
    for (const p of t.expanded) if (!t.isRoot(p) && t.roots.some((r) => isUnderFolder(p, r))) void t.loadFolder(p, true);
    appStore.getState().set({ fileListCache: null });
  };

  return { toggleFolder, openInEditor, afterPaste, afterTrash, paste, setSearchTargets, refresh };
}
