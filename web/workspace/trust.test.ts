import { describe, expect, it } from 'vitest';
import { addTrustedFolder, coveredBy, parseTrustFile, removeTrustedFolder, trustKey } from './trust';

describe('trust keys', () => {
  it('are canonical absolute paths, compared exactly', () => {
    expect(trustKey('/work/a/')).toBe('/work/a');
    expect(trustKey('/work//a')).toBe('/work/a');
    for (const bad of ['', 'work/a', '/work/../evil', '/work/./a', '/work/a/..']) expect(trustKey(bad), bad).toBe('');
  });

  it('cover a folder and what lies below it, nothing else', () => {
    const list = ['/home/u/work'];
    expect(coveredBy('/home/u/work', list)).toBe(true);
    expect(coveredBy('/home/u/work/a/b', list)).toBe(true);
    expect(coveredBy('/home/u/work/', list)).toBe(true);
    expect(coveredBy('/home/u/Work', list)).toBe(false);
    expect(coveredBy('/home/u/workshop', list)).toBe(false);
    expect(coveredBy('/home/u/work/../evil', list)).toBe(false);
    expect(coveredBy('', list)).toBe(false);
    expect(coveredBy('/x', ['/work/..'])).toBe(false);
    expect(coveredBy('/anything', ['/'])).toBe(true);
  });

  it('adding a parent replaces its children; adding a child of a trusted folder changes nothing', () => {
    const list = addTrustedFolder(addTrustedFolder([], '/work/a'), '/work/b');
    expect(list).toEqual(['/work/a', '/work/b']);
    expect(addTrustedFolder(list, '/work')).toEqual(['/work']);
    expect(addTrustedFolder(['/work'], '/work/a')).toEqual(['/work']);
    expect(addTrustedFolder(['/work'], '/work/../etc')).toEqual(['/work']);
    expect(removeTrustedFolder(['/work/a', '/work/b'], '/work/a/')).toEqual(['/work/b']);
  });
});

describe('the trust file', () => {
  it('lists the usable entries or nothing', () => {
    expect(parseTrustFile('{"folders": ["/a", 3, "", "rel", "/b/../c", "/d"]}')).toEqual(['/a', '/d']);
    expect(parseTrustFile('\uFEFF{"folders": []}')).toEqual([]);
    for (const text of [null, '', '{', '[]', '{"folders": "/a"}', '{"other": 1}']) expect(parseTrustFile(text), String(text)).toBeNull();
  });
});
