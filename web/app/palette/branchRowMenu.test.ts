import { describe, expect, it } from 'vitest';
import type { RefMenuEntry } from '../../git';
import { firstEnabled, nextEnabled, rowMenuPlace } from './branchRowMenu';

const entry = (id: string, disabled: string | null = null): RefMenuEntry => ({ id: id as RefMenuEntry['id'], label: id, title: '', disabled });

describe('the branch row menu', () => {
  const room = { width: 1000, height: 700 };
  it.each([
    [100, 100, { left: 100, top: 100 }],
    [900, 650, { left: 764, top: 500 }],
    [-20, -5, { left: 4, top: 4 }],
  ])('stands at (%i, %i) inside the window', (x, y, expected) => {
    expect(rowMenuPlace(x, y, room)).toEqual(expected);
  });

  const entries = [entry('rename', 'busy'), entry('upstream'), entry('push', 'busy'), entry('copy')];
  it.each([
    [1, 1, 3],
    [3, 1, 1],
    [1, -1, 3],
    [3, -1, 1],
  ] as const)('from %i by %i goes to %i, over disabled entries and round', (at, step, to) => {
    expect(nextEnabled(entries, at, step)).toBe(to);
  });

  it('starts on the first enabled entry, and finds none when all are disabled', () => {
    expect(firstEnabled(entries)).toBe(1);
    expect(firstEnabled([entry('a', 'x')])).toBe(-1);
    expect(nextEnabled([entry('a', 'x')], 0, 1)).toBe(-1);
  });
});
