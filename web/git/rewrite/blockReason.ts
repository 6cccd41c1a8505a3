// Whether a history action may run on a commit, and the reason it may not: shown as the
// tooltip of a disabled entry or in a notice.

import type { GraphCommit } from '../api';
import { operationTextsOf } from '../texts';
import type { HistoryCommit, HistoryRange } from './records';

export type HistoryAction = 'undo' | 'reword' | 'squash' | 'drop' | 'list';

export interface EditContext {
  branch: string | null;
  operation: string | null;
  busy: string | null;
  onBranch: boolean;
  /** The short id of a merge commit between the commit and the tip. */
  mergeAfter: string | null;
  /** The commit's only parent is a merge. */
  parentMerge: boolean;
}

export const NOT_ON_BRANCH = 'You are not on a branch. Switch to a branch to edit its history.';

export function historyBlockReason(action: HistoryAction, commit: { parents: readonly string[] }, ctx: EditContext): string | null {
  if (ctx.busy) return 'Another git action is running';
  if (ctx.operation) return `Finish or abort ${operationTextsOf(ctx.operation).noun} first`;
  if (!ctx.branch) return NOT_ON_BRANCH;
  if (!ctx.onBranch) return `Only commits on ${ctx.branch} can be edited. Switch to the commit's branch first.`;
  const parents = commit.parents.length;
  if (action === 'undo') {
    if (parents === 0) return 'This is the first commit: there is nothing to go back to.';
    if (parents > 1) return 'The last commit is a merge commit. Use Revert This Commit… to undo it.';
    return null;
  }
  if (parents > 1) return "A merge commit can't be edited here. Use Revert This Commit… to undo it.";
  if (ctx.mergeAfter) return `The merge commit ${ctx.mergeAfter} comes after this commit. Ombrix does not rewrite across a merge.`;
  if (action === 'squash' && parents === 0) return 'This is the first commit: it has no parent.';
  if (action === 'drop' && parents === 0) return "The first commit can't be dropped.";
  if (action === 'squash' && ctx.parentMerge) return 'The parent is a merge commit: nothing can be squashed into it.';
  return null;
}

/** The context of a commit among the graph's loaded rows (stash rows left out). */
export function graphEditContext(
  rows: readonly GraphCommit[],
  sha: string,
  branch: string | null,
  operation: string | null,
  busy: string | null,
): EditContext {
  const list = rows.filter((r) => !r.stash);
  const bySha = new Map(list.map((r) => [r.sha, r]));
  const head = list.find((r) => r.refs.includes('HEAD'));
  const commit = bySha.get(sha);
  const ctx: EditContext = { branch, operation, busy, onBranch: false, mergeAfter: null, parentMerge: false };
  if (commit && commit.parents.length === 1) ctx.parentMerge = (bySha.get(commit.parents[0])?.parents.length ?? 0) > 1;
  if (!head || !commit) return ctx;
  if (head.sha === sha) return { ...ctx, onBranch: true };
  const ancestors = (start: string): Set<string> => {
    const seen = new Set<string>();
    const todo = [start];
    while (todo.length > 0) {
      const s = todo.pop() as string;
      if (seen.has(s)) continue;
      seen.add(s);
      for (const p of bySha.get(s)?.parents ?? []) if (bySha.has(p)) todo.push(p);
    }
    return seen;
  };
  const ofHead = ancestors(head.sha);
  const ofCommit = ancestors(sha);
  ctx.onBranch = ofHead.has(sha);
  for (const r of list) if (ofHead.has(r.sha) && !ofCommit.has(r.sha) && r.parents.length > 1) ctx.mergeAfter = r.short;
  return ctx;
}

/** The context of a loaded range; `parent` is the commit below it when the action needs it. */
export function rangeEditContext(range: HistoryRange, parent: HistoryCommit | null = null): EditContext {
  let mergeAfter: string | null = null;
  for (const c of range.commits.slice(0, -1)) if (c.parents.length > 1) mergeAfter = c.short;
  return {
    branch: range.branch,
    operation: range.operation,
    busy: null,
    onBranch: range.onBranch,
    mergeAfter,
    parentMerge: parent !== null && parent.parents.length > 1,
  };
}

/** The reason the two commands are disabled, from the repository's status; null when enabled. */
export function historyCommandReason(
  action: 'undo' | 'list',
  repo: { branch: string | null; operation: string | null; hasCommits: boolean; headParents?: number } | null,
  busy: string | null,
): string | null {
  if (!repo) return 'The open folder is not in a git repository';
  if (!repo.hasCommits) return 'This repository has no commits yet';
  const parents = action === 'undo' ? (repo.headParents ?? 1) : 1;
  return historyBlockReason(action, { parents: new Array<string>(parents).fill('') }, {
    branch: repo.branch,
    operation: repo.operation,
    busy,
    onBranch: true,
    mergeAfter: null,
    parentMerge: false,
  });
}
