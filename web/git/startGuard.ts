// What a merge, rebase or history edit checks before it starts, on top of the git actions'
// guard (actions/guard.ts): whether it may start with uncommitted changes, and, when the guard
// saved tabs into a start that needs a clean tree, a fresh look for changes.

import { ask } from '../core/dialogs';
import { appStore } from '../core/store';
import { showPanel } from '../app/panels';
import { git } from './api';
import { guard, type GuardRecord } from './actions/guard';
import type { GitAction } from './guards';
import { cleanStateDialog, trackedChangeCount, type StartKind } from './mergeTexts';
import type { RepoStatus } from './status';
import { refreshGit } from './store';

/** Merging with uncommitted changes is allowed for this kind of start. */
export function mergeWithChanges(kind: StartKind): boolean {
  return kind === 'merge' && appStore.getState().settings.gitMergeWithChanges === true;
}

/** Asks the clean-state dialog; "Show Source Control" shows the panel. */
export async function askCleanState(kind: StartKind, n: number): Promise<void> {
  const d = cleanStateDialog(kind, n);
  if (await ask<boolean, boolean>(d.title, d.text, d.choices, false)) showPanel('git');
}

/** `guard`, then, when it saved tabs into a start that needs a clean tree, a fresh look for changes. */
export async function cleanGuard(root: string, op: GitAction, kind: StartKind): Promise<GuardRecord | null> {
  const record = await guard(root, op);
  if (!record || record.saved === 0 || mergeWithChanges(kind)) return record;
  const status = await git.status<RepoStatus>(root).catch(() => null);
  const n = status ? trackedChangeCount(status) : 0;
  if (n === 0) return record;
  refreshGit(0);
  await askCleanState(kind, n);
  return null;
}
