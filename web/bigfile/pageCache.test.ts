import { describe, expect, it } from 'vitest';
import type { BigLines } from './api';
import { PageCache, readPage, type PageAnswer } from './pageCache';

function page(start: number, count: number, extra: Partial<PageAnswer> = {}): PageAnswer {
  const lines = Array.from({ length: count }, (_, i) => `line ${start + i}`);
  return { lines, indexed: true, truncated: [], lossy: [], ...extra };
}

describe('the page cache', () => {
  it('drops answers asked for before a reset and keeps later ones', () => {
    const cache = new PageCache();
    const before = cache.startLoading(0);
    cache.reset();
    expect(cache.settle(0, before, page(0, 256))).toBe(false);
    expect(cache.line(3)).toBeUndefined();
    const after = cache.startLoading(0);
    expect(cache.settle(0, after, page(0, 256))).toBe(true);
    expect(cache.line(3)).toBe('line 3');
    expect(cache.isLoading(0)).toBe(false);
  });

  it('does not keep a short page while indexing, so it is asked for again', () => {
    const cache = new PageCache();
    expect(cache.settle(2, cache.startLoading(2), page(512, 100, { indexed: false }))).toBe(false);
    expect(cache.has(2)).toBe(false);
    expect(cache.isLoading(2)).toBe(false);
    expect(cache.settle(2, cache.startLoading(2), page(512, 100, { indexed: true }))).toBe(true);
    expect(cache.has(2)).toBe(true);
  });

  it('marks lossy rows by line and the last line of a cut page, and forgets them on reset', () => {
    const cache = new PageCache();
    cache.settle(1, cache.startLoading(1), page(256, 40, { lossy: [0, 7], truncated: [39] }));
    expect([cache.isLossy(256), cache.isLossy(263), cache.isLossy(7)]).toEqual([true, true, false]);
    expect([cache.isTruncated(295), cache.isTruncated(294)]).toEqual([true, false]);
    cache.reset();
    expect([cache.isLossy(256), cache.isTruncated(295)]).toEqual([false, false]);
  });

  it('drops the page loaded earliest past its limit, counting a reload as new', () => {
    const cache = new PageCache(3);
    for (const p of [0, 1, 2]) cache.settle(p, cache.startLoading(p), page(p * 256, 256));
    cache.settle(0, cache.startLoading(0), page(0, 256));
    cache.settle(3, cache.startLoading(3), page(768, 256));
    expect([0, 1, 2, 3].map((p) => cache.has(p))).toEqual([true, false, true, true]);
  });
});

describe('reading a page', () => {
  // Lines of the given lengths, paged as the back end does: the line in which a
  // call's byte budget runs out comes back cut, and the call answers no more lines.
  function backEnd(lengths: number[], budget: number, indexed = true) {
    const calls: number[] = [];
    const read = async (start: number, count: number): Promise<BigLines> => {
      calls.push(start);
      const lines: string[] = [];
      let used = 0;
      let truncated = false;
      const lossy: number[] = [];
      for (let n = start; n < Math.min(lengths.length, start + count); n++) {
        const text = `${n}:`.padEnd(lengths[n]!, '.');
        if (n % 100 === 7) lossy.push(lines.length);
        if (used + text.length > budget) {
          lines.push(text.slice(0, budget - used));
          truncated = true;
          break;
        }
        lines.push(text);
        used += text.length + 1;
      }
      return { start, lines, totalLines: lengths.length, indexed, truncated, lossy };
    };
    return { read, calls };
  }

  it('reads the lines after a cut line instead of leaving them out', async () => {
    const lengths = new Array(600).fill(10);
    lengths[300] = 5000;
    const { read, calls } = backEnd(lengths, 2000);
    const answer = await readPage(read, 256);
    expect(answer.lines).toHaveLength(256);
    // Line 300 fills the first call's budget; line 482 the second's.
    expect(answer.lines[44]).toHaveLength(2000 - 44 * 11);
    expect(answer.lines[45]).toBe('301:......');
    expect(answer.lines[226]).toBe('482:.....');
    expect(answer.lines[255]).toBe('511:......');
    expect(answer.truncated).toEqual([44, 226]);
    expect(answer.lossy).toEqual([51, 151, 251]);
    expect(calls).toEqual([256, 301, 483]);
  });

  it('stops at the document end after a cut last line', async () => {
    const { read, calls } = backEnd([3, 5000], 1000);
    const answer = await readPage(read, 0);
    expect([answer.lines.length, answer.truncated, calls]).toEqual([2, [1], [0]]);
  });
});
