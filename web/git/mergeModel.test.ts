import { describe, expect, it } from 'vitest';
import { conflictSideLabel, readConflictBlocks } from '../editor';
import {
  acceptTip,
  applyRegionEdit,
  choiceLines,
  completedText,
  conflictAtLine,
  conflictState,
  conflictToward,
  conflictsLeftText,
  mapPaneLine,
  MERGE_VIEW_MAX,
  mergeResultRegions,
  mergeTabName,
  mergeViewBlocked,
  parseMergeText,
  regionLineRanges,
  replaceRegion,
  type LineRange,
} from './mergeModel';

const TWO = [
  'top',
  '<<<<<<< HEAD',
  'ours 1',
  'ours 2',
  '||||||| base',
  'was',
  '=======',
  'theirs',
  '>>>>>>> feature',
  'middle',
  '<<<<<<< HEAD',
  '=======',
  'only theirs',
  '>>>>>>> feature',
  'end',
  '',
].join('\r\n');

describe('the conflict reader', () => {
  it.each([
    ['a plain block', ['<<<<<<< a', 'x', '=======', 'y', '>>>>>>> b'], [[0, null, 2, 4, 'a', 'b']]],
    ['a base section and a CR', ['<<<<<<<\r', 'x', '||||||| c', 'z', '=======\r', 'y', '>>>>>>>'], [[0, 2, 4, 6, '', '']]],
    ['a new start restarts the block', ['<<<<<<< a', 'x', '<<<<<<< b', 'x', '=======', '>>>>>>> c'], [[2, null, 4, 5, 'b', 'c']]],
    ['eight marks are no marker', ['<<<<<<<< a', 'x', '=======', '>>>>>>> b'], []],
    ['a mid line with text is no marker', ['<<<<<<< a', '======= x', '>>>>>>> b'], []],
    ['an end before the mid line is ignored', ['<<<<<<< a', '>>>>>>> b', '=======', '>>>>>>> c'], [[0, null, 2, 3, 'a', 'c']]],
    ['an unfinished block', ['<<<<<<< a', 'x', '======='], []],
  ])('%s', (_name, lines, expected) => {
    expect(readConflictBlocks(lines).map((b) => [b.start, b.base, b.mid, b.end, b.currentLabel, b.incomingLabel])).toEqual(expected);
  });

  it('labels the sides, cutting long labels', () => {
    expect(conflictSideLabel('current', '  HEAD ')).toBe('Current (HEAD)');
    expect(conflictSideLabel('incoming', '')).toBe('Incoming');
    expect(conflictSideLabel('incoming', 'x'.repeat(48))).toBe(`Incoming (${'x'.repeat(48)})`);
    expect(conflictSideLabel('incoming', 'x'.repeat(49))).toBe(`Incoming (${'x'.repeat(47)}…)`);
  });
});

describe('parseMergeText', () => {
  it('builds the three sides and the ranges of every conflict', () => {
    const model = parseMergeText(TWO);
    expect(model.result).toBe(TWO.replace(/\r\n/g, '\n'));
    expect(model.current).toBe('top\nours 1\nours 2\nmiddle\nend\n');
    expect(model.incoming).toBe('top\ntheirs\nmiddle\nonly theirs\nend\n');
    expect(model.base).toBe('top\nwas\nmiddle\nend\n');
    expect(model.conflicts.map((c) => [c.inCurrent, c.inIncoming, c.inBase, c.inResult])).toEqual([
      [[1, 3], [1, 2], [1, 2], [1, 9]],
      [[4, 4], [3, 4], [3, 3], [10, 14]],
    ]);
    expect(model.conflicts[1]).toMatchObject({ current: [], incoming: ['only theirs'], base: null, currentLabel: 'HEAD', incomingLabel: 'feature' });
    expect(model.conflicts[0].block).toHaveLength(8);
    const regions = mergeResultRegions(model);
    expect(regions.map((r) => model.result.slice(r.from, r.to))).toEqual([
      model.conflicts[0].block.join('\n') + '\n',
      model.conflicts[1].block.join('\n') + '\n',
    ]);
  });

  it('has no base without base sections, and a last block without a line break ends at the end', () => {
    const model = parseMergeText('a\n<<<<<<< x\n1\n=======\n2\n>>>>>>> y');
    expect(model.base).toBeNull();
    expect(model.current).toBe('a\n1');
    expect(mergeResultRegions(model)).toEqual([{ from: 2, to: model.result.length }]);
  });

  it.each([
    ['exactly the limit', MERGE_VIEW_MAX, null],
    ['one more', MERGE_VIEW_MAX + 1, 'The file is too long for the merge view. Use the conflict bars in the file itself.'],
  ])('refuses by length after line breaks are normalised: %s', (_name, size, reason) => {
    const block = '<<<<<<< a\r\nx\r\n=======\r\ny\r\n>>>>>>> b\r\n';
    const normal = block.replace(/\r\n/g, '\n');
    const text = block + 'z'.repeat(size - normal.length);
    expect(mergeViewBlocked(text)).toBe(reason);
  });

  it('refuses a file without conflicts', () => {
    expect(mergeViewBlocked('a\n=======\nb\n')).toBe('There are no conflicts in the file.');
  });
});

describe('replaceRegion', () => {
  // text, region (as [from, to]), lines, the text afterwards, the region's text afterwards
  it.each([
    ['a middle region', 'a\nX\nY\nb\n', [2, 6], ['1', '2'], 'a\n1\n2\nb\n', '1\n2\n'],
    ['a middle region emptied', 'a\nX\nb\n', [2, 4], [], 'a\nb\n', ''],
    ['a last region with its break', 'a\nX\n', [2, 4], ['1'], 'a\n1\n', '1\n'],
    ['a last line without a break', 'a\nX', [2, 3], ['1', '2'], 'a\n1\n2', '1\n2'],
    ['a last line emptied takes the break before it', 'a\nX', [2, 3], [], 'a', ''],
    ['an empty region at an open end', 'a', [1, 1], ['1', '2'], 'a\n1\n2', '1\n2'],
    ['an empty region at an open end, nothing written', 'a', [1, 1], [], 'a', ''],
    ['an empty region in the middle', 'a\nb\n', [2, 2], ['1'], 'a\n1\nb\n', '1\n'],
    ['the whole text without a break', 'X', [0, 1], [], '', ''],
  ])('%s', (_name, text, [from, to], lines, after, regionText) => {
    const edit = replaceRegion(text, { from, to }, lines);
    const out = applyRegionEdit(text, edit);
    expect(out).toBe(after);
    expect(out.slice(edit.region.from, edit.region.to)).toBe(regionText);
  });

  it('writes a choice and a reset, and the state follows', () => {
    const model = parseMergeText('a\n<<<<<<< x\n1\n=======\n2\n>>>>>>> y');
    const conflict = model.conflicts[0];
    let text = model.result;
    let [region] = mergeResultRegions(model);
    const stateNow = () => conflictState(text.slice(region.from, region.to), conflict);
    expect(stateNow()).toBe('unresolved');
    for (const [lines, state] of [
      [choiceLines(conflict, 'both'), 'both'],
      [conflict.block, 'unresolved'],
      [choiceLines(conflict, 'incoming'), 'incoming'],
      [['hand made'], 'edited'],
      [['1'], 'current'],
    ] as const) {
      const edit = replaceRegion(text, region, lines);
      text = applyRegionEdit(text, edit);
      region = edit.region;
      expect(stateNow()).toBe(state);
    }
    expect(text).toBe('a\n1');
  });
});

describe('conflictState', () => {
  const conflict = parseMergeText('<<<<<<< a\nsame\n=======\nsame\n>>>>>>> b\n').conflicts[0];
  it.each([
    ['identical sides read as current', 'same\n', 'current'],
    ['both sides', 'same\nsame\n', 'both'],
    ['a leading break at an open end', '\nsame', 'current'],
    ['nothing', '', 'edited'],
    ['markers left', '<<<<<<< a\nsame\n=======\n>>>>>>> b\n', 'unresolved'],
  ])('%s', (_name, text, state) => {
    expect(conflictState(text, conflict)).toBe(state);
  });
});

describe('navigation', () => {
  const ranges: LineRange[] = [[2, 5], [8, 8], [10, 12]];
  it.each([
    [0, 0], [4, 0], [5, 1], [8, 1], [9, 2], [11, 2], [12, -1],
  ])('the conflict at or after line %i is %i', (line, index) => {
    expect(conflictAtLine(ranges, line)).toBe(index);
  });

  it.each([
    [0, 1, 0], [2, 1, 1], [10, 1, 0], [11, -1, 2], [2, -1, 2], [9, -1, 1],
  ])('from line %i going %i reaches %i', (line, direction, index) => {
    expect(conflictToward(ranges, line, direction as 1 | -1)).toBe(index);
  });

  it('has nowhere to go without conflicts', () => {
    expect(conflictToward([], 3, 1)).toBe(-1);
    expect(conflictAtLine([], 3)).toBe(-1);
  });

  it('reads regions as whole lines', () => {
    const text = 'a\nX\nY\nb\nc';
    expect(regionLineRanges(text, [{ from: 2, to: 6 }, { from: 8, to: 8 }, { from: 8, to: 9 }])).toEqual([[1, 3], [4, 4], [4, 5]]);
  });
});

describe('mapPaneLine', () => {
  // A pane with conflicts at [2,5) and [8,9), the other at [2,3) and [6,6).
  const from: LineRange[] = [[2, 5], [8, 9]];
  const to: LineRange[] = [[2, 3], [6, 6]];
  it.each([
    ['before the first conflict', 1, 1],
    ['inside, within the other range', 2, 2],
    ['inside, past the other range', 4, 2],
    ['between, keeping the distance', 6, 4],
    ['between, not past the next start', 7, 5],
    ['inside a conflict with no lines on the other side', 8, 6],
    ['after the last conflict', 12, 9],
  ])('%s', (_name, line, expected) => {
    expect(mapPaneLine(from, to, line)).toBe(expected);
  });

  it('clamps a line between conflicts at the other side\'s next start', () => {
    expect(mapPaneLine([[10, 11]], [[3, 4]], 7)).toBe(3);
  });
});

describe('merge texts', () => {
  it.each([
    [0, 'No conflicts left'],
    [1, '1 conflict left'],
    [3, '3 conflicts left'],
  ])('%i left', (n, text) => {
    expect(conflictsLeftText(n)).toBe(text);
  });

  it.each([
    [0, 'a.txt resolved. It was the last file: you can commit to finish.'],
    [1, 'a.txt resolved. 1 other file still has conflicts.'],
    [2, 'a.txt resolved. 2 other files still have conflicts.'],
  ])('completed with %i others', (n, text) => {
    expect(completedText('a.txt', n)).toBe(text);
  });

  const model = parseMergeText(`<<<<<<< HEAD\n1\n=======\n2\n>>>>>>> ${'f'.repeat(60)}\n`);
  it.each([
    ['both', null, 'Keep both, current first'],
    ['current', null, 'Keep Current (HEAD): what your branch has'],
    ['incoming', 'merge', `Keep Incoming (${'f'.repeat(47)}…): what is being brought in`],
    ['current', 'rebase', 'Keep Current (HEAD): the version on the branch you are rebasing onto'],
    ['incoming', 'rebase', `Keep Incoming (${'f'.repeat(47)}…): your own commit's version`],
    ['incoming', 'am', `Keep Incoming (${'f'.repeat(47)}…): the patch's version`],
  ] as const)('the %s tip during %s', (choice, operation, text) => {
    expect(acceptTip(choice, model, 0, operation)).toBe(text);
  });

  it('names the tab after the file', () => {
    expect(mergeTabName('/w/repo/src/a b.txt')).toBe('a b.txt · merge');
  });
});

describe('any text the merge view opens', () => {
  // A seeded generator of texts made of marker-like and plain lines, with either line break.
  function random(seed: number) {
    let x = seed;
    return () => {
      x = (x * 1103515245 + 12345) % 2147483648;
      return x / 2147483648;
    };
  }
  const PIECES = ['<<<<<<< HEAD', '<<<<<<<', '|||||||', '||||||| base', '=======', '======= x', '>>>>>>> b', '>>>>>>>', '>>>>>>>>', 'text', '', '<<<', 'é ✓'];

  it.each(Array.from({ length: 40 }, (_, i) => i + 1))('keeps its invariants for text %i', (seed) => {
    const next = random(seed);
    const count = Math.floor(next() * 40);
    let text = '';
    for (let i = 0; i < count; i += 1) text += PIECES[Math.floor(next() * PIECES.length)] + (next() < 0.2 ? '\r\n' : '\n');
    if (next() < 0.5) text = text.replace(/\r?\n$/, '');
    const model = parseMergeText(text);
    const regions = mergeResultRegions(model);
    // Each region holds its block as written, and taking a side everywhere gives that side's text.
    regions.forEach((r, i) => {
      expect(model.result.slice(r.from, r.to).replace(/\n$/, '')).toBe(model.conflicts[i].block.join('\n'));
      expect(conflictState(model.result.slice(r.from, r.to), model.conflicts[i])).toBe('unresolved');
    });
    for (const side of ['current', 'incoming'] as const) {
      let out = model.result;
      let rs = regions.map((r) => ({ ...r }));
      for (let i = 0; i < rs.length; i += 1) {
        const edit = replaceRegion(out, rs[i], choiceLines(model.conflicts[i], side));
        const delta = edit.insert.length - (edit.to - edit.from);
        out = applyRegionEdit(out, edit);
        rs = rs.map((r, j) => (j === i ? edit.region : j > i ? { from: r.from + delta, to: r.to + delta } : r));
        expect(conflictState(out.slice(edit.region.from, edit.region.to), model.conflicts[i])).not.toBe('unresolved');
      }
      if (model.result.endsWith('\n') || model.conflicts.length === 0 || regions[regions.length - 1].to < model.result.length) {
        expect(out).toBe(model[side]);
      }
    }
  });
});
