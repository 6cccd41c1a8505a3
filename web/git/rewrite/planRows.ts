// The history list's rows and the plan they make. Rows are newest first; "below" is the
// older side. Every change answers a new list.

import type { HistoryStep } from '../api';
import type { HistoryCommit } from './records';

export type RowAction = 'pick' | 'reword' | 'squash' | 'fixup' | 'drop';

export interface PlanRow {
  commit: HistoryCommit;
  action: RowAction;
  reword: string | null;
  joined: string | null;
  /** The ids of the squashes `joined` was typed for, joined with spaces; "" without one. */
  joinedFor: string;
}

export const ROW_ACTIONS: readonly { value: RowAction; label: string; key: string; hint: string }[] = [
  { value: 'pick', label: 'Pick', key: 'p', hint: 'Keep the commit as it is' },
  { value: 'reword', label: 'Reword', key: 'r', hint: 'Keep the commit, change its message' },
  { value: 'squash', label: 'Squash', key: 's', hint: 'Fold into the commit below and join the messages' },
  { value: 'fixup', label: 'Fixup', key: 'f', hint: 'Fold into the commit below and discard this message' },
  { value: 'drop', label: 'Drop', key: 'd', hint: 'Remove the commit and its changes' },
];

export const NOTHING_BELOW = 'Nothing below to fold into: choose Pick or move it up';
export const NEEDS_MESSAGE = 'A commit needs a message';

export const isKept = (r: PlanRow): boolean => r.action === 'pick' || r.action === 'reword';
export const isFolded = (r: PlanRow): boolean => r.action === 'squash' || r.action === 'fixup';

const clean = (s: string): string => s.replace(/\r/g, '').trim();

export function initialRows(commits: readonly HistoryCommit[]): PlanRow[] {
  return commits.map((commit) => ({ commit, action: 'pick', reword: null, joined: null, joinedFor: '' }));
}

/** The first kept row below row i, or -1. */
export function foldTarget(rows: readonly PlanRow[], i: number): number {
  for (let j = i + 1; j < rows.length; j++) if (isKept(rows[j])) return j;
  return -1;
}

/** The folded rows that fold into kept row i, nearest first (drops passed over). */
export function foldsInto(rows: readonly PlanRow[], i: number): number[] {
  if (!isKept(rows[i])) return [];
  const out: number[] = [];
  for (let j = i - 1; j >= 0 && !isKept(rows[j]); j--) if (isFolded(rows[j])) out.push(j);
  return out;
}

export function squashesInto(rows: readonly PlanRow[], i: number): number[] {
  return foldsInto(rows, i).filter((j) => rows[j].action === 'squash');
}

export function rowMessage(row: PlanRow): string {
  return row.action === 'reword' && row.reword !== null ? row.reword : row.commit.message;
}

export function defaultJoinedMessage(rows: readonly PlanRow[], i: number): string {
  return [rows[i], ...squashesInto(rows, i).map((j) => rows[j])].map((r) => rowMessage(r).trim()).join('\n\n');
}

export function effectiveMessage(rows: readonly PlanRow[], i: number): string {
  if (squashesInto(rows, i).length > 0) return rows[i].joined ?? defaultJoinedMessage(rows, i);
  return rowMessage(rows[i]);
}

/** The message sent for row i, or null. */
export function newMessage(rows: readonly PlanRow[], i: number): string | null {
  const row = rows[i];
  if (!isKept(row)) return null;
  const text = clean(effectiveMessage(rows, i));
  if (squashesInto(rows, i).length > 0) return text;
  if (row.action === 'reword' && text !== clean(row.commit.message)) return text;
  return null;
}

function squashKey(rows: readonly PlanRow[], i: number): string {
  return squashesInto(rows, i)
    .map((j) => rows[j].commit.sha)
    .join(' ');
}

// A joined message typed for another set of squashes than the row now has is dropped.
function settle(rows: PlanRow[]): PlanRow[] {
  return rows.map((r, i) => (r.joined !== null && r.joinedFor !== squashKey(rows, i) ? { ...r, joined: null, joinedFor: '' } : r));
}

export function setRowAction(rows: readonly PlanRow[], i: number, action: RowAction): readonly PlanRow[] {
  const row = rows[i];
  if (!row || row.action === action) return rows;
  if ((action === 'squash' || action === 'fixup') && i === rows.length - 1) return rows;
  return settle(rows.map((r, j) => (j === i ? { ...r, action } : r)));
}

export function moveRow(rows: readonly PlanRow[], from: number, to: number): readonly PlanRow[] {
  if (from === to || from < 0 || to < 0 || from >= rows.length || to >= rows.length) return rows;
  const next = rows.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return settle(next);
}

/** A message typed into the box of row i. */
export function setRowMessage(rows: readonly PlanRow[], i: number, text: string): readonly PlanRow[] {
  const squashes = squashKey(rows, i);
  return rows.map((r, j) => {
    if (j !== i) return r;
    return squashes ? { ...r, joined: text, joinedFor: squashes } : { ...r, reword: text };
  });
}

export function rowProblem(rows: readonly PlanRow[], i: number): string | null {
  const row = rows[i];
  if (isFolded(row) && foldTarget(rows, i) < 0) return NOTHING_BELOW;
  if (isKept(row) && (squashesInto(rows, i).length > 0 || row.action === 'reword') && clean(effectiveMessage(rows, i)) === '')
    return NEEDS_MESSAGE;
  return null;
}

export function allDropped(rows: readonly PlanRow[]): boolean {
  return rows.length > 0 && rows.every((r) => r.action === 'drop');
}

/** Whether row i differs from the list as built from `original` (the range's commits). */
export function rowChanged(rows: readonly PlanRow[], i: number, original: readonly HistoryCommit[]): boolean {
  const row = rows[i];
  return (
    original[i]?.sha !== row.commit.sha ||
    row.action === 'drop' ||
    isFolded(row) ||
    newMessage(rows, i) !== null ||
    foldsInto(rows, i).length > 0
  );
}

export type PlanWhat = 'kept' | 'moved' | 'reworded' | 'takes' | 'squashed' | 'fixup' | 'dropped';

export interface PlanLine {
  commit: HistoryCommit;
  what: PlanWhat;
  detail: string | null;
}

export interface Plan {
  base: string | null;
  steps: HistoryStep[];
  /** Oldest first. */
  lines: PlanLine[];
}

const firstLine = (s: string): string => s.split('\n')[0];

/** The plan of the list, or null when nothing would change. */
export function buildPlan(rows: readonly PlanRow[], original: readonly HistoryCommit[], rangeBase: string | null): Plan | null {
  let r = -1;
  for (let i = rows.length - 1; i >= 0; i--)
    if (rowChanged(rows, i, original)) {
      r = i;
      break;
    }
  if (r < 0) return null;
  const base = r < rows.length - 1 ? rows[r + 1].commit.sha : rangeBase;
  const steps: HistoryStep[] = [];
  const lines: PlanLine[] = [];
  for (let i = r; i >= 0; i--) {
    const row = rows[i];
    const commit = row.commit;
    if (row.action === 'drop') {
      steps.push({ sha: commit.sha, action: 'drop', message: null });
      lines.push({ commit, what: 'dropped', detail: null });
    } else if (isFolded(row)) {
      steps.push({ sha: commit.sha, action: 'fixup', message: null });
      const target = foldTarget(rows, i);
      lines.push({ commit, what: row.action === 'squash' ? 'squashed' : 'fixup', detail: target >= 0 ? rows[target].commit.short : null });
    } else {
      const message = newMessage(rows, i);
      steps.push({ sha: commit.sha, action: 'pick', message });
      const folds = foldsInto(rows, i).length > 0;
      if (message !== null && firstLine(message) !== commit.summary) lines.push({ commit, what: 'reworded', detail: firstLine(message) });
      else if (message !== null || folds) lines.push({ commit, what: folds ? 'takes' : 'reworded', detail: folds ? null : firstLine(message ?? '') });
      else lines.push({ commit, what: original[i]?.sha === commit.sha ? 'kept' : 'moved', detail: null });
    }
  }
  return { base, steps, lines };
}

/** The rows of a single-commit action from the menu: the range's commits, the last one acted on. */
export function singleCommitRows(commits: readonly HistoryCommit[], kind: 'reword' | 'drop' | 'squash', text = ''): PlanRow[] {
  const rows = initialRows(commits);
  const last = rows.length - 1;
  if (kind === 'reword') rows[last] = { ...rows[last], action: 'reword', reword: text };
  else if (kind === 'drop') rows[last] = { ...rows[last], action: 'drop' };
  else if (last >= 1) {
    rows[last - 1] = { ...rows[last - 1], action: 'squash' };
    rows[last] = { ...rows[last], joined: text, joinedFor: rows[last - 1].commit.sha };
  }
  return rows;
}
