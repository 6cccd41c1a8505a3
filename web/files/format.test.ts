import { describe, expect, it } from 'vitest';
import { countText, formatBytes, formatSeconds, formatThroughput, indexTimingText, nextUntitledNumber, timingText } from './format';

describe('document texts', () => {
  it('formats sizes, durations and rates', () => {
    expect([1023, 1024, 1_048_575, 1_048_576, 1_073_741_824].map(formatBytes)).toEqual([
      '1023 B',
      '1.0 KB',
      '1024.0 KB',
      '1.0 MB',
      '1.00 GB',
    ]);
    expect([999, 1000, 12_345].map(formatSeconds)).toEqual(['0.999 s', '1.00 s', '12.3 s']);
    expect(formatThroughput(2 * 1_073_741_824, 1000)).toBe('2.00 GB/s');
    expect(formatThroughput(12 * 1_073_741_824, 1000)).toBe('12.0 GB/s');
    expect(formatThroughput(10 * 1_048_576, 1000)).toBe('10 MB/s');
    expect(formatThroughput(0, 1000)).toBe('');
    expect(formatThroughput(10, 0)).toBe('');
    expect(timingText({ label: 'Save', ms: 1230, bytes: 644_245_094 })).toBe('Save in 1.23 s (500 MB/s)');
    expect(timingText({ label: 'Search', ms: 20 })).toBe('Search in 0.020 s');
  });

  it('words the index timing and counted nouns', () => {
    const info = { indexed: true, indexMs: 1000, indexThreads: 8, size: 2 * 1_073_741_824 };
    expect(indexTimingText(info)).toBe('indexed in 1.00 s (8 threads, 2.00 GB/s)');
    expect(indexTimingText({ ...info, indexThreads: 1 })).toBe('indexed in 1.00 s (1 thread, 2.00 GB/s)');
    expect(indexTimingText({ ...info, indexed: false })).toBeNull();
    expect(indexTimingText({ ...info, indexMs: null })).toBeNull();
    expect(countText(1, 'tab')).toBe('1 tab');
    expect(countText(1200, 'tab')).toBe(`${(1200).toLocaleString()} tabs`);
  });

  it('numbers untitled documents from the smallest free number', () => {
    expect(nextUntitledNumber([])).toBe(1);
    expect(nextUntitledNumber(['Untitled-1', 'Untitled-3'])).toBe(2);
    expect(nextUntitledNumber(['Untitled-2', 'Untitled-01', 'untitled-1', 'Untitled-1.txt'])).toBe(1);
    expect(nextUntitledNumber(['Untitled-1', 'Untitled-2'])).toBe(3);
  });
});
