// From the changes a compare tab shows to the line ranges a line action sends: one
// hunk per change, the part of each that a selection covers, the change under the
// cursor, where a change's bar goes, and the question before a discard.

import type { Text } from '@codemirror/state';
import type { LinePick } from '../api';

/** A change of the compare view in character offsets of its two documents. */
export interface ChunkRange {
  fromA: number;
  toA: number;
  fromB: number;
  toB: number;
}

interface LineSpan {
  start: number;
  count: number;
  // The texts of the first and last lines, read once while the range is found.
  firstText: string;
  lastText: string;
}

function lineRangeOf(doc: Text, from: number, to: number): LineSpan {
  if (from > doc.length) return { start: doc.lines + 1, count: 0, firstText: '', lastText: '' };
  const first = doc.lineAt(from);
  if (to <= from) return { start: first.number, count: 0, firstText: first.text, lastText: first.text };
  const last = to - 1 < first.to + 1 ? first : doc.lineAt(Math.min(to - 1, doc.length));
  return { start: first.number, count: last.number - first.number + 1, firstText: first.text, lastText: last.text };
}

/** One pick per change, in chunk order, with equal lines at either end left out. */
export function hunksOf(chunks: readonly ChunkRange[], left: Text, right: Text): LinePick[] {
  return chunks.map((chunk) => {
    const a = lineRangeOf(left, chunk.fromA, chunk.toA);
    const b = lineRangeOf(right, chunk.fromB, chunk.toB);
    let { start: oldStart, count: oldCount } = a;
    let { start: newStart, count: newCount } = b;
    // The first comparison of each end uses the texts already read.
    let lastA = a.lastText;
    let lastB = b.lastText;
    while (oldCount > 0 && newCount > 0 && lastA === lastB) {
      oldCount--;
      newCount--;
      if (oldCount > 0 && newCount > 0) {
        lastA = left.line(oldStart + oldCount - 1).text;
        lastB = right.line(newStart + newCount - 1).text;
      }
    }
    let firstA = a.firstText;
    let firstB = b.firstText;
    while (oldCount > 0 && newCount > 0 && firstA === firstB) {
      oldStart++;
      newStart++;
      oldCount--;
      newCount--;
      if (oldCount > 0 && newCount > 0) {
        firstA = left.line(oldStart).text;
        firstB = right.line(newStart).text;
      }
    }
    return { oldStart, oldCount, newStart, newCount };
  });
}

/** The 1-based lines a selection covers; one ending at the very start of a later line leaves that line out. */
export function selectionLines(doc: Text, from: number, to: number): { first: number; last: number } {
  const first = doc.lineAt(from).number;
  let last = doc.lineAt(to).number;
  if (to > from && last > first && doc.line(last).from === to) last--;
  return { first, last };
}

/** The parts of the hunks that the lines first..last of the right side cover. */
export function picksForSelection(hunks: readonly LinePick[], first: number, last: number, lineCount: number): LinePick[] {
  const picks: LinePick[] = [];
  for (const hunk of hunks) {
    if (hunk.newCount === 0) {
      // A removal is picked only when the lines on both sides of where it was are selected.
      if (first <= Math.max(1, hunk.newStart - 1) && last >= Math.min(lineCount, hunk.newStart)) picks.push(hunk);
      continue;
    }
    const s = Math.max(first, hunk.newStart);
    const e = Math.min(last, hunk.newStart + hunk.newCount - 1);
    if (s > e) continue;
    const c = e - s + 1;
    if (c === hunk.newCount) picks.push(hunk);
    else if (hunk.oldCount === 0) picks.push({ oldStart: hunk.oldStart, oldCount: 0, newStart: s, newCount: c });
    else if (hunk.oldCount === hunk.newCount) picks.push({ oldStart: hunk.oldStart + (s - hunk.newStart), oldCount: c, newStart: s, newCount: c });
    else picks.push({ oldStart: hunk.oldStart, oldCount: hunk.oldCount, newStart: s, newCount: c });
  }
  return picks;
}

/** The index of the change under the cursor, or -1. */
export function changeAtCursor(
  chunks: readonly ChunkRange[],
  hunks: readonly LinePick[],
  cursor: number,
  line: number,
  lineCount: number,
): number {
  const inChunk = chunks.findIndex((c) => c.fromB <= cursor && cursor <= Math.max(c.fromB, c.toB));
  if (inChunk >= 0) return inChunk;
  return hunks.findIndex((h) =>
    h.newCount > 0 ? line >= h.newStart && line < h.newStart + h.newCount : line === Math.min(h.newStart, lineCount),
  );
}

/** Where a change's bar goes in one document: at a position, above or below its line. */
export interface BarPlace {
  pos: number;
  below: boolean;
}

/** The place of the bar of a change [from, to) whose other side is [otherFrom, otherTo). */
export function hunkBarPlace(doc: Text, from: number, to: number, otherFrom: number, otherTo: number): BarPlace {
  if (to <= from) {
    if (from > doc.length) return { pos: doc.length, below: true };
    const line = doc.lineAt(from);
    if (line.number > 1) return { pos: doc.line(line.number - 1).to, below: true };
    return { pos: 0, below: false };
  }
  if (otherTo <= otherFrom && otherFrom === 0) {
    if (to > doc.length) return { pos: doc.length, below: true };
    return { pos: doc.lineAt(to).from, below: false };
  }
  return { pos: doc.lineAt(from).from, below: false };
}

/** "a", "a and b", "a, b and c". */
export function joinWithAnd(items: readonly string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

/** "The line removed after line 7", "The 3 lines removed at the start". */
export function describeRemoval(pick: LinePick): string {
  const what = pick.oldCount === 1 ? 'The line' : `The ${pick.oldCount} lines`;
  return pick.newStart <= 1 ? `${what} removed at the start` : `${what} removed after line ${pick.newStart - 1}`;
}

/** "Line 4", "Lines 3–5 and 9", or the removed lines when nothing is added. */
export function describePicks(picks: readonly LinePick[]): string {
  const ranges: [number, number][] = [];
  for (const p of picks) {
    if (p.newCount <= 0) continue;
    const from = p.newStart;
    const to = p.newStart + p.newCount - 1;
    const prev = ranges[ranges.length - 1];
    if (prev && from <= prev[1] + 1) prev[1] = Math.max(prev[1], to);
    else ranges.push([from, to]);
  }
  if (ranges.length > 0) {
    if (ranges.length === 1 && ranges[0][0] === ranges[0][1]) return `Line ${ranges[0][0]}`;
    return `Lines ${joinWithAnd(ranges.map(([a, b]) => (a === b ? `${a}` : `${a}–${b}`)))}`;
  }
  const removed = picks.filter((p) => p.newCount === 0 && p.oldCount > 0);
  if (removed.length === 1) return describeRemoval(removed[0]);
  if (removed.length > 1) return `The lines removed in ${removed.length} places`;
  return '';
}

/** The question before discarding picks of a file, whose changes go back to base. */
export function discardQuestion(picks: readonly LinePick[], name: string, base: string): string {
  const added = picks.filter((p) => p.newCount > 0);
  const removed = picks.filter((p) => p.newCount === 0 && p.oldCount > 0);
  const sentences: string[] = [];
  if (added.length > 0) {
    const d = describePicks(added);
    sentences.push(
      d.startsWith('Line ')
        ? `${d} of ${name} goes back to ${base}. Your edits to that line will be lost.`
        : `${d} of ${name} go back to ${base}. Your edits to those lines will be lost.`,
    );
  }
  if (removed.length > 0) {
    const d = describePicks(removed);
    const of = added.length === 0 ? ` of ${name}` : '';
    const one = removed.length === 1 && removed[0].oldCount === 1;
    sentences.push(`${d}${of} ${one ? 'is' : 'are'} put back.`);
  }
  return sentences.join(' ');
}
