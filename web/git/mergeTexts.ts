// The words of merging, rebasing, force pushing and switching: whether one may start, the
// question each preview turns into, the notice when it is done, and the menu entries of a
// commit or ref. Pure functions of the back end's answers; mergeFlows.ts asks and runs.

import type { Choice } from '../core/dialogs';
import { parseRefDecorations } from './graph/refs';
import type { RepoStatus } from './status';
import { countText, finishFirstText } from './texts';

/** A commit of a preview's list. */
export interface CommitSummary {
  sha: string;
  short: string;
  summary: string;
}

/** What merging or rebasing onto a target would do (`git_merge_preview`). */
export interface MergePreview {
  /** The full ref name, or the full id of a plain commit: what the operation is sent. */
  target: string;
  kind: 'branch' | 'remote' | 'tag' | 'commit';
  sha: string;
  short: string;
  summary: string;
  /** Commits of HEAD the target lacks: what a rebase replays. */
  ahead: number;
  /** Commits of the target HEAD lacks: what a merge brings in. */
  behind: number;
  merges: number;
  pushed: number;
  pushedOn: string | null;
  pushedCommits: CommitSummary[];
}

/** What a force push would throw away (`git_force_push_preview`). */
export interface ForcePushPreview {
  branch: string;
  upstream: string;
  lost: number;
  commits: CommitSummary[];
}

/** What a merge or rebase is told to join: the ref sent, the label shown, and whether the label is a name. */
export interface MergeTarget {
  ref: string;
  label: string;
  named: boolean;
}

/** A question with its choices, or the notice that there is nothing to do. */
export type Question<T> = { title: string; text: string; choices: Choice<T | null>[] } | { nothing: string };

export type StartKind = 'merge' | 'rebase' | 'history';
export type MergeChoice = 'ff-only' | 'no-ff';
export type RebaseChoice = 'ff' | 'rebase';

/** The Cancel of every question: Enter and Escape both take it. */
export const cancelChoice: Choice<null> = { label: 'Cancel', cancel: true, default: true, value: null };

/** A text stands for a named target; a target object is kept as it is. */
export function asMergeTarget(target: string | MergeTarget): MergeTarget {
  return typeof target === 'string' ? { ref: target, label: target, named: true } : target;
}

const NO_REPOSITORY = 'The open folder is not in a git repository';
const BUSY = 'Another git action is running';

/** Why a merge, rebase or history edit cannot start now, or null. */
export function startBlockReason(status: RepoStatus | null, kind: StartKind, busy: string | null): string | null {
  if (!status) return NO_REPOSITORY;
  if (busy) return BUSY;
  if (status.operation) return finishFirstText(status.operation);
  if (!status.head) return 'This repository has no commits yet';
  if (kind === 'rebase' && !status.branch) return 'Switch to a branch first: a rebase moves a branch';
  return null;
}

/** Why a force push cannot start now, or null. */
export function forcePushBlockReason(status: RepoStatus | null, busy: string | null): string | null {
  if (!status) return NO_REPOSITORY;
  if (busy) return BUSY;
  if (status.operation) return finishFirstText(status.operation);
  if (!status.branch) return 'You are not on a branch';
  if (!status.upstream || status.upstreamGone) return `${status.branch} has no remote branch to replace`;
  return null;
}

/** A block reason as its notice says it. */
export function reasonNotice(reason: string): string {
  return `${reason}.`;
}

/** The changed files of the status that git tracks. */
export function trackedChangeCount(status: RepoStatus): number {
  return status.files.filter((f) => !f.untracked).length;
}

/** The first twelve commits, "short  subject" a line, then a line for the rest of `total`. */
export function commitListText(commits: readonly CommitSummary[], total: number): string {
  const shown = commits.slice(0, 12);
  const lines = shown.map((c) => `${c.short}  ${c.summary}`);
  const all = Math.max(total, commits.length);
  if (all > shown.length) lines.push(`and ${all - shown.length} more`);
  return lines.join('\n');
}

/** What the target is when it is not a local branch (begins with a blank), or "". */
export function targetNote(preview: MergePreview, label: string, operation: 'merge' | 'rebase'): string {
  switch (preview.kind) {
    case 'remote':
      return ` ${label} is used as it was last fetched: nothing is fetched and no local branch is created.`;
    case 'tag':
      return ` The commit the tag points at (${preview.short} "${preview.summary}") ${operation === 'merge' ? 'is merged' : 'is the new base'}.`;
    case 'commit':
      return ` ${preview.short} is "${preview.summary}".`;
    default:
      return '';
  }
}

/** The warning about uncommitted changes kept through a merge, or "". */
export function uncommittedNote(n: number): string {
  if (n <= 0) return '';
  if (n === 1) {
    return '\n\nYour uncommitted change stays as it is: git refuses the merge if it would change that file. If the merge stops on a conflict, Abort may not be able to bring it back exactly; commit or stash it first to be safe.';
  }
  return `\n\nYour ${n} uncommitted changes stay as they are: git refuses the merge if it would change those files. If the merge stops on a conflict, Abort may not be able to bring them back exactly; commit or stash them first to be safe.`;
}

/** The question before merging; `n` counts the uncommitted changes kept (0 when they are not allowed). */
export function mergeQuestion(
  preview: MergePreview,
  label: string,
  branch: string | null,
  n: number,
): Question<MergeChoice> {
  const into = branch ?? 'the current commit';
  if (preview.behind === 0) return { nothing: `${branch ?? 'The current commit'} already contains ${label}: nothing to merge.` };
  const title = `Merge ${label} into ${into}?`;
  let tail = targetNote(preview, label, 'merge');
  if (!branch) tail += ' You are not on a branch, so the result belongs to no branch until you create one.';
  tail += uncommittedNote(n);
  if (preview.ahead === 0) {
    const text =
      (branch ? `${branch} has no commits of its own` : `There are no commits here that ${label} lacks`) +
      `, so ${branch ?? 'you'} can simply move forward by ${countText(preview.behind, 'commit')} (a fast-forward). Or a merge commit can record that ${label} was a separate branch.` +
      tail +
      '\n\nNothing is rewritten either way.';
    return {
      title,
      text,
      choices: [
        { label: 'Fast-forward', kind: 'primary', value: 'ff-only' },
        { label: 'Create a Merge Commit', value: 'no-ff' },
        cancelChoice,
      ],
    };
  }
  const text =
    (preview.behind === 1
      ? `The commit of ${label} that ${into} does not have is`
      : `The ${preview.behind} commits of ${label} that ${into} does not have are`) +
    ` brought into ${into} and joined with a merge commit. Nothing is rewritten: both histories stay as they are.` +
    tail +
    '\n\nIf the changes conflict, the merge stops and Source Control shows the files to resolve.';
  return { title, text, choices: [{ label: 'Merge', kind: 'primary', value: 'no-ff' }, cancelChoice] };
}

/** The notice after a merge. */
export function mergeDoneText(choice: MergeChoice, preview: MergePreview, label: string, branch: string | null): string {
  if (choice === 'ff-only') {
    return `${branch ?? 'The current commit'} moved forward to ${label} (${countText(preview.behind, 'commit')})`;
  }
  return `Merged ${label} into ${branch ?? 'the current commit'}`;
}

function mergeCommitsNote(merges: number): string {
  if (merges <= 0) return '';
  const one = merges === 1;
  return `\n\n${merges} of them ${one ? 'is a merge commit' : 'are merge commits'}; a rebase does not keep ${one ? 'it' : 'them'}: the changes ${one ? 'it' : 'they'} brought in are replayed as ordinary commits.`;
}

/** The question before rebasing `branch` onto the target. */
export function rebaseQuestion(preview: MergePreview, label: string, branch: string): Question<RebaseChoice> {
  const { ahead, behind, pushed } = preview;
  if (behind === 0) return { nothing: `${branch} is already based on ${label}: nothing to rebase.` };
  const note = targetNote(preview, label, 'rebase');
  if (ahead === 0) {
    return {
      title: `Rebase ${branch} onto ${label}?`,
      text: `${branch} has no commits of its own to replay, so it simply moves forward by ${countText(behind, 'commit')} (a fast-forward). Nothing is rewritten.${note}`,
      choices: [{ label: 'Fast-forward', kind: 'primary', value: 'ff' }, cancelChoice],
    };
  }
  const merges = mergeCommitsNote(preview.merges);
  if (pushed > 0) {
    const where = preview.pushedOn ?? 'a remote branch';
    const one = pushed === 1;
    const opening =
      pushed === ahead
        ? ahead === 1
          ? 'The commit to replay is'
          : `All ${ahead} commits to replay are`
        : `${pushed} of the ${ahead} commits to replay ${one ? 'is' : 'are'}`;
    const text =
      `${opening} already on ${where}:\n\n${commitListText(preview.pushedCommits, pushed)}` +
      `\n\nRebasing gives ${one ? 'it a new id' : 'them new ids'}, so ${branch} and ${where} will no longer agree. A normal Push will be refused and Ombrix will then offer Force Push; anyone who pulled ${one ? 'it' : 'them'} will have to repair their copy.` +
      merges +
      `\n\nMerging ${label} into ${branch} instead rewrites nothing.` +
      note;
    return {
      title: 'Rebase commits that are already pushed?',
      text,
      choices: [{ label: 'Rebase Anyway', kind: 'danger', value: 'rebase' }, cancelChoice],
    };
  }
  const text =
    (ahead === 1
      ? `The commit of ${branch} that ${label} does not have is replayed on top of ${label} and gets a new id`
      : `The ${ahead} commits of ${branch} that ${label} does not have are replayed on top of ${label} one by one and get new ids`) +
    '.' +
    note +
    merges +
    '\n\nIf one of them conflicts, the rebase stops and Source Control shows the files to resolve.';
  return {
    title: `Rebase ${branch} onto ${label}?`,
    text,
    choices: [{ label: 'Rebase', kind: 'primary', value: 'rebase' }, cancelChoice],
  };
}

/** The notice after a rebase. */
export function rebaseDoneText(choice: RebaseChoice, preview: MergePreview, label: string, branch: string): string {
  if (choice === 'ff') return `${branch} moved forward to ${label} (${countText(preview.behind, 'commit')})`;
  return `Rebased ${branch} onto ${label} (${countText(preview.ahead, 'commit')} replayed)`;
}

/** How a start is named in the clean-state dialog. */
export const startNouns: Readonly<Record<StartKind, string>> = {
  merge: 'A merge',
  rebase: 'A rebase',
  history: 'A history edit',
};

/** The dialog shown instead of starting with uncommitted changes to tracked files. */
export function cleanStateDialog(kind: StartKind, n: number): { title: string; text: string; choices: Choice<boolean>[] } {
  const one = n === 1;
  return {
    title: 'Commit or discard your changes first',
    text:
      `${one ? 'There is 1 uncommitted change' : `There are ${n} uncommitted changes`} to tracked files. ${startNouns[kind]} is only started from a clean state, so that Abort can bring everything back exactly as it was.` +
      `\n\nCommit or discard ${one ? 'it' : 'them'} in Source Control, then try again.`,
    choices: [
      { label: 'Show Source Control', value: true },
      { label: 'Close', cancel: true, default: true, value: false },
    ],
  };
}

/** The question before a force push. */
export function forcePushQuestion(preview: ForcePushPreview): Question<true> {
  const { upstream, branch, lost } = preview;
  if (lost === 0) return { nothing: `${upstream} has nothing to replace: use Push.` };
  const one = lost === 1;
  return {
    title: `Replace ${upstream} with your ${branch}?`,
    text:
      `${one ? 'The commit that is' : `The ${lost} commits that are`} only on ${upstream} will be removed from it:\n\n${commitListText(preview.commits, lost)}` +
      `\n\nYour ${branch}, as it is now, takes ${one ? 'its' : 'their'} place. Anyone who pulled ${one ? 'it' : 'them'} will have to repair their copy.` +
      `\n\nIf ${upstream} has changed since it was last fetched, nothing is replaced and Ombrix says so.`,
    choices: [{ label: 'Force Push', kind: 'danger', value: true }, cancelChoice],
  };
}

/** The notice after a force push. */
export function forcePushDoneText(preview: ForcePushPreview): string {
  return `Replaced ${preview.upstream} with your ${preview.branch}.`;
}

/** The busy labels of the flows. */
export const busyLabels = {
  merge: 'Merging…',
  rebase: 'Rebasing…',
  push: 'Pushing…',
  switching: (name: string) => `Switching to ${name}…`,
  creating: (name: string) => `Creating ${name}…`,
} as const;

/** The notice after a switch from the picker. */
export function switchedText(name: string, created: boolean): string {
  return created ? `Created and switched to ${name}` : `Switched to ${name}`;
}

/** The name without its longest "<remote>/" prefix among the remotes: the local branch a switch means. */
export function localBranchName(name: string, remotes: readonly string[]): string {
  let best = '';
  for (const r of remotes) {
    if (r.length > best.length && name.startsWith(`${r}/`)) best = r;
  }
  return best === '' ? name : name.slice(best.length + 1);
}

/** The guard descriptor of a switch: it speaks of the local branch. */
export function switchOperation(repo: Pick<RepoStatus, 'remotes'>, name: string): { kind: 'switch'; name: string } {
  return { kind: 'switch', name: localBranchName(name, repo.remotes.map((r) => r.name)) };
}

/** A commit row as the menus see it. */
export interface CommitRow {
  sha: string;
  short: string;
  refs: readonly string[];
}

/** The one branch or remote branch of a row (not the current branch) by name, else the commit itself. */
export function mergeTargetOfCommit(row: CommitRow, currentBranch: string | null): MergeTarget {
  const named = parseRefDecorations(row.refs).filter(
    (l) => l.kind === 'remote' || ((l.kind === 'branch' || l.kind === 'head') && l.name !== currentBranch),
  );
  if (named.length === 1) return { ref: named[0].full, label: named[0].name, named: true };
  return { ref: row.sha, label: row.short, named: false };
}

/** The merge and rebase labels of a target. */
export function mergeMenuLabels(target: MergeTarget, branch: string | null): { merge: string; rebase: string } {
  const label = target.named ? target.label : 'This';
  return {
    merge: `Merge ${target.label} into ${branch ?? 'Here'}…`,
    rebase: branch ? `Rebase ${branch} onto ${label}…` : `Rebase onto ${label}…`,
  };
}

/** One entry of a commit's or ref's menu. */
export interface MergeMenuEntry {
  kind: 'merge' | 'rebase';
  label: string;
  /** Why the entry is disabled, or null. */
  disabled: string | null;
  hint: string;
}

/**
 * The merge and rebase entries of a menu. `here` tells that the menu's commit is the one
 * checked out ("commit") or its branch the current one ("branch").
 */
export function mergeMenuEntries(
  target: MergeTarget,
  status: RepoStatus | null,
  busy: string | null,
  here: 'commit' | 'branch' | null,
): MergeMenuEntry[] {
  const branch = status?.branch ?? null;
  const labels = mergeMenuLabels(target, branch);
  const hereReason =
    here === 'commit' ? 'This is the commit you are on' : here === 'branch' ? 'This is the branch you are on' : null;
  const reason = (kind: 'merge' | 'rebase') => startBlockReason(status, kind, busy) ?? hereReason;
  return [
    {
      kind: 'merge',
      label: labels.merge,
      disabled: reason('merge'),
      hint: `Bring the commits of ${target.label} into ${branch ?? 'the current commit'} (asks first)`,
    },
    {
      kind: 'rebase',
      label: labels.rebase,
      disabled: reason('rebase'),
      hint: `Replay the commits of ${branch ?? 'your branch'} on top of ${target.named ? target.label : 'this commit'}; they get new ids (asks first)`,
    },
  ];
}
