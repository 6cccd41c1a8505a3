import { describe, expect, it } from 'vitest';
import { currentSection } from './usePageLayout';

const tops = [
  { id: 'appearance' as const, top: 100 },
  { id: 'editor' as const, top: 400 },
  { id: 'files' as const, top: 900 },
];

describe('the current section', () => {
  it.each([
    [150, false, 'appearance'],
    [400, false, 'editor'],
    [399, false, 'appearance'],
    [2000, false, 'files'],
    [150, true, 'files'],
  ])('with the line at %i (at the end: %s) is %s', (line, atEnd, id) => {
    expect(currentSection(tops, line, atEnd)).toBe(id);
  });

  it('is none without sections', () => {
    expect(currentSection([], 0, false)).toBeNull();
  });
});
