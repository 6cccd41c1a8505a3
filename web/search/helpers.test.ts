import { describe, expect, it } from 'vitest';
import type { SearchMatch, SearchQuery } from './api';
import {
  activeFilterCount,
  effectiveScope,
  folderScopeRoots,
  parseMaxResults,
  regexErrorMessage,
  rootsLabel,
  searchRegExp,
  searchTexts,
  splitGlobs,
} from './query';
import { applyReplacementTemplate, replaceInText, RESULT_TOO_LARGE } from './replaceText';
import { dropDeletedPaths, leaveOut, mergeBatch, previewLead, relocateMatch, replaceAllNotes, resultDir, rowBudget } from './results';
import { DEFAULT_SEARCH_QUERY } from './state';

const q = (p: Partial<SearchQuery>): SearchQuery => ({ ...DEFAULT_SEARCH_QUERY, include: [], exclude: [], ...p });
const match = (p: Partial<SearchMatch>): SearchMatch => ({ path: '/p/a.txt', line: 1, col: 0, len: 1, preview: 'x', previewCol: 0, previewCut: false, ...p });

describe('the page expression of a query', () => {
  it('escapes literals, wraps whole words and sets the flags', () => {
    expect(searchRegExp(q({ pattern: 'a.b' }))!.test('axb')).toBe(false);
    expect(searchRegExp(q({ pattern: 'a.b', isRegex: true }))!.source).toBe('a.b');
    const word = searchRegExp(q({ pattern: 'foo', wholeWord: true }))!;
    expect('foo foobar _foo'.match(word)).toEqual(['foo']);
    expect(searchRegExp(q({ pattern: 'x', caseSensitive: true, dotAll: true }))!.flags).toBe('gms');
    expect(searchRegExp(q({ pattern: 'x' }))!.flags).toBe('gim');
  });
  it('explains a pattern the page cannot compile', () => {
    expect(regexErrorMessage(q({ pattern: '(', isRegex: true }))).toBe('unterminated group');
    expect(regexErrorMessage(q({ pattern: 'ok', isRegex: true }))).toBeNull();
    expect(regexErrorMessage(q({ pattern: '(?i)x', isRegex: true }))).toMatch(/group/);
  });
});

describe('scopes and roots', () => {
  it('falls back from a scope that has nothing to search', () => {
    expect(effectiveScope('doc', false, true)).toBe('open');
    expect(effectiveScope('doc', false, false)).toBe('folder');
    expect(effectiveScope('open', false, false)).toBe('folder');
    expect(effectiveScope('custom', false, false)).toBe('custom');
  });
  it('keeps targets inside open folders, without nested duplicates', () => {
    const folders = ['/w/a', '/w/b'];
    expect(folderScopeRoots([], folders)).toEqual(folders);
    expect(folderScopeRoots(['/w/a/src/x.ts', '/w/a/src', '/elsewhere'], folders)).toEqual(['/w/a/src']);
    expect(folderScopeRoots(['/elsewhere'], folders)).toEqual(folders);
    expect(folderScopeRoots(['/w/A/src'], folders)).toEqual(folders); // case counts on Linux
    expect(rootsLabel(['/w/a/src/lib'], folders)).toBe('a/src/lib');
    expect(rootsLabel(['/w/a/x', '/w/b/y'], folders)).toBe('2 items: x, y');
  });
  it('counts filters and reads the fields', () => {
    expect(activeFilterCount(q({ include: ['*.ts'], respectGitignore: false, maxResults: 5 }), true)).toBe(3);
    expect(activeFilterCount(q({ include: ['*.ts'], dotAll: true }), false)).toBe(1);
    expect(splitGlobs('a, ,b')).toEqual(['a', 'b']);
    expect([parseMaxResults('0'), parseMaxResults('-3'), parseMaxResults('x'), parseMaxResults('2500000'), parseMaxResults('12.7')]).toEqual([
      null,
      null,
      null,
      1_000_000,
      12,
    ]);
  });
});

describe('searchTexts', () => {
  it('follows the result rules of the back end', () => {
    const long = 'a'.repeat(100) + 'needle' + '\r\n  needle\r\n';
    const { files, truncated } = searchTexts(q({ pattern: 'needle' }), [{ path: 'x', text: long }]);
    expect(truncated).toBe(false);
    const [first, second] = files[0].matches;
    expect([first.line, first.col, first.previewCol, first.previewCut]).toEqual([1, 100, 40, true]);
    expect([second.line, second.col, second.preview]).toEqual([2, 2, '  needle']);
  });
  it('stops at the limit and steps over empty matches', () => {
    const r = searchTexts(q({ pattern: 'x*', isRegex: true, maxResults: 3 }), [{ path: 'a', text: 'ab' }, { path: 'b', text: 'c' }]);
    expect(r.truncated).toBe(true);
    expect(r.files.map((f) => f.matches.length)).toEqual([3]);
  });
});

describe('results', () => {
  it('leads the preview with at most three words in 32 characters', () => {
    expect(previewLead('const value = ', false)).toBe('const value = ');
    expect(previewLead('one two three four five ', false)).toBe('…three four five ');
    expect(previewLead('x'.repeat(50), false)).toBe('…' + 'x'.repeat(12));
    expect(previewLead('  abc ', true)).toBe('… abc ');
  });
  it('labels folders relative to their root', () => {
    expect(resultDir('/w/a/src/x.ts', ['/w/a/'])).toBe('src');
    expect(resultDir('/w/a/x.ts', ['/w/a'])).toBe('');
    expect(resultDir('/o/x.ts', ['/w/a'])).toBe('/o');
  });
  it('finds a moved result within five lines, above first', () => {
    const m = match({ line: 5, col: 2, len: 3, preview: 'a foo', previewCol: 2 });
    const lines = (at: number) => Array.from({ length: 12 }, (_, i) => (i === at - 1 ? 'xx foo' : 'line')).join('\n');
    expect(relocateMatch(lines(5).replace('xx foo', 'a foo'), m)).toEqual({ line: 5, col: 2 });
    expect(relocateMatch(lines(8), m)).toEqual({ line: 8, col: 3 });
    expect(relocateMatch(lines(11), m)).toBeNull();
    expect(relocateMatch('a\r\nb foo\r\n', match({ line: 1, col: 0, len: 3, preview: 'foo', previewCol: 0 }))).toEqual({ line: 2, col: 2 });
  });
  it('renders rows within the budget', () => {
    const many = Array.from({ length: 620 }, (_, i) => match({ line: i + 1 }));
    const { rows } = rowBudget([{ path: '/a', matches: many }], new Set(), 1500);
    expect(rows.length).toBe(502);
    expect(rows[rows.length - 1]).toMatchObject({ kind: 'more', hidden: 120 });
    const small = rowBudget([{ path: '/a', matches: many }, { path: '/b', matches: [match({})] }], new Set(), 3);
    expect([small.rows.length, small.unrenderedFiles]).toEqual([3, 1]);
  });
  it('leaves results and files out', () => {
    const a = match({ line: 1 });
    const b = match({ line: 2 });
    const base = { files: [{ path: '/p/a.txt', matches: [a, b] }], excluded: {}, totalMatches: 2, leftOut: 0, activeKey: '/p/a.txt:2:0' };
    const one = leaveOut(base, '/p/a.txt', b);
    expect(one).toMatchObject({ excluded: { '/p/a.txt': ['2:0'] }, totalMatches: 1, leftOut: 1, activeKey: null });
    const last = leaveOut({ ...base, ...one } as typeof base, '/p/a.txt', a);
    expect(last).toMatchObject({ files: [], excluded: {}, totalMatches: 0, leftOut: 2 });
    expect(dropDeletedPaths({ ...base, excluded: { '/p/a.txt': ['9:0'] }, leftOut: 1 }, ['/p/a.txt'])).toMatchObject({ files: [], leftOut: 0, totalMatches: 0 });
  });
  it('merges batches per file in arrival order', () => {
    const x = (path: string, line: number) => match({ path, line });
    const files = mergeBatch([{ path: '/a', matches: [x('/a', 1)] }], [x('/a', 2), x('/b', 1), x('/a', 3)]);
    expect(files.map((f) => [f.path, f.matches.length])).toEqual([
      ['/a', 2],
      ['/b', 1],
      ['/a', 1],
    ]);
  });
  it('writes the confirmation notes', () => {
    expect(replaceAllNotes(120, 0, false, 20000, 0)).toEqual(['120 of them are not listed (only the first 500 results of a file are) and will be replaced too.']);
    expect(replaceAllNotes(0, 1, true, 20000, 2)).toEqual([
      '1 more match that is not listed (past Max, 20,000) will also be replaced.',
      'More matches that are not listed may also be replaced: a line in 2 files has more than 1,000 matches.',
    ]);
    expect(replaceAllNotes(0, 0, true, 20000, 1)[0]).toBe(
      'More matches that are not listed may also be replaced: the search stopped at Max (20,000), and a line in 1 file has more than 1,000 matches.',
    );
  });
});

describe('replacing in the page', () => {
  it('expands templates like the back end', () => {
    const re = /(?<w>b)(c)/;
    const m = re.exec('abcd')!;
    const cases: Array<[string, string]> = [
      ['$$', '$'],
      ['$&', 'bc'],
      ['$`', 'a'],
      ["$'", 'd'],
      ['$<w>', 'b'],
      ['$2$1', 'cb'],
      ['$3', '$3'],
      ['$0', '$0'],
      ['$x', '$x'],
      ['$', '$'],
    ];
    for (const [t, want] of cases) expect(applyReplacementTemplate(t, m, 'abcd')).toBe(want);
  });
  it('skips left-out matches and keeps case when asked', () => {
    const r = replaceInText('foo Foo\nFOO foo', /foo/gi, 'bar', { isRegex: false, preserveCase: true, skip: ['2:4'] });
    expect(r).toEqual({ text: 'bar Bar\nBAR foo', count: 3 });
  });
  it('refuses a whole-text template that would grow the text with the square of its matches', () => {
    const text = 'x'.repeat(20000);
    expect(() => replaceInText(text, /x/g, '$`', { isRegex: true, preserveCase: false })).toThrow(RESULT_TOO_LARGE);
    // Below the limit the same template works, and a text without matches comes back as it was.
    expect(replaceInText('ab', /b/g, '$`$`', { isRegex: true, preserveCase: false })).toEqual({ text: 'aaa', count: 1 });
    expect(replaceInText(text, /y/g, '$`', { isRegex: true, preserveCase: false })).toEqual({ text, count: 0 });
  });
});
