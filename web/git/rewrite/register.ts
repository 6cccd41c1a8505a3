// The history-editing commands of the palette and the Git menu.

import { registerCommand } from '../../app/commands';
import { appStore } from '../../core/store';
import { currentRepo } from '../store';
import { historyCommandReason } from './blockReason';
import { openHistoryEdit, undoLastCommit } from './flows';

function reasonFor(action: 'undo' | 'list'): string | null {
  const repo = currentRepo();
  const busy = appStore.getState().git.busy;
  if (!repo) return historyCommandReason(action, null, busy);
  return historyCommandReason(
    action,
    { branch: repo.branch, operation: repo.operation, hasCommits: repo.head !== null, headParents: repo.headParents ?? 1 },
    busy,
  );
}

export function registerHistoryCommands(): void {
  registerCommand({
    id: 'git.undoLastCommit',
    title: 'Undo Last Commit…',
    category: 'Git',
    enabled: () => reasonFor('undo') === null,
    run: () => {
      const repo = currentRepo();
      return repo ? undoLastCommit(repo.root) : false;
    },
  });
  registerCommand({
    id: 'git.editHistory',
    title: 'Edit History…',
    category: 'Git',
    enabled: () => reasonFor('list') === null,
    run: () => {
      const repo = currentRepo();
      return repo ? openHistoryEdit(repo.root) : false;
    },
  });
}
