import { EditorSelection, EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { blockFromSelection, columnSelectionState, selectionFromBlock } from './column';
import { visibleRanges } from './layers';
import { minimalChange } from './minimalChange';
import { massDeleteSpans, massInsertSpec } from './massCursor';
import { SELECTION_CAP, selectAllOccurrences } from './selectAll';

function cursors(doc: string, heads: number[], tabSize = 4): EditorState {
  return EditorState.create({
    doc,
    selection: EditorSelection.create(heads.map((h) => EditorSelection.cursor(h))),
    extensions: [EditorState.allowMultipleSelections.of(true), EditorState.tabSize.of(tabSize), columnSelectionState],
  });
}

describe('mass-cursor editing', () => {
  const lines = Array.from({ length: 600 }, (_, i) => `line${i}`).join('\n');
  const doc = EditorState.create({ doc: lines }).doc;
  const starts = Array.from({ length: doc.lines }, (_, i) => doc.line(i + 1).from);

  it('types at 600 cursors in one change, each cursor after its insert', () => {
    const state = cursors(lines, starts);
    const next = state.update(massInsertSpec(state, 'ab')).state;
    expect(next.doc.line(1).text).toBe('abline0');
    expect(next.doc.line(600).text).toBe('abline599');
    expect(next.selection.ranges).toHaveLength(600);
    expect(next.selection.ranges[1].head).toBe(next.doc.line(2).from + 2);
  });

  it('joins a line with the previous one on Backspace at its start', () => {
    const state = cursors(lines, starts.slice(1));
    const next = state.update({ changes: massDeleteSpans(state, true) }).state;
    expect(next.doc.lines).toBe(1);
    expect(next.doc.toString().startsWith('line0line1line2')).toBe(true);
  });

  it('never removes one character twice for two adjacent cursors', () => {
    const state = cursors('abcd', [2, 3]);
    expect(massDeleteSpans(state, true)).toEqual([
      { from: 1, to: 2 },
      { from: 2, to: 3 },
    ]);
    expect(massDeleteSpans(state, false)).toEqual([
      { from: 2, to: 3 },
      { from: 3, to: 4 },
    ]);
    // Delete at a line end takes the line break; at the document's end nothing.
    expect(massDeleteSpans(cursors('ab\ncd', [2, 5]), false)).toEqual([
      { from: 2, to: 3 },
      { from: 5, to: 5 },
    ]);
  });

  it('deletes a whole grapheme cluster', () => {
    const state = cursors('a👍🏽b', [1 + 4]);
    expect(massDeleteSpans(state, true)).toEqual([{ from: 1, to: 5 }]);
  });
});

describe('column selection', () => {
  it('gives a line shorter than the block a cursor at its end', () => {
    const state = cursors('abcdef\nab\nabcdef', [0]);
    const selection = selectionFromBlock(state, { anchorLine: 1, anchorCol: 3, headLine: 3, headCol: 5 });
    expect(selection.ranges.map((r) => [r.anchor, r.head])).toEqual([
      [3, 5],
      [9, 9],
      [13, 15],
    ]);
    expect(selection.mainIndex).toBe(2);
  });

  it('counts visual columns with tabs expanded', () => {
    const state = cursors('\tx\n12345x', [0], 4);
    const selection = selectionFromBlock(state, { anchorLine: 1, anchorCol: 4, headLine: 2, headCol: 5 });
    expect(selection.ranges.map((r) => [r.anchor, r.head])).toEqual([
      [1, 2],
      [7, 8],
    ]);
  });

  it('puts the main range first when the head is above the anchor', () => {
    const state = cursors('aaaa\naaaa\naaaa', [0]);
    const selection = selectionFromBlock(state, { anchorLine: 3, anchorCol: 1, headLine: 1, headCol: 2 });
    expect(selection.mainIndex).toBe(0);
  });

  it('reads the block back from the selection it built', () => {
    const state = cursors('abcdef\nab\nabcdef', [0]);
    const selection = selectionFromBlock(state, { anchorLine: 1, anchorCol: 1, headLine: 3, headCol: 4 });
    const next = state.update({ selection }).state;
    expect(blockFromSelection(next)).toEqual({ anchorLine: 1, anchorCol: 1, headLine: 3, headCol: 4 });
  });
});

describe('selectAllOccurrences', () => {
  it('selects every exact occurrence, the main one where the old main started', () => {
    const state = cursors('foo Foo foo foo', [8]);
    const result = selectAllOccurrences(state)!;
    expect(result.capped).toBe(false);
    expect(result.selection.ranges.map((r) => r.from)).toEqual([0, 8, 12]);
    expect(result.selection.mainIndex).toBe(1);
  });

  it('stops at the cap and says so', () => {
    const state = cursors('ab '.repeat(SELECTION_CAP + 5), [0]);
    const result = selectAllOccurrences(state)!;
    expect(result.capped).toBe(true);
    expect(result.selection.ranges).toHaveLength(SELECTION_CAP);
  });

  it('answers nothing with the cursor outside any word', () => {
    expect(selectAllOccurrences(cursors('  ', [1]))).toBeNull();
  });
});

describe('visibleRanges', () => {
  const ranges = [0, 10, 20, 30, 40].map((n) => EditorSelection.range(n, n + 5));
  it('finds the ranges touching a span by binary search', () => {
    expect(visibleRanges(ranges, 12, 31).map((r) => r.from)).toEqual([10, 20, 30]);
    expect(visibleRanges(ranges, 45, 100).map((r) => r.from)).toEqual([40]);
    expect(visibleRanges(ranges, 100, 200)).toEqual([]);
    expect(visibleRanges(ranges, 0, 100)).toBe(ranges);
  });
});

describe('minimalChange', () => {
  it.each([
    ['abc', 'abc', null],
    ['hello world', 'hello there world', { from: 6, to: 6, insert: 'there ' }],
    ['aXb', 'ab', { from: 1, to: 2, insert: '' }],
    ['', 'new', { from: 0, to: 0, insert: 'new' }],
    ['aaa', 'aa', { from: 2, to: 3, insert: '' }],
    // Never half of a surrogate pair: 😀 is \ud83d\ude00, 😁 is \ud83d\ude01.
    ['x😀y', 'x😁y', { from: 1, to: 3, insert: '😁' }],
  ])('%j to %j', (before, after, change) => {
    expect(minimalChange(before, after)).toEqual(change);
    if (change) expect(before.slice(0, change.from) + change.insert + before.slice(change.to)).toBe(after);
  });
});

describe('lineFlash', () => {
  it('flashes at most the first line and 200 more', async () => {
    const { lineFlashField, setLineFlash, FLASH_MAX_LINES } = await import('./lineFlash');
    const doc = Array.from({ length: 400 }, (_, i) => `l${i}`).join('\n');
    const state = EditorState.create({ doc, extensions: lineFlashField });
    const flashed = state.update({ effects: setLineFlash.of({ from: 3, to: doc.length }) }).state;
    expect(flashed.field(lineFlashField).size).toBe(FLASH_MAX_LINES);
    const ended = flashed.update({ effects: setLineFlash.of(null) }).state;
    expect(ended.field(lineFlashField).size).toBe(0);
  });
});
