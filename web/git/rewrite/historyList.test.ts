import { describe, expect, it } from 'vitest';
import {
  allDroppedNote,
  boxAlwaysShown,
  boxLabel,
  boxLines,
  dropIndex,
  dropLine,
  edgeScroll,
  footText,
  listKey,
  listTitle,
  pushedWarning,
  rowView,
  runBlock,
  selectedAfter,
} from './historyList';
import { messageStrip, stripLabel, stripTextReady } from './messageStrip';
import { buildPlan, initialRows, moveRow, setRowAction, setRowMessage, type PlanRow, type RowAction } from './planRows';
import type { HistoryCommit, HistoryRange } from './records';

const sha = (c: string): string => c.repeat(40);
function hc(c: string, message = c.toUpperCase(), pushed = false): HistoryCommit {
  return { sha: sha(c), short: c.repeat(7), summary: message.split('\n')[0], message, author: 'A', email: 'a@x', time: 0, parents: [sha('0')], pushed };
}
// Newest first: d, c, b, a above the base 0.
const commits = [hc('d'), hc('c', 'C\n\nbody of c'), hc('b'), hc('a')];
const range = (over: Partial<HistoryRange> = {}): HistoryRange => ({
  branch: 'main',
  tip: sha('d'),
  operation: null,
  onBranch: true,
  commits,
  total: commits.length,
  base: { sha: sha('0'), short: '0000000', summary: 'Base' },
  pushedOn: null,
  ...over,
});
const apply = (steps: [number, RowAction][], rows: readonly PlanRow[] = initialRows(commits)) =>
  steps.reduce((r, [i, a]) => setRowAction(r, i, a), rows);
const key = (k: string, mods: Partial<Record<'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey', boolean>> = {}) =>
  listKey({ key: k, altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, ...mods });

describe('the list keys', () => {
  it.each([
    ['ArrowUp', {}, { kind: 'select', to: 'up' }],
    ['End', {}, { kind: 'select', to: 'last' }],
    ['ArrowDown', { altKey: true }, { kind: 'move', by: 1 }],
    ['ArrowUp', { altKey: true }, { kind: 'move', by: -1 }],
    ['P', {}, { kind: 'action', action: 'pick' }],
    ['s', {}, { kind: 'action', action: 'squash' }],
    ['f', {}, { kind: 'action', action: 'fixup' }],
    ['Enter', {}, { kind: 'open' }],
    ['Enter', { ctrlKey: true }, { kind: 'run' }],
    ['Escape', {}, { kind: 'cancel' }],
    ['d', { ctrlKey: true }, null],
    ['r', { altKey: true }, null],
    ['ArrowUp', { altKey: true, shiftKey: true }, null],
    ['x', {}, null],
  ] as const)('%s %o', (k, mods, want) => {
    expect(key(k, mods)).toEqual(want);
  });

  it('selection stays within the rows', () => {
    expect([selectedAfter('up', 0, 4), selectedAfter('down', 3, 4), selectedAfter('first', 2, 4), selectedAfter('last', 0, 4)]).toEqual([0, 3, 0, 3]);
  });

  it('P picks again; S on the last row and Alt+Down on the last row change nothing', () => {
    const rows = apply([[1, 'drop']]);
    expect(apply([[1, 'pick']], rows)[1].action).toBe('pick');
    expect(setRowAction(rows, 3, 'squash')).toBe(rows);
    expect(moveRow(rows, 3, 4)).toBe(rows);
  });
});

describe('what a row shows', () => {
  it('a reword shows its new first line, "Was:" and the badge; back to its own text it is plain', () => {
    const rows = setRowMessage(apply([[2, 'reword']]), 2, 'B better\n\nwhy');
    expect(rowView(rows, 2)).toMatchObject({ message: 'B better', messageTip: 'Was: B', reworded: true });
    expect(rowView(setRowMessage(rows, 2, 'B\n'), 2)).toMatchObject({ message: 'B', messageTip: 'B', reworded: false });
  });

  it('a squash above a kept row: the target shows +n and its joined box always; the squash points at it', () => {
    const rows = apply([[0, 'squash'], [1, 'drop'], [2, 'fixup']]);
    // d squashes and c... c is dropped, b is a fixup: both fold into a, across the drop.
    expect(rowView(rows, 3)).toMatchObject({ folded: 2, message: 'A' });
    expect(boxAlwaysShown(rows, 3)).toBe(true);
    expect(boxLabel(rows, 3)).toBe('Message for aaaaaaa and the commits squashed into it');
    expect(rowView(rows, 0)).toMatchObject({ indented: true, foldsTo: { short: 'aaaaaaa', tip: 'Folds into aaaaaaa A' } });
    expect(rowView(rows, 2)).toMatchObject({ fixup: true, indented: true });
    expect(rowView(rows, 1)).toMatchObject({ dropped: true });
  });

  it('a fixup alone gives +1 but no permanent box; a reword box is labelled for its commit', () => {
    const rows = apply([[2, 'fixup']]);
    expect(rowView(rows, 3).folded).toBe(1);
    expect(boxAlwaysShown(rows, 3)).toBe(false);
    expect(boxLabel(apply([[1, 'reword']]), 1)).toBe('New message for ccccccc');
  });

  it('a folded row above drops only shows its problem', () => {
    const rows = apply([[3, 'drop'], [2, 'fixup']]);
    expect(rowView(rows, 2)).toMatchObject({ foldsTo: null, problem: 'Nothing below to fold into: choose Pick or move it up' });
  });

  it.each([
    ['', 2, 8, 2],
    ['a\nb\nc', 2, 8, 3],
    ['1\n2\n3\n4\n5\n6\n7\n8\n9\n10', 3, 8, 8],
    ['one', 3, 8, 3],
  ])('box of %j is %i..%i lines: %i', (text, min, max, lines) => {
    expect(boxLines(text, min, max)).toBe(lines);
  });
});

describe('head, warning, foot and Run', () => {
  it('titles the range with or without a base and a branch', () => {
    expect(listTitle(range())).toBe('Edit history of main: 4 commits since 0000000');
    expect(listTitle(range({ base: null, branch: null, commits: [hc('a')] }))).toBe('Edit history of the branch: 1 commit');
    expect(footText(range())).toBe('0000000 Base and earlier commits are not changed');
    expect(footText(range({ base: null }))).toBe('This is the whole history of main');
  });

  it('words the pushed warning by count', () => {
    expect(pushedWarning(commits)).toBeNull();
    expect(pushedWarning([hc('b', 'B', true), hc('a')])).toBe(
      '1 of these commits is already pushed. Changing it or anything below a change rewrites pushed history.',
    );
    expect(pushedWarning([hc('b', 'B', true), hc('a', 'A', true)])).toMatch(/^2 of these commits are already pushed\. Changing them/);
  });

  it('says why Run is disabled, first reason first', () => {
    const dropped = apply([[0, 'drop'], [1, 'drop'], [2, 'drop'], [3, 'drop']]);
    const cases: [readonly PlanRow[], string | null, string | null][] = [
      [initialRows(commits), null, 'Nothing is changed yet'],
      [apply([[1, 'drop']]), 'Rewriting…', 'Another git action is running'],
      [apply([[3, 'drop'], [2, 'squash']]), null, 'Fix the marked rows first'],
      [setRowMessage(apply([[1, 'reword']]), 1, '  '), null, 'Fix the marked rows first'],
      [dropped, null, 'Dropping every commit is a reset, not a history edit'],
      [apply([[1, 'drop']]), null, null],
      [moveRow(initialRows(commits), 0, 1), null, null],
    ];
    for (const [rows, busy, reason] of cases) expect(runBlock(rows, commits, busy)).toBe(reason);
    expect(allDroppedNote(dropped, range())).toBe('To remove all of these commits, use Reset main to Here on 0000000');
    expect(allDroppedNote(dropped, range({ base: null }))).toBe('To remove all of these commits, use Reset main to Here on an earlier commit');
    expect(allDroppedNote(apply([[0, 'drop']]), range())).toBeNull();
  });
});

describe('what the list sends', () => {
  it('a moved row, a reword typed in its box, a squash and a drop make one plan from the oldest change', () => {
    let rows: readonly PlanRow[] = initialRows(commits);
    rows = moveRow(rows, 0, 1); // c, d, b, a
    rows = setRowAction(rows, 1, 'reword');
    rows = setRowMessage(rows, 1, 'D renamed\r\n');
    rows = setRowAction(rows, 0, 'drop');
    const plan = buildPlan(rows, commits, sha('0'));
    // b and a stay: the plan starts on b.
    expect(plan?.base).toBe(sha('b'));
    expect(plan?.steps).toEqual([
      { sha: sha('d'), action: 'pick', message: 'D renamed' },
      { sha: sha('c'), action: 'drop', message: null },
    ]);
  });

  it('squashes join nearest first and send fixups; the kept row carries the message', () => {
    const rows = apply([[0, 'squash'], [1, 'squash']]);
    const plan = buildPlan(rows, commits, sha('0'));
    expect(plan?.base).toBe(sha('a'));
    expect(plan?.steps).toEqual([
      { sha: sha('b'), action: 'pick', message: 'B\n\nC\n\nbody of c\n\nD' },
      { sha: sha('c'), action: 'fixup', message: null },
      { sha: sha('d'), action: 'fixup', message: null },
    ]);
  });
});

describe('dragging', () => {
  // Rows 30 px high from y = 0: middles 15, 45, 75, 105.
  const middles = [15, 45, 75, 105];
  it.each([
    [0, 10, 0, null],
    [0, 50, 1, { row: 1, side: 'below' }],
    [0, 200, 3, { row: 3, side: 'below' }],
    [3, 0, 0, { row: 0, side: 'above' }],
    [3, 70, 2, { row: 2, side: 'above' }],
    [2, 40, 1, { row: 1, side: 'above' }],
    [2, 76, 2, null],
  ])('row %i at y %i lands on %i', (from, y, to, line) => {
    expect(dropIndex(middles, from, y)).toBe(to);
    expect(dropLine(from, to)).toEqual(line);
  });

  it('scrolls 12 px within 24 px of an edge', () => {
    expect([edgeScroll(110, 100, 400), edgeScroll(250, 100, 400), edgeScroll(390, 100, 400)]).toEqual([-12, 0, 12]);
  });
});

describe('the message strip', () => {
  const parent = hc('b', 'B\n\nwhy b\n');
  const commit = hc('c', 'C\n');
  it('a reword starts on the message and is ready only once it differs', () => {
    const s = messageStrip('reword', commit, parent);
    expect(s).toMatchObject({ initial: 'C\n', parent: null });
    expect(stripLabel(s)).toBe('New message for ccccccc:');
    expect([stripTextReady(s, 'C'), stripTextReady(s, '  '), stripTextReady(s, 'C2')]).toEqual([false, false, true]);
  });

  it('a squash joins the parent and the commit, and is ready when not empty', () => {
    const s = messageStrip('squash', commit, parent);
    expect(s.initial).toBe('B\n\nwhy b\n\nC');
    expect(stripLabel(s)).toBe('Message for bbbbbbb + ccccccc:');
    expect([stripTextReady(s, s.initial), stripTextReady(s, '\n')]).toEqual([true, false]);
  });
});
