import { describe, expect, it } from 'vitest';
import type { BigMatch } from '../api';
import { FilterPages, FILTER_PAGE_LINES, type FilteredLine } from './filterPages';
import { previewRange, previewStart } from './matchColumns';
import { filterStatus, listGeometry, rowsAt, EMPTY_FILTER, MAX_SCROLL_PX } from './filterState';
import {
  CLOSED_FIND,
  findCountText,
  findTimingLabel,
  replacedMessage,
  replaceQuery,
  replaceTimingLabel,
  restoredFind,
  searchQuery,
  stepped,
  withoutResults,
  withResults,
  queryFromSelection,
} from './findState';

const match = (line: number): BigMatch => ({ line, col: 0, len: 1, preview: 'x', previewCol: 0 });

describe('find state', () => {
  it('sends Dot Matches Newline only with Regular Expression, and Preserve Case only to Replace All', () => {
    const find = { ...CLOSED_FIND, query: 'a.b', dotAll: true, keepCase: true };
    expect(searchQuery(find)).toEqual({
      pattern: 'a.b',
      isRegex: false,
      caseSensitive: false,
      wholeWord: false,
      dotAll: false,
      maxResults: 20_000,
    });
    expect(searchQuery({ ...find, regex: true }).dotAll).toBe(true);
    expect(replaceQuery({ ...find, regex: true })).toMatchObject({ dotAll: true, preserveCase: true });
    expect(replaceQuery({ ...find, keepCase: undefined }).preserveCase).toBe(false);
  });

  it('counts, steps with wrap-around and drops results', () => {
    const none = { ...CLOSED_FIND, query: 'x' };
    expect(findCountText(none, false)).toBe('');
    expect(findCountText(none, true)).toBe('Searching…');
    const empty = withResults(none, { matches: [], total: 0, truncated: false });
    expect([empty.current, findCountText(empty, false)]).toEqual([-1, 'No results']);
    expect(stepped(empty, true)).toBe(empty);

    const found = withResults(none, { matches: [match(1), match(5), match(9)], total: 25_000, truncated: true });
    expect(findCountText(found, false)).toBe('1 of 25,000+');
    const back = stepped(found, false);
    expect(findCountText(back, false)).toBe('3 of 25,000+');
    expect(stepped(back, true).current).toBe(0);
    const dropped = withoutResults(found);
    expect([dropped.results, dropped.current, dropped.searched, dropped.query]).toEqual([[], -1, false, 'x']);
    expect(withoutResults(dropped)).toBe(dropped);
  });

  it('labels the timing and the replace message with counted nouns', () => {
    expect([findTimingLabel(1), findTimingLabel(1234), findTimingLabel(5_000_001)]).toEqual([
      'Find: 1 match',
      'Find: 1,234 matches',
      'Find: 5,000,000+ matches',
    ]);
    expect([replaceTimingLabel(1), replaceTimingLabel(2)]).toEqual(['Replace All: 1 replacement', 'Replace All: 2 replacements']);
    expect([replacedMessage(1), replacedMessage(12_000)]).toEqual(['Replaced 1 occurrence', 'Replaced 12,000 occurrences']);
  });

  it('takes a query from a short one-line selection only, and restores stored state tolerantly', () => {
    expect([queryFromSelection('abc'), queryFromSelection('a\nb'), queryFromSelection('x'.repeat(500)), queryFromSelection('')]).toEqual([
      'abc',
      null,
      null,
      null,
    ]);
    expect(restoredFind(undefined)).toBe(CLOSED_FIND);
    expect(restoredFind({ open: true, query: 'q' })).toMatchObject({ open: true, query: 'q', results: [], current: -1 });
  });
});

function page(from: number, n: number): FilteredLine[] {
  return Array.from({ length: n }, (_, k) => [from + k * 3, `line ${from + k * 3}`] as FilteredLine);
}

describe('result previews', () => {
  const match = (preview: string, col: number, previewCol: number, len: number): BigMatch => ({ line: 0, col, len, preview, previewCol });
  it.each([
    // preview, col, previewCol, length, shown before the match
    ['2026-12-01 10:00 ERROR disk', 17, 17, 5, '2026-12-01 10:00 '], // starts its line: as it is
    ['026-12-01 10:00 ERROR disk', 50, 16, 5, '10:00 '], // cut inside the date: from the first word
    ['26-12-01T10:00:00Z|ERROR', 60, 19, 5, '12-01T10:00:00Z|'], // no blank: after the first separator
    ['abcdefERROR', 60, 6, 5, 'abcdef'], // one long token: nothing to skip to
    ['é€ x ERROR', 60, 8, 5, 'x '], // byte columns of wide characters
  ])('shows %j from its first word', (preview, col, previewCol, len, lead) => {
    const m = match(preview, col, previewCol, len);
    const range = previewRange(m)!;
    expect(preview.slice(previewStart(m, range), range.start)).toBe(lead);
    expect(preview.slice(range.start, range.end)).toBe('ERROR'.slice(0, len));
  });
});

describe('filter pages', () => {
  it('claims only missing pages, turns away older generations and keeps failed pages wanted', () => {
    const pages = new FilterPages();
    expect(pages.claim(150, 450)).toEqual([0, 1, 2]);
    expect(pages.claim(0, 600)).toEqual([]);
    const old = pages.generation;
    expect(pages.store(0, old, page(0, 200))).toBe(true);
    pages.failed(1, old);
    pages.reset();
    expect(pages.store(2, old, page(600, 200))).toBe(false);
    expect(pages.row(0)).toBeUndefined();
    expect(pages.claim(0, 450)).toEqual([0, 1, 2]);
    pages.failed(1, pages.generation);
    expect(pages.claim(0, 450)).toEqual([1]);
  });

  it('keeps at most 40 pages, the ones near the page just loaded', () => {
    const pages = new FilterPages();
    for (let p = 0; p <= 40; p++) {
      pages.claim(p * FILTER_PAGE_LINES, p * FILTER_PAGE_LINES + 1);
      pages.store(p, pages.generation, page(p, 200));
    }
    expect(pages.pages()).toEqual(Array.from({ length: 21 }, (_, k) => k + 20));
    expect(pages.row(40 * 200 + 5)).toEqual([55, 'line 55']);
  });

  it('drops the old end when the filter grows and incomplete pages when the count changes', () => {
    const pages = new FilterPages();
    pages.claim(0, 450);
    const gen = pages.generation;
    pages.store(0, gen, page(0, 200));
    pages.store(1, gen, page(1, 200));
    pages.store(2, gen, page(2, 50));
    pages.dropIncomplete(450);
    expect(pages.pages()).toEqual([0, 1, 2]);
    pages.dropIncomplete(500);
    expect(pages.pages()).toEqual([0, 1]);
    pages.store(2, gen, page(2, 50));
    pages.grew(450);
    expect(pages.pages()).toEqual([0, 1]);
    // An answer under way when the list grew may hold the old, shorter end.
    expect(pages.store(2, gen, page(2, 50))).toBe(false);
    expect(pages.claim(0, 700)).toEqual([2, 3]);
  });
});

describe('filter status and rows', () => {
  it.each([
    [{ busy: true, error: null, count: 3, applied: EMPTY_FILTER }, 'Filtering…', false],
    [{ busy: false, error: 'regex parse error', count: null, applied: EMPTY_FILTER }, 'regex parse error', true],
    [{ busy: false, error: null, count: null, applied: null }, 'Show only the lines that match (Enter)', false],
    [{ busy: false, error: null, count: 1, applied: EMPTY_FILTER }, '1 line', false],
    [{ busy: false, error: null, count: 12_345, applied: { ...EMPTY_FILTER, invert: true } }, '12,345 lines without a match', false],
  ])('%j', (state, text, error) => {
    expect(filterStatus(state)).toEqual({ text, error });
  });

  it('scales a list taller than the scroll cap and reaches its last row', () => {
    const rowH = 20;
    const count = 1_000_000;
    const g = listGeometry(count, 240, rowH);
    expect(g.spacer).toBeLessThanOrEqual(MAX_SCROLL_PX + 240);
    const bottom = rowsAt(count, 240, rowH, g.spacer - 240);
    expect(bottom.end).toBe(count);
    expect(bottom.top).toBe(count - 12);
    expect(rowsAt(count, 240, rowH, 0)).toEqual({ top: 0, first: 0, end: 17 });
    expect(rowsAt(3, 240, rowH, 500)).toEqual({ top: 0, first: 0, end: 3 });
  });
});
