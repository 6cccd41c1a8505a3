import { describe, expect, it } from 'vitest';
import type { DirListEntry } from '../files';
import {
  ancestorChain,
  checkFileName,
  compareTreeEntries,
  foldersToRelist,
  iconColour,
  isKnownEmpty,
  movedPath,
  rangeBetween,
  renameSelection,
  typeAhead,
  visibleRows,
  withoutSubtree,
} from './tree';

const e = (path: string, isDir = false, empty = false): DirListEntry => ({
  name: path.split('/').at(-1)!,
  path,
  isDir,
  size: 0,
  modifiedMs: 0,
  empty,
});

describe('the name check', () => {
  it.each([
    ['a/b', "A name can't contain \\ or /."],
    ['a\\b', "A name can't contain \\ or /."],
    ['a:b', 'A name can\'t contain any of < > : " | ? *'],
    ['tab\there', 'A name can\'t contain any of < > : " | ? *'],
    ['bell\u0007', 'A name can\'t contain any of < > : " | ? *'],
    ['..', "A name can't end with a dot or a space."],
    ['name.', "A name can't end with a dot or a space."],
    ['con.txt', 'con.txt is reserved by Windows.'],
    ['LPT1', 'LPT1 is reserved by Windows.'],
    ['con2.txt', null],
    ['  padded.txt  ', null],
    ['.hidden', null],
  ])('%j gives %j', (name, message) => {
    expect(checkFileName(name)).toBe(message);
  });
});

describe('display order and rows', () => {
  it('puts folders first and compares digit runs as numbers, ignoring case', () => {
    const names = [e('/r/file10'), e('/r/File2'), e('/r/zdir', true), e('/r/Adir', true), e('/r/file1')];
    expect(names.sort(compareTreeEntries).map((x) => x.name)).toEqual(['Adir', 'zdir', 'file1', 'File2', 'file10']);
  });

  it('lists expanded folders below their rows, root rows first, filters only files', () => {
    const listings = new Map([
      ['/r', [e('/r/src', true), e('/r/a.md'), e('/r/b.ts')]],
      ['/r/src', [e('/r/src/deep', true), e('/r/src/x.ts')]],
    ]);
    const rows = visibleRows(['/r'], listings, new Set(['/r', '/r/src']));
    expect(rows.map((r) => [r.entry.path, r.depth, r.root])).toEqual([
      ['/r', 0, true],
      ['/r/src', 1, false],
      ['/r/src/deep', 2, false],
      ['/r/src/x.ts', 2, false],
      ['/r/a.md', 1, false],
      ['/r/b.ts', 1, false],
    ]);
    const filtered = visibleRows(['/r'], listings, new Set(['/r']), { optionMode: true, fileFilter: (x) => x.name.endsWith('.ts') });
    expect(filtered.map((r) => [r.entry.path, r.depth])).toEqual([
      ['/r/src', 0],
      ['/r/b.ts', 0],
    ]);
  });

  it('knows a folder is empty from its listing before its own entry', () => {
    const said = e('/r/d', true, true);
    expect(isKnownEmpty(said, new Map())).toBe(true);
    expect(isKnownEmpty(said, new Map([['/r/d', [e('/r/d/new')]]]))).toBe(false);
    expect(isKnownEmpty(e('/r/d', true), new Map([['/r/d', []]]))).toBe(true);
  });
});

describe('paths in the tree', () => {
  it('chains the folders from a root down to a path, nothing outside it', () => {
    expect(ancestorChain('/r', '/r/a/b/c.txt')).toEqual(['/r', '/r/a', '/r/a/b']);
    expect(ancestorChain('/r', '/r/c.txt')).toEqual(['/r']);
    expect(ancestorChain('/r', '/rest/c.txt')).toEqual([]);
    expect(ancestorChain('/r', '/R/c.txt')).toEqual([]);
  });

  it('re-lists the parent and grandparent of a change only when they are listed', () => {
    const listed = new Set(['/r', '/r/src']);
    expect(foldersToRelist(['/r/src/new.txt', '/r/src/other.txt'], (f) => listed.has(f))).toEqual(['/r/src', '/r']);
    expect(foldersToRelist(['/elsewhere/x/y'], (f) => listed.has(f))).toEqual([]);
  });

  it('moves paths at and under a moved folder, exactly by case', () => {
    expect(movedPath('/r/a', '/r/a', '/r/b')).toBe('/r/b');
    expect(movedPath('/r/a/x/y.txt', '/r/a', '/r/b')).toBe('/r/b/x/y.txt');
    expect(movedPath('/r/ab', '/r/a', '/r/b')).toBeNull();
    expect(movedPath('/r/A/x', '/r/a', '/r/b')).toBeNull();
  });

  it('removes a folder and what is under it from a set', () => {
    expect([...withoutSubtree(new Set(['/r', '/r/a', '/r/a/b', '/r/ab']), '/r/a')]).toEqual(['/r', '/r/ab']);
  });
});

describe('selection and type-ahead', () => {
  const rows = ['/r', '/r/a', '/r/b', '/r/c'];
  it.each([
    ['/r/a', '/r/c', ['/r/a', '/r/b', '/r/c']],
    ['/r/c', '/r/a', ['/r/a', '/r/b', '/r/c']],
    [null, '/r/b', ['/r/b']],
    ['/gone', '/r/b', ['/r/b']],
    ['/r/a', '/gone', []],
  ])('from %j to %j', (anchor, target, range) => {
    expect(rangeBetween(rows, anchor, target)).toEqual(range);
  });

  it('extends within 700 ms and starts again after a pause', () => {
    const names = ['root', 'readme.md', 'red.txt', 'rest.ts', 'src'];
    const first = typeAhead(names, 0, null, 'r', 1000);
    expect(first.index).toBe(1);
    const second = typeAhead(names, first.index, first.buffer, 'e', 1500);
    expect(second.buffer.text).toBe('re');
    expect(second.index).toBe(1);
    const third = typeAhead(names, second.index, second.buffer, 's', 1900);
    expect(third.index).toBe(3);
    const later = typeAhead(names, 3, third.buffer, 'r', 3000);
    expect(later.buffer.text).toBe('r');
    expect(later.index).toBe(0);
  });

  it('selects a file name up to its last dot, a folder whole', () => {
    expect(renameSelection('notes.old.txt', false)).toEqual([0, 9]);
    expect(renameSelection('.bashrc', false)).toEqual([0, 7]);
    expect(renameSelection('src.v2', true)).toEqual([0, 6]);
  });

  it('colours glyphs by the lower-cased extension', () => {
    expect(iconColour({ name: 'A.JSON', isDir: false })).toBe('--icon-json');
    expect(iconColour({ name: 'Makefile', isDir: false })).toBe('--icon-file');
    expect(iconColour({ name: 'x.ts', isDir: true })).toBe('--icon-folder');
  });
});
