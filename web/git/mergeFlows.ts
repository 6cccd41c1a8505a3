// The merge, rebase, force-push and switch flows: each checks that it may start, asks the
// back end for a preview, turns it into a question, guards unsaved tabs, runs the operation
// under the busy label and reports how it ended (done, stopped on a conflict, or failed).
// One git action at a time: every start checks `busy`, and `run` holds it until the end.

import { ask } from '../core/dialogs';
import { appStore } from '../core/store';
import { showPanel } from '../app/panels';
import { guard, rewrite, type GuardRecord } from './actions/guard';
import { askCleanState, cleanGuard, mergeWithChanges } from './startGuard';
import { git } from './api';
import {
  asMergeTarget,
  busyLabels,
  forcePushBlockReason,
  forcePushDoneText,
  forcePushQuestion,
  mergeDoneText,
  mergeQuestion,
  reasonNotice,
  rebaseDoneText,
  rebaseQuestion,
  startBlockReason,
  switchOperation,
  switchedText,
  trackedChangeCount,
  type ForcePushPreview,
  type MergeChoice,
  type MergePreview,
  type MergeTarget,
  type Question,
  type RebaseChoice,
  type StartKind,
} from './mergeTexts';
import { clearRewritten, markRewritten, pendingRewrite } from './rewritten';
import type { RepoStatus } from './status';
import { cleanGitError } from './texts';
import { currentRepo, key, markChecked, run, toast } from './store';

/** How a merge, rebase or history edit ended. */
export type StartOutcome = 'done' | 'stopped' | 'failed';

async function freshStatus(root: string): Promise<RepoStatus | null> {
  return git.status<RepoStatus>(root).catch(() => null);
}

function storeStatus(status: RepoStatus): void {
  const k = key(status.root);
  appStore.setState((s) => ({ git: { ...s.git, repos: { ...s.git.repos, [k]: status } } }));
}

function busyNow(): string | null {
  return appStore.getState().git.busy;
}

/** The first step of a merge or rebase: a fresh status when the start may go on, else null after saying why. */
export async function prepareStart(root: string, kind: StartKind): Promise<RepoStatus | null> {
  const status = await freshStatus(root);
  const reason = startBlockReason(status, kind, busyNow());
  if (reason || !status) {
    if (reason) toast(reasonNotice(reason), 'info', 4000);
    return null;
  }
  const n = trackedChangeCount(status);
  if (n > 0 && !mergeWithChanges(kind)) {
    await askCleanState(kind, n);
    return null;
  }
  return status;
}

async function loadMergePreview(root: string, ref: string): Promise<MergePreview | null> {
  try {
    return await git.mergePreview<MergePreview>(root, ref);
  } catch (e) {
    toast(cleanGitError(e), 'error', 8000);
    return null;
  }
}

/**
 * Runs a merge, rebase or history edit under its guard record. "stopped": git stopped on a
 * conflict and the operation is in progress (Source Control shows it); "failed": nothing changed.
 */
export async function runStart(
  root: string,
  record: GuardRecord,
  label: string,
  action: () => Promise<unknown>,
): Promise<StartOutcome> {
  const answer = await rewrite(record, label, action);
  if (answer !== undefined) return 'done';
  const status = await freshStatus(root);
  if (status?.operation) {
    storeStatus(status);
    showPanel('git');
    return 'stopped';
  }
  return 'failed';
}

async function askQuestion<T>(q: Exclude<Question<T>, { nothing: string }>): Promise<T | null> {
  return ask<T | null, null>(q.title, q.text, q.choices, null);
}

/** Merges a branch, tag, remote branch or commit into the current branch; true when it completed. */
export async function startMerge(root: string, target: string | MergeTarget): Promise<boolean> {
  const t = asMergeTarget(target);
  const status = await prepareStart(root, 'merge');
  if (!status) return false;
  const preview = await loadMergePreview(root, t.ref);
  if (!preview) return false;
  const allow = mergeWithChanges('merge');
  const branch = status.branch;
  const q = mergeQuestion(preview, t.label, branch, allow ? trackedChangeCount(status) : 0);
  if ('nothing' in q) {
    toast(q.nothing, 'info', 4000);
    return false;
  }
  const record = await cleanGuard(root, { kind: 'merge', name: t.label, branch: branch ?? undefined }, 'merge');
  if (!record) return false;
  const choice = await askQuestion<MergeChoice>(q);
  if (choice === null) return false;
  const outcome = await runStart(root, record, busyLabels.merge, () => git.merge(root, preview.target, choice, allow));
  if (outcome !== 'done') return false;
  toast(mergeDoneText(choice, preview, t.label, branch), 'success', 4000);
  return true;
}

/** Rebases the current branch onto a target; true when it completed. */
export async function startRebase(root: string, target: string | MergeTarget): Promise<boolean> {
  const t = asMergeTarget(target);
  const status = await prepareStart(root, 'rebase');
  if (!status) return false;
  const preview = await loadMergePreview(root, t.ref);
  const branch = status.branch;
  if (!preview || !branch) return false;
  const q = rebaseQuestion(preview, t.label, branch);
  if ('nothing' in q) {
    toast(q.nothing, 'info', 4000);
    return false;
  }
  const record = await cleanGuard(root, { kind: 'rebase', name: t.label, branch }, 'rebase');
  if (!record) return false;
  const choice = await askQuestion<RebaseChoice>(q);
  if (choice === null) return false;
  const rewrites =
    choice === 'rebase' && (preview.pushed > 0 || appStore.getState().git.rewrotePushed[key(root)] === branch);
  const outcome = await runStart(root, record, busyLabels.rebase, () =>
    choice === 'ff' ? git.merge(root, preview.target, 'ff-only', false) : git.rebase(root, preview.target),
  );
  if (outcome === 'stopped' && rewrites) pendingRewrite(root, branch);
  if (outcome !== 'done') return false;
  toast(rebaseDoneText(choice, preview, t.label, branch), 'success', 4000);
  if (rewrites) {
    const after = await freshStatus(root);
    if (after) markRewritten(root, after, branch);
  }
  return true;
}

/** Replaces the current branch's remote branch with it after showing what would be lost; true when it did. */
export async function forcePush(root: string): Promise<boolean> {
  const status = await freshStatus(root);
  const reason = forcePushBlockReason(status, busyNow());
  if (reason || !status) {
    if (reason) toast(reasonNotice(reason), 'info', 4000);
    return false;
  }
  let preview: ForcePushPreview;
  try {
    preview = await git.forcePushPreview<ForcePushPreview>(root);
  } catch (e) {
    toast(cleanGitError(e), 'error', 8000);
    return false;
  }
  const q = forcePushQuestion(preview);
  if ('nothing' in q) {
    toast(q.nothing, 'info', 4000);
    return false;
  }
  if ((await askQuestion<true>(q)) !== true) return false;
  const done = await run(busyLabels.push, () => git.remote(root, 'push-force'));
  if (done === undefined) return false;
  clearRewritten(root);
  markChecked(root, null);
  toast(forcePushDoneText(preview), 'success', 4000);
  return true;
}

/** Switches the current repository to a branch, or creates one at the current commit and switches to it. */
export async function checkout(name: string, create = false): Promise<void> {
  const repo = currentRepo();
  if (!repo) return;
  const root = repo.root;
  let done: null | undefined;
  if (create) {
    done = await run(busyLabels.creating(name), () => git.checkout(root, name, true));
  } else {
    const record = await guard(root, switchOperation(repo, name));
    if (!record) return;
    done = await rewrite(record, busyLabels.switching(name), () => git.checkout(root, name));
  }
  if (done !== undefined) toast(switchedText(name, create), 'success', 2500);
}

/** Switches a repository to a branch from the graph or a branch chip; true when it switched. */
export async function checkoutRef(root: string, name: string): Promise<boolean> {
  const repo = appStore.getState().git.repos[key(root)] ?? { remotes: [] };
  const record = await guard(root, switchOperation(repo, name));
  if (!record) return false;
  return (await rewrite(record, busyLabels.switching(name), () => git.checkout(root, name))) !== undefined;
}
