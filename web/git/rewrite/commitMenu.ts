// The commit-menu entries of the graph that act on the repository: commit actions with
// their question and notice, and the history actions with their block reasons. Every entry
// is disabled while another git action runs.

import { ask, type Choice } from '../../core/dialogs';
import type { MenuItem } from '../../app/ui/PopupMenu';
import type { GraphCommit } from '../api';
import { unsavedInRepo } from '../actions/guard';
import { trackedChangeCount } from '../mergeTexts';
import type { RepoStatus } from '../status';
import { graphEditContext, historyBlockReason, type HistoryAction } from './blockReason';
import { ANOTHER_ACTION_RUNS, commitConfirmation, type CommitActionName } from './commitActions';
import { commitAction, dropCommit, openHistoryEdit, reportCommitAction, undoLastCommit } from './flows';

async function confirmed(c: { title: string; text: string; button: string; kind: 'primary' | 'danger' }): Promise<boolean> {
  const danger = c.kind === 'danger';
  const choices: Choice<boolean>[] = [
    { label: c.button, kind: c.kind, default: !danger, value: true },
    { label: 'Cancel', cancel: true, default: danger, value: false },
  ];
  return (await ask<boolean, boolean>(c.title, c.text, choices, false)) === true;
}

/** Asks, runs and reports one action on a commit row; true when it ran. */
export async function runCommitAction(root: string, action: CommitActionName, row: GraphCommit, repo: RepoStatus | null): Promise<boolean> {
  const question = commitConfirmation(
    action,
    row,
    repo?.branch ?? null,
    repo ? trackedChangeCount(repo) : 0,
    action === 'reset-hard' ? unsavedInRepo(root) : [],
  );
  if (question && !(await confirmed(question))) return false;
  if (!(await commitAction(root, action, row.sha, null))) return false;
  reportCommitAction(action, row.short, null);
  return true;
}

export function commitActionMenuItems(
  root: string,
  row: GraphCommit,
  rows: readonly GraphCommit[],
  repo: RepoStatus | null,
  busy: string | null,
): MenuItem[] {
  const running = busy !== null ? ANOTHER_ACTION_RUNS : undefined;
  const branch = repo?.branch ?? null;
  const target = branch ?? 'HEAD';
  const entry = (label: string, action: CommitActionName, hint: string): MenuItem => ({
    label,
    disabled: running !== undefined,
    title: running ?? hint,
    run: () => void runCommitAction(root, action, row, repo),
  });
  const ctx = graphEditContext(rows, row.sha, branch, repo?.operation ?? null, busy);
  const isHead = row.refs.includes('HEAD');
  const history = (label: string, action: HistoryAction, run: () => unknown): MenuItem => {
    const reason = historyBlockReason(action, row, ctx);
    return { label, disabled: reason !== null, title: reason ?? undefined, run: () => void run() };
  };
  const items: MenuItem[] = [
    entry('Check Out This Commit…', 'checkout', 'Look at the files as they were (detached: not on a branch)'),
    'separator',
    entry(branch ? `Cherry-pick onto ${branch}…` : 'Cherry-pick onto Here…', 'cherry-pick', "Copy this commit's changes onto the current branch as a new commit"),
    entry('Revert This Commit…', 'revert', 'Add a commit that undoes this one'),
    'separator',
    entry(`Reset ${target} to Here (Soft)…`, 'reset-soft', 'Keep later changes staged'),
    entry(`Reset ${target} to Here (Mixed)…`, 'reset-mixed', 'Keep later changes in the files, unstaged'),
    entry(`Reset ${target} to Here (Hard)…`, 'reset-hard', 'Discard later commits and uncommitted changes'),
    'separator',
  ];
  if (isHead) items.push(history('Undo Last Commit…', 'undo', () => undoLastCommit(root)));
  items.push(history('Drop Commit…', 'drop', () => dropCommit(root, row.sha)));
  items.push(history('Edit History from Here…', 'list', () => openHistoryEdit(root, row.sha)));
  return items;
}

/**
 * The same entries in the commit menu's sections (`CommitMenuExtras` of the graph's menu):
 * checking out, cherry-pick and revert, the resets, and the history entries.
 */
export function commitActionSections(
  root: string,
  row: GraphCommit,
  rows: readonly GraphCommit[],
  repo: RepoStatus | null,
  busy: string | null,
): { checkout: MenuItem[]; apply: MenuItem[]; reset: MenuItem[]; history: MenuItem[] } {
  const groups: MenuItem[][] = [[]];
  for (const item of commitActionMenuItems(root, row, rows, repo, busy)) {
    if (item === 'separator') groups.push([]);
    else groups[groups.length - 1].push(item);
  }
  const [checkout = [], apply = [], reset = [], history = []] = groups;
  return { checkout, apply, reset, history };
}

