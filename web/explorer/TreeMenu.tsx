// The tree's context menu: the shared file menu, led by the tree's own entries
// for the entry (or the empty space) it was opened on: Close Folder, New File
// and New Folder, Expand and Collapse (All), the panel's own entries, Open
// Selected Files, Open in Terminal, Find in Folder, Rename.

import { dirName, samePath } from '../core/paths';
import { appStore } from '../core/store';
import { runCommand } from '../app/commands';
import { showPanel } from '../app/panels';
import { MENU_SEPARATOR } from '../app/ui/PopupMenu';
import type { DirListEntry } from '../files';
import { openFiles } from '../documents';
import { collapseAll, expandAll } from './expandAll';
import { FileMenu, type FileMenuItem } from './FileMenu';
import { isKnownEmpty, isUnderFolder } from './tree';
import type { TreeActions } from './treeActions';
import type { TreeContext, TreeMenuAt } from './treeOptions';

/** Whether the entry stands in a selection of several rows: the menu then acts on them all. */
function inSelection(t: TreeContext, entry: DirListEntry | null): boolean {
  return entry !== null && t.selection.length > 1 && t.selection.some((p) => samePath(p, entry.path));
}

/** The folder entries: expand and collapse, one level or all. */
function folderItems(t: TreeContext, act: TreeActions, entry: DirListEntry, close: () => void): FileMenuItem[] {
  const items: FileMenuItem[] = [];
  const open = t.expanded.has(entry.path);
  if (!open) items.push({ label: 'Expand', hint: '→', run: () => act.toggleFolder(entry.path, true) });
  if (t.listings.get(entry.path)?.some((e) => e.isDir)) {
    items.push({
      label: 'Expand All',
      title: 'This folder and every folder inside it',
      run: () => {
        close();
        void expandAll(t, entry.path);
      },
    });
  }
  if (open) items.push({ label: 'Collapse', hint: '←', run: () => act.toggleFolder(entry.path, false) });
  if (open && [...t.expanded].some((p) => isUnderFolder(p, entry.path))) {
    items.push({
      label: 'Collapse All',
      title: 'This folder and every expanded folder inside it',
      run: () => {
        close();
        collapseAll(t, entry.path);
      },
    });
  }
  if (!t.readOnly) items.push(MENU_SEPARATOR);
  return items;
}

/** The tree's entries for a row. */
function entryItems(t: TreeContext, act: TreeActions, entry: DirListEntry, close: () => void): FileMenuItem[] {
  const { readOnly, optionMode, selection, labels } = t;
  const multi = inSelection(t, entry);
  const root = t.isRoot(entry.path);
  const items: FileMenuItem[] = [];
  if (root && !multi) {
    items.push({
      label: 'Close Folder',
      title: 'Take this folder out of the Explorer. Nothing is deleted, and its tabs stay open.',
      run: () => void runCommand('file.closeFolder', entry.path),
    });
    items.push(MENU_SEPARATOR);
  }
  if (entry.isDir && !multi && !readOnly) {
    items.push({ label: labels.newFile, run: () => t.startCreate('file', entry.path) });
    items.push({ label: labels.newFolder, run: () => t.startCreate('dir', entry.path) });
    items.push(MENU_SEPARATOR);
  }
  if (entry.isDir && !multi && !isKnownEmpty(entry, t.listings)) items.push(...folderItems(t, act, entry, close));
  if (!multi && t.options.menuLead) items.push(...t.options.menuLead(entry, close));
  if (multi && !readOnly && selection.some((p) => !t.isDirPath(p)))
    items.push({
      label: 'Open Selected Files',
      title: 'Open each selected file in its own tab. Selected folders are left alone.',
      run: () => void openFiles(selection.filter((p) => !t.isDirPath(p))),
    });
  if (entry.isDir && !multi && !optionMode) items.push({ label: 'Open in Terminal', run: () => void runCommand('terminal.new', { folder: entry.path }) });
  if (!optionMode) {
    const targets = multi ? selection : [entry.path];
    items.push({
      label: multi ? `Find in Selected (${selection.length})` : entry.isDir ? 'Find in Folder' : 'Find in File',
      run: () => {
        act.setSearchTargets(targets);
        appStore.getState().setSearch({ scope: 'folder' });
        showPanel('search');
      },
    });
  }
  if (!multi && !readOnly && !root) items.push({ label: 'Rename', hint: 'F2', run: () => t.startRename(entry.path) });
  if (!readOnly) items.push(MENU_SEPARATOR);
  return items;
}

/** The tree's entries for the empty space of the Explorer. */
function spaceItems(t: TreeContext): FileMenuItem[] {
  if (t.optionMode || t.roots.length === 0) return [];
  const items: FileMenuItem[] = [{ label: 'Open Another Folder…', run: () => void runCommand('file.openFolder') }];
  if (t.roots.length === 1) {
    items.push({ label: 'Open in Terminal', run: () => void runCommand('terminal.new', { folder: t.roots[0] }) });
    items.push(MENU_SEPARATOR);
  }
  return items;
}

/** Where a paste from the menu goes: the folder, the file's folder, the only root; none in a read-only tree. */
function pasteDirOf(t: TreeContext, entry: DirListEntry | null): string | null {
  if (t.readOnly || (entry === null && t.roots.length > 1)) return null;
  if (entry === null) return t.roots[0] ?? null;
  return entry.isDir ? entry.path : dirName(entry.path);
}

export function TreeMenu({ t, act, at }: { t: TreeContext; act: TreeActions; at: TreeMenuAt }) {
  const { entry } = at;
  const paths = t.readOnly || entry === null ? [] : inSelection(t, entry) ? t.selection : [entry.path];
  const pasteDir = pasteDirOf(t, entry);
  const close = () => t.setMenu(null);
  const lead = entry !== null ? entryItems(t, act, entry, close) : spaceItems(t);
  return (
    <FileMenu
      x={at.x}
      y={at.y}
      paths={paths}
      isDir={t.isDirPath}
      pasteDir={pasteDir}
      onClose={close}
      lead={lead}
      showInOmbrixExplorer={false}
      keyHints
      tabActions={!t.optionMode}
      noMove={paths.some(t.isRoot)}
      onPasted={(produced) => {
        if (pasteDir !== null) void act.afterPaste(pasteDir, produced);
      }}
      onDeleted={act.afterTrash}
    />
  );
}
