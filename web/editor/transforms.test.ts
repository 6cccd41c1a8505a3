import { EditorSelection, EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import {
  clipboardCopyText,
  cutSpec,
  lineTransforms,
  pasteSpec,
  titleCaseText,
  transformLines,
  visualIndentWidth,
} from './transforms';

function stateOf(doc: string, ranges: Array<[number, number]> = [[0, 0]], main = 0): EditorState {
  return EditorState.create({
    doc,
    selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h)), main),
    extensions: EditorState.allowMultipleSelections.of(true),
  });
}

function applied(state: EditorState, spec: ReturnType<typeof transformLines>): EditorState {
  if (!spec) return state;
  return state.update(spec).state;
}

describe('line transforms', () => {
  it.each([
    ['sortAsc', ['item10', 'item9', 'Item1'], ['Item1', 'item9', 'item10']],
    ['sortAsc', ['b', 'A', 'a', 'B'], ['A', 'a', 'b', 'B']],
    ['sortDesc', ['item10', 'item9', 'Item1'], ['item10', 'item9', 'Item1']],
    ['reverse', ['1', '2', '3'], ['3', '2', '1']],
    ['dedupe', ['a', 'b', 'a', 'A', 'b'], ['a', 'b', 'A']],
    ['removeBlank', ['a', '  ', '', '\t', 'b'], ['a', 'b']],
    ['removeEmpty', ['a', '  ', '', 'b'], ['a', '  ', 'b']],
    ['trimTrailing', ['a \t', ' b  ', 'c'], ['a', ' b', 'c']],
    ['join', ['  a ', '', ' b', '   ', 'c  '], ['a b c']],
    ['indentToSpaces', ['\t  x', ' \ty'], ['      x', '    y']],
    ['indentToTabs', ['\t  x', '         y', 'z'], ['\t  x', '\t\t y', 'z']],
  ] as const)('%s of %j gives %j', (name, lines, expected) => {
    expect(lineTransforms[name]([...lines], 4)).toEqual(expected);
  });

  it('numbers lines right-aligned to the widest number', () => {
    const out = lineTransforms.number(Array.from({ length: 120 }, (_, i) => `l${i}`), 4);
    expect(out[0]).toBe('  1  l0');
    expect(out[119]).toBe('120  l119');
  });

  it('measures indentation with tab stops', () => {
    expect(visualIndentWidth('\t  ', 4)).toBe(6);
    expect(visualIndentWidth('  \t', 4)).toBe(4);
    expect(visualIndentWidth('', 4)).toBe(0);
  });
});

describe('transformLines', () => {
  it('with no selection sorts every line and keeps a final empty line last', () => {
    const state = stateOf('c\nb\na\n');
    expect(applied(state, transformLines(state, lineTransforms.sortAsc)).doc.toString()).toBe('a\nb\nc\n');
  });

  it('merges selections on touching lines into one block and selects the block', () => {
    const doc = 'l1\nd\nc\nb\na\nl6';
    // Lines 2-3 and 4-5; the second range ends at the start of line 6, which it does not take.
    const state = stateOf(doc, [
      [3, 6],
      [7, 11],
    ]);
    expect(state.selection.ranges).toHaveLength(2);
    const spec = transformLines(state, lineTransforms.sortAsc);
    const next = applied(state, spec);
    expect(next.doc.toString()).toBe('l1\na\nb\nc\nd\nl6');
    expect(next.selection.ranges.map((r) => [r.from, r.to])).toEqual([[3, 10]]);
    expect(spec?.userEvent).toBe('input.transform');
  });

  it('shifts the later blocks by the length changes before them', () => {
    const state = stateOf('a\na\nx\nb\nb', [
      [0, 3],
      [6, 9],
    ], 1);
    const next = applied(state, transformLines(state, lineTransforms.dedupe));
    expect(next.doc.toString()).toBe('a\nx\nb');
    expect(next.selection.ranges.map((r) => [r.from, r.to])).toEqual([
      [0, 1],
      [4, 5],
    ]);
    expect(next.selection.mainIndex).toBe(1);
  });

  it('answers nothing when no line changes', () => {
    const state = stateOf('a\nb');
    expect(transformLines(state, lineTransforms.sortAsc)).toBeNull();
  });
});

describe('titleCaseText', () => {
  it.each([
    ["o'neil's book", "O'neil's Book"],
    ["say 'hello' twice", "Say 'Hello' Twice"],
    ['two-part name', 'Two-Part Name'],
    ['abc1def 9lives', 'Abc1def 9lives'],
    ['line\nnext', 'Line\nNext'],
  ])('%j becomes %j', (text, expected) => {
    expect(titleCaseText(text)).toBe(expected);
  });
});

describe('clipboard', () => {
  it('copies the line of three cursors on one line once, line-wise', () => {
    const state = stateOf('one\ntwo\n', [
      [0, 0],
      [1, 1],
      [2, 2],
    ]);
    expect(clipboardCopyText(state)).toEqual({ text: 'one\n', lineWise: true });
  });

  it('copies selected texts joined by the line break, not line-wise', () => {
    const state = stateOf('one two three', [
      [0, 3],
      [4, 4],
      [8, 13],
    ]);
    expect(clipboardCopyText(state)).toEqual({ text: 'one\nthree', lineWise: false });
  });

  it('cuts the last line without the line break before it', () => {
    const state = stateOf('a\nb', [[3, 3]]);
    expect(state.update(cutSpec(state)).state.doc.toString()).toBe('a\n');
  });

  it('cuts each cursor line with its line break', () => {
    const state = stateOf('a\nb\nc', [
      [0, 0],
      [2, 2],
    ]);
    expect(state.update(cutSpec(state)).state.doc.toString()).toBe('c');
  });

  it('pastes one line per cursor when the counts agree, else the whole text at each', () => {
    const three = stateOf('x\ny\nz', [
      [1, 1],
      [3, 3],
      [5, 5],
    ]);
    const next = three.update(pasteSpec(three, '1\r\n2\r3')).state;
    expect(next.doc.toString()).toBe('x1\ny2\nz3');
    expect(next.selection.ranges.map((r) => r.head)).toEqual([2, 5, 8]);
    const two = stateOf('x\ny', [
      [1, 1],
      [3, 3],
    ]);
    expect(two.update(pasteSpec(two, '1\n2\n3')).state.doc.toString()).toBe('x1\n2\n3\ny1\n2\n3');
  });
});
