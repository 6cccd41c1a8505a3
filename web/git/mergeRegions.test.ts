import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { regionsField, setRegions } from './mergeRegions';

describe('the Result regions through edits', () => {
  // The text "ab\nXY\ncd\n" with a region over "XY\n" (3..6) and an empty one at 9.
  const start = () =>
    EditorState.create({ doc: 'ab\nXY\ncd\n', extensions: regionsField.init(() => [{ from: 3, to: 6 }, { from: 9, to: 9 }]) });
  it.each([
    ['typing at a region start falls inside it', { from: 3, insert: '>' }, [[3, 7], [10, 10]]],
    ['typing at a region end falls outside it', { from: 6, insert: '>' }, [[3, 6], [10, 10]]],
    ['typing at an empty region fills it', { from: 9, insert: 'new\n' }, [[3, 6], [9, 13]]],
    ['deleting across a region start', { from: 1, to: 4 }, [[1, 3], [6, 6]]],
    ['deleting a whole region leaves it empty', { from: 2, to: 7 }, [[2, 2], [4, 4]]],
  ])('%s', (_name, change, expected) => {
    const state = start().update({ changes: change }).state;
    expect(state.field(regionsField).map((r) => [r.from, r.to])).toEqual(expected);
  });

  it('takes a new list with the edit that wrote a choice', () => {
    const state = start().update({ changes: { from: 3, to: 6, insert: 'Q\n' }, effects: setRegions.of([{ from: 3, to: 5 }, { from: 8, to: 8 }]) }).state;
    expect(state.field(regionsField)).toEqual([{ from: 3, to: 5 }, { from: 8, to: 8 }]);
  });
});
