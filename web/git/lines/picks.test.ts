import { Chunk } from '@codemirror/merge';
import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import type { LinePick } from '../api';
import { textFingerprint } from './fingerprint';
import {
  changeAtCursor,
  describePicks,
  discardQuestion,
  hunkBarPlace,
  hunksOf,
  picksForSelection,
  selectionLines,
} from './picks';

const text = (s: string) => Text.of(s.split('\n'));
const pick = (oldStart: number, oldCount: number, newStart: number, newCount: number): LinePick => ({ oldStart, oldCount, newStart, newCount });

describe('textFingerprint', () => {
  // The same texts through the back end's text_fingerprint give these values.
  it.each<[string, string]>([
    ['', '0:811c9dc5:1505'],
    ['abc', '3:1a47e90b:b885c8b'],
    ['é', '1:6c0b6c44:2b68e'],
    ['😀', '2:cb31c4b8:762822'],
    ['a\uFFFD', '2:d1362b03:5a76c3'],
    ['\uFFFD', '1:77ae9e28:3b5a2'],
  ])('%j', (input, want) => {
    expect(textFingerprint(input)).toBe(want);
  });
});

describe('hunksOf', () => {
  it.each<[string, string, string, LinePick[]]>([
    ['a changed line', 'a\nb\nc\n', 'a\nB\nc\n', [pick(2, 1, 2, 1)]],
    ['lines added at the end', 'a\nb\n', 'a\nb\nc\nd\n', [pick(3, 0, 3, 2)]],
    ['a line added at the end without a final line feed', 'a\nb', 'a\nb\nc', [pick(3, 0, 3, 1)]],
    ['a line removed at the start', 'a\nb\nc\n', 'b\nc\n', [pick(1, 1, 1, 0)]],
    ['a line removed in the middle', 'a\nb\nc\n', 'a\nc\n', [pick(2, 1, 2, 0)]],
    ['two changes', 'a\nb\nc\nd\ne\nf\ng\n', 'A\nb\nc\nd\ne\nf\nG\nh\n', [pick(1, 1, 1, 1), pick(7, 1, 7, 2)]],
    ['everything from an empty file', '', 'x\ny\n', [pick(1, 0, 1, 2)]],
  ])('%s', (_name, a, b, want) => {
    const left = text(a);
    const right = text(b);
    expect(hunksOf(Chunk.build(left, right), left, right)).toEqual(want);
  });

  it('trims equal lines at both ends of a chunk', () => {
    const left = text('a\nb\nc\nd\n');
    const right = text('a\nX\nc\nd\n');
    expect(hunksOf([{ fromA: 0, toA: 8, fromB: 0, toB: 8 }], left, right)).toEqual([pick(2, 1, 2, 1)]);
  });
});

describe('selectionLines', () => {
  it.each<[string, number, number, [number, number]]>([
    ['a cursor', 3, 3, [2, 2]],
    ['a selection ending at the start of a line leaves it out', 2, 6, [2, 3]],
    ['an empty selection at a line start keeps it', 4, 4, [3, 3]],
    ['a selection inside one line', 2, 3, [2, 2]],
  ])('%s', (_name, from, to, want) => {
    const { first, last } = selectionLines(text('a\nb\nc\nd'), from, to);
    expect([first, last]).toEqual(want);
  });
});

describe('picksForSelection', () => {
  it.each<[string, LinePick[], number, number, number, LinePick[]]>([
    ['two lines of a same-size replacement, line for line', [pick(3, 5, 3, 5)], 4, 5, 20, [pick(4, 2, 4, 2)]],
    ['two lines of a two-into-five replacement', [pick(3, 2, 3, 5)], 4, 5, 20, [pick(3, 2, 4, 2)]],
    ['part of an addition', [pick(3, 0, 3, 4)], 5, 9, 20, [pick(3, 0, 5, 2)]],
    ['a whole hunk', [pick(3, 1, 3, 2)], 1, 10, 20, [pick(3, 1, 3, 2)]],
    ['a removal with lines on both sides selected', [pick(5, 2, 5, 0)], 4, 5, 20, [pick(5, 2, 5, 0)]],
    ['a removal with only the line after it', [pick(5, 2, 5, 0)], 5, 5, 20, []],
    ['a removal at the top with line 1', [pick(1, 1, 1, 0)], 1, 1, 20, [pick(1, 1, 1, 0)]],
    ['a removal at the end with the last line', [pick(21, 1, 21, 0)], 20, 20, 20, [pick(21, 1, 21, 0)]],
    ['nothing outside the hunks', [pick(3, 1, 3, 1), pick(8, 0, 8, 1)], 5, 6, 20, []],
    ['parts of two hunks', [pick(3, 1, 3, 1), pick(8, 0, 8, 3)], 3, 8, 20, [pick(3, 1, 3, 1), pick(8, 0, 8, 1)]],
  ])('%s', (_name, hunks, first, last, count, want) => {
    expect(picksForSelection(hunks, first, last, count)).toEqual(want);
  });

  it('takes a part of each of 5,000 hunks', () => {
    const hunks = Array.from({ length: 5_000 }, (_, i) => pick(i * 4 + 1, 1, i * 4 + 1, 2));
    expect(picksForSelection(hunks, 1, 40_000, 40_000)).toHaveLength(5_000);
  });
});

describe('changeAtCursor', () => {
  const chunks = [{ fromA: 2, toA: 4, fromB: 2, toB: 6 }, { fromA: 10, toA: 12, fromB: 12, toB: 12 }];
  const hunks = [pick(2, 1, 2, 2), pick(6, 1, 7, 0)];
  it.each<[number, number, number]>([
    [3, 2, 0],
    [6, 3, 0],
    [12, 7, 1],
    [0, 1, -1],
  ])('at %d (line %d) is %d', (cursor, line, want) => {
    expect(changeAtCursor(chunks, hunks, cursor, line, 9)).toBe(want);
  });
});

describe('describePicks and discardQuestion', () => {
  it.each<[LinePick[], string]>([
    [[pick(4, 1, 4, 1)], 'Line 4'],
    [[pick(3, 0, 3, 3), pick(9, 1, 9, 1)], 'Lines 3–5 and 9'],
    [[pick(3, 0, 3, 2), pick(5, 0, 5, 1), pick(9, 0, 9, 1), pick(12, 0, 12, 2)], 'Lines 3–5, 9 and 12–13'],
    [[pick(8, 1, 8, 0)], 'The line removed after line 7'],
    [[pick(1, 3, 1, 0)], 'The 3 lines removed at the start'],
    [[pick(1, 3, 1, 0), pick(9, 1, 6, 0)], 'The lines removed in 2 places'],
    [[], ''],
  ])('%j reads %j', (picks, want) => {
    expect(describePicks(picks)).toBe(want);
  });

  it.each<[LinePick[], string]>([
    [[pick(3, 0, 3, 3), pick(9, 0, 9, 1)], 'Lines 3–5 and 9 of a.txt go back to the last commit. Your edits to those lines will be lost.'],
    [[pick(4, 1, 4, 1)], 'Line 4 of a.txt goes back to the last commit. Your edits to that line will be lost.'],
    [[pick(8, 1, 8, 0)], 'The line removed after line 7 of a.txt is put back.'],
    [[pick(1, 1, 1, 0)], 'The line removed at the start of a.txt is put back.'],
    [[pick(4, 1, 4, 1), pick(8, 2, 8, 0)], 'Line 4 of a.txt goes back to the last commit. Your edits to that line will be lost. The 2 lines removed after line 7 are put back.'],
  ])('asks %#', (picks, want) => {
    expect(discardQuestion(picks, 'a.txt', 'the last commit')).toBe(want);
  });
});

describe('hunkBarPlace', () => {
  const doc = text('a\nb\nc');
  it.each<[string, [number, number, number, number], { pos: number; below: boolean }]>([
    ['an empty range after the first line: below the previous line', [4, 4, 4, 6], { pos: 3, below: true }],
    ['an empty range on the first line: the very top', [0, 0, 0, 2], { pos: 0, below: false }],
    ['an empty range beyond the end: below the end', [9, 9, 4, 6], { pos: 5, below: true }],
    ['lines added at the very start: below the chunk', [0, 4, 0, 0], { pos: 4, below: false }],
    ['a change: above its first line', [2, 4, 2, 4], { pos: 2, below: false }],
  ])('%s', (_name, [from, to, of, ot], want) => {
    expect(hunkBarPlace(doc, from, to, of, ot)).toEqual(want);
  });
});
