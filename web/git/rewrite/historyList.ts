// What the history list shows and how its keys, drags and buttons act, as plain functions
// of the rows (planRows.ts) and the range, so that the component only draws and wires them.

import { commitsText, type HistoryCommit, type HistoryRange } from './records';
import {
  allDropped,
  foldTarget,
  foldsInto,
  isFolded,
  isKept,
  newMessage,
  rowChanged,
  rowMessage,
  rowProblem,
  squashesInto,
  type PlanRow,
  type RowAction,
} from './planRows';

export const KEY_HINT = 'P pick · R reword · S squash · F fixup · D drop · Alt+↑↓ move';
export const KEY_TIP =
  'With the list focused: Up / Down select a row, Alt+Up / Alt+Down move it, P R S F D set its action, Ctrl+Enter runs, Escape cancels';
export const LIST_LABEL = 'Commits to edit, newest first';
export const HANDLE_TIP = 'Drag to reorder (or Alt+Up / Alt+Down)';
export const NOTHING_TO_FOLD_INTO = 'There is no commit below to fold into';
export const FOLDED_BADGE_TIP = 'Commits above are folded into this one';
export const RESET_TIP = 'Every row back to Pick, in the original order, with its original message';
export const CANCEL_TIP = 'Close the list; nothing is rewritten (Escape)';
export const RUN_TIP = 'Show what will be rewritten, then run it (Ctrl+Enter)';
export const DISCARD_TITLE = 'Discard this plan?';
export const DISCARD_TEXT = 'Nothing has been rewritten. The choices you made in the list are forgotten.';

const branchWords = (range: HistoryRange): string => range.branch ?? 'the branch';
const firstLine = (s: string): string => s.replace(/\r/g, '').trim().split('\n')[0];
const clean = (s: string): string => s.replace(/\r/g, '').trim();

/** "Edit history of main: 3 commits since abc1234". */
export function listTitle(range: HistoryRange): string {
  const since = range.base ? ` since ${range.base.short}` : '';
  return `Edit history of ${branchWords(range)}: ${commitsText(range.commits.length)}${since}`;
}

/** The warning over the list when some of its commits are pushed, or null. */
export function pushedWarning(commits: readonly HistoryCommit[]): string | null {
  const k = commits.filter((c) => c.pushed).length;
  if (k === 0) return null;
  return k === 1
    ? `${k} of these commits is already pushed. Changing it or anything below a change rewrites pushed history.`
    : `${k} of these commits are already pushed. Changing them or anything below a change rewrites pushed history.`;
}

export function footText(range: HistoryRange): string {
  return range.base
    ? `${range.base.short} ${range.base.summary} and earlier commits are not changed`
    : `This is the whole history of ${branchWords(range)}`;
}

/** The note under a list whose every row is a drop, or null. */
export function allDroppedNote(rows: readonly PlanRow[], range: HistoryRange): string | null {
  if (!allDropped(rows)) return null;
  return `To remove all of these commits, use Reset ${branchWords(range)} to Here on ${range.base?.short ?? 'an earlier commit'}`;
}

export function listChanged(rows: readonly PlanRow[], original: readonly HistoryCommit[]): boolean {
  return rows.some((_, i) => rowChanged(rows, i, original));
}

export function hasProblems(rows: readonly PlanRow[]): boolean {
  return rows.some((_, i) => rowProblem(rows, i) !== null);
}

/** Why Run is disabled, or null when it may run. */
export function runBlock(rows: readonly PlanRow[], original: readonly HistoryCommit[], busy: string | null): string | null {
  if (busy !== null) return 'Another git action is running';
  if (hasProblems(rows)) return 'Fix the marked rows first';
  if (allDropped(rows)) return 'Dropping every commit is a reset, not a history edit';
  if (!listChanged(rows, original)) return 'Nothing is changed yet';
  return null;
}

/** What a key pressed on the list itself does. */
export type ListKey =
  | { kind: 'select'; to: 'up' | 'down' | 'first' | 'last' }
  | { kind: 'move'; by: -1 | 1 }
  | { kind: 'action'; action: RowAction }
  | { kind: 'open' }
  | { kind: 'run' }
  | { kind: 'cancel' };

const ACTION_KEYS: Readonly<Record<string, RowAction>> = { p: 'pick', r: 'reword', s: 'squash', f: 'fixup', d: 'drop' };

export function listKey(e: { key: string; altKey: boolean; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): ListKey | null {
  const ctrl = e.ctrlKey || e.metaKey;
  const plain = !ctrl && !e.altKey && !e.shiftKey;
  if (e.altKey && !ctrl && !e.shiftKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) return { kind: 'move', by: e.key === 'ArrowUp' ? -1 : 1 };
  if (ctrl && !e.altKey && !e.shiftKey && e.key === 'Enter') return { kind: 'run' };
  if (!plain) return null;
  switch (e.key) {
    case 'ArrowUp':
      return { kind: 'select', to: 'up' };
    case 'ArrowDown':
      return { kind: 'select', to: 'down' };
    case 'Home':
      return { kind: 'select', to: 'first' };
    case 'End':
      return { kind: 'select', to: 'last' };
    case 'Enter':
      return { kind: 'open' };
    case 'Escape':
      return { kind: 'cancel' };
  }
  const action = ACTION_KEYS[e.key.toLowerCase()];
  return action ? { kind: 'action', action } : null;
}

/** The row a selection key lands on. */
export function selectedAfter(to: 'up' | 'down' | 'first' | 'last', at: number, count: number): number {
  if (count === 0) return 0;
  const next = to === 'up' ? at - 1 : to === 'down' ? at + 1 : to === 'first' ? 0 : count - 1;
  return Math.max(0, Math.min(count - 1, next));
}

/** Whether row i shows its message box whatever the focus: a kept row with squashes folded in. */
export function boxAlwaysShown(rows: readonly PlanRow[], i: number): boolean {
  return isKept(rows[i]) && squashesInto(rows, i).length > 0;
}

/** Whether Enter or a double-click may open row i's box. */
export function boxOpens(rows: readonly PlanRow[], i: number): boolean {
  return rows[i]?.action === 'reword' || boxAlwaysShown(rows, i);
}

export function boxLabel(rows: readonly PlanRow[], i: number): string {
  const short = rows[i].commit.short;
  return boxAlwaysShown(rows, i) ? `Message for ${short} and the commits squashed into it` : `New message for ${short}`;
}

/** A text box's height in lines: its text's line count within the bounds. */
export function boxLines(text: string, min: number, max: number): number {
  return Math.max(min, Math.min(max, text.split('\n').length));
}

/** What one row shows. */
export interface RowView {
  message: string;
  messageTip: string;
  reworded: boolean;
  /** How many rows fold into this one. */
  folded: number;
  /** The fold target of a folded row: its short id and tooltip. */
  foldsTo: { short: string; tip: string } | null;
  problem: string | null;
  dropped: boolean;
  fixup: boolean;
  indented: boolean;
}

export function rowView(rows: readonly PlanRow[], i: number): RowView {
  const row = rows[i];
  const message = newMessage(rows, i);
  const squashes = squashesInto(rows, i).length;
  const reworded = row.action === 'reword' && clean(rowMessage(row)) !== clean(row.commit.message);
  const target = isFolded(row) ? foldTarget(rows, i) : -1;
  const into = target >= 0 ? rows[target].commit : null;
  return {
    message: message !== null && squashes === 0 ? firstLine(message) : row.commit.summary,
    messageTip: reworded ? `Was: ${row.commit.message}` : row.commit.message,
    reworded,
    folded: foldsInto(rows, i).length,
    foldsTo: into ? { short: into.short, tip: `Folds into ${into.short} ${into.summary}` } : null,
    problem: rowProblem(rows, i),
    dropped: row.action === 'drop',
    fixup: row.action === 'fixup',
    indented: isFolded(row),
  };
}

/** The tooltip of a pushed row's badge. */
export function pushedTip(range: HistoryRange): string {
  return `Already on ${range.pushedOn ?? 'a remote branch'}`;
}

/**
 * Where a dragged row lands: the index it takes once moved, counted as the rows other than
 * itself whose middle the pointer has passed.
 */
export function dropIndex(middles: readonly number[], from: number, y: number): number {
  let to = 0;
  middles.forEach((m, j) => {
    if (j !== from && m < y) to += 1;
  });
  return to;
}

/** The line that shows the drop place: above or below row `to`, or none where it started. */
export function dropLine(from: number, to: number): { row: number; side: 'above' | 'below' } | null {
  if (from === to) return null;
  return { row: to, side: to < from ? 'above' : 'below' };
}

export const EDGE_ZONE = 24;
export const EDGE_STEP = 12;
export const EDGE_TICK_MS = 40;

/** How far the list scrolls on one tick of a drag near its top or bottom edge. */
export function edgeScroll(y: number, top: number, bottom: number): number {
  if (y < top + EDGE_ZONE) return -EDGE_STEP;
  if (y > bottom - EDGE_ZONE) return EDGE_STEP;
  return 0;
}
