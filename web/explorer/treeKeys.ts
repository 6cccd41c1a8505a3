// The tree's keys: arrows, Home/End and pages move the focus; Right and Left
// open, enter, close and leave folders; Enter or Space opens; F2 renames;
// Delete moves to the trash; Ctrl+C/X/V copy, cut and paste files; a typed
// letter finds the next row whose name starts with what was typed.

import type { KeyboardEvent } from 'react';
import { dirName, samePath } from '../core/paths';
import { putFilesOnClipboard, trashWithConfirm } from './actions';
import { isKnownEmpty, typeAhead, type TypeAhead } from './tree';
import type { TreeActions } from './treeActions';
import type { TreeContext } from './treeOptions';

/** Rows a Page Up or Page Down moves. */
export const PAGE_ROWS = 15;

/** Handles a key press in the tree; `typed` keeps the type-ahead between presses. Answers whether it did. */
export function treeKey(t: TreeContext, act: TreeActions, typed: { current: TypeAhead | null }, e: KeyboardEvent): boolean {
  const { rows, focused, expanded, listings, selected, readOnly } = t;
  const i = focused === null ? -1 : rows.findIndex((r) => samePath(r.entry.path, focused));
  const row = i >= 0 ? rows[i] : undefined;
  const go = (n: number) => t.focusRow(rows[Math.max(0, Math.min(rows.length - 1, n))].entry.path);
  const ctrl = e.ctrlKey || e.metaKey;
  const plainCtrl = ctrl && !e.shiftKey && !e.altKey;
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (plainCtrl && (k === 'c' || k === 'x' || k === 'v')) {
    // A read-only tree takes the keys and does nothing with them.
    if (readOnly) return true;
    if (k === 'c') void putFilesOnClipboard(selected, false);
    else if (k === 'x') void putFilesOnClipboard(selected.filter((p) => !t.isRoot(p)), true);
    else void act.paste(t.folderOfFocus());
  } else if (e.key === 'ArrowDown') go(i + 1);
  else if (e.key === 'ArrowUp') go(i <= 0 ? 0 : i - 1);
  else if (e.key === 'Home') go(0);
  else if (e.key === 'End') go(rows.length - 1);
  else if (e.key === 'PageDown') go(i + PAGE_ROWS);
  else if (e.key === 'PageUp') go(i - PAGE_ROWS);
  else if (e.key === 'ArrowRight') {
    if (!row) go(0);
    else if (row.entry.isDir && !isKnownEmpty(row.entry, listings)) {
      if (!expanded.has(row.entry.path)) act.toggleFolder(row.entry.path, true);
      else if (rows[i + 1] && rows[i + 1].depth > row.depth) go(i + 1);
    }
  } else if (e.key === 'ArrowLeft') {
    if (!row) go(0);
    else if (row.entry.isDir && expanded.has(row.entry.path)) act.toggleFolder(row.entry.path, false);
    else {
      const parent = t.rowOf(dirName(row.entry.path));
      if (parent) t.focusRow(parent.entry.path);
    }
  } else if (e.key === 'Enter' || e.key === ' ') {
    if (!row) return false;
    if (row.entry.isDir) {
      if (!isKnownEmpty(row.entry, listings)) act.toggleFolder(row.entry.path);
    } else if (!t.options.onActivate?.(row.entry)) void act.openInEditor(row.entry.path, false);
  } else if (e.key === 'F2' && !ctrl && !e.altKey) {
    if (row) t.startRename(row.entry.path);
  } else if (e.key === 'Delete' && !ctrl && !e.altKey) {
    if (!readOnly) void trashWithConfirm(selected.filter((p) => !t.isRoot(p)), t.isDirPath).then(act.afterTrash);
  } else if (e.key.length === 1 && !ctrl && !e.altKey && e.key !== ' ') {
    const result = typeAhead(
      rows.map((r) => r.entry.name),
      i,
      typed.current,
      e.key,
      Date.now(),
    );
    typed.current = result.buffer;
    if (result.index >= 0) t.focusRow(rows[result.index].entry.path);
  } else return false;
  return true;
}
