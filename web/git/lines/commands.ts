// The line-staging commands (at the cursor or on the selection of the active
// compare tab) and the inline-blame switch.

import { registerCommand } from '../../app/commands';
import { appStore } from '../../core/store';
import { applyChange, applySelection, canApply, type ActionKind, type LineMode } from './apply';
import { toggleBlame } from './blame';

interface LineCommand {
  id: string;
  title: string;
  keys?: string;
  mode: LineMode;
  kind: ActionKind;
}

const LINE_COMMANDS: LineCommand[] = [
  { id: 'git.stageChange', title: 'Stage Change at Cursor', keys: 'Ctrl+K S', mode: 'stage', kind: 'change' },
  { id: 'git.unstageChange', title: 'Unstage Change at Cursor', keys: 'Ctrl+K U', mode: 'unstage', kind: 'change' },
  { id: 'git.discardChange', title: 'Discard Change at Cursor…', mode: 'discard', kind: 'change' },
  { id: 'git.stageLines', title: 'Stage Selected Lines', keys: 'Ctrl+K L', mode: 'stage', kind: 'lines' },
  { id: 'git.unstageLines', title: 'Unstage Selected Lines', keys: 'Ctrl+K N', mode: 'unstage', kind: 'lines' },
  { id: 'git.discardLines', title: 'Discard Selected Lines…', mode: 'discard', kind: 'lines' },
];

const activeId = () => appStore.getState().activeId;

export function registerLineCommands(): void {
  for (const c of LINE_COMMANDS) {
    registerCommand({
      id: c.id,
      title: c.title,
      category: 'Git',
      ...(c.keys ? { keys: c.keys } : {}),
      enabled: () => {
        const id = activeId();
        return id !== null && canApply(id, c.mode, c.kind);
      },
      run: () => {
        const id = activeId();
        if (id === null || !canApply(id, c.mode, c.kind)) return false;
        void (c.kind === 'change' ? applyChange(id, c.mode) : applySelection(id, c.mode));
        return true;
      },
    });
  }
  registerCommand({
    id: 'git.toggleBlame',
    title: 'Toggle Line Blame',
    category: 'Git',
    dynamicTitle: () => (appStore.getState().git.blameOn ? 'Hide Line Blame' : 'Show Line Blame'),
    run: () => toggleBlame(),
  });
}
