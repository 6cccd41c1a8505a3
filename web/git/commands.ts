// The git commands of the palette and menus that act on the store itself.

import { registerCommand } from '../app/commands';
import { appStore } from '../core/store';
import { registerLineCommands } from './lines/commands';
import { registerSourceControl } from './panel/register';
import { currentRepo, rescanGit, setSourceControlContext } from './store';
import { editorChangeMarkers } from './changeMarkerSlot';
import { openChangeCompare } from './lines/sessions';
import { openGraph, registerGraphCommands } from './graph/open';
import { provideRevisionSlots } from './slots';
import { registerRevisionCommands } from './revisionCommands';
import { registerRefCommands } from './refs/register';
// Merging, rebasing, force pushing and switching.
import { checkout, checkoutRef, forcePush, startMerge, startRebase } from './mergeFlows';
import { forcePushBlockReason, mergeMenuEntries, startBlockReason } from './mergeTexts';
import { setCheckoutRef } from './refs/flows';
import { pickBranch, setPickHooks } from './refs/pick';
import { setMergeMenuEntries } from './refs/refMenu';
// History editing.
import { registerHistoryCommands } from './rewrite/register';

/** A picker row's or menu's text argument (or {name}), trimmed; null when blank or missing. */
function nameArg(arg: unknown): string | null {
  const text = typeof arg === 'string' ? arg : arg && typeof arg === 'object' ? (arg as { name?: unknown }).name : null;
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/**
 * The switch, create, merge, rebase and force-push commands the branch picker and menus run,
 * and what the picker and the ref menu take from the merge flows.
 */
function registerMergeCommands(): void {
  setPickHooks({ startBlockReason });
  setCheckoutRef(checkoutRef);
  setMergeMenuEntries((target, status, busy) =>
    mergeMenuEntries(target, status, busy, status?.branch && target.ref === `refs/heads/${status.branch}` ? 'branch' : null),
  );
  for (const [id, title, kind] of [
    ['git.mergeBranch', 'Merge Branch…', 'merge'],
    ['git.rebaseBranch', 'Rebase onto Branch…', 'rebase'],
  ] as const) {
    registerCommand({
      id,
      title,
      category: 'Git',
      enabled: () => startBlockReason(currentRepo(), kind, appStore.getState().git.busy) === null,
      run: () => pickBranch(kind),
    });
  }
  registerCommand({
    id: 'git.checkoutTo',
    title: 'Switch to Branch',
    category: 'Git',
    hidden: true,
    run: (arg) => {
      const name = nameArg(arg);
      return name === null ? false : checkout(name);
    },
  });
  registerCommand({
    id: 'git.createBranch',
    title: 'Create Branch',
    category: 'Git',
    hidden: true,
    run: (arg) => {
      const name = nameArg(arg);
      return name === null ? false : checkout(name, true);
    },
  });
  const onCurrent = (flow: (root: string, target: string) => Promise<boolean>) => (arg: unknown) => {
    const name = nameArg(arg);
    const repo = currentRepo();
    return name === null || !repo ? false : flow(repo.root, name);
  };
  registerCommand({ id: 'git.mergeRef', title: 'Merge into Current Branch', category: 'Git', hidden: true, run: onCurrent(startMerge) });
  registerCommand({ id: 'git.rebaseOnto', title: 'Rebase Current Branch onto', category: 'Git', hidden: true, run: onCurrent(startRebase) });
  registerCommand({
    id: 'git.forcePush',
    title: 'Force Push (Replace Remote Branch)…',
    category: 'Git',
    enabled: () => forcePushBlockReason(currentRepo(), appStore.getState().git.busy) === null,
    run: () => {
      const repo = currentRepo();
      return repo ? forcePush(repo.root) : false;
    },
  });
}

function contextPathOf(arg: unknown): string | null {
  if (typeof arg === 'string' && arg !== '') return arg;
  if (arg && typeof arg === 'object' && typeof (arg as { path?: unknown }).path === 'string') {
    return (arg as { path: string }).path || null;
  }
  return appStore.getState().folder;
}

export function registerGitCommands(): void {
  registerSourceControl();
  registerLineCommands();
  registerCommand({ id: 'git.refresh', title: 'Refresh Git Status', category: 'Git', run: () => rescanGit() });
  registerCommand({
    id: 'git.setContext',
    title: 'Set Folder as Source Control Context',
    category: 'Git',
    enabled: (arg) => contextPathOf(arg) !== null,
    run: (arg) => {
      const path = contextPathOf(arg);
      return path === null ? false : setSourceControlContext(path);
    },
  });
  // The commit graph.
  registerGraphCommands();
  // A branch comparison shows its pair in the graph tab and picks its branch in the picker;
  // Next/Previous Change walk the editor's change markers; a working-tree change opens in
  // the line-staging compare tab.
  provideRevisionSlots({
    openGraph,
    pickCompareBranch: (origin) => pickBranch('compare', origin),
    changeMarkers: editorChangeMarkers,
    openChangeCompare,
  });
  // Comparisons and the merge view.
  registerRevisionCommands();
  registerRefCommands();
  registerMergeCommands();
  registerHistoryCommands();
}
