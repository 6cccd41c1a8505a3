import { describe, expect, it } from 'vitest';
import {
  BUSY_NOTICE,
  COPIED_NOTICE,
  NO_REMOTE_NOTICE,
  basePhrase,
  defaultBranchNotice,
  deleteQuestion,
  deletedBranchNotice,
  deletedRemoteNotice,
  deletedTagNotice,
  errorNotice,
  forceDeleteQuestion,
  isNotMerged,
  notRemoteBranchNotice,
  onBranchNotice,
  pushedBranchNotice,
  pushedTagNotice,
  refusedPushQuestion,
  remoteDeleteQuestion,
  renamedNotice,
  rewrittenPushText,
  tagOnRemoteNotice,
  tagQuestion,
  upstreamNotice,
} from './flowTexts';
import type { BranchInfo, PushRefResult } from './records';

const info = (more: Partial<BranchInfo> = {}): BranchInfo => ({
  name: 'topic',
  sha: 'abc1234',
  fullSha: 'abc1234'.padEnd(40, '0'),
  current: false,
  upstream: null,
  base: 'main',
  baseSha: 'def5678',
  unmerged: 0,
  defaultBranch: false,
  ...more,
});
const pushed = (more: Partial<PushRefResult> = {}): PushRefResult => ({
  remote: 'origin',
  branch: 'topic',
  upToDate: false,
  tracking: null,
  was: null,
  gone: false,
  ...more,
});

describe('base phrase', () => {
  it.each([
    [{ base: 'origin/topic', baseSha: 'x' }, '"origin/topic"'],
    [{ base: null, baseSha: 'def5678' }, 'the commit you are on (def5678)'],
    [{ base: null, baseSha: null }, 'the commit you are on'],
  ])('%j', (fields, expected) => {
    expect(basePhrase(fields)).toBe(expected);
  });
});

describe('the delete questions', () => {
  const TAIL = 'The branch on a remote, if there is one, is not touched.';
  it.each([
    [0, `All its commits are in "main", so nothing is lost. ${TAIL}`],
    [1, `1 commit on "topic" is not in "main": you are asked once more before it is lost. ${TAIL}`],
    [3, `3 commits on "topic" are not in "main": you are asked once more before they are lost. ${TAIL}`],
  ])('first question with %i unmerged', (unmerged, text) => {
    expect(deleteQuestion('topic', info({ unmerged }))).toEqual({
      title: 'Delete branch "topic"?',
      text,
      confirm: 'Delete Branch',
      danger: false,
      decline: 'Cancel',
    });
  });

  const LAST = 'Its last commit is abc1234, should you need it back.';
  it.each([
    [0, { base: null }, 'Delete "topic" anyway?', `git does not consider "topic" merged into the commit you are on (def5678). Deleting the branch may leave commits on no branch. ${LAST}`],
    [1, {}, 'Delete "topic" and lose 1 commit?', `1 commit on "topic" is not in "main". Deleting the branch leaves it on no branch. ${LAST}`],
    [2, {}, 'Delete "topic" and lose 2 commits?', `2 commits on "topic" are not in "main". Deleting the branch leaves them on no branch. ${LAST}`],
  ])('force question with %i unmerged', (unmerged, more, title, text) => {
    expect(forceDeleteQuestion('topic', info({ unmerged, ...more }))).toEqual({ title, text, confirm: 'Delete Anyway', danger: true, decline: 'Cancel' });
  });

  it.each([
    ['NOT_MERGED', true],
    ['Error: NOT_MERGED', true],
    ['  NOT_MERGED\n', true],
    ['NOT_MERGED: more', false],
    ['error: branch not found', false],
  ])('"%s" is the not-merged marker: %s', (text, expected) => {
    expect(isNotMerged(text)).toBe(expected);
  });
});

describe('the other questions', () => {
  it.each([
    ['with an address and unmerged commits', 'https://ann:pw@example.org/acme/x.git', 2,
      'This deletes the branch "topic" in the remote repository origin (example.org/acme/x), for everyone who uses it. Your local branches are kept.\n\n2 commits are only on origin/topic (as of the last fetch). They are lost unless someone else has them.'],
    ['one unmerged commit', '/srv/x.git', 1,
      'This deletes the branch "topic" in the remote repository origin (/srv/x.git), for everyone who uses it. Your local branches are kept.\n\n1 commit is only on origin/topic (as of the last fetch). It is lost unless someone else has it.'],
    ['without an address', null, 0, 'This deletes the branch "topic" in the remote repository origin, for everyone who uses it. Your local branches are kept.'],
  ])('remote delete %s', (_case, address, unmerged, text) => {
    expect(remoteDeleteQuestion('topic', 'origin', address, unmerged)).toEqual({
      title: 'Delete "topic" from origin?',
      text,
      confirm: 'Delete from origin',
      danger: true,
      decline: 'Cancel',
    });
  });

  it('tag', () => {
    expect(tagQuestion('v1', 'abc1234')).toEqual({
      title: 'Delete tag "v1"?',
      text: 'Removes the tag from this computer. The commit abc1234 and its branch are not changed. If the tag was pushed, the remote keeps its copy.',
      confirm: 'Delete Tag',
      danger: false,
      decline: 'Cancel',
    });
  });

  it.each([
    [true, 'origin', 'origin/topic', 'origin did not accept topic', 'origin/topic has commits that "topic" does not have. Pull, then push again.\n\ngit said no', 'Pull'],
    [false, null, null, 'The remote did not accept topic', 'topic has commits that "topic" does not have. Switch to "topic" and pull, then push again.\n\ngit said no', 'Switch to topic'],
  ])('refused push, on the branch: %s', (onBranch, remote, remoteBranch, title, text, confirm) => {
    expect(refusedPushQuestion('topic', remote, remoteBranch, onBranch, 'git said no')).toEqual({ title, text, confirm, danger: false, decline: 'Close' });
  });
});

describe('notices', () => {
  it.each([
    ['busy', BUSY_NOTICE, { text: 'Another git action is running.', kind: 'info', ms: 3000 }],
    ['no remote', NO_REMOTE_NOTICE, { text: 'This repository has no remote yet. Add one in Source Control.', kind: 'info', ms: 4000 }],
    ['copied', COPIED_NOTICE, { text: 'Copied the branch name', kind: 'success', ms: 1500 }],
    ['on the branch', onBranchNotice('main'), { text: 'You are on main. Switch to another branch first.', kind: 'info', ms: 5000 }],
    ['deleted', deletedBranchNotice('topic', 'abc1234\n'), { text: 'Deleted branch topic (was abc1234)', kind: 'success', ms: 4000 }],
    ['deleted, no answer', deletedBranchNotice('topic', ''), { text: 'Deleted branch topic', kind: 'success', ms: 4000 }],
    ['renamed', renamedNotice('a', 'b', '', null), { text: 'Renamed a to b', kind: 'success', ms: 4000 }],
    ['renamed, tracking', renamedNotice('a', 'b', 'origin/a', 'origin'), { text: 'Renamed a to b. It still tracks origin/a; the branch on origin keeps its name.', kind: 'success', ms: 4000 }],
    ['renamed, tracking an unknown remote', renamedNotice('a', 'b', 'x/a', null), { text: 'Renamed a to b. It still tracks x/a; the branch on the remote keeps its name.', kind: 'success', ms: 4000 }],
    ['tracks', upstreamNotice('a', 'origin/a'), { text: 'a now tracks origin/a', kind: 'success', ms: 4000 }],
    ['stops tracking', upstreamNotice('a', null), { text: 'a no longer tracks a remote branch', kind: 'success', ms: 4000 }],
    ['pushed', pushedBranchNotice('topic', pushed()), { text: 'Pushed topic to origin', kind: 'success', ms: 4000 }],
    ['pushed, now tracking', pushedBranchNotice('topic', pushed({ tracking: 'origin/topic' })), { text: 'Pushed topic to origin; it now tracks origin/topic', kind: 'success', ms: 4000 }],
    ['pushed, up to date', pushedBranchNotice('topic', pushed({ upToDate: true })), { text: 'topic is already up to date on origin', kind: 'info', ms: 4000 }],
    ['pushed, up to date but now tracking', pushedBranchNotice('topic', pushed({ upToDate: true, tracking: 'origin/topic' })), { text: 'Pushed topic to origin; it now tracks origin/topic', kind: 'success', ms: 4000 }],
    ['not a remote branch', notRemoteBranchNotice('x/y'), { text: '"x/y" is not a branch on a remote of this repository.', kind: 'error', ms: 6000 }],
    ['default branch', defaultBranchNotice('main', 'origin'), { text: "main is origin's default branch.", kind: 'info', ms: 5000 }],
    ['remote deleted', deletedRemoteNotice(pushed({ was: 'abc1234' })), { text: 'Deleted topic from origin (was abc1234)', kind: 'success', ms: 4000 }],
    ['remote deleted, no id', deletedRemoteNotice(pushed()), { text: 'Deleted topic from origin', kind: 'success', ms: 4000 }],
    ['remote already gone', deletedRemoteNotice(pushed({ gone: true })), { text: 'topic was already gone from origin', kind: 'info', ms: 4000 }],
    ['tag deleted', deletedTagNotice('v1', 'abc1234'), { text: 'Deleted tag v1 (was abc1234)', kind: 'success', ms: 4000 }],
    ['tag pushed', pushedTagNotice('v1', pushed()), { text: 'Pushed tag v1 to origin', kind: 'success', ms: 4000 }],
    ['tag already there', pushedTagNotice('v1', pushed({ upToDate: true })), { text: 'v1 is already on origin', kind: 'info', ms: 4000 }],
    ['tag on another commit', tagOnRemoteNotice('origin', 'v1', '! [rejected] v1 -> v1 (already exists)'),
      { text: 'origin already has a tag v1 on another commit. Ombrix does not overwrite tags on a remote.\n\n! [rejected] v1 -> v1 (already exists)', kind: 'error', ms: 12000 }],
    ['error', errorNotice('fatal: no'), { text: 'fatal: no', kind: 'error', ms: 12000 }],
  ])('%s', (_case, notice, expected) => {
    expect(notice).toEqual(expected);
  });

  it('points a rewritten branch to the force push', () => {
    expect(rewrittenPushText('main', 'rejected')).toBe(
      'rejected\n\nmain was rewritten after it was pushed: use Git › Force Push (Replace Remote Branch)… instead of pulling.',
    );
  });
});
