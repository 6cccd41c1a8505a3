import { describe, expect, it } from 'vitest';
import { relativeTime, stashTitle } from './time';

describe('relativeTime', () => {
  const now = 1_700_000_000_000;
  it.each([
    [0, 'just now'],
    [59, 'just now'],
    [60, '1 minute ago'],
    [7_200, '2 hours ago'],
    [86_400 * 6, '6 days ago'],
    [604_800 * 2, '2 weeks ago'],
    [2_592_000, '1 month ago'],
    [31_536_000 * 3, '3 years ago'],
    [-500, 'just now'],
  ])('%s s before → %s', (ago, expected) => {
    expect(relativeTime(now / 1000 - ago, now)).toBe(expected);
  });
});

describe('stashTitle', () => {
  it.each([
    ['WIP on main: 1a2b3c4 Fix it', 'WIP at 1a2b3c4 Fix it'],
    ['On feature/x: my work', 'my work'],
    ['something else', 'something else'],
  ])('%s', (summary, expected) => {
    expect(stashTitle(summary)).toBe(expected);
  });
});
