// The texts around one action on a commit of the graph: the question before it, the busy
// label while it runs, the notice after it, and the record the unsaved-tab guard reads.

import { lostEditsText, type GitAction, type UnsavedFile } from '../guards';

export type CommitActionName =
  | 'checkout'
  | 'branch'
  | 'branch-switch'
  | 'tag'
  | 'cherry-pick'
  | 'revert'
  | 'reset-soft'
  | 'reset-mixed'
  | 'reset-hard';

/** The two fields of a commit row the texts name. */
export interface CommitLabel {
  short: string;
  summary: string;
}

export interface Confirmation {
  title: string;
  text: string;
  button: string;
  kind: 'primary' | 'danger';
}

/** The record the unsaved-tab guard receives for an action. */
export function commitActionDescriptor(action: CommitActionName, sha: string, name: string | null): GitAction {
  const short = sha.slice(0, 7);
  if (action === 'checkout') return { kind: 'checkout', name: short };
  if (action === 'branch-switch') return { kind: 'switch', name: name || short };
  if (action === 'cherry-pick' || action === 'revert') return { kind: action, name: short };
  return { kind: action };
}

const BUSY: Readonly<Record<CommitActionName, string>> = {
  checkout: 'Checking out…',
  branch: 'Creating branch…',
  'branch-switch': 'Creating branch…',
  tag: 'Creating tag…',
  'cherry-pick': 'Cherry-picking…',
  revert: 'Reverting…',
  'reset-soft': 'Resetting…',
  'reset-mixed': 'Resetting…',
  'reset-hard': 'Resetting…',
};

export function commitActionBusyText(action: CommitActionName): string {
  return BUSY[action];
}

export function commitActionDoneText(action: CommitActionName, short: string, name: string | null): string {
  switch (action) {
    case 'checkout':
      return `Checked out ${short}`;
    case 'branch':
      return `Created branch ${name ?? ''}`;
    case 'branch-switch':
      return `On new branch ${name ?? ''}`;
    case 'tag':
      return `Created tag ${name ?? ''}`;
    case 'cherry-pick':
      return `Cherry-picked ${short}`;
    case 'revert':
      return `Reverted ${short}`;
    default:
      return `Reset to ${short}`;
  }
}

/**
 * The question before an action (none for the ones that ask for a name instead).
 * `changedTracked` counts the status's changed files that are not untracked; `unsaved`
 * are the repository's tabs with unsaved edits, given for a hard reset only.
 */
export function commitConfirmation(
  action: CommitActionName,
  row: CommitLabel,
  branch: string | null,
  changedTracked: number,
  unsaved: readonly UnsavedFile[] = [],
): Confirmation | null {
  const commit = `${row.short} "${row.summary}"`;
  const target = branch !== null ? `"${branch}"` : 'the current commit (not on a branch)';
  switch (action) {
    case 'cherry-pick':
      return {
        title: 'Cherry-pick this commit?',
        text: `Copies the changes of ${commit} onto ${target} as a new commit. If they conflict, the pick stops and Source Control shows the files to resolve.`,
        button: 'Cherry-pick',
        kind: 'primary',
      };
    case 'revert':
      return {
        title: 'Revert this commit?',
        text: `Adds a new commit on ${target} that undoes ${commit}. History is kept; nothing is deleted.`,
        button: 'Revert',
        kind: 'primary',
      };
    case 'reset-soft':
      return {
        title: 'Reset (soft)?',
        text: `Moves ${target} back to ${commit}. The commits after it leave the branch, but all their changes stay staged, ready to commit again. Your files are not touched.`,
        button: 'Reset (Soft)',
        kind: 'primary',
      };
    case 'reset-mixed':
      return {
        title: 'Reset (mixed)?',
        text: `Moves ${target} back to ${commit}. The commits after it leave the branch; their changes stay in your files, unstaged.`,
        button: 'Reset (Mixed)',
        kind: 'primary',
      };
    case 'reset-hard': {
      let text = `Moves ${target} back to ${commit} and makes every tracked file match it. The commits after it leave the branch`;
      if (changedTracked > 0) {
        const one = changedTracked === 1;
        text += `, and your ${changedTracked} uncommitted change${one ? '' : 's'} to tracked files ${one ? 'is' : 'are'} lost`;
      }
      text += '.';
      const note = lostEditsText('reset', unsaved);
      if (note) text += ` ${note}`;
      text += " This can't be undone from Ombrix.";
      return { title: 'Reset (hard) and discard changes?', text, button: 'Reset and Discard', kind: 'danger' };
    }
    case 'checkout':
      return {
        title: 'Check out this commit?',
        text: `Your files become ${commit}, and you are no longer on a branch ("detached"). Commits made here belong to no branch until you create one. Switch back with the branch button.`,
        button: 'Check Out',
        kind: 'primary',
      };
    default:
      return null;
  }
}

export interface StashMenuEntry {
  id: 'apply' | 'pop' | 'drop' | 'copy';
  label: string;
  disabled: string | null;
  danger: boolean;
}

export const ANOTHER_ACTION_RUNS = 'Another git action is running';

/** The stash row's entries; `blockReason` is the repository's reason not to apply, if any. */
export function stashMenuEntries(blockReason: string | null, running: boolean): StashMenuEntry[] {
  const applying = running ? ANOTHER_ACTION_RUNS : blockReason;
  return [
    { id: 'apply', label: 'Apply Stash', disabled: applying, danger: false },
    { id: 'pop', label: 'Pop Stash', disabled: applying, danger: false },
    { id: 'drop', label: 'Drop Stash…', disabled: running ? ANOTHER_ACTION_RUNS : null, danger: true },
    { id: 'copy', label: 'Copy Message', disabled: null, danger: false },
  ];
}
