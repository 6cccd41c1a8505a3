import { describe, expect, it } from 'vitest';
import {
  baseName,
  dirName,
  extName,
  isAbsolute,
  isAtOrInside,
  isInside,
  joinPath,
  pathKey,
  relativePath,
  samePath,
  splitPath,
  uniquePaths,
} from './paths';

describe('comparison', () => {
  it.each([
    ['/home/u/a.txt', '/home/u/a.txt', true],
    ['/home/u/dir/', '/home/u/dir', true],
    ['/home//u///a', '/home/u/a', true],
    ['/', '//', true],
    // Names are case-sensitive and a backslash is part of a name.
    ['/home/u/A.txt', '/home/u/a.txt', false],
    ['/home/u/a\\b', '/home/u/a/b', false],
    ['', '', false],
    ['/a', '', false],
  ])('samePath(%j, %j) is %s', (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
  });

  it('samePath of a missing path is false', () => {
    expect(samePath(null, '/a')).toBe(false);
    expect(samePath('/a', undefined)).toBe(false);
  });

  it.each([
    ['/w/project/src/a.ts', '/w/project', true],
    ['/w/project/', '/w/project', false],
    ['/w/project', '/w/project', false],
    ['/w/projects/a', '/w/project', false],
    ['/w/Project/a', '/w/project', false],
    ['/anything', '/', true],
    ['/w/project/a', '/w/project/', true],
    ['relative/a', 'relative', true],
  ])('isInside(%j, %j) is %s', (path, folder, inside) => {
    expect(isInside(path, folder)).toBe(inside);
  });

  it('isAtOrInside also holds for the folder itself', () => {
    expect(isAtOrInside('/w/p', '/w/p/')).toBe(true);
    expect(isAtOrInside('/w/p/x', '/w/p')).toBe(true);
    expect(isAtOrInside('/w/px', '/w/p')).toBe(false);
    expect(isAtOrInside(null, '/w/p')).toBe(false);
  });

  it('pathKey leaves the meaning alone: no case folding, no dot resolution', () => {
    expect(pathKey('/A/./b/../c/')).toBe('/A/./b/../c');
    expect(pathKey('/')).toBe('/');
    expect(pathKey('')).toBe('');
  });

  it('uniquePaths drops repeats by samePath and keeps the first spelling', () => {
    expect(uniquePaths(['/a/', '/b', '/a', '/A', '/b//'])).toEqual(['/a/', '/b', '/A']);
  });
});

describe('splitting and joining', () => {
  it.each([
    ['/home/u/a.txt', '/home/u', 'a.txt', '.txt'],
    ['/home/u/dir/', '/home/u', 'dir', ''],
    ['/a', '/', 'a', ''],
    ['/', '/', '', ''],
    ['a.tar.gz', '', 'a.tar.gz', '.gz'],
    ['/h/.bashrc', '/h', '.bashrc', ''],
    ['/h/back\\slash.md', '/h', 'back\\slash.md', '.md'],
    ['/h/name.', '/h', 'name.', '.'],
  ])('%j: folder %j, name %j, extension %j', (path, dir, base, ext) => {
    expect(dirName(path)).toBe(dir);
    expect(baseName(path)).toBe(base);
    expect(extName(path)).toBe(ext);
  });

  it('splitPath gives the components without the root', () => {
    expect(splitPath('/a//b/c/')).toEqual(['a', 'b', 'c']);
    expect(splitPath('a/b')).toEqual(['a', 'b']);
    expect(splitPath('/')).toEqual([]);
  });

  it.each([
    [['/w', 'a', 'b.txt'], '/w/a/b.txt'],
    [['/w/', 'a'], '/w/a'],
    [['/', 'etc'], '/etc'],
    [['/w', '/etc/passwd'], '/w/etc/passwd'],
    [['/w', '', 'a'], '/w/a'],
    [['', 'a'], 'a'],
  ])('joinPath(%j) is %j', (parts, joined) => {
    const [base, ...rest] = parts;
    expect(joinPath(base, ...rest)).toBe(joined);
  });

  it('relativePath', () => {
    expect(relativePath('/w/p', '/w/p/src/a.ts')).toBe('src/a.ts');
    expect(relativePath('/w/p/', '/w/p')).toBe('');
    expect(relativePath('/', '/etc/hosts')).toBe('etc/hosts');
    expect(relativePath('/w/p', '/w/px/a')).toBeNull();
  });

  it('isAbsolute', () => {
    expect(isAbsolute('/a')).toBe(true);
    expect(isAbsolute('a/b')).toBe(false);
    expect(isAbsolute('C:\\a')).toBe(false);
  });
});
