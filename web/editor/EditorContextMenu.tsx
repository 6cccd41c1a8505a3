// The editor's right-click menu, opened on lines that hold a foldable or folded
// region: fold and unfold there, the clipboard, Select All. Elsewhere in the text
// the web view's own edit menu opens instead.

import { useCallback } from 'react';
import { MENU_SEPARATOR, PopupMenu, type MenuClose, type MenuItem } from '../app/ui/PopupMenu';

export interface ContextMenuTarget {
  /** 1-based line under the pointer. */
  line: number;
  /** The line holds a folded region. */
  folded: boolean;
}

/** The menu's entries for the line under the pointer; each runs its command through `run`. */
export function contextMenuEntries(
  target: ContextMenuTarget,
  readOnly: boolean,
  run: (command: string, arg?: unknown) => unknown,
): MenuItem[] {
  const at = { line: target.line };
  const tree = 'This region and everything inside it';
  const command = (id: string, arg?: unknown) => () => void run(id, arg);
  return [
    target.folded
      ? { label: 'Expand', run: command('code.unfoldLine', at) }
      : { label: 'Collapse', run: command('code.foldLine', at) },
    { label: 'Collapse All', run: command('code.foldTree', at), title: tree },
    { label: 'Expand All', run: command('code.unfoldTree', at), title: tree },
    MENU_SEPARATOR,
    { label: 'Cut', run: command('edit.cut'), hint: 'Ctrl+X', disabled: readOnly },
    { label: 'Copy', run: command('edit.copy'), hint: 'Ctrl+C' },
    { label: 'Paste', run: command('edit.paste'), hint: 'Ctrl+V', disabled: readOnly },
    MENU_SEPARATOR,
    { label: 'Select All', run: command('edit.selectAll'), hint: 'Ctrl+A' },
  ];
}

interface EditorContextMenuProps {
  /** Where the pointer was pressed. */
  anchor: { x: number; y: number };
  target: ContextMenuTarget;
  readOnly: boolean;
  /** `refocus`: the menu was closed with Escape, the editor takes the focus back. */
  onClose: (refocus: boolean) => void;
  run: (command: string, arg?: unknown) => unknown;
}

export function EditorContextMenu({ anchor, target, readOnly, onClose, run }: EditorContextMenuProps) {
  const close = useCallback((why: MenuClose) => onClose(why === 'escape'), [onClose]);
  return (
    <PopupMenu anchor={anchor} items={contextMenuEntries(target, readOnly, run)} label="Editor" className="editor-ctx-menu" onClose={close} />
  );
}
