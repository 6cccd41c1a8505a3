import { describe, expect, it } from 'vitest';
import {
  answerOf,
  choiceOutcome,
  commonPrefix,
  completionsOf,
  matchesFilter,
  modeOf,
  nameProblem,
  parentFolder,
  resolveTyped,
  shownEntries,
  splitTyped,
  startOf,
  type ChooserEntry,
  type FileRequest,
} from './model';

const entry = (name: string, isDir = false): ChooserEntry => ({ name, path: `/p/${name}`, isDir, size: 1, modifiedMs: 0 });

describe('typed paths', () => {
  it.each([
    ['/a/b', '/x', '/a/b'],
    ['b/c', '/x', '/x/b/c'],
    ['../y', '/x/z', '/x/y'],
    ['./a//b/', '/x', '/x/a/b'],
    ['/..', '/x', '/'],
    ['~', '/x', '/home/ann'],
    ['~/notes', '/x', '/home/ann/notes'],
    ['~x', '/x', '/x/~x'],
  ])('%s from %s is %s', (text, folder, full) => {
    expect(resolveTyped(text, folder, '/home/ann')).toBe(full);
  });

  it.each([
    ['/home/ann/no', { folder: '/home/ann', partial: 'no' }],
    ['/home/ann/', { folder: '/home/ann', partial: '' }],
    ['/', { folder: '/', partial: '' }],
    ['~/d', { folder: '/home/ann', partial: 'd' }],
    ['~', { folder: '/home/ann', partial: '' }],
    ['rel', { folder: '/cwd', partial: 'rel' }],
  ])('%s splits into its folder and the name being typed', (text, split) => {
    expect(splitTyped(text, '/cwd', '/home/ann')).toEqual(split);
  });

  it('finds parents and shared beginnings', () => {
    expect([parentFolder('/a/b'), parentFolder('/a'), parentFolder('/')]).toEqual(['/a', '/', '/']);
    expect(commonPrefix(['notes.md', 'notes.txt', 'note'])).toBe('note');
    expect(commonPrefix([])).toBe('');
  });
});

describe('rows', () => {
  const rows = [entry('b.txt'), entry('.hidden'), entry('src', true), entry('A.TXT'), entry('c.md'), entry('.git', true)];

  it('lists folders first, hides dot names unless asked, and applies the filter in any case', () => {
    const txt = { name: 'Text', extensions: ['txt'] };
    expect(shownEntries(rows, { foldersOnly: false, filter: txt, showHidden: false }).map((r) => r.name)).toEqual(['src', 'b.txt', 'A.TXT']);
    expect(shownEntries(rows, { foldersOnly: false, showHidden: true }).map((r) => r.name)).toEqual(['src', '.git', 'b.txt', '.hidden', 'A.TXT', 'c.md']);
    expect(shownEntries(rows, { foldersOnly: true, filter: txt, showHidden: false }).map((r) => r.name)).toEqual(['src']);
    expect(matchesFilter('x.json', { name: 'All', extensions: ['*'] })).toBe(true);
    expect(matchesFilter('xtxt', { name: 'Text', extensions: ['txt'] })).toBe(false);
  });

  it('completes names exactly, case included', () => {
    expect(completionsOf(rows, 'b', false).map((r) => r.name)).toEqual(['b.txt']);
    expect(completionsOf(rows, 'a', false)).toEqual([]);
    expect(completionsOf(rows, '', true).map((r) => r.name)).toEqual(['src', '.git']);
  });
});

describe('choosing', () => {
  const dir = (path: string) => ({ path, isDir: true });
  const file = (path: string) => ({ path, isDir: false });

  it.each([
    ['file', '/p/a.txt', file('/p/a.txt'), null, { kind: 'answer', path: '/p/a.txt' }],
    ['file', '/p/src', dir('/p/src'), null, { kind: 'enter', folder: '/p/src' }],
    ['file', '/p/gone.txt', null, null, { kind: 'refuse', text: '"/p/gone.txt" does not exist.' }],
    ['folder', '/p/a.txt', file('/p/a.txt'), null, { kind: 'refuse', text: '"a.txt" is a file. Choose a folder.' }],
    ['folders', '/p/src', dir('/p/src'), null, { kind: 'answer', path: '/p/src' }],
    ['folder', '/', dir('/'), null, { kind: 'answer', path: '/' }],
    ['save', '/p/new.txt', null, dir('/p'), { kind: 'answer', path: '/p/new.txt' }],
    ['save', '/p/src', dir('/p/src'), null, { kind: 'enter', folder: '/p/src' }],
    ['save', '/q/new.txt', null, null, { kind: 'refuse', text: 'The folder "/q" does not exist.' }],
    ['save', '/p/a.txt/new', null, file('/p/a.txt'), { kind: 'refuse', text: '"/p/a.txt" is not a folder.' }],
    [
      'save',
      '/p/a.txt',
      file('/p/a.txt'),
      null,
      { kind: 'confirm-replace', path: '/p/a.txt', question: 'A file named "a.txt" already exists. Do you want to replace it?' },
    ],
    ['save', '/p/bad\tname', null, dir('/p'), { kind: 'refuse', text: 'A file name cannot hold control characters.' }],
    ['save', '/p/..', null, dir('/p'), { kind: 'refuse', text: '".." cannot be a file\'s name.' }],
  ] as const)('%s of %s', (mode, path, found, parent, outcome) => {
    expect(choiceOutcome(mode, path, found, parent)).toEqual(outcome);
  });

  it('names problems of a typed name', () => {
    expect(nameProblem('ok name.txt')).toBeNull();
    expect(nameProblem('a\u007fb')).toBe('A file name cannot hold control characters.');
    expect(nameProblem('.')).toBe('"." cannot be a file\'s name.');
  });
});

describe('the request and its answer', () => {
  const open = (o: Partial<FileRequest> = {}) => ({ id: 1, kind: 'open', ...o }) as FileRequest;

  it('shapes the answer as the system dialog does', () => {
    expect(answerOf(open(), ['/a'])).toBe('/a');
    expect(answerOf(open({ multiple: true }), ['/a', '/b'])).toEqual(['/a', '/b']);
    expect(answerOf(open({ multiple: true }), [])).toBeNull();
    expect(answerOf({ id: 2, kind: 'save' }, ['/s'])).toBe('/s');
    expect([modeOf(open()), modeOf(open({ multiple: true })), modeOf(open({ directory: true })), modeOf({ id: 3, kind: 'save' })]).toEqual([
      'file',
      'files',
      'folder',
      'save',
    ]);
  });

  it('starts where the default path points, a bare name in the fallback folder', () => {
    expect(startOf('/p/a.txt', true, '/home')).toEqual({ folder: '/p', name: 'a.txt' });
    expect(startOf('Untitled-1', true, '/home')).toEqual({ folder: '/home', name: 'Untitled-1' });
    expect(startOf('Untitled-1', false, '/home')).toEqual({ folder: '/home', name: '' });
    expect(startOf(null, false, '/home')).toEqual({ folder: '/home', name: '' });
  });
});
