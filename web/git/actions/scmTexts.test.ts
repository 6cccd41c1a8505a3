import { describe, expect, it } from 'vitest';
import type { RepoStatus, StatusFile } from '../status';
import {
  blockedReason,
  commitTooltip,
  dropStashQuestion,
  isWebAddress,
  listText,
  parseStashSubject,
  pullDoneText,
  relativeTime,
  remoteCheckError,
  remoteDisplayUrl,
  stashConflictMessage,
  stashDoneText,
  stashErrorText,
} from './scmTexts';
import { pickAccount } from './remote';

const file = (path: string, over: Partial<StatusFile> = {}): StatusFile => ({
  path,
  origPath: null,
  index: '.',
  worktree: 'M',
  conflicted: false,
  untracked: false,
  ...over,
});

const repo = (over: Partial<RepoStatus> = {}): RepoStatus => ({
  root: '/r',
  branch: 'main',
  head: 'abc1234',
  upstream: null,
  upstreamGone: false,
  ahead: 0,
  behind: 0,
  operation: null,
  operationMessage: null,
  operationStep: null,
  files: [file('/r/a')],
  remotes: [],
  stash: null,
  stashCount: 0,
  headParents: 1,
  ...over,
});

describe('names and subjects', () => {
  it.each([
    [[], ''],
    [['a'], 'a'],
    [['a', 'b'], 'a and b'],
    [['a', 'b', 'c', 'd'], 'a, b, c and d'],
    [['a', 'b', 'c', 'd', 'e', 'f'], 'a, b, c and 3 more'],
  ])('listText(%j) is %j', (names, text) => expect(listText(names)).toBe(text));

  it.each([
    ['WIP on main: 1a2b3c4 first', { title: 'WIP at 1a2b3c4 first', branch: 'main' }],
    ['On feature/x: my message: with colon', { title: 'my message: with colon', branch: 'feature/x' }],
    ['On (no branch): detached work', { title: 'detached work', branch: null }],
    ['something else', { title: 'something else', branch: null }],
  ])('parseStashSubject(%j)', (subject, parsed) => expect(parseStashSubject(subject)).toEqual(parsed));
});

describe('what blocks a stash action', () => {
  it.each([
    ['stash', repo({ head: null }), 'Make a first commit before stashing'],
    ['apply', repo({ head: null }), 'This repository has no commits yet'],
    ['stash', repo({ operation: 'merge' }), 'Finish or abort the merge first'],
    ['apply', repo({ files: [file('/r/a', { conflicted: true })] }), 'Resolve the conflicts first'],
    ['stash', repo({ files: [] }), 'There are no uncommitted changes to stash'],
    ['apply', repo({ files: [] }), null],
    ['stash', repo(), null],
  ])('%s in %#', (action, r, reason) => expect(blockedReason(r, action)).toBe(reason));
});

describe('stash texts', () => {
  it.each([
    [['stash', '  fix  ', 2], 'Stashed 2 files: fix'],
    [['stash', '', 1], 'Stashed 1 file'],
    [['apply', 'T'], 'Applied stash: T. It is still in the list.'],
    [['pop', 'T'], 'Popped stash: T'],
    [['drop', 'T'], 'Dropped stash: T'],
  ] as const)('stashDoneText%j', (args, text) => expect(stashDoneText(...(args as [never, string, number]))).toBe(text));

  it('asks before a drop, with the count when it is known', () => {
    expect(dropStashQuestion({ title: 'work', branch: 'main' }, '2 hours ago', 3).text).toBe(
      '"work" (3 files, made on main 2 hours ago) will be deleted. Its changes are not in your files or in any commit, and Ombrix cannot bring it back.',
    );
    expect(dropStashQuestion({ title: 'work', branch: null }, 'just now', null).text).toMatch(/^"work" \(made just now\) will be deleted/);
  });

  it.each([
    ['error: stash@{0} no longer exists', 'That stash no longer exists.'],
    ['Error: src/a.txt already exists, no checkout\nhint: x', 'src\\a.txt is already in the folder, and this stash holds an untracked file with that name. Move or delete it, then pop again.'],
    [
      'error: Your local changes to the following files would be overwritten by merge:\n\ta.txt\n\tb/c.txt\nPlease commit your changes or stash them before you merge.\nAborting',
      'a.txt and b\\c.txt have uncommitted changes that this stash would overwrite. Commit or stash them first, then pop again.',
    ],
    ['fatal: something odd\nhint: ignore me\n\nsecond line', 'fatal: something odd\nsecond line'],
  ])('stashErrorText(%j)', (error, text) => expect(stashErrorText(error, 'pop')).toBe(text));

  it('warns after conflicts, saying where the stash is', () => {
    expect(stashConflictMessage('T', true, 1)).toBe('Stash T conflicts with your files in 1 file. Resolve it under Merge Changes. The stash is kept until you drop it.');
    expect(stashConflictMessage('T', false, 2)).toBe('Stash T conflicts with your files in 2 files. Resolve them under Merge Changes. The stash stays in the list.');
  });
});

describe('remotes', () => {
  it.each([
    ['Error: fatal: repository not found\n', 'repository not found'],
    ['error: \n\nfatal: Could not read from remote', 'Could not read from remote'],
    ['', 'the remote could not be reached'],
  ])('remoteCheckError(%j)', (error, text) => expect(remoteCheckError(new Error(error))).toBe(text));

  it.each([
    ['Already up to date.\n', 'Already up to date.'],
    ['Updating 1..2\nFast-forward\n a | 1 +\n', 'Pulled.'],
    ['Already up to date.\nmore\n', 'Pulled.'],
  ])('pullDoneText(%j)', (answer, text) => expect(pullDoneText(answer)).toBe(text));

  it.each([
    ['https://user:secret@github.com/me/x.git', 'github.com/me/x'],
    ['HTTP://Host/repo.GIT', 'Host/repo'],
    ['git@github.com:me/x.git', 'git@github.com:me/x'],
  ])('remoteDisplayUrl(%j)', (url, shown) => expect(remoteDisplayUrl(url)).toBe(shown));

  it.each([
    ['https://github.com/me/x', true],
    ['http://host/x', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['https://host/x y', false],
  ])('isWebAddress(%j) is %j', (url, ok) => expect(isWebAddress(url)).toBe(ok));

  it.each([
    [['a', 'b'], 'b', 'a', null, 'b'],
    [['a', 'b'], 'gone', 'b', 'a', 'b'],
    [['a', 'b'], null, null, 'b', 'b'],
    [['a', 'b'], null, null, 'x', 'a'],
    [[], 'a', 'a', 'a', null],
  ])('pickAccount(%j, %j, %j, %j) is %j', (accounts, preferred, current, stored, chosen) =>
    expect(pickAccount(accounts, preferred, current, stored)).toBe(chosen),
  );
});

describe('times and the commit tooltip', () => {
  const now = 1_000_000_000_000;
  it.each([
    [now / 1000 - 10, 'just now'],
    [now / 1000 - 60, '1 minute ago'],
    [now / 1000 - 7200, '2 hours ago'],
    [now / 1000 - 86400 * 3, '3 days ago'],
    [now / 1000 + 100, 'just now'],
  ])('relativeTime(%d)', (t, text) => expect(relativeTime(t, now)).toBe(text));

  const base = { conflicts: 0, operation: null, busy: false, nothing: false, emptyMessage: false };
  it.each([
    [{ ...base, conflicts: 1 }, /Nothing is committed for you\.$/],
    [{ ...base, conflicts: 1, operation: 'merge' }, /Then commit to finish, or Abort to go back\.$/],
    [{ ...base, busy: true, nothing: true }, /^Another git action is running\.$/],
    [{ ...base, nothing: true, emptyMessage: true }, /^There is nothing to commit\.$/],
    [{ ...base, emptyMessage: true }, /^Type a commit message first\.$/],
  ])('commitTooltip %#', (p, text) => expect(commitTooltip(p)).toMatch(text));
  it('has no tooltip when the commit can go', () => expect(commitTooltip(base)).toBeNull());
});
