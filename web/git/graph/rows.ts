// The graph's list of rows beyond the layout: finding in the loaded rows, the pseudo-row of
// the uncommitted changes at the top, the first page's probe row, and the clamping of the
// sideways lane scroll and of the search-results pane.

import type { GraphCommit } from '../api';
import { isUncommitted, uncommittedId } from '../texts';

/** Whether a loaded row matches the find box: message, author, e-mail, a full ref name, or the start of its hash. */
export function matchesGraphQuery(row: GraphCommit, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (q === '') return true;
  if (row.summary.toLowerCase().includes(q)) return true;
  if (row.author.toLowerCase().includes(q) || row.email.toLowerCase().includes(q)) return true;
  if (row.sha.toLowerCase().startsWith(q)) return true;
  return row.refs.some((r) => r.toLowerCase().includes(q));
}

export { isUncommitted };

/** The row of the working tree's changes on `base` (none: the tree has no commit under it). */
export function makeUncommittedRow(base: string | null): GraphCommit {
  return {
    sha: uncommittedId,
    short: '',
    parents: base ? [base] : [],
    author: '',
    email: '',
    time: 0,
    refs: [],
    summary: 'Uncommitted changes',
    stash: false,
  };
}

function startsUncommitted(rows: readonly GraphCommit[]): boolean {
  return rows.length > 0 && isUncommitted(rows[0].sha);
}

/** The rows without a leading uncommitted row. */
export function withoutUncommittedRow(rows: readonly GraphCommit[]): GraphCommit[] {
  return startsUncommitted(rows) ? rows.slice(1) : rows.slice();
}

/** The uncommitted row first, then the rows without their own leading one. */
export function withUncommittedRow(rows: readonly GraphCommit[], row: GraphCommit): GraphCommit[] {
  return [row, ...withoutUncommittedRow(rows)];
}

/** 1 when the list starts with the uncommitted row, else 0. */
export function uncommittedCount(rows: readonly GraphCommit[]): number {
  return startsUncommitted(rows) ? 1 : 0;
}

/**
 * The index of the uncommitted row's base: -1 when the base is not loaded; 0 when there is
 * no uncommitted row or it has no base (0 never is a base's index: the row itself stands there).
 */
export function uncommittedBaseIndex(rows: readonly GraphCommit[]): number {
  if (!startsUncommitted(rows) || rows[0].parents.length === 0) return 0;
  const base = rows[0].parents[0];
  return rows.findIndex((r, i) => i > 0 && r.sha === base);
}

/** A first page asked with one row more than its size: the rows to keep and whether more follow. Stash rows do not count. */
export function trimFirstPage(rows: readonly GraphCommit[], pageSize: number): { rows: GraphCommit[]; more: boolean } {
  let commits = 0;
  for (let i = 0; i < rows.length; i += 1) {
    if (rows[i].stash) continue;
    commits += 1;
    if (commits > pageSize) return { rows: rows.slice(0, i), more: true };
  }
  return { rows: rows.slice(), more: false };
}

/** The sideways lane offset kept between 0 and the lanes that do not fit (all in lanes, possibly fractional). */
export function clampLaneScroll(offset: number, visible: number, total: number): number {
  return Math.max(0, Math.min(offset, Math.max(0, total - visible)));
}

/** The lane offset that shows `lane`, moving as little as possible. */
export function revealLane(offset: number, lane: number, visible: number, total: number): number {
  let next = offset;
  if (lane < next) next = lane;
  else if (lane + 1 > next + visible) next = lane + 1 - visible;
  return clampLaneScroll(next, visible, total);
}

/** The search-results pane's height: at most the limit, at least 80, never past its content, in whole pixels. */
export function clampHitsHeight(desired: number, content: number, limit: number): number {
  return Math.round(Math.min(Math.max(Math.min(desired, limit), 80), content));
}
