// The history-editing and commit-action flows: each loads what it needs fresh, checks it,
// asks, runs one back-end call under the busy label and the unsaved-tab guard, and reports.
// One git action at a time: every flow refuses while `busy` is set.

import { ask, type Choice } from '../../core/dialogs';
import { appStore } from '../../core/store';
import { showPanel } from '../../app/panels';
import { guard, guardRecord, rewrite, unsavedInRepo, type GuardRecord } from '../actions/guard';
import { askCleanState, cleanGuard } from '../startGuard';
import { git } from '../api';
import { runStart } from '../mergeFlows';
import { trackedChangeCount } from '../mergeTexts';
import { forgetPendingRewrite, markRewritten, pendingRewrite, rewriteContinued } from '../rewritten';
import type { RepoStatus } from '../status';
import { key, run, setGit, toast } from '../store';
import { lostEditsText } from '../guards';
import { cleanGitError, conflictsAgainText, operationDoneText, operationTextsOf } from '../texts';
import { openGraph } from '../graph/open';
import { historyBlockReason, NOT_ON_BRANCH, rangeEditContext, type HistoryAction } from './blockReason';
import {
  commitActionBusyText,
  commitActionDescriptor,
  commitActionDoneText,
  type CommitActionName,
} from './commitActions';
import { buildPlan, singleCommitRows, type PlanRow } from './planRows';
import type { HistoryCommit, HistoryRange } from './records';

export type { PlanRow };
import { movedText, rewriteDoneText, rewriteQuestion, type RewriteKind, type RewriteQuestionInput } from './rewriteTexts';

export const ANOTHER_ACTION_NOTICE = 'Another git action is running.';
const LIST_MAX = 100;

function busyNow(): string | null {
  return appStore.getState().git.busy;
}

async function freshStatus(root: string): Promise<RepoStatus | null> {
  return git.status<RepoStatus>(root).catch(() => null);
}

function withStop(text: string): string {
  return /[.!?…]$/.test(text) ? text : `${text}.`;
}

async function confirm(q: { title: string; text: string; button: string; danger: boolean }): Promise<boolean> {
  const choices: Choice<boolean>[] = [
    { label: q.button, kind: q.danger ? 'danger' : 'primary', default: !q.danger, value: true },
    { label: 'Cancel', cancel: true, default: q.danger, value: false },
  ];
  return (await ask<boolean, boolean>(q.title, q.text, choices, false)) === true;
}

// ---- Commit actions ----

/** Runs one action on a commit under its guard and busy text; true when the command answered. */
export async function commitAction(root: string, action: CommitActionName, sha: string, name: string | null = null): Promise<boolean> {
  if (busyNow()) {
    toast(ANOTHER_ACTION_NOTICE, 'info', 4000);
    return false;
  }
  const op = commitActionDescriptor(action, sha, name);
  const label = commitActionBusyText(action);
  const call = () => git.commitAction(root, action, sha, name);
  if (action === 'branch' || action === 'tag') {
    return (await run(label, call)) !== undefined;
  }
  const record = action === 'reset-hard' ? guardRecord(root, op, unsavedInRepo(root)) : await guard(root, op);
  if (!record) return false;
  return (await rewrite(record, label, call)) !== undefined;
}

/** The notice after an action answered. */
export function reportCommitAction(action: CommitActionName, short: string, name: string | null): void {
  toast(commitActionDoneText(action, short, name), 'success', 3000);
}

// ---- Continue, skip, abort ----

/** Continues or skips the step the operation stopped on. */
export async function continueOperation(root: string, operation: string, how: 'continue' | 'skip'): Promise<void> {
  const t = operationTextsOf(operation);
  const cap = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
  if (how === 'skip') {
    const ok = await confirm({
      title: `Skip this ${t.item}?`,
      text: `The ${t.item} ${t.noun} stopped on is left out: its changes will not be on the branch. ${cap(t.noun)} then carries on with the rest.`,
      button: `Skip ${cap(t.item)}`,
      danger: true,
    });
    if (!ok) return;
  }
  const record = await guard(root, { kind: 'continue', noun: t.noun });
  if (!record) return;
  const answer = await rewrite(record, how === 'skip' ? 'Skipping…' : 'Continuing…', () => git.continueOp(root, how));
  if (answer === undefined) return;
  if (answer.endsWith(':conflicts')) {
    const op = answer.slice(0, -':conflicts'.length) || operation;
    toast(conflictsAgainText(op, how), 'info', 5000);
    showPanel('git');
    return;
  }
  const status = await freshStatus(root);
  toast(operationDoneText(answer || operation, how, Boolean(status?.operation)), 'success', 3500);
  if (status) rewriteContinued(root, status);
}

/** Aborts the operation in progress after asking. */
export async function abortOperation(root: string, operation: string): Promise<void> {
  const t = operationTextsOf(operation);
  const unsaved = unsavedInRepo(root);
  const note = lostEditsText('abort', unsaved);
  const ok = await confirm({
    title: `Abort ${t.noun}?`,
    text: `Everything goes back to how it was before ${t.noun} started. Conflict resolutions made so far are discarded.${note ? ` ${note}` : ''}`,
    button: t.abortLabel,
    danger: true,
  });
  if (!ok) return;
  const answer = await rewrite(guardRecord(root, { kind: 'abort', noun: t.noun }, unsaved), 'Aborting…', () => git.abort(root));
  if (answer === undefined) return;
  toast(operationDoneText(answer || operation, 'abort'), 'info', 3000);
  forgetPendingRewrite(root);
}

// ---- Loading a range ----

interface Loaded {
  status: RepoStatus;
  range: HistoryRange;
  branch: string;
}

type RangeCheck = (range: HistoryRange) => string | null;

async function loadRange(root: string, from: string | null, check: RangeCheck, clean: boolean): Promise<Loaded | null> {
  if (busyNow()) {
    toast(ANOTHER_ACTION_NOTICE, 'info', 4000);
    return null;
  }
  let status: RepoStatus | null;
  let range: HistoryRange;
  try {
    status = await git.status<RepoStatus>(root);
    if (!status) throw new Error('The open folder is not in a git repository');
    range = await git.historyRange<HistoryRange>(root, from);
  } catch (e) {
    toast(cleanGitError(e), 'error', 8000);
    return null;
  }
  let reason = check(range);
  if (!reason && range.total > range.commits.length)
    reason = `There are ${range.total} commits from that one to the tip, and at most ${range.commits.length} are rewritten at a time: pick a more recent commit`;
  if (!reason && !range.branch) reason = NOT_ON_BRANCH;
  if (reason || !range.branch) {
    toast(withStop(reason ?? NOT_ON_BRANCH), 'info', 6000);
    return null;
  }
  const n = trackedChangeCount(status);
  if (clean && n > 0) {
    await askCleanState('history', n);
    return null;
  }
  return { status, range, branch: range.branch };
}

const oldest = (range: HistoryRange): HistoryCommit => range.commits[range.commits.length - 1];
const rangeCheck =
  (action: HistoryAction, parent: HistoryCommit | null = null): RangeCheck =>
  (range) =>
    range.commits.length === 0
      ? historyBlockReason(action, { parents: [] }, { ...rangeEditContext(range, parent), onBranch: false })
      : historyBlockReason(action, oldest(range), rangeEditContext(range, parent));

// ---- Running ----

type RewriteOutcome = 'done' | 'stopped' | 'failed' | 'moved' | 'cancelled';

interface RewriteRun {
  root: string;
  record: GuardRecord;
  busy: string;
  branch: string;
  fromList: boolean;
  pushed: boolean;
  call: () => Promise<string>;
}

/** Runs a rewrite through the start runner; a branch that moved is caught before the error notice. */
export async function runRewrite(r: RewriteRun): Promise<Exclude<RewriteOutcome, 'cancelled'>> {
  let moved = false;
  const outcome = await runStart(r.root, r.record, r.busy, async () => {
    try {
      return await r.call();
    } catch (e) {
      if (!cleanGitError(e).includes('ombrix-moved') && !String((e as Error)?.message ?? e).includes('ombrix-moved')) throw e;
      moved = true;
      return '';
    }
  });
  if (moved) {
    toast(movedText(r.branch, r.fromList), 'error', 8000);
    return 'moved';
  }
  if (outcome === 'stopped' && r.pushed) pendingRewrite(r.root, r.branch);
  return outcome;
}

interface Report {
  kind: RewriteKind;
  root: string;
  branch: string;
  oldTip: string;
  count: number;
  summary: string;
  parentSummary: string;
  pushed: boolean;
  pushedOn: string | null;
}

async function reportDone(r: Report): Promise<void> {
  const status = await freshStatus(r.root);
  const pushed = r.pushed
    ? { upstream: status && status.upstream && !status.upstreamGone ? status.upstream : null, pushedOn: r.pushedOn }
    : null;
  toast(rewriteDoneText({ ...r, pushed }), 'success', r.pushed ? 9000 : 5000);
  if (r.pushed && status) markRewritten(r.root, status, r.branch);
}

async function runPlan(
  root: string,
  loaded: Loaded,
  rows: readonly PlanRow[],
  kind: RewriteKind,
  busy: string,
  fromList: boolean,
  extra: { commit?: HistoryCommit; parent?: HistoryCommit | null } = {},
): Promise<RewriteOutcome> {
  const { range, branch } = loaded;
  const plan = buildPlan(rows, range.commits, range.base?.sha ?? null);
  if (!plan) {
    toast('Nothing would change.', 'info', 3000);
    return 'cancelled';
  }
  const record = await cleanGuard(root, { kind: 'history', branch }, 'history');
  if (!record) return 'cancelled';
  const below = plan.base === null ? null : plan.base === range.base?.sha ? range.base.short : plan.base.slice(0, 7);
  const pushed = plan.lines.some((l) => l.commit.pushed);
  const input: RewriteQuestionInput = {
    kind,
    branch,
    tip: range.tip.slice(0, 7),
    commit: extra.commit ?? null,
    parent: extra.parent ?? null,
    lines: plan.lines,
    below,
    pushedOn: range.pushedOn,
  };
  if (!(await confirm(rewriteQuestion(input)))) return 'cancelled';
  const outcome = await runRewrite({
    root,
    record,
    busy,
    branch,
    fromList,
    pushed,
    call: () => git.historyRewrite(root, 'plan', range.tip, plan.base, plan.steps),
  });
  if (outcome === 'done')
    await reportDone({
      kind,
      root,
      branch,
      oldTip: range.tip,
      count: plan.lines.length,
      summary: extra.commit?.summary ?? '',
      parentSummary: extra.parent?.summary ?? '',
      pushed,
      pushedOn: range.pushedOn,
    });
  return outcome;
}

// ---- The flows ----

/** Takes the tip commit back, its changes staged; true when done. */
export async function undoLastCommit(root: string): Promise<boolean> {
  const loaded = await loadRange(root, 'HEAD', rangeCheck('undo'), false);
  if (!loaded) return false;
  const { range, branch } = loaded;
  const commit = range.commits[0];
  if (!commit) return false;
  const q = rewriteQuestion({ kind: 'undo', branch, tip: range.tip.slice(0, 7), commit, parent: null, lines: [], below: null, pushedOn: range.pushedOn });
  if (!(await confirm(q))) return false;
  const outcome = await runRewrite({
    root,
    record: guardRecord(root, { kind: 'undo', branch }, []),
    busy: 'Undoing…',
    branch,
    fromList: false,
    pushed: commit.pushed,
    call: () => git.historyRewrite(root, 'undo', range.tip),
  });
  if (outcome !== 'done') return false;
  setGit({ undone: { root, message: commit.message } });
  await reportDone({ kind: 'undo', root, branch, oldTip: range.tip, count: 1, summary: commit.summary, parentSummary: '', pushed: commit.pushed, pushedOn: range.pushedOn });
  return true;
}

/** Gives a commit a new message; true when done or stopped. */
export async function rewordCommit(root: string, sha: string, typed: string): Promise<boolean> {
  const text = typed.replace(/\r/g, '').trim();
  const loaded = await loadRange(root, sha, rangeCheck('reword'), false);
  if (!loaded) return false;
  const { range, branch } = loaded;
  const commit = oldest(range);
  if (!text) {
    toast('A commit needs a message.', 'info', 3000);
    return false;
  }
  if (text === commit.message.replace(/\r/g, '').trim()) {
    toast('The message is unchanged.', 'info', 3000);
    return false;
  }
  if (range.commits.length > 1) {
    if (trackedChangeCount(loaded.status) > 0) {
      await askCleanState('history', trackedChangeCount(loaded.status));
      return false;
    }
    const outcome = await runPlan(root, loaded, singleCommitRows(range.commits, 'reword', text), 'reword', 'Rewording…', false, { commit });
    return outcome === 'done' || outcome === 'stopped';
  }
  const line = { commit, what: 'reworded' as const, detail: text.split('\n')[0] };
  const q = rewriteQuestion({ kind: 'reword', branch, tip: range.tip.slice(0, 7), commit, parent: null, lines: [line], below: range.base?.short ?? null, pushedOn: range.pushedOn });
  if (!(await confirm(q))) return false;
  const outcome = await runRewrite({
    root,
    record: guardRecord(root, { kind: 'reword-tip', branch }, []),
    busy: 'Rewording…',
    branch,
    fromList: false,
    pushed: commit.pushed,
    call: () => git.historyRewrite(root, 'reword', range.tip, null, [], text),
  });
  if (outcome === 'done')
    await reportDone({ kind: 'reword', root, branch, oldTip: range.tip, count: 1, summary: commit.summary, parentSummary: '', pushed: commit.pushed, pushedOn: range.pushedOn });
  return outcome === 'done' || outcome === 'stopped';
}

/** Removes a commit and its changes from the branch; true when done. */
export async function dropCommit(root: string, sha: string): Promise<boolean> {
  const loaded = await loadRange(root, sha, rangeCheck('drop'), true);
  if (!loaded) return false;
  const commit = oldest(loaded.range);
  return (await runPlan(root, loaded, singleCommitRows(loaded.range.commits, 'drop'), 'drop', 'Dropping…', false, { commit })) === 'done';
}

/** Folds a commit into its parent with the given message; true when done or stopped. */
export async function squashCommit(root: string, sha: string, typed: string): Promise<boolean> {
  let first: HistoryRange;
  try {
    first = await git.historyRange<HistoryRange>(root, sha);
  } catch (e) {
    toast(cleanGitError(e), 'error', 8000);
    return false;
  }
  const commit = first.commits[first.commits.length - 1];
  const reason = commit ? historyBlockReason('squash', commit, rangeEditContext(first)) : null;
  if (!commit || reason || commit.parents.length !== 1) {
    toast(withStop(reason ?? 'This is the first commit: it has no parent.'), 'info', 6000);
    return false;
  }
  let parent: HistoryCommit | null = null;
  const loaded = await loadRange(
    root,
    commit.parents[0],
    (range) => {
      parent = oldest(range) ?? null;
      const above = { ...range, commits: range.commits.slice(0, -1) };
      return historyBlockReason('squash', commit, rangeEditContext(above, parent));
    },
    true,
  );
  if (!loaded || !parent) return false;
  const cs = loaded.range.commits;
  const text = typed.replace(/\r/g, '').trim();
  if (cs.length < 2 || cs[cs.length - 1].sha !== commit.parents[0] || cs[cs.length - 2].sha !== commit.sha || !text) {
    if (!text) toast('A commit needs a message.', 'info', 3000);
    return false;
  }
  const outcome = await runPlan(root, loaded, singleCommitRows(cs, 'squash', text), 'squash', 'Squashing…', false, { commit, parent });
  return outcome === 'done' || outcome === 'stopped';
}

/**
 * Checks a reword or a squash into the parent from the graph and loads what the message strip
 * needs: the commit, and its parent for a squash. Null after a notice.
 */
export async function loadEditCommit(
  root: string,
  sha: string,
  kind: 'reword' | 'squash',
): Promise<{ commit: HistoryCommit; parent: HistoryCommit | null } | null> {
  if (busyNow()) {
    toast(ANOTHER_ACTION_NOTICE, 'info', 4000);
    return null;
  }
  const rangeFrom = async (from: string): Promise<HistoryRange | null> => {
    try {
      return await git.historyRange<HistoryRange>(root, from);
    } catch (e) {
      toast(cleanGitError(e), 'error', 8000);
      return null;
    }
  };
  const refuse = (reason: string) => {
    toast(withStop(reason), 'info', 6000);
    return null;
  };
  const range = await rangeFrom(sha);
  if (!range) return null;
  const reason = rangeCheck(kind)(range) ?? (range.branch ? null : NOT_ON_BRANCH);
  if (reason) return refuse(reason);
  const commit = oldest(range);
  if (commit?.sha !== sha) return refuse(NOT_ON_BRANCH);
  if (kind === 'reword') return { commit, parent: null };
  const below = await rangeFrom(commit.parents[0]);
  if (!below) return null;
  const parent = below.commits.length > 0 ? oldest(below) : null;
  if (!parent || parent.sha !== commit.parents[0]) return refuse('This is the first commit: it has no parent.');
  const parentReason = historyBlockReason('squash', commit, rangeEditContext(range, parent));
  return parentReason ? refuse(parentReason) : { commit, parent };
}

/** Opens the history list from a commit, or from the oldest unpushed commit; true when opened. */
export async function openHistoryEdit(root: string, sha?: string): Promise<boolean> {
  let start = sha;
  if (!start) {
    const status = await freshStatus(root);
    const reason = status
      ? historyBlockReason('list', { parents: [''] }, { branch: status.branch, operation: status.operation, busy: busyNow(), onBranch: true, mergeAfter: null, parentMerge: false })
      : 'The open folder is not in a git repository';
    if (reason) {
      toast(withStop(reason), 'info', 6000);
      return false;
    }
    let range: HistoryRange;
    try {
      range = await git.historyRange<HistoryRange>(root, null);
    } catch (e) {
      toast(cleanGitError(e), 'error', 8000);
      return false;
    }
    let expected = range.tip;
    for (const c of range.commits.slice(0, LIST_MAX)) {
      if (c.sha !== expected || c.parents.length > 1) break;
      start = c.sha;
      expected = c.parents[0];
    }
    if (!start) {
      const branch = range.branch ?? status?.branch ?? '';
      toast(
        range.total === 0
          ? `Every commit on ${branch} is already pushed. To rewrite pushed commits, right-click a commit in the graph and choose Edit History from Here…`
          : `The last commit on ${branch} is a merge commit: there is nothing after it to edit here.`,
        'info',
        9000,
      );
      return false;
    }
  }
  const loaded = await loadRange(
    root,
    start,
    (range) => (range.total > LIST_MAX ? `That is ${range.total} commits. The list takes at most ${LIST_MAX}: pick a more recent commit.` : rangeCheck('list')(range)),
    true,
  );
  if (!loaded) return false;
  openGraph(root);
  setGit((s) => ({ historyEdit: { root, range: loaded.range, seq: (s.historyEdit?.seq ?? 0) + 1 } }));
  return true;
}

export function closeHistoryEdit(root: string): void {
  setGit((s) => (s.historyEdit && key(s.historyEdit.root) === key(root) ? { historyEdit: null } : {}));
}

/** Runs the list's plan against a fresh range. */
export async function runHistoryEdit(root: string, range: HistoryRange, rows: readonly PlanRow[]): Promise<RewriteOutcome> {
  const loaded = await loadRange(root, oldest(range).sha, rangeCheck('list'), true);
  if (!loaded) return 'failed';
  if (loaded.range.tip !== range.tip) {
    toast(movedText(loaded.branch, true), 'error', 8000);
    return 'moved';
  }
  const pushed = new Map(loaded.range.commits.map((c) => [c.sha, c.pushed]));
  const fresh = rows.map((r) => ({ ...r, commit: { ...r.commit, pushed: pushed.get(r.commit.sha) ?? r.commit.pushed } }));
  const outcome = await runPlan(root, { ...loaded, range }, fresh, 'plan', 'Rewriting history…', true);
  if (outcome === 'done' || outcome === 'stopped') closeHistoryEdit(root);
  return outcome;
}
