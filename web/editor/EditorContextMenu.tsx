// The editor's right-click menu, opened on lines that hold a foldable or folded
// region: fold and unfold there, the clipboard, Select All. Elsewhere in the text
// the web view's own edit menu opens instead.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { createPortal } from 'react-dom';

export interface ContextMenuTarget {
  /** 1-based line under the pointer. */
  line: number;
  /** The line holds a folded region. */
  folded: boolean;
}

interface MenuItem {
  label: string;
  command: string;
  arg?: unknown;
  shortcut?: string;
  title?: string;
  disabled?: boolean;
}

type MenuEntry = MenuItem | 'separator';

const EDGE = 4;

export function contextMenuEntries(target: ContextMenuTarget, readOnly: boolean): MenuEntry[] {
  const at = { line: target.line };
  const tree = 'This region and everything inside it';
  return [
    target.folded
      ? { label: 'Expand', command: 'code.unfoldLine', arg: at }
      : { label: 'Collapse', command: 'code.foldLine', arg: at },
    { label: 'Collapse All', command: 'code.foldTree', arg: at, title: tree },
    { label: 'Expand All', command: 'code.unfoldTree', arg: at, title: tree },
    'separator',
    { label: 'Cut', command: 'edit.cut', shortcut: 'Ctrl+X', disabled: readOnly },
    { label: 'Copy', command: 'edit.copy', shortcut: 'Ctrl+C' },
    { label: 'Paste', command: 'edit.paste', shortcut: 'Ctrl+V', disabled: readOnly },
    'separator',
    { label: 'Select All', command: 'edit.selectAll', shortcut: 'Ctrl+A' },
  ];
}

interface EditorContextMenuProps {
  x: number;
  y: number;
  target: ContextMenuTarget;
  readOnly: boolean;
  onClose: (refocus: boolean) => void;
  run: (command: string, arg?: unknown) => unknown;
}

export function EditorContextMenu({ x, y, target, readOnly, onClose, run }: EditorContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const entries = contextMenuEntries(target, readOnly);

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!menu) return;
    const { width, height } = menu.getBoundingClientRect();
    setPlace({
      left: Math.max(EDGE, Math.min(x, window.innerWidth - EDGE - width)),
      top: Math.max(EDGE, Math.min(y, window.innerHeight - EDGE - height)),
    });
  }, [x, y]);

  // The first enabled item takes the focus once the menu is placed (a hidden one cannot).
  const placed = place !== null;
  useLayoutEffect(() => {
    if (placed) menuRef.current?.querySelector<HTMLButtonElement>('button:not(:disabled)')?.focus();
  }, [placed]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (!menuRef.current?.contains(e.target as Node)) onClose(false);
    };
    const onBlur = () => onClose(false);
    document.addEventListener('mousedown', onDown, true);
    window.addEventListener('blur', onBlur);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [onClose]);

  const onKeyDown = (e: ReactKeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose(true);
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const items = [...(menuRef.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? [])];
    if (items.length === 0) return;
    const index = items.indexOf(document.activeElement as HTMLButtonElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    items[(index + step + items.length) % items.length].focus();
  };

  return createPortal(
    <div
      ref={menuRef}
      className="ctx-menu editor-ctx-menu"
      role="menu"
      aria-label="Editor"
      style={place ?? { left: x, top: y, visibility: 'hidden' }}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      {entries.map((entry, i) =>
        entry === 'separator' ? (
          <div key={`sep-${i}`} className="menu-separator" role="separator" />
        ) : (
          <button
            key={entry.label}
            type="button"
            role="menuitem"
            className="menu-item"
            title={entry.title}
            disabled={entry.disabled}
            onClick={() => {
              onClose(false);
              void run(entry.command, entry.arg);
            }}
          >
            <span className="menu-label">{entry.label}</span>
            {entry.shortcut ? <span className="menu-shortcut">{entry.shortcut}</span> : null}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
