import { describe, expect, it } from 'vitest';
import { focusableIndex, treeKeyAction } from './VirtualRows';

const key = (k: string, mods: { ctrl?: boolean; shift?: boolean } = {}) => ({
  key: k,
  ctrlKey: !!mods.ctrl,
  metaKey: false,
  shiftKey: !!mods.shift,
});

describe('tree keys', () => {
  const closed = { expandable: true, open: false };
  const open = { expandable: true, open: true };
  const leaf = { expandable: false, open: false };

  it.each([
    ['ArrowDown', 5, closed, { kind: 'focus', index: 6 }],
    ['ArrowDown', 9, closed, { kind: 'focus', index: 9 }],
    ['ArrowUp', 0, closed, { kind: 'focus', index: 0 }],
    ['Home', 5, closed, { kind: 'focus', index: 0 }],
    ['End', 5, closed, { kind: 'focus', index: 9 }],
    ['PageDown', 5, closed, { kind: 'focus', index: 8 }],
    ['PageUp', 5, closed, { kind: 'focus', index: 2 }],
    ['ArrowRight', 5, closed, { kind: 'expand' }],
    ['ArrowRight', 5, open, { kind: 'focus', index: 6 }],
    ['ArrowRight', 5, leaf, { kind: 'focus', index: 5 }],
    ['ArrowLeft', 5, open, { kind: 'collapse' }],
    ['ArrowLeft', 5, closed, { kind: 'parent' }],
    [' ', 5, closed, { kind: 'toggle' }],
    [' ', 5, leaf, null],
    ['Enter', 5, leaf, { kind: 'activate' }],
    ['x', 5, leaf, null],
  ] as const)('%j on row %i', (k, current, row, want) => {
    expect(treeKeyAction(key(k), current, 10, 3, row)).toEqual(want);
  });

  it('copies with Ctrl+C and Ctrl+Shift+C, and does nothing in an empty tree', () => {
    expect(treeKeyAction(key('c', { ctrl: true }), 0, 1, 1, leaf)).toEqual({ kind: 'copyValue' });
    expect(treeKeyAction(key('C', { ctrl: true, shift: true }), 0, 1, 1, leaf)).toEqual({ kind: 'copyPath' });
    expect(treeKeyAction(key('ArrowDown'), 0, 0, 1, leaf)).toBeNull();
  });

  it('enters at the focused row, else the selected one, else the first', () => {
    expect(focusableIndex(['a', 'b', 'c'], 'c', 'b')).toBe(2);
    expect(focusableIndex(['a', 'b', 'c'], 'gone', 'b')).toBe(1);
    expect(focusableIndex(['a', 'b', 'c'], null, null)).toBe(0);
  });
});
