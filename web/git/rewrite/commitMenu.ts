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
import { commitAction, dropCommit, loadEditCommit, openHistoryEdit, reportCommitAction, undoLastCommit } from './flows';
import { messageStrip, type MessageKind, type MessageStripState } from './messageStrip';

/** The graph tab's message strip, which the reword and squash entries open. */
export interface MessageStripHost {
  open(strip: MessageStripState): void;
  close(): void;
}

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
  strip?: MessageStripHost,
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
  // Choosing any history entry closes an open message strip first.
  const history = (label: string, action: HistoryAction, hint: string, run: () => unknown, danger = false): MenuItem => {
    const reason = historyBlockReason(action, row, ctx);
    const chosen = () => {
      strip?.close();
      void run();
    };
    return { label, disabled: reason !== null, title: reason ?? hint, danger: danger || undefined, run: chosen };
  };
  const message = (kind: MessageKind) => async () => {
    const loaded = await loadEditCommit(root, row.sha, kind);
    if (loaded) strip?.open(messageStrip(kind, loaded.commit, loaded.parent));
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
  if (isHead)
    items.push(history('Undo Last Commit…', 'undo', 'Take this commit back and keep its changes staged (asks first)', () => undoLastCommit(root)));
  if (strip) {
    items.push(history('Reword Message…', 'reword', "Change this commit's message; it and the commits after it get new ids (asks first)", message('reword')));
    items.push(history('Squash into Parent…', 'squash', 'Fold this commit into the one before it (asks first)', message('squash')));
  }
  items.push(history('Drop Commit…', 'drop', 'Remove this commit and its changes from the branch (asks first)', () => dropCommit(root, row.sha), true));
  items.push(
    history(
      'Edit History from Here…',
      'list',
      'List the commits from this one to the tip to reorder, reword, squash or drop them; nothing changes until you run it',
      () => openHistoryEdit(root, row.sha),
    ),
  );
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
  strip?: MessageStripHost,
): { checkout: MenuItem[]; apply: MenuItem[]; reset: MenuItem[]; history: MenuItem[] } {
  const groups: MenuItem[][] = [[]];
  for (const item of commitActionMenuItems(root, row, rows, repo, busy, strip)) {
    if (item === 'separator') groups.push([]);
    else groups[groups.length - 1].push(item);
  }
  const [checkout = [], apply = [], reset = [], history = []] = groups;
  return { checkout, apply, reset, history };
}

