import { afterEach, describe, expect, it, vi } from 'vitest';
import type { GraphCommit } from './api';
import {
  comparePaneTitle,
  compareStatusWord,
  countPhrase,
  diffStatText,
  divergenceText,
  flipChangedFile,
  nextComparePair,
  noDifferenceText,
  noSharedHistoryText,
  orientCompareResult,
  revisionFileLabel,
  ROW_CLICK_MS,
  runRowDoubleClick,
  scheduleRowClick,
  shouldFlipCompare,
  splitName,
  untrackedNote,
  type ChangedFile,
  type DiffFilesResult,
} from './compareTexts';

function commit(sha: string, refs: string[] = []): GraphCommit {
  return { sha, short: sha.slice(0, 7), parents: [], author: 'A', email: 'a@x', time: 0, refs, summary: 's', stash: false };
}

const file = (status: string, rel: string, origRel: string | null = null): ChangedFile => ({ path: `/w/repo/${rel}`, rel, status, origRel });

function result(patch: Partial<DiffFilesResult> = {}): DiffFilesResult {
  return {
    left: commit('a'.repeat(40)),
    right: commit('b'.repeat(40)),
    head: null,
    files: [],
    insertions: 0,
    deletions: 0,
    ahead: 0,
    behind: 0,
    untracked: 0,
    ...patch,
  };
}

describe('orientation', () => {
  it.each([
    [0, 0, false, false],
    [3, 0, true, false],
    [0, 2, false, true],
    [3, 2, false, false],
    [3, 2, true, true],
  ])('ahead %i behind %i picked in the graph %s: flipped %s', (ahead, behind, picked, flipped) => {
    expect(shouldFlipCompare(ahead, behind, picked)).toBe(flipped);
  });

  it('flips a result whose left side has the commits, and Swap Sides inverts it', () => {
    const start = result({ ahead: 0, behind: 2, insertions: 5, deletions: 1, files: [file('A', 'new.txt'), file('R', 'b.txt', 'a.txt'), file('M', 'm.txt')] });
    const { result: shown, flipped } = orientCompareResult(start, false, false);
    expect(flipped).toBe(true);
    expect(shown.left.sha).toBe('b'.repeat(40));
    expect(shown.right?.sha).toBe('a'.repeat(40));
    expect([shown.insertions, shown.deletions, shown.ahead, shown.behind]).toEqual([1, 5, 2, 0]);
    expect(shown.files).toEqual([file('D', 'new.txt'), file('R', 'a.txt', 'b.txt'), file('M', 'm.txt')]);
    expect(orientCompareResult(start, false, true)).toEqual({ result: start, flipped: false });
  });

  it('never flips a working-tree result, and flips an unflipped one only when swapped', () => {
    const worktree = result({ right: null, behind: 4 });
    expect(orientCompareResult(worktree, true, true).flipped).toBe(false);
    expect(orientCompareResult(result({ ahead: 3 }), false, false).flipped).toBe(false);
    expect(orientCompareResult(result({ ahead: 3 }), false, true).flipped).toBe(true);
  });

  it('turns a deleted file into an added one', () => {
    expect(flipChangedFile(file('D', 'gone.txt'))).toEqual(file('A', 'gone.txt'));
  });
});

describe('nextComparePair', () => {
  it.each([
    [{ first: null, second: null }, 'x', { first: 'x', second: null }],
    [{ first: 'x', second: null }, 'y', { first: 'x', second: 'y' }],
    [{ first: 'x', second: 'y' }, 'x', { first: 'y', second: null }],
    [{ first: 'x', second: 'worktree' }, 'x', { first: null, second: null }],
    [{ first: 'x', second: null }, 'x', { first: null, second: null }],
    [{ first: 'x', second: 'y' }, 'y', { first: 'x', second: null }],
    [{ first: 'x', second: 'y' }, 'z', { first: 'x', second: 'z' }],
  ])('%o picking %s', (pair, picked, next) => {
    expect(nextComparePair(pair, picked)).toEqual(next);
  });
});

describe('comparison texts', () => {
  it.each([
    [1, 'file', undefined, '1 file'],
    [0, 'file', undefined, '0 files'],
    [2, 'branch', 'branches', '2 branches'],
  ])('countPhrase %i %s', (n, word, plural, text) => {
    expect(countPhrase(n, word, plural)).toBe(text);
  });

  it.each([
    ['1a2b3c4', '9f8e7d6', { first: 'main', second: 'feature' }, '1a2b3c4 main ↔ 9f8e7d6 feature'],
    ['1a2b3c4', '9f8e7d6', {}, '1a2b3c4 ↔ 9f8e7d6'],
    ['1a2b3c4', null, { first: 'main', second: 'ignored' }, '1a2b3c4 main ↔ Working tree'],
  ])('the title of %s and %s', (left, right, names, text) => {
    expect(comparePaneTitle(left, right, names)).toBe(text);
  });

  it.each([
    ['main', null, 0, 0, 'abc1234', 'main is the commit you are on'],
    ['main', null, 2, 1, 'abc1234', 'Your files are on abc1234, which has 2 commits that main does not; main has 1 that abc1234 does not'],
    ['main', null, 0, 1, 'abc1234', 'Your files are on abc1234, 1 commit behind main'],
    ['main', null, 3, 0, 'abc1234', 'Your files are on abc1234, 3 commits ahead of main'],
    ['main', null, 3, 0, null, ''],
    ['main', 'topic', 0, 0, null, ''],
    ['main', 'topic', 1, 4, null, 'topic has 1 commit that main does not; main has 4 that topic does not'],
    ['main', 'topic', 0, 2, null, 'main is 2 commits ahead of topic'],
    ['main', 'topic', 1, 0, null, 'topic is 1 commit ahead of main'],
  ])('divergence of %s and %s, ahead %i behind %i', (left, right, ahead, behind, head, text) => {
    expect(divergenceText(left, right, ahead, behind, head)).toBe(text);
  });

  it.each([
    [0, 5, 5, ''],
    [1, 1, 0, '1 file changed, 1 insertion(+)'],
    [1, 0, 1, '1 file changed, 1 deletion(-)'],
    [3, 10, 2, '3 files changed, 10 insertions(+), 2 deletions(-)'],
    [2, 0, 0, '2 files changed'],
  ])('diff stat of %i files', (files, ins, del, text) => {
    expect(diffStatText(files, ins, del)).toBe(text);
  });

  const same = commit('c'.repeat(40));
  const onHead = commit('c'.repeat(40), ['HEAD', 'refs/heads/main']);
  it.each([
    ['the working tree', result({ right: null }), {}, 'No differences: your files match aaaaaaa.'],
    ['the commit you are on, by its name', result({ left: onHead, right: onHead }), { first: 'main', second: 'main' }, 'No differences: main is the commit you are on.'],
    ['the commit you are on, by the left name', result({ left: onHead, right: onHead }), { first: 'HEAD' }, 'No differences: HEAD is the commit you are on.'],
    ['the commit you are on, unnamed', result({ left: onHead, right: onHead }), {}, 'No differences: ccccccc is the commit you are on.'],
    ['one commit on both sides', result({ left: same, right: same }), { second: 'x' }, 'No differences: both sides are the commit ccccccc.'],
    ['two commits', result(), {}, 'No differences: the files of aaaaaaa and bbbbbbb are identical.'],
  ])('no difference: %s', (_name, r, names, text) => {
    expect(noDifferenceText(r, names)).toBe(text);
  });

  it.each([
    [0, ''],
    [1, '1 untracked file is not compared.'],
    [4, '4 untracked files are not compared.'],
  ])('%i untracked', (n, text) => {
    expect(untrackedNote(n)).toBe(text);
  });

  it('labels and words', () => {
    expect(revisionFileLabel('src/app/main.ts', 'abc1234')).toBe('main.ts @ abc1234');
    expect(revisionFileLabel('top.ts', 'abc1234')).toBe('top.ts @ abc1234');
    expect(['U', '?', 'A', 'D', 'R', 'C', 'M', 'T'].map(compareStatusWord)).toEqual([
      'conflict', 'untracked', 'added', 'deleted', 'renamed', 'renamed', 'modified', 'modified',
    ]);
    expect(splitName('feature')).toBe('where feature split off');
    expect(noSharedHistoryText('other', 'main')).toBe('other and main share no history: comparing the two tips.');
    expect(noSharedHistoryText('other', null)).toBe('other and this commit share no history: comparing the two tips.');
  });
});

describe('row clicks', () => {
  afterEach(() => vi.useRealTimers());

  it('runs a single click later, and a double click opens only its own action', () => {
    vi.useFakeTimers();
    const done: string[] = [];
    scheduleRowClick({ detail: 1 }, () => done.push('compare a'));
    vi.advanceTimersByTime(ROW_CLICK_MS - 1);
    expect(done).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(done).toEqual(['compare a']);

    scheduleRowClick({ detail: 1 }, () => done.push('compare b'));
    scheduleRowClick({ detail: 2 }, () => done.push('second click'));
    runRowDoubleClick(() => done.push('open b'));
    vi.advanceTimersByTime(ROW_CLICK_MS * 2);
    expect(done).toEqual(['compare a', 'open b']);

    scheduleRowClick({ detail: 1 }, () => done.push('compare c'));
    scheduleRowClick({ detail: 1 }, () => done.push('compare d'));
    vi.advanceTimersByTime(ROW_CLICK_MS);
    expect(done).toEqual(['compare a', 'open b', 'compare d']);
  });
});
