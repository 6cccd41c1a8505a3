import { describe, expect, it } from 'vitest';
import type { GraphCommit } from '../api';
import { parseRefDecorations } from './refs';
import {
  clampHitsHeight,
  clampLaneScroll,
  makeUncommittedRow,
  matchesGraphQuery,
  revealLane,
  trimFirstPage,
  uncommittedBaseIndex,
  uncommittedCount,
  withoutUncommittedRow,
  withUncommittedRow,
} from './rows';

function commit(sha: string, extra: Partial<GraphCommit> = {}): GraphCommit {
  return { sha, short: sha.slice(0, 7), parents: [], author: 'Ann', email: 'ann@example.com', time: 1, refs: [], summary: 's', stash: false, ...extra };
}

describe('parseRefDecorations', () => {
  it.each([
    [
      'HEAD on a branch, a remote branch, its HEAD pointer and a tag',
      ['HEAD', 'refs/heads/main', 'refs/remotes/origin/main', 'refs/remotes/origin/HEAD', 'refs/tags/v1'],
      [
        ['head', 'main'],
        ['remote', 'origin/main'],
        ['tag', 'v1'],
      ],
    ],
    ['a detached HEAD', ['HEAD'], [['head', 'HEAD']]],
    [
      'a detached HEAD beside branches, sorted by kind',
      ['refs/tags/t', 'HEAD', 'refs/stash', 'refs/heads/b', 'refs/remotes/up/x'],
      [
        ['head', 'HEAD'],
        ['branch', 'b'],
        ['remote', 'up/x'],
        ['tag', 't'],
        ['stash', 'stash'],
      ],
    ],
    [
      'a branch that does not follow HEAD is a branch',
      ['refs/heads/other', 'HEAD', 'refs/heads/main'],
      [
        ['head', 'main'],
        ['branch', 'other'],
      ],
    ],
    ['other namespaces give no chip', ['refs/notes/commits', 'refs/pull/1/head'], []],
  ])('%s', (_name, refs, expected) => {
    expect(parseRefDecorations(refs).map((l) => [l.kind, l.name])).toEqual(expected);
  });

  it('keeps the full name', () => {
    expect(parseRefDecorations(['HEAD', 'refs/heads/a/b'])).toEqual([{ kind: 'head', name: 'a/b', full: 'refs/heads/a/b' }]);
  });
});

describe('matchesGraphQuery', () => {
  const row = commit('abcdef0123', { summary: 'Fix the Parser', author: 'Bob Stone', email: 'bob@EXAMPLE.org', refs: ['HEAD', 'refs/heads/main'] });
  it.each([
    ['   ', true],
    ['', true],
    ['PARSER', true],
    ['stone', true],
    ['example.org', true],
    ['ABCD', true],
    ['bcd', false],
    ['heads/ma', true],
    ['refs/', true],
    ['nothing', false],
  ])('"%s" → %s', (query, expected) => {
    expect(matchesGraphQuery(row, query)).toBe(expected);
  });
});

describe('the uncommitted row', () => {
  const a = commit('a'.repeat(40));
  const b = commit('b'.repeat(40));
  it('is a pseudo-commit on its base', () => {
    expect(makeUncommittedRow(a.sha)).toEqual({
      sha: 'uncommitted',
      short: '',
      parents: [a.sha],
      author: '',
      email: '',
      time: 0,
      refs: [],
      summary: 'Uncommitted changes',
      stash: false,
    });
    expect(makeUncommittedRow(null).parents).toEqual([]);
  });

  it('stands first, once', () => {
    const u = makeUncommittedRow(b.sha);
    const rows = withUncommittedRow([a, b], u);
    expect(rows.map((r) => r.sha)).toEqual(['uncommitted', a.sha, b.sha]);
    expect(withUncommittedRow(rows, makeUncommittedRow(a.sha)).map((r) => r.sha)).toEqual(['uncommitted', a.sha, b.sha]);
    expect(withoutUncommittedRow(rows)).toEqual([a, b]);
    expect(withoutUncommittedRow([a])).toEqual([a]);
    expect([uncommittedCount(rows), uncommittedCount([a, b]), uncommittedCount([])]).toEqual([1, 0, 0]);
  });

  it.each([
    ['no uncommitted row', [a, b], 0],
    ['its base loaded', [makeUncommittedRow(b.sha), a, b], 2],
    ['its base not loaded', [makeUncommittedRow('c'.repeat(40)), a, b], -1],
    ['no base', [makeUncommittedRow(null), a], 0],
  ])('base index with %s', (_name, rows, expected) => {
    expect(uncommittedBaseIndex(rows)).toBe(expected);
  });
});

describe('trimFirstPage', () => {
  const page = (commits: number, stashAt: number[]) => {
    const rows: GraphCommit[] = [];
    for (let i = 0; i < commits; i += 1) {
      if (stashAt.includes(i)) rows.push(commit(`s${i}`, { stash: true }));
      rows.push(commit(`c${i}`));
    }
    return rows;
  };
  it('keeps the page size of commits and the stashes before the next one', () => {
    const rows = page(301, [10, 300]);
    const trimmed = trimFirstPage(rows, 300);
    expect(trimmed.more).toBe(true);
    expect(trimmed.rows.filter((r) => !r.stash)).toHaveLength(300);
    expect(trimmed.rows.filter((r) => r.stash).map((r) => r.sha)).toEqual(['s10', 's300']);
  });
  it('keeps everything when no more follow', () => {
    const rows = page(300, []);
    expect(trimFirstPage(rows, 300)).toEqual({ rows, more: false });
  });
});

describe('lane scrolling and the results pane', () => {
  it.each([
    [5, 16, 30, 5],
    [-2, 16, 30, 0],
    [20, 16, 30, 14],
    [3.5, 16, 10, 0],
  ])('clampLaneScroll(%s, %s, %s) = %s', (offset, visible, total, expected) => {
    expect(clampLaneScroll(offset, visible, total)).toBe(expected);
  });
  it.each([
    [0, 25, 16, 30, 10],
    [10, 3, 16, 30, 3],
    [5, 12, 16, 30, 5],
    [0, 29, 16, 30, 14],
  ])('revealLane(%s, lane %s, %s, %s) = %s', (offset, lane, visible, total, expected) => {
    expect(revealLane(offset, lane, visible, total)).toBe(expected);
  });
  it.each([
    [300, 1000, 200, 200],
    [30, 1000, 200, 80],
    [300, 60, 200, 60],
    [120.4, 1000, 200, 120],
  ])('clampHitsHeight(%s, content %s, limit %s) = %s', (desired, content, limit, expected) => {
    expect(clampHitsHeight(desired, content, limit)).toBe(expected);
  });
});
