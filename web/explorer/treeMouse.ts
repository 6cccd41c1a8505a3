// The tree's mouse: a click focuses and opens (a file as a preview tab, a folder
// open or closed), Ctrl and Shift clicks build a selection, a double click keeps
// the file's tab, a right click opens the menu; clicks on the empty space below
// the rows clear the focus.

import type { MouseEvent } from 'react';
import { samePath } from '../core/paths';
import { openPath } from '../documents';
import { isKnownEmpty, rangeBetween, toggleInList, type VisibleRow } from './tree';
import type { TreeActions } from './treeActions';
import type { TreeContext } from './treeOptions';

export interface TreeMouse {
  onRowClick: (e: MouseEvent, row: VisibleRow) => void;
  onRowDoubleClick: (row: VisibleRow) => Promise<void>;
  onRowContextMenu: (e: MouseEvent, row: VisibleRow) => void;
  onEmptyClick: (e: MouseEvent) => void;
  onEmptyContextMenu: (e: MouseEvent) => void;
}

/** A Ctrl or Shift click: the selection grows, shrinks or becomes the range from the anchor. */
function extendSelection(t: TreeContext, act: TreeActions, e: MouseEvent, path: string): void {
  const current = t.selection.length > 0 ? t.selection : t.focused !== null ? [t.focused] : [];
  let result: string[];
  if (e.shiftKey) {
    const range = rangeBetween(t.rowPaths, t.anchor ?? t.focused ?? path, path);
    result = e.ctrlKey || e.metaKey ? [...current, ...range.filter((p) => !current.some((c) => samePath(c, p)))] : range;
  } else {
    result = toggleInList(current, path);
    t.setAnchor(path);
  }
  t.setSelection(result);
  t.setFocused(path);
  act.setSearchTargets(result);
}

export function treeMouse(t: TreeContext, act: TreeActions): TreeMouse {
  const renamingPath = (path: string) => t.renaming !== null && samePath(t.renaming.path, path);

  const onRowClick = (e: MouseEvent, row: VisibleRow) => {
    const path = row.entry.path;
    if (renamingPath(path)) return;
    if (e.ctrlKey || e.metaKey || e.shiftKey) return extendSelection(t, act, e, path);
    t.setAnchor(path);
    t.setSelection([]);
    t.setFocused(path);
    act.setSearchTargets([path]);
    if (!row.entry.isDir) t.options.onSelect?.(row.entry);
    if (row.entry.isDir) {
      if (!isKnownEmpty(row.entry, t.listings)) act.toggleFolder(path);
      return;
    }
    if (t.options.onActivate) return;
    // The focus stays in the tree while the file opens: the press on the tree asked for it (FileTree).
    void openPath(path, { preview: true });
  };

  const onRowDoubleClick = async (row: VisibleRow) => {
    if (row.entry.isDir || renamingPath(row.entry.path)) return;
    if (t.options.onActivate?.(row.entry)) return;
    await act.openInEditor(row.entry.path, true);
  };

  const onRowContextMenu = (e: MouseEvent, row: VisibleRow) => {
    e.preventDefault();
    e.stopPropagation();
    const path = row.entry.path;
    if (!t.selection.some((p) => samePath(p, path))) t.setSelection([]);
    t.setFocused(path);
    t.setAnchor(path);
    if (row.entry.isDir) void t.loadFolder(path);
    else t.options.onSelect?.(row.entry);
    t.setMenu({ x: e.clientX, y: e.clientY, entry: row.entry });
  };

  const onEmptyClick = (e: MouseEvent) => {
    if (e.target !== e.currentTarget) return;
    t.setFocused(null);
    t.setSelection([]);
  };

  const onEmptyContextMenu = (e: MouseEvent) => {
    if (e.target !== e.currentTarget) return;
    e.preventDefault();
    t.setFocused(null);
    t.setSelection([]);
    if (!t.readOnly) t.setMenu({ x: e.clientX, y: e.clientY, entry: null });
  };

  return { onRowClick, onRowDoubleClick, onRowContextMenu, onEmptyClick, onEmptyContextMenu };
}
