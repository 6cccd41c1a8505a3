import { beforeEach, describe, expect, it } from 'vitest';
import { fuzzyMatch, matchCommand, matchPath, TITLE_MATCH_BONUS } from './fuzzy';
import { gotoHint, parseGotoLine, type GotoScope } from './goto';
import { readRecentCommands, rememberCommand, RECENT_COMMANDS_KEY } from './recent';

describe('fuzzyMatch', () => {
  it('takes the query characters in order and fails when one is missing', () => {
    expect(fuzzyMatch('', 'anything')).toEqual({ score: 0, positions: [] });
    expect(fuzzyMatch('sv', 'Save')?.positions).toEqual([0, 2]);
    expect(fuzzyMatch('vs', 'Save')).toBeNull();
    expect(fuzzyMatch('toolong', 'tool')).toBeNull();
  });

  it('ranks word starts and runs above scattered characters, and retries from later word starts', () => {
    const atStarts = fuzzyMatch('sa', 'Save All')!;
    const scattered = fuzzyMatch('sa', 'Assistant')!;
    expect(atStarts.score).toBeGreaterThan(scattered.score);
    expect(fuzzyMatch('fa', 'Fold All')?.positions).toEqual([0, 5]);
    // The first attempt takes the l of "toggle"; the one from the word "Line" scores higher.
    expect(fuzzyMatch('ln', 'toggleLineNumbers')?.positions).toEqual([6, 8]);
  });
});

describe('matchPath and matchCommand', () => {
  it('ranks a match inside the file name above one spread over the folders', () => {
    const inName = matchPath('main', 'src/main.rs')!;
    const inFolder = matchPath('main', 'main/src/lib.rs')!;
    expect(inName.score).toBeGreaterThan(inFolder.score);
    expect(inName.positions).toEqual([4, 5, 6, 7]);
  });

  it('ranks a title match above any match that needs the category', () => {
    const title = matchCommand('save', 'File', 'Save All')!;
    const category = matchCommand('fisa', 'File', 'Save All')!;
    expect(title.score).toBeGreaterThan(TITLE_MATCH_BONUS);
    expect(category.score).toBeLessThan(TITLE_MATCH_BONUS);
    // Positions index "File: Save All".
    expect(title.positions).toEqual([6, 7, 8, 9]);
  });
});

describe('go to line', () => {
  it.each([
    ['12', { line: 12, col: 1 }],
    [' 12 : 5', { line: 12, col: 5 }],
    ['12,3', { line: 12, col: 3 }],
    ['12abc', { line: 12, col: 1 }],
    [':5', null],
    ['', null],
  ])('parseGotoLine(%j)', (text, place) => {
    expect(parseGotoLine(text)).toEqual(place);
  });

  const text: GotoScope = { lines: 100, indexing: false, cursorLine: 7, text: true };
  it.each([
    ['', text, 'Current: line 7 of 100. Type a line number and press Enter.', false],
    ['120', text, 'Line 120 is out of range (1–100). Enter jumps to the nearest line.', true],
    ['0', text, 'Line 0 is out of range (1–100). Enter jumps to the nearest line.', true],
    ['40:3', text, 'Press Enter to jump to line 40, column 3. Escape restores the previous position.', false],
    ['x', text, 'Type a line number, optionally followed by :column.', false],
    ['5000', { lines: 1000, indexing: true, cursorLine: 1, text: false }, 'Press Enter to jump to line 5000.', false],
    ['', { lines: 0, indexing: false, cursorLine: 1, text: false }, 'Current: line 1. Type a line number and press Enter.', false],
  ])('hint for %j', (query, scope, hint, error) => {
    expect(gotoHint(query, scope)).toEqual({ text: hint, error });
  });
});

describe('recent commands', () => {
  beforeEach(() => localStorage.clear());

  it('keeps the last 20 ids, most recent first, each once', () => {
    for (let i = 0; i < 25; i++) rememberCommand(`c.${i}`);
    rememberCommand('c.10');
    const list = readRecentCommands();
    expect(list).toHaveLength(20);
    expect(list.slice(0, 3)).toEqual(['c.10', 'c.24', 'c.23']);
    expect(list.filter((id) => id === 'c.10')).toHaveLength(1);
  });

  it('reads a damaged or foreign entry as an empty list, and keeps only texts', () => {
    localStorage.setItem(RECENT_COMMANDS_KEY, '{not json');
    expect(readRecentCommands()).toEqual([]);
    localStorage.setItem(RECENT_COMMANDS_KEY, JSON.stringify(['a.b', 3, null, 'c.d']));
    expect(readRecentCommands()).toEqual(['a.b', 'c.d']);
  });
});
