import { describe, expect, it } from 'vitest';
import { initialGitState, type GitState } from '../state';
import { repoStatus } from '../testRecords';
import { pickerLists, pickerRowMenu } from './pick';
import type { BranchEntry } from './records';

const branch = (name: string, more: Partial<BranchEntry> = {}): BranchEntry => ({
  name,
  remote: false,
  current: false,
  upstream: null,
  sha: 'abc1234',
  time: 0,
  summary: '',
  ...more,
});

const state = (more: Partial<GitState> = {}): GitState => ({
  ...initialGitState(),
  repos: {
    '/r': repoStatus('/r', { remotes: [{ name: 'origin', url: '/srv/r.git' }] }),
    '/other': repoStatus('/other', { branch: 'dev' }),
  },
  current: '/r',
  branches: [branch('main', { current: true, upstream: 'origin/main' }), branch('topic'), branch('origin/main', { remote: true })],
  refInfo: { '/r': { upstreams: {}, defaults: { origin: 'main' } } },
  ...more,
});

const ids = (s: GitState, b: BranchEntry) => pickerRowMenu(b, s)!.entries.map((e) => `${e.group ? '| ' : ''}${e.id}${e.disabled ? ` [${e.disabled}]` : ''}`);

describe('the picker row menu', () => {
  it('has no switch entry, and the first entry has no separator', () => {
    expect(ids(state(), branch('topic'))).toEqual(['rename', 'upstream', 'push', 'delete', '| copy']);
    expect(pickerRowMenu(branch('topic'), state())!.heading).toBe('Branch topic');
  });

  it('takes the upstream from the listed branches and the defaults from the ref info', () => {
    const s = state();
    const push = pickerRowMenu(s.branches![0], s)!.entries.find((e) => e.id === 'push')!;
    expect(push.label).toBe('Push main to origin/main');
    expect(ids(s, s.branches![0])).toContain('delete [You are on this branch. Switch to another branch first.]');
    expect(ids(s, s.branches![2])).toEqual(["delete-remote [main is origin's default branch.]", '| copy']);
  });

  it('is disabled while git is busy, copy aside', () => {
    expect(ids(state({ busy: 'Pushing main…' }), branch('topic'))).toEqual([
      'rename [Another git action is running]',
      'upstream [Another git action is running]',
      'push [Another git action is running]',
      'delete [Another git action is running]',
      '| copy',
    ]);
  });

  it("follows the request's repository", () => {
    const s = state({ branchPickFor: { command: 'git.deleteTag', root: '/other' } });
    expect(pickerLists(s)).toMatchObject({ remotes: [], currentBranch: 'dev' });
    expect(pickerLists(state())).toMatchObject({ remotes: ['origin'], currentBranch: 'main' });
  });
});
