import { describe, expect, it } from 'vitest';
import { keepUnchanged, type RepoStatus } from './status';
import { repoStatus, statusFile } from './testRecords';

// A status as the back end sends it again: equal, but every record a new object.
const resent = (r: RepoStatus): RepoStatus => JSON.parse(JSON.stringify(r));

const before = repoStatus('/w/r', {
  files: [statusFile('/w/r/a', '.', 'M'), statusFile('/w/r/b', 'A', '.'), statusFile('/w/r/c', '?', '?', { untracked: true })],
  remotes: [{ name: 'origin', url: 'https://example.com/r.git' }],
  operation: 'rebase',
  operationStep: [1, 3],
});

describe('keepUnchanged', () => {
  it('hands back the earlier record when nothing changed', () => {
    expect(keepUnchanged(before, resent(before))).toBe(before);
    expect(keepUnchanged(undefined, before)).toBe(before);
  });

  it.each<[string, (r: RepoStatus) => RepoStatus, (r: RepoStatus, old: RepoStatus) => void]>([
    [
      'one file changed',
      (r) => ({ ...r, files: r.files.map((f, i) => (i === 1 ? { ...f, worktree: 'M' } : f)) }),
      (r, old) => {
        expect(r.files[0]).toBe(old.files[0]);
        expect(r.files[1]).not.toBe(old.files[1]);
        expect(r.files[1].worktree).toBe('M');
        expect(r.files[2]).toBe(old.files[2]);
        expect(r.remotes).toBe(old.remotes);
      },
    ],
    [
      'a file gone and one new',
      (r) => ({ ...r, files: [r.files[0], statusFile('/w/r/d', '.', 'D'), r.files[2]] }),
      (r, old) => {
        expect(r.files.map((f) => f.path)).toEqual(['/w/r/a', '/w/r/d', '/w/r/c']);
        expect(r.files[0]).toBe(old.files[0]);
        expect(r.files[2]).toBe(old.files[2]);
      },
    ],
    [
      'the branch moved on',
      (r) => ({ ...r, head: 'def5678', ahead: 1 }),
      (r, old) => {
        expect(r.head).toBe('def5678');
        expect(r.ahead).toBe(1);
        expect(r.files).toBe(old.files);
        expect(r.operationStep).toBe(old.operationStep);
      },
    ],
    [
      'the next step of the rebase',
      (r) => ({ ...r, operationStep: [2, 3] }),
      (r, old) => {
        expect(r.operationStep).toEqual([2, 3]);
        expect(r.files).toBe(old.files);
      },
    ],
    [
      'a remote renamed',
      (r) => ({ ...r, remotes: [{ name: 'upstream', url: r.remotes[0].url }] }),
      (r) => expect(r.remotes.map((x) => x.name)).toEqual(['upstream']),
    ],
  ])('keeps the unchanged parts when %s', (_, change, check) => {
    const next = change(resent(before));
    const shared = keepUnchanged(before, next);
    expect(shared).not.toBe(before);
    expect(shared).toEqual(next);
    check(shared, before);
  });
});
