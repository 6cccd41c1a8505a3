// The commands of comparisons and of the merge view, and the merge tab's kind.

import { registerCommand } from '../app/commands';
import { appStore } from '../core/store';
import { samePath } from '../core/paths';
import { registerTabKind } from '../documents';
import { editor, type ConflictChoice } from '../editor';
import {
  changeAtCursor,
  commandPath,
  compareWithBranch,
  compareWithHead,
  fileCommandEnabled,
  gotoChange,
  peekChange,
  revertChange,
  setCompareFrom,
} from './compareFlows';
import { showHistory } from './history';
import {
  acceptInMerge,
  activeMergeTab,
  askCloseMerge,
  cancelMerge,
  completeMerge,
  disposeMerge,
  gotoMergeConflict,
  mergeConflictAtCursor,
  mergeViewBlocked,
  noConflictAtCursor,
  openMergeView,
} from './merge';
import { revisionSlot } from './slots';
import { currentRepo } from './store';
import { acceptAll, acceptAtCursor, activeTextEditor, conflictCommandGuard, editorConflicts, gotoTextConflict } from './textConflicts';

/** The file "Open in Merge View" acts on: a path, {path}, {docId}, else the active document's. */
function mergeViewPath(arg: unknown): string | null {
  return commandPath(arg);
}

function mergeViewEnabled(arg: unknown): boolean {
  const path = mergeViewPath(arg);
  if (!path) return false;
  const tab = appStore.getState().docs.find((d) => d.kind === 'text' && samePath(d.path, path));
  if (tab && editor.stateOf(tab.id)) return mergeViewBlocked(editor.textOf(tab.id)) === null;
  return true;
}

function conflictsEnabled(): boolean {
  if (activeMergeTab()) return true;
  const view = activeTextEditor();
  return view !== null && editorConflicts(view).length > 0;
}

function textTabActive(): boolean {
  return activeTextEditor() !== null;
}

function acceptCommand(choice: ConflictChoice): () => unknown {
  return () => {
    const merge = activeMergeTab();
    if (merge) {
      const index = mergeConflictAtCursor(merge.id);
      if (index < 0) {
        noConflictAtCursor();
        return false;
      }
      return acceptInMerge(merge.id, index, choice);
    }
    const view = activeTextEditor();
    return view ? acceptAtCursor(view, choice) : false;
  };
}

function conflictStep(direction: 1 | -1): () => unknown {
  return () => {
    const merge = activeMergeTab();
    if (merge) return gotoMergeConflict(merge.id, direction);
    const view = activeTextEditor();
    return view ? gotoTextConflict(view, direction) : false;
  };
}

let kindRegistered = false;

/** Registers the comparison and merge-view commands and the merge tab's kind. */
export function registerRevisionCommands(): void {
  if (!kindRegistered) {
    kindRegistered = true;
    registerTabKind('merge', { save: completeMerge, askClose: askCloseMerge, dispose: disposeMerge });
  }
  const git = 'Git';
  registerCommand({
    id: 'git.compareWithHead',
    title: 'Compare with Last Commit (HEAD)',
    category: git,
    enabled: fileCommandEnabled,
    run: (arg) => {
      const path = commandPath(arg);
      return path ? compareWithHead(path) : false;
    },
  });
  registerCommand({
    id: 'git.fileHistory',
    title: 'Show File History',
    category: git,
    enabled: fileCommandEnabled,
    run: (arg) => {
      const path = commandPath(arg);
      return path ? showHistory(path) : false;
    },
  });
  registerCommand({
    id: 'git.compareWithBranch',
    title: 'Compare with Branch…',
    category: git,
    enabled: () => currentRepo() !== null && revisionSlot('pickCompareBranch') !== undefined,
    run: () => {
      const s = appStore.getState();
      const active = s.docs.find((d) => d.id === s.activeId);
      const origin = active?.kind === 'graph' && active.graph ? { root: active.graph.root, sha: 'HEAD' } : null;
      setCompareFrom(origin);
      return revisionSlot('pickCompareBranch')?.(origin);
    },
  });
  registerCommand({
    id: 'git.compareBranchPick',
    title: 'Compare with Branch',
    category: git,
    hidden: true,
    run: (arg) => {
      const name = typeof arg === 'string' ? arg.trim() : '';
      return name === '' ? false : compareWithBranch(name);
    },
  });
  registerCommand({ id: 'git.nextChange', title: 'Next Change', category: git, keys: 'Alt+F5', enabled: textTabActive, run: () => gotoChange(1) });
  registerCommand({ id: 'git.prevChange', title: 'Previous Change', category: git, keys: 'Shift+Alt+F5', enabled: textTabActive, run: () => gotoChange(-1) });
  registerCommand({
    id: 'git.peekChange',
    title: 'Show Change at Cursor',
    category: git,
    enabled: textTabActive,
    run: () => (changeAtCursor() ? peekChange() : false),
  });
  registerCommand({
    id: 'git.revertChange',
    title: 'Revert Change at Cursor',
    category: git,
    enabled: textTabActive,
    run: () => (changeAtCursor() ? revertChange() : false),
  });

  registerCommand({
    id: 'git.openMergeView',
    title: 'Open in Merge View',
    category: git,
    enabled: mergeViewEnabled,
    run: (arg) => {
      const path = mergeViewPath(arg);
      return path ? openMergeView(path) : false;
    },
  });
  registerCommand({
    id: 'git.completeMergeView',
    title: 'Complete Merge (Merge View)',
    category: git,
    enabled: () => activeMergeTab() !== null,
    run: () => {
      const tab = activeMergeTab();
      return tab ? completeMerge(tab.id) : false;
    },
  });
  registerCommand({
    id: 'git.cancelMergeView',
    title: 'Cancel Merge View',
    category: git,
    enabled: () => activeMergeTab() !== null,
    run: () => {
      const tab = activeMergeTab();
      return tab ? cancelMerge(tab.id) : false;
    },
  });
  registerCommand({ id: 'git.nextConflict', title: 'Next Conflict', category: git, keys: 'Alt+F6', enabled: conflictsEnabled, run: conflictStep(1) });
  registerCommand({ id: 'git.prevConflict', title: 'Previous Conflict', category: git, keys: 'Shift+Alt+F6', enabled: conflictsEnabled, run: conflictStep(-1) });
  registerCommand({ id: 'git.acceptCurrent', title: 'Accept Current (Conflict at Cursor)', category: git, enabled: conflictsEnabled, run: acceptCommand('current') });
  registerCommand({ id: 'git.acceptIncoming', title: 'Accept Incoming (Conflict at Cursor)', category: git, enabled: conflictsEnabled, run: acceptCommand('incoming') });
  registerCommand({ id: 'git.acceptBoth', title: 'Accept Both (Conflict at Cursor)', category: git, enabled: conflictsEnabled, run: acceptCommand('both') });
  registerCommand({
    id: 'git.acceptAllCurrent',
    title: 'Accept All Current in This File',
    category: git,
    enabled: conflictsEnabled,
    run: () => conflictCommandGuard((view) => acceptAll(view, 'current')),
  });
  registerCommand({
    id: 'git.acceptAllIncoming',
    title: 'Accept All Incoming in This File',
    category: git,
    enabled: conflictsEnabled,
    run: () => conflictCommandGuard((view) => acceptAll(view, 'incoming')),
  });
}
