import { describe, expect, it } from 'vitest';
import { layoutGraphLanes, newLaneState, type GraphRow } from './lanes';

type Spec = [sha: string, parents: string[]];
const commits = (specs: Spec[]) => specs.map(([sha, parents]) => ({ sha, parents }));

// A row as the tables write it: col, into, through, out, cut, from, width.
type Expected = [number, number[], number[], number[], number[], number[], number];
const row = ([col, into, through, out, cut, from, width]: Expected): GraphRow => ({ col, into, through, out, cut, from, width });

describe('layoutGraphLanes', () => {
  it('bends a later child into the lane already waiting to its left', () => {
    const rows = layoutGraphLanes(
      commits([['M', ['A', 'F']], ['F', ['E']], ['A', ['B']], ['E', ['B']], ['B', ['R']], ['R', []]]),
    );
    expect(rows).toEqual(
      (
        [
          [0, [], [], [0, 1], [], [], 2],
          [1, [1], [0], [1], [], [], 2],
          [0, [0], [1], [0], [], [], 2],
          [1, [1], [0], [0], [], [], 2],
          [0, [0], [], [0], [], [], 1],
          [0, [0], [], [], [], [], 1],
        ] as Expected[]
      ).map(row),
    );
  });

  it('cuts a side line that waits 40 rows and lists its child where its commit comes', () => {
    const chain: Spec[] = [['M', ['A1', 'S']]];
    for (let i = 1; i <= 44; i += 1) chain.push([`A${i}`, [`A${i + 1}`]]);
    chain.push(['S', ['A45']], ['A45', []]);
    const rows = layoutGraphLanes(commits(chain));
    const expected: Expected[] = [[0, [], [], [0, 1], [], [], 2]];
    for (let i = 1; i <= 39; i += 1) expected.push([0, [0], [1], [0], [], [], 2]);
    expected.push([0, [0], [], [0], [1], [], 2]);
    for (let i = 41; i <= 44; i += 1) expected.push([0, [0], [], [0], [], [], 1]);
    expected.push([1, [], [0], [0], [], [0], 2], [0, [0], [], [], [], [], 1]);
    expect(rows).toEqual(expected.map(row));
  });

  it('keeps a first parent in its own column although a lane to the right waits for it', () => {
    const rows = layoutGraphLanes(commits([['Y', ['Z', 'P']], ['Z', ['P']], ['P', []]]));
    expect(rows.map((r) => [r.col, r.into, r.out])).toEqual([
      [0, [], [0, 1]],
      [0, [0], [0]],
      [0, [0, 1], []],
    ]);
  });

  it('lays out an empty list as no rows and leaves the state as it was', () => {
    const state = newLaneState();
    expect(layoutGraphLanes([], state)).toEqual([]);
    expect(state).toEqual(newLaneState());
  });

  it('lays a straight history out in column 0', () => {
    const rows = layoutGraphLanes(commits([['C', ['B']], ['B', ['A']], ['A', []]]));
    expect(rows.map((r) => [r.col, r.into, r.out, r.width])).toEqual([
      [0, [], [0], 1],
      [0, [0], [0], 1],
      [0, [0], [], 1],
    ]);
  });

  it('passes a merged line through the rows between and frees its slot after', () => {
    const rows = layoutGraphLanes(commits([['M', ['A', 'S']], ['A', ['B']], ['B', ['S']], ['S', ['R']], ['R', []]]));
    expect(rows[0].out).toEqual([0, 1]);
    expect(rows[1].through).toEqual([1]);
    expect(rows[2].through).toEqual([1]);
    // B's line bends into S's waiting lane, so S's dot takes lane 0 with both lines ending in it.
    expect(rows[3]).toMatchObject({ col: 0, into: [0, 1] });
    expect(rows[4].width).toBe(1);
  });

  it('cuts a lane opened at row 5 at row 45, frees it from row 46 and lists 5 where its commit comes', () => {
    const list: Spec[] = [];
    for (let i = 0; i <= 4; i += 1) list.push([`c${i}`, [`c${i + 1}`]]);
    list.push(['c5', ['c6', 'X']]);
    for (let i = 6; i <= 49; i += 1) list.push([`c${i}`, [`c${i + 1}`]]);
    list.push(['c50', ['X']], ['X', []]);
    const rows = layoutGraphLanes(commits(list));
    expect(rows[5].out).toEqual([0, 1]);
    expect(rows[44]).toMatchObject({ through: [1], cut: [] });
    expect(rows[45]).toMatchObject({ through: [], cut: [1], width: 2 });
    expect(rows[46]).toMatchObject({ through: [], cut: [], width: 1 });
    expect(rows[51]).toMatchObject({ col: 0, into: [0], from: [5] });
  });

  it('never cuts lane 0, however long it waits', () => {
    const list: Spec[] = [['M', ['S', 'A1']]];
    for (let i = 1; i <= 60; i += 1) list.push([`A${i}`, i === 60 ? ['S'] : [`A${i + 1}`]]);
    list.push(['S', []]);
    const rows = layoutGraphLanes(commits(list));
    expect(rows.flatMap((r) => r.cut)).toEqual([]);
    // A60's line joins lane 0, which still waits for S to its left.
    expect(rows[60]).toMatchObject({ col: 1, out: [0] });
    expect(rows[rows.length - 1]).toMatchObject({ col: 0, into: [0], from: [] });
  });

  it('gives a parent whose old lane is cut at this row a new lane, and its row both an into and a from', () => {
    const list: Spec[] = [['M', ['A1', 'P']]];
    for (let i = 1; i <= 39; i += 1) list.push([`A${i}`, [`A${i + 1}`]]);
    list.push(['A40', ['A41', 'P']], ['A41', ['P']], ['P', []]);
    const rows = layoutGraphLanes(commits(list));
    expect(rows[40]).toMatchObject({ cut: [1], out: [0, 2] });
    expect(rows[41]).toMatchObject({ col: 0, through: [2], out: [0] });
    expect(rows[42]).toMatchObject({ col: 0, into: [0, 2], from: [0] });
  });

  it('lays out pages one after another exactly as all at once', () => {
    const list: Spec[] = [];
    // Many long side lines merged late, so that cuts and the cut map cross the page border.
    for (let i = 0; i < 500; i += 1) {
      const parents = [`c${i + 1}`];
      if (i % 7 === 0 && i + 60 < 500) parents.push(`c${i + 60}`);
      if (i % 11 === 0 && i + 3 < 500) parents.push(`c${i + 3}`);
      list.push([`c${i}`, i === 499 ? [] : parents]);
    }
    const whole = layoutGraphLanes(commits(list));
    const state = newLaneState();
    const paged = [...layoutGraphLanes(commits(list.slice(0, 300)), state), ...layoutGraphLanes(commits(list.slice(300)), state)];
    expect(paged).toEqual(whole);
    // The pages share cut lines: a row past the border lists a child before it.
    expect(whole.slice(300).some((r) => r.from.some((f) => f < 300))).toBe(true);
  });
});
