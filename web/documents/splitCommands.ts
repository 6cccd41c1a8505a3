// The split editor's commands: opening and closing the split, and moving the focus
// between its two panes.

import { registerCommand, type CommandRecord } from '../app/commands';
import { appStore } from '../core/store';
import { editor } from '../editor';
import { isTextTab } from './commandGuards';

const splitOpen = () => appStore.getState().split !== null;

function focusSoon(): void {
  requestAnimationFrame(() => editor.focus());
}

function toggleSplit(): boolean {
  const s = appStore.getState();
  if (s.split) s.set({ split: null });
  else {
    if (!isTextTab() || s.activeId === null) return false;
    // Both panes show the same document until the user picks another for one of them.
    s.set({ split: { otherId: s.activeId, focused: 1, ratio: 0.5 } });
  }
  focusSoon();
  return true;
}

function focusPane(pane: 0 | 1): boolean {
  appStore.getState().focusPane(pane);
  focusSoon();
  return true;
}

export const splitCommands: readonly CommandRecord[] = [
  {
    id: 'view.splitEditor',
    title: 'Split Editor',
    category: 'View',
    keys: 'Ctrl+\\',
    dynamicTitle: () => (splitOpen() ? 'Close Split Editor' : 'Split Editor'),
    enabled: () => splitOpen() || isTextTab(),
    run: toggleSplit,
  },
  { id: 'view.focusLeftPane', title: 'Focus Left Editor Pane', category: 'View', keys: 'Ctrl+1', enabled: splitOpen, run: () => focusPane(0) },
  { id: 'view.focusRightPane', title: 'Focus Right Editor Pane', category: 'View', keys: 'Ctrl+2', enabled: splitOpen, run: () => focusPane(1) },
];

export function registerSplitCommands(): void {
  for (const command of splitCommands) registerCommand(command);
}
