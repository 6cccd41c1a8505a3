// The context menu of files and folders chosen in a list: the file clipboard, paste,
// compare, Trash, path texts, reveal and, for one file, its tab. Callers put their own
// items in front (`lead`). It keeps 4 px from every window edge, closes on a press
// outside, on Escape and when the window loses focus; an item closes it, then acts.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { samePath } from '../core/paths';
import { appStore } from '../core/store';
import { getCommand, runCommand } from '../app/commands';
import { compareCandidate, compareWithSelected, openCompare, selectForCompare } from '../compare';
import { fs } from '../files';
import { showInExplorerPanel, showInWindowsExplorer } from '../workspace';
import { changeKind, fileStatus, repoOf } from '../git';
import { copyPathTexts, NOTHING_TO_PASTE, pasteFromClipboard, putFilesOnClipboard, runOnFileTab, trashWithConfirm } from './actions';
import { lastSegment } from './tree';

export interface MenuAction {
  label: string;
  run: () => void;
  hint?: string;
  title?: string;
  disabled?: boolean;
}
export const MENU_SEPARATOR = 'separator' as const;
export type FileMenuItem = MenuAction | typeof MENU_SEPARATOR;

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

export const EDGE = 4;

/** The menu's left (or top) edge: at least 4 px from both window edges. */
export function placeMenu(at: number, size: number, room: number): number {
  return Math.max(EDGE, Math.min(at, room - size - EDGE));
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
  // Rules only between items: none first, last or doubled.
  return items.filter((item, i) => item !== MENU_SEPARATOR || (i > 0 && i < items.length - 1 && items[i - 1] !== MENU_SEPARATOR))
    .filter((item, i, all) => item !== MENU_SEPARATOR || i < all.length - 1);
}

export function FileMenu(props: FileMenuProps) {
  const { x, y, onClose } = props;
  const ref = useRef<HTMLDivElement>(null);
  const [clipboardCount, setClipboardCount] = useState<number | null>(null);
  const [place, setPlace] = useState({ left: x, top: y });

  useEffect(() => {
    let live = true;
    fs.fromClipboard().then(
      (c) => live && setClipboardCount(c.paths.length),
      () => live && setClipboardCount(0),
    );
    return () => {
      live = false;
    };
  }, []);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPlace({ left: placeMenu(x, r.width, window.innerWidth), top: placeMenu(y, r.height, window.innerHeight) });
  }, [x, y, clipboardCount]);

  useLayoutEffect(() => {
    ref.current?.querySelector<HTMLElement>('.palette-item:not(:disabled)')?.focus({ preventScroll: true });
  }, []);

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    const onBlur = () => onClose();
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [onClose]);

  const items = fileMenuItems(props, clipboardCount ?? 0);
  const move = (e: React.KeyboardEvent, step: number) => {
    const buttons = [...(ref.current?.querySelectorAll<HTMLButtonElement>('.palette-item:not(:disabled)') ?? [])];
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    buttons[(at + step + buttons.length) % buttons.length].focus();
    e.preventDefault();
  };

  return createPortal(
    <div
      ref={ref}
      className="palette ctx-menu file-menu"
      role="menu"
      aria-label="File actions"
      style={{ left: place.left, top: place.top }}
      onMouseDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        if (e.key === 'ArrowDown') move(e, 1);
        else if (e.key === 'ArrowUp') move(e, -1);
      }}
    >
      {items.map((item, i) =>
        item === MENU_SEPARATOR ? (
          <div key={`sep-${i}`} className="menu-sep" role="separator" />
        ) : (
          <button
            key={`${i}-${item.label}`}
            type="button"
            role="menuitem"
            className="palette-item"
            title={item.title}
            disabled={item.disabled}
            aria-disabled={item.disabled}
            onClick={() => {
              onClose();
              item.run();
            }}
          >
            <span className="menu-label">{item.label}</span>
            {item.hint && <span className="menu-hint">{item.hint}</span>}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
