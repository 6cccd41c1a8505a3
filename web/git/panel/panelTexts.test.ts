import { describe, expect, it } from 'vitest';
import type { RepoStatus } from '../status';
import { branchText, commitDisabled, commitPlaceholder, emptyRepoNote, lastComponent, pushTitle, relativeFolder } from './panelTexts';

const repo = (over: Partial<RepoStatus> = {}): RepoStatus => ({
  root: '/r',
  branch: 'main',
  head: 'abc1234def',
  upstream: 'origin/main',
  upstreamGone: false,
  ahead: 0,
  behind: 0,
  operation: null,
  operationMessage: null,
  operationStep: null,
  files: [],
  remotes: [{ name: 'origin', url: 'u' }],
  stash: null,
  stashCount: 0,
  headParents: 1,
  ...over,
});

describe('the panel texts', () => {
  it.each([
    [repo(), 'main'],
    [repo({ branch: null }), 'abc1234 (detached)'],
    [repo({ branch: null, head: null }), 'no commits yet'],
    [repo({ head: null }), 'main'],
  ])('branchText %#', (r, text) => expect(branchText(r)).toBe(text));

  it.each([
    [repo({ remotes: [] }), 'Push (add a remote first)'],
    [repo({ ahead: 2 }), 'Push (2 outgoing)'],
    [repo({ upstream: null }), 'Push (publishes the branch)'],
  ])('pushTitle %#', (r, text) => expect(pushTitle(r)).toBe(text));

  it.each([
    ['/r', '/r/a.txt', ''],
    ['/r', '/r/src/deep/a.txt', 'src/deep'],
    ['/r', '/R/src/a.txt', ''],
    ['/', '/etc/x', 'etc'],
  ])('relativeFolder(%j, %j) is %j: paths compare case-sensitively', (root, path, folder) =>
    expect(relativeFolder(root, path)).toBe(folder),
  );

  it('puts the rebase placeholder in place of the message', () => {
    expect(commitPlaceholder(repo())).toBe('Message (Ctrl+Enter to commit on main)');
    expect(commitPlaceholder(repo({ branch: null }))).toBe('Message (Ctrl+Enter to commit)');
    expect(commitPlaceholder(repo({ operation: 'rebase' }))).not.toMatch(/^Message/);
  });

  it.each([
    [repo({ operation: 'merge' }), /^The merge changes none of your files/],
    [repo({ operation: 'cherry-pick' }), /^Nothing is left to commit for this cherry-pick/],
    [repo(), /^No uncommitted changes\.$/],
  ])('emptyRepoNote %#', (r, text) => expect(emptyRepoNote(r)).toMatch(text));

  const base = { busy: false, conflicts: 0, continueLabel: null, amend: false, message: 'm', changed: 1, merging: false };
  it.each([
    [base, false],
    [{ ...base, busy: true }, true],
    [{ ...base, conflicts: 1, continueLabel: 'Continue Rebase' }, true],
    [{ ...base, message: '  ' }, true],
    [{ ...base, message: '', amend: true, changed: 0 }, false],
    [{ ...base, changed: 0 }, true],
    [{ ...base, changed: 0, merging: true }, false],
    [{ ...base, message: '', continueLabel: 'Continue Rebase' }, false],
  ])('commitDisabled %# is %j', (p, disabled) => expect(commitDisabled(p)).toBe(disabled));

  it.each([
    ['/home/me/project', 'project'],
    ['/home/me/project/', 'project'],
    ['/', '/'],
  ])('lastComponent(%j)', (path, name) => expect(lastComponent(path)).toBe(name));
});
