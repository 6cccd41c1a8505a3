import { describe, expect, it } from 'vitest';
import type { BigLines } from './api';
import { PageCache } from './pageCache';

function page(start: number, count: number, extra: Partial<BigLines> = {}): BigLines {
  const lines = Array.from({ length: count }, (_, i) => `line ${start + i}`);
  return { start, lines, totalLines: 10_000, indexed: true, truncated: false, lossy: [], ...extra };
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
    cache.settle(1, cache.startLoading(1), page(256, 40, { lossy: [0, 7], truncated: true }));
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
