// The merge view's model of one conflicted file, and the pure rules over it: the
// three side texts built from the conflict blocks, where each conflict stands in
// the Result, how a choice is written into the Result so that a conflict's region
// stays one range of whole lines, what state a region's text is in, the conflict
// the cursor is at, and which line of one pane faces a line of another.

import { conflictSideLabel, readConflictBlocks, type ConflictChoice } from '../editor';
import { baseName } from '../core/paths';

/** The most characters (line breaks counted as one) that the merge view opens. */
export const MERGE_VIEW_MAX = 4_000_000;

/** A line range [first, end) of a text, 0-based. */
export type LineRange = [number, number];

export interface MergeConflict {
  /** The block's lines as the file has them, markers included. */
  block: string[];
  current: string[];
  incoming: string[];
  base: string[] | null;
  currentLabel: string;
  incomingLabel: string;
  inCurrent: LineRange;
  inIncoming: LineRange;
  inBase: LineRange;
  /** [start marker line, end marker line + 1] in the Result text. */
  inResult: LineRange;
}

export interface MergeModel {
  result: string;
  current: string;
  incoming: string;
  base: string | null;
  conflicts: MergeConflict[];
}

/** A conflict's place in the Result: whole lines with their final line break. */
export interface Region {
  from: number;
  to: number;
}

export type ConflictState = 'unresolved' | 'current' | 'incoming' | 'both' | 'edited';

export const stateLabels: Readonly<Record<ConflictState, string>> = {
  unresolved: 'not resolved',
  current: 'Current taken',
  incoming: 'Incoming taken',
  both: 'Both taken',
  edited: 'Edited',
};

/** The text with "\r\n" and lone "\r" read as "\n". */
export function normalizeBreaks(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

/** The model of a file's text: its side texts and its conflicts in file order. */
export function parseMergeText(text: string): MergeModel {
  const result = normalizeBreaks(text);
  const lines = result.split('\n');
  const current: string[] = [];
  const incoming: string[] = [];
  const base: string[] = [];
  const conflicts: MergeConflict[] = [];
  let hasBase = false;
  let cursor = 0;
  const common = (upTo: number) => {
    for (let i = cursor; i < upTo; i += 1) {
      current.push(lines[i]);
      incoming.push(lines[i]);
      base.push(lines[i]);
    }
  };
  for (const block of readConflictBlocks(lines)) {
    common(block.start);
    const ours = lines.slice(block.start + 1, block.base ?? block.mid);
    const theirs = lines.slice(block.mid + 1, block.end);
    const ancestor = block.base === null ? null : lines.slice(block.base + 1, block.mid);
    if (ancestor !== null) hasBase = true;
    conflicts.push({
      block: lines.slice(block.start, block.end + 1),
      current: ours,
      incoming: theirs,
      base: ancestor,
      currentLabel: block.currentLabel,
      incomingLabel: block.incomingLabel,
      inCurrent: [current.length, current.length + ours.length],
      inIncoming: [incoming.length, incoming.length + theirs.length],
      inBase: [base.length, base.length + (ancestor?.length ?? 0)],
      inResult: [block.start, block.end + 1],
    });
    current.push(...ours);
    incoming.push(...theirs);
    if (ancestor) base.push(...ancestor);
    cursor = block.end + 1;
  }
  common(lines.length);
  return {
    result,
    current: current.join('\n'),
    incoming: incoming.join('\n'),
    base: hasBase ? base.join('\n') : null,
    conflicts,
  };
}

/** Why a text cannot open in the merge view, or null when it can. */
export function mergeViewBlocked(text: string): string | null {
  const normal = normalizeBreaks(text);
  if (normal.length > MERGE_VIEW_MAX) return 'The file is too long for the merge view. Use the conflict bars in the file itself.';
  if (readConflictBlocks(normal.split('\n')).length === 0) return 'There are no conflicts in the file.';
  return null;
}

/** The character offset where each line starts. */
function lineStarts(text: string): number[] {
  const starts = [0];
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) starts.push(at + 1);
  return starts;
}

/** Each conflict's region in the model's Result. */
export function mergeResultRegions(model: MergeModel): Region[] {
  const starts = lineStarts(model.result);
  const at = (line: number) => (line < starts.length ? starts[line] : model.result.length);
  return model.conflicts.map((c) => ({ from: at(c.inResult[0]), to: at(c.inResult[1]) }));
}

/** The lines a choice writes. */
export function choiceLines(conflict: MergeConflict, choice: ConflictChoice): string[] {
  if (choice === 'current') return conflict.current;
  if (choice === 'incoming') return conflict.incoming;
  return [...conflict.current, ...conflict.incoming];
}

/** One edit of the Result: replace [from, to) with `insert`; `region` is the new region afterwards. */
export interface RegionEdit {
  from: number;
  to: number;
  insert: string;
  region: Region;
}

/** What `replaceRegion` needs of a text: its length and one character. */
export interface TextShape {
  length: number;
  charAt: (pos: number) => string;
}

/** How writing `lines` into a region changes the text, keeping the region whole lines. */
export function replaceRegion(text: string | TextShape, region: Region, lines: readonly string[]): RegionEdit {
  const { from, to } = region;
  const shape: TextShape = typeof text === 'string' ? { length: text.length, charAt: (pos) => text.charAt(pos) } : text;
  const atOpenEnd = to === shape.length && shape.length > 0 && shape.charAt(shape.length - 1) !== '\n';
  if (!atOpenEnd) {
    const insert = lines.map((l) => `${l}\n`).join('');
    return { from, to, insert, region: { from, to: from + insert.length } };
  }
  if (from === to) {
    const insert = lines.map((l) => `\n${l}`).join('');
    return { from, to, insert, region: { from: lines.length > 0 ? from + 1 : from, to: from + insert.length } };
  }
  if (lines.length > 0) {
    const insert = lines.join('\n');
    return { from, to, insert, region: { from, to: from + insert.length } };
  }
  // Nothing left of the last line: its line break goes too.
  const cut = from > 0 && shape.charAt(from - 1) === '\n' ? from - 1 : from;
  return { from: cut, to, insert: '', region: { from: cut, to: cut } };
}

/** Applies an edit to a text. */
export function applyRegionEdit(text: string, edit: RegionEdit): string {
  return text.slice(0, edit.from) + edit.insert + text.slice(edit.to);
}

/** The lines of a region's text: its last line break (or, without one, a leading break) is not a line. */
export function regionLines(text: string): string[] {
  if (text === '') return [];
  if (text.endsWith('\n')) return text.slice(0, -1).split('\n');
  if (text.startsWith('\n')) return text.slice(1).split('\n');
  return text.split('\n');
}

function sameLines(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((line, i) => line === b[i]);
}

/** What a region's text holds for its conflict. */
export function conflictState(regionText: string, conflict: MergeConflict): ConflictState {
  const lines = regionLines(regionText);
  if (readConflictBlocks(lines).length > 0) return 'unresolved';
  if (sameLines(lines, conflict.current)) return 'current';
  if (sameLines(lines, conflict.incoming)) return 'incoming';
  if (sameLines(lines, choiceLines(conflict, 'both'))) return 'both';
  return 'edited';
}

/** Where a position stands: its 0-based line and that line's first offset. */
export type LineAt = (pos: number) => [line: number, lineStart: number];

/** The region ranges as line ranges; a region ending at a line start does not hold that line. */
export function regionLineRangesBy(lineAt: LineAt, regions: readonly Region[]): LineRange[] {
  return regions.map(({ from, to }) => {
    const [first] = lineAt(from);
    if (to <= from) return [first, first];
    const [last, lastStart] = lineAt(to);
    return [first, lastStart === to ? last : last + 1];
  });
}

/** `regionLineRangesBy` over a plain text. */
export function regionLineRanges(text: string, regions: readonly Region[]): LineRange[] {
  const starts = lineStarts(text);
  return regionLineRangesBy((pos) => {
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= pos) lo = mid;
      else hi = mid - 1;
    }
    return [lo, starts[lo]];
  }, regions);
}

/** The conflict at or after the cursor line: -1 when none. */
export function conflictAtLine(ranges: readonly LineRange[], line: number): number {
  return ranges.findIndex(([first, end]) => end > line || (first === end && first >= line));
}

/** The conflict that Next (+1) or Previous (-1) goes to, wrapping; -1 without conflicts. */
export function conflictToward(ranges: readonly LineRange[], line: number, direction: 1 | -1): number {
  if (ranges.length === 0) return -1;
  if (direction > 0) {
    const next = ranges.findIndex(([first]) => first > line);
    return next >= 0 ? next : 0;
  }
  for (let i = ranges.length - 1; i >= 0; i -= 1) if (ranges[i][0] < line) return i;
  return ranges.length - 1;
}

/**
 * The line of the other pane that faces `line` of this one: between conflicts a line
 * keeps its distance from the previous conflict's end (never past the next conflict's
 * start), inside one it keeps its distance from the conflict's start (an empty range
 * on the other side takes its start).
 */
export function mapPaneLine(fromRanges: readonly LineRange[], toRanges: readonly LineRange[], line: number): number {
  let fromEnd = 0;
  let toEnd = 0;
  const count = Math.min(fromRanges.length, toRanges.length);
  for (let i = 0; i < count; i += 1) {
    const [fromFirst, fromLast] = fromRanges[i];
    const [toFirst, toLast] = toRanges[i];
    if (line < fromFirst) return Math.min(toEnd + (line - fromEnd), toFirst);
    if (line < fromLast) return toLast > toFirst ? Math.min(toFirst + (line - fromFirst), toLast - 1) : toFirst;
    fromEnd = fromLast;
    toEnd = toLast;
  }
  return toEnd + (line - fromEnd);
}

/** The number of conflicts left, as the toolbar says it. */
export function conflictsLeftText(left: number): string {
  if (left === 0) return 'No conflicts left';
  return left === 1 ? '1 conflict left' : `${left} conflicts left`;
}

/** The notice after a file is resolved, with the number of other conflicted files. */
export function completedText(name: string, othersLeft: number): string {
  if (othersLeft <= 0) return `${name} resolved. It was the last file: you can commit to finish.`;
  return othersLeft === 1
    ? `${name} resolved. 1 other file still has conflicts.`
    : `${name} resolved. ${othersLeft} other files still have conflicts.`;
}

/** The tooltip of an accept button: which version the choice keeps, worded for the operation. */
export function acceptTip(choice: ConflictChoice, model: MergeModel, index: number, operation: string | null): string {
  if (choice === 'both') return 'Keep both, current first';
  const conflict = model.conflicts[index];
  const label = conflict ? (choice === 'current' ? conflict.currentLabel : conflict.incomingLabel) : '';
  const side = conflictSideLabel(choice, label);
  let what: string;
  if (operation === 'rebase') what = choice === 'current' ? 'the version on the branch you are rebasing onto' : "your own commit's version";
  else if (operation === 'am') what = choice === 'current' ? 'what your branch has' : "the patch's version";
  else what = choice === 'current' ? 'what your branch has' : 'what is being brought in';
  return `Keep ${side}: ${what}`;
}

/** The merge tab's name for a file: its name and " · merge". */
export function mergeTabName(path: string): string {
  return `${baseName(path)} · merge`;
}
