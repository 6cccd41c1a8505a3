// The record of branches whose pushed commits were replaced: after a rebase or history edit
// gave commits that were on the remote new ids, the remote branch still holds the old ones,
// and Source Control offers Force Push instead of Pull while the record names the branch.
// A rewrite that stopped part-way is remembered outside the store until it is continued to
// its end or aborted.

import { appStore } from '../core/store';
import type { RepoStatus } from './status';
import { pathKey } from '../core/paths';

// Repository key to branch name: a rewrite of pushed commits that stopped on a conflict.
const pending = new Map<string, string>();

function setRewrote(change: (was: Record<string, string>) => Record<string, string>): void {
  appStore.setState((s) => ({ git: { ...s.git, rewrotePushed: change(s.git.rewrotePushed) } }));
}

/** The branch is checked out, has a live upstream and is behind it: its remote branch holds replaced commits. */
function stillRewritten(status: RepoStatus, branch: string): boolean {
  return status.branch === branch && status.upstream !== null && !status.upstreamGone && status.behind >= 1;
}

/** Remembers a stopped rewrite of the branch's pushed commits. */
export function pendingRewrite(root: string, branch: string): void {
  pending.set(pathKey(root), branch);
}

/** Forgets a stopped rewrite (the operation was aborted). */
export function forgetPendingRewrite(root: string): void {
  pending.delete(pathKey(root));
}

/** Records the branch as rewritten when the status shows its upstream behind it. */
export function markRewritten(root: string, status: RepoStatus, branch: string): void {
  if (!stillRewritten(status, branch)) return;
  const k = pathKey(root);
  appStore.setState((s) => ({
    git: { ...s.git, repos: { ...s.git.repos, [k]: status }, rewrotePushed: { ...s.git.rewrotePushed, [k]: branch } },
  }));
}

/** After Continue: a stopped rewrite that is now finished is recorded. */
export function rewriteContinued(root: string, status: RepoStatus): void {
  const k = pathKey(root);
  const branch = pending.get(k);
  if (branch === undefined || status.operation) return;
  pending.delete(k);
  markRewritten(root, status, branch);
}

/** Forgets the record of a repository (a force push replaced the remote branch). */
export function clearRewritten(root: string): void {
  const k = pathKey(root);
  if (!(k in appStore.getState().git.rewrotePushed)) return;
  setRewrote((was) => {
    const next = { ...was };
    delete next[k];
    return next;
  });
}

/** Drops every entry whose repository is gone from the store or no longer meets the condition. */
export function pruneRewritten(): void {
  const { repos, rewrotePushed } = appStore.getState().git;
  const stale = Object.entries(rewrotePushed).filter(([k, branch]) => !repos[k] || !stillRewritten(repos[k], branch));
  if (stale.length === 0) return;
  setRewrote((was) => {
    const next = { ...was };
    for (const [k] of stale) delete next[k];
    return next;
  });
}

/** Keeps the record pruned on every change of git's record; answers the removal. */
export function installRewriteRecord(): () => void {
  return appStore.subscribe((s, old) => {
    if (s.git !== old.git) pruneRewritten();
  });
}

/** For tests: nothing pending. */
export function resetRewrittenForTests(): void {
  pending.clear();
}
