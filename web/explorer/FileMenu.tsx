// The context menu of files and folders chosen in a list: the file clipboard, paste,
// compare, Trash, path texts, reveal and, for one file, its tab. Callers put their own
// items in front (`lead`). It is the shared pop-up menu, with its rules.

import { useEffect, useMemo, useState } from 'react';
import { samePath } from '../core/paths';
import { appStore } from '../core/store';
import { getCommand, runCommand } from '../app/commands';
import { MENU_SEPARATOR, PopupMenu, shownItems, type MenuItem } from '../app/ui/PopupMenu';
import { compareCandidate, compareWithSelected, openCompare, selectForCompare } from '../compare';
import { fs } from '../files';
import { showInExplorerPanel, showInWindowsExplorer } from '../workspace';
import { changeKind, fileStatus, repoOf } from '../git';
import { copyPathTexts, NOTHING_TO_PASTE, pasteFromClipboard, putFilesOnClipboard, runOnFileTab, trashWithConfirm } from './actions';
import { lastSegment } from './tree';

/** An entry of the file menu, or a rule. */
export type FileMenuItem = MenuItem;

export interface FileMenuProps {
  x: number;
  y: number;
  paths: readonly string[];
  isDir: (path: string) => boolean;
  pasteDir: string | null;
  onClose: () => void;
  lead?: readonly FileMenuItem[];
  showInOmbrixExplorer?: boolean;
  keyHints?: boolean;
  tabActions?: boolean;
  noMove?: boolean;
  onPasted?: (paths: string[]) => void;
  onDeleted?: (paths: string[]) => void;
}

/** The items for the given inputs and clipboard count, in menu order. */
export function fileMenuItems(p: FileMenuProps, clipboardCount: number): FileMenuItem[] {
  const n = p.paths.length;
  const one = n === 1;
  const hint = (text: string) => (p.keyHints ? text : undefined);
  const items: FileMenuItem[] = [...(p.lead ?? [])];
  const paths = [...p.paths];
  if (n > 0 && !p.noMove)
    items.push({ label: one ? 'Cut' : `Cut ${n} items`, hint: hint('Ctrl+X'), run: () => void putFilesOnClipboard(paths, true) });
  if (n > 0) items.push({ label: one ? 'Copy' : `Copy ${n} items`, hint: hint('Ctrl+C'), run: () => void putFilesOnClipboard(paths, false) });
  if (p.pasteDir !== null) {
    const dest = p.pasteDir;
    items.push({
      label: clipboardCount > 1 ? `Paste ${clipboardCount} items` : 'Paste',
      hint: hint('Ctrl+V'),
      disabled: clipboardCount === 0,
      title: clipboardCount === 0 ? NOTHING_TO_PASTE : `Paste into ${dest}`,
      run: () => void pasteFromClipboard(dest).then((pasted) => p.onPasted?.(pasted)),
    });
  }
  const allFiles = n > 0 && paths.every((path) => !p.isDir(path));
  if (allFiles && n <= 2) {
    if (n === 2) {
      items.push({ label: 'Compare Selected', run: () => void openCompare({ kind: 'file', path: paths[0] }, { kind: 'file', path: paths[1] }) });
    } else {
      const path = paths[0];
      const other = compareCandidate();
      if (other && !samePath(other, path))
        items.push({ label: `Compare with “${lastSegment(other)}”`, title: other, run: () => void compareWithSelected(path) });
      items.push({ label: 'Select for Compare', run: () => selectForCompare(path) });
      const doc = appStore.getState().docs.find((d) => samePath(d.path, path));
      if (p.tabActions && (!doc || doc.kind === 'text')) {
        if (doc?.dirty) items.push({ label: 'Compare with Saved', run: () => void runOnFileTab('compare.withSaved', path) });
        items.push({ label: 'Compare with Clipboard', run: () => void runOnFileTab('compare.withClipboard', path) });
        const status = fileStatus(path);
        if (repoOf(path) && !(status && changeKind(status) === 'untracked')) {
          if (getCommand('git.compareWithHead')) items.push({ label: 'Compare with Last Commit', run: () => void runCommand('git.compareWithHead', path) });
          if (getCommand('git.fileHistory')) items.push({ label: 'Show File History', run: () => void runCommand('git.fileHistory', path) });
        }
      }
    }
    items.push(MENU_SEPARATOR);
  }
  if (n > 0) {
    if (!p.noMove) {
      items.push({
        label: one ? 'Delete' : `Delete ${n} items`,
        hint: hint('Del'),
        run: () => void trashWithConfirm(paths, p.isDir).then((moved) => p.onDeleted?.(moved)),
      });
      items.push(MENU_SEPARATOR);
    }
    items.push({ label: one ? 'Copy Path' : 'Copy Paths', run: () => void copyPathTexts(paths, one ? 'Path' : 'Paths') });
    const nameLabel = one ? (p.isDir(paths[0]) ? 'Copy Name' : 'Copy File Name') : 'Copy Names';
    items.push({ label: nameLabel, run: () => void copyPathTexts(paths.map(lastSegment), one ? 'Name' : 'Names') });
  }
  if (one) {
    const path = paths[0];
    items.push(MENU_SEPARATOR);
    if (p.showInOmbrixExplorer ?? true) items.push({ label: 'Show in Ombrix Explorer', run: () => void showInExplorerPanel(path) });
    items.push({ label: 'Show in File Manager', run: () => void showInWindowsExplorer(path) });
    if (p.isDir(path))
      items.push({
        label: 'Set as Source Control Context',
        title: "Show this folder's git repository in the Source Control panel",
        run: () => void runCommand('git.setContext', { path }),
      });
  }
  if (p.tabActions && one && !p.isDir(paths[0])) {
    const path = paths[0];
    const doc = appStore.getState().docs.find((d) => samePath(d.path, path));
    items.push(MENU_SEPARATOR);
    if (!doc || doc.kind === 'text')
      items.push({ label: 'Open to the Side', title: 'Show this file in the other pane of the split editor', run: () => void runOnFileTab('file.openToSide', path) });
    if (doc) {
      items.push({ label: 'Close Tab', run: () => void runOnFileTab('file.close', path) });
      items.push({ label: 'Close Other Tabs', run: () => void runOnFileTab('file.closeOthers', path) });
      items.push({ label: 'Close All Tabs', run: () => void runCommand('file.closeAll') });
    }
  }
  return shownItems(items);
}

/** How many files the system clipboard holds: null until read, 0 when it cannot be read. */
function useClipboardCount(): number | null {
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    fs.fromClipboard().then(
      (c) => live && setCount(c.paths.length),
      () => live && setCount(0),
    );
    return () => {
      live = false;
    };
  }, []);
  return count;
}

export function FileMenu(props: FileMenuProps) {
  const { x, y, onClose } = props;
  const clipboardCount = useClipboardCount();
  const anchor = useMemo(() => ({ x, y }), [x, y]);
  return <PopupMenu anchor={anchor} items={fileMenuItems(props, clipboardCount ?? 0)} label="File actions" className="file-menu" onClose={onClose} />;
}
