import { describe, expect, it } from 'vitest';
import {
  addAlone,
  addBeside,
  cleanName,
  initialTerminalPanel,
  moveDivider,
  removeTerminal,
  shownGroup,
  type PanelTerminal,
  type TerminalPanelState,
} from './state';

function term(id: string, group: number, size = 1): PanelTerminal {
  return { id, name: id, renamed: false, cwd: '/', shell: { name: 'Bash', argv: ['/bin/bash'] }, kind: 'posix', group, size };
}

function panel(list: PanelTerminal[], activeId: string | null): TerminalPanelState {
  return { ...initialTerminalPanel(), list, activeId };
}

const bare = (id: string) => {
  const { group: _g, size: _s, ...rest } = term(id, 0);
  return rest;
};

describe('adding terminals', () => {
  it('puts a terminal alone in a new group at the end, active', () => {
    const s = addAlone(panel([term('a', 1), term('b', 3)], 'a'), bare('c'));
    expect(s.list.map((t) => [t.id, t.group, t.size])).toEqual([
      ['a', 1, 1],
      ['b', 3, 1],
      ['c', 4, 1],
    ]);
    expect(s.activeId).toBe('c');
  });

  it('puts a split after the last member of its group with the average size', () => {
    const s = addBeside(panel([term('a', 1, 1), term('x', 2), term('b', 1, 3)], 'a'), 'a', bare('c'));
    expect(s.list.map((t) => t.id)).toEqual(['a', 'x', 'b', 'c']);
    expect(s.list[3]).toMatchObject({ group: 1, size: 2 });
    expect(s.activeId).toBe('c');
    expect(shownGroup(s).map((t) => t.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('removing terminals', () => {
  const list = [term('a', 1), term('b', 2), term('c', 1), term('d', 1), term('e', 3)];
  it.each([
    ['a', 'c', 'the first later member of its group'],
    ['d', 'c', "the group's last remaining member"],
    ['e', 'd', 'the one before it'],
    ['b', 'c', 'the terminal now at its position'],
  ])('removing active %s activates %s (%s)', (id, next) => {
    expect(removeTerminal(panel(list, id), id).activeId).toBe(next);
  });

  it('keeps another active terminal and empties to none', () => {
    expect(removeTerminal(panel(list, 'b'), 'a').activeId).toBe('b');
    expect(removeTerminal(panel([term('a', 1)], 'a', ), 'a')).toEqual({ list: [], activeId: null });
  });
});

describe('the divider', () => {
  it.each([
    // widths 300 + 300, moved by 60: 360 / 600 of the summed sizes.
    [[1, 1], [300, 300], 60, [1.2, 0.8]],
    // never narrower than 120 on either side
    [[1, 1], [300, 300], -1000, [0.4, 1.6]],
    [[1, 3], [200, 600], 10000, [(4 * 680) / 800, 4 - (4 * 680) / 800]],
    // a pane already narrower than 120 may stay so
    [[1, 1], [50, 550], -20, [1 / 6, 2 - 1 / 6]],
    [[2, 5], [0, 0], 30, [2, 5]],
  ] as Array<[[number, number], [number, number], number, [number, number]]>)('sizes %j widths %j moved %d', (sizes, widths, d, want) => {
    const [a, b] = moveDivider(sizes, widths, d);
    expect(a).toBeCloseTo(want[0]);
    expect(b).toBeCloseTo(want[1]);
  });
});

describe('renaming', () => {
  it('collapses white space, trims and cuts at 60; blank keeps the old name', () => {
    expect(cleanName('  my \t  build\nshell ')).toBe('my build shell');
    expect(cleanName('x'.repeat(70))).toBe('x'.repeat(60));
    expect(cleanName('   ')).toBeNull();
  });
});
