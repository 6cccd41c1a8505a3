import { describe, expect, it } from 'vitest';
import {
  MAX_SCROLL_PX,
  pagesCovering,
  scrollForTop,
  topForScroll,
  topToCentre,
  topToReveal,
  viewportModel,
  wheelLines,
} from './viewport';

describe('the scroll model', () => {
  it('keeps a hundred million lines inside the scroll cap and reaches the last line', () => {
    const lines = 100_000_001;
    const m = viewportModel(lines, 600, 21);
    expect(m.fullRows).toBe(28);
    expect(m.maxTop).toBe(lines - 28);
    expect(m.scale).toBeLessThan(1);
    expect(m.spacerHeight).toBeCloseTo(600 + MAX_SCROLL_PX, 3);
    // The browser's largest scroll position shows the last full page of lines.
    const maxScroll = m.spacerHeight - 600;
    expect(topForScroll(maxScroll, m, 21)).toBe(m.maxTop);
    expect(topForScroll(maxScroll + 50, m, 21)).toBe(m.maxTop);
    expect(topForScroll(0, m, 21)).toBe(0);
    // A line's own scroll position maps back to it, wherever it lies.
    for (const top of [1, 12_345_678, 99_999_000, m.maxTop]) expect(topForScroll(scrollForTop(top, m, 21), m, 21)).toBe(top);
  });

  it('does not scale a document that fits, and one that is shorter than the view has no range', () => {
    const m = viewportModel(1000, 600, 20);
    expect(m.scale).toBe(1);
    expect(m.spacerHeight).toBe(600 + (1000 - 30) * 20);
    const short = viewportModel(5, 600, 20);
    expect([short.maxTop, short.spacerHeight, short.renderRows]).toEqual([0, 600, 31]);
  });

  it('handles the wheel itself only for a scaled list and a mostly vertical turn without Shift', () => {
    const scaled = viewportModel(100_000_001, 600, 20);
    const plain = viewportModel(1000, 600, 20);
    const cases: Array<[number, number, boolean, typeof scaled, number | null]> = [
      [100, 0, false, scaled, 15],
      [-100, 0, false, scaled, -15],
      [4, 0, false, scaled, 1],
      [-1, 0, false, scaled, -1],
      [100, 0, true, scaled, null],
      [10, 40, false, scaled, null],
      [0, 0, false, scaled, null],
      [100, 0, false, plain, null],
    ];
    for (const [dy, dx, shift, model, want] of cases) expect(wheelLines(dy, dx, shift, model, 20)).toBe(want);
  });

  it('reveals a line with the least movement, and under a grid header one row lower', () => {
    const m = viewportModel(1000, 200, 20); // 10 full rows
    const cases: Array<[number, number, boolean, number]> = [
      [50, 40, false, 41],
      [49, 40, false, 40],
      [50, 45, false, 45],
      [39, 45, false, 39],
      [999, 0, false, 990],
      [45, 45, true, 44],
      [0, 0, true, 0],
      [0, 5, false, 0],
    ];
    for (const [line, top, grid, want] of cases) expect(topToReveal(line, top, m, grid)).toBe(want);
    expect([topToCentre(500, m), topToCentre(2, m), topToCentre(999, m)]).toEqual([495, 0, 990]);
  });

  it('lists the pages of a line range', () => {
    expect(pagesCovering(0, 1)).toEqual([0]);
    expect(pagesCovering(250, 520)).toEqual([0, 1, 2]);
    expect(pagesCovering(256, 512)).toEqual([1]);
    expect(pagesCovering(10, 10)).toEqual([]);
  });
});
