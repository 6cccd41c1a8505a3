import { describe, expect, it } from 'vitest';
import {
  asMergeTarget,
  cleanStateDialog,
  commitListText,
  forcePushBlockReason,
  forcePushDoneText,
  forcePushQuestion,
  localBranchName,
  mergeDoneText,
  mergeMenuEntries,
  mergeQuestion,
  mergeTargetOfCommit,
  rebaseDoneText,
  rebaseQuestion,
  startBlockReason,
  switchOperation,
  targetNote,
  trackedChangeCount,
  uncommittedNote,
  type CommitSummary,
  type ForcePushPreview,
  type MergePreview,
} from './mergeTexts';
import { repoStatus, statusFile } from './testRecords';

function preview(more: Partial<MergePreview> = {}): MergePreview {
  return {
    target: 'refs/heads/feature',
    kind: 'branch',
    sha: 'f'.repeat(40),
    short: 'fffffff',
    summary: 'Add the thing',
    ahead: 0,
    behind: 1,
    merges: 0,
    pushed: 0,
    pushedOn: null,
    pushedCommits: [],
    ...more,
  };
}

function commits(n: number): CommitSummary[] {
  return Array.from({ length: n }, (_, i) => ({ sha: `${i}`.repeat(40).slice(0, 40), short: `c${i}`, summary: `commit ${i}` }));
}

const labels = (q: { choices?: { label: string; value: unknown }[] }) => q.choices?.map((c) => [c.label, c.value]);

describe('start checks', () => {
  it.each([
    ['no status', null, 'merge', null, 'The open folder is not in a git repository'],
    ['busy', repoStatus('/r'), 'merge', 'Pushing…', 'Another git action is running'],
    ['busy before an operation', repoStatus('/r', { operation: 'merge' }), 'rebase', 'x', 'Another git action is running'],
    ['a merge in progress', repoStatus('/r', { operation: 'merge' }), 'merge', null, 'Finish or abort the merge first'],
    ['a rebase in progress', repoStatus('/r', { operation: 'rebase' }), 'merge', null, 'Finish or abort the rebase first'],
    ['patches', repoStatus('/r', { operation: 'am' }), 'rebase', null, 'Finish or abort the patch series first'],
    ['cherry-pick', repoStatus('/r', { operation: 'cherry-pick' }), 'merge', null, 'Finish or abort the cherry-pick first'],
    ['revert', repoStatus('/r', { operation: 'revert' }), 'merge', null, 'Finish or abort the revert first'],
    ['no commit', repoStatus('/r', { head: null }), 'merge', null, 'This repository has no commits yet'],
    ['no commit, detached', repoStatus('/r', { head: null, branch: null }), 'rebase', null, 'This repository has no commits yet'],
    ['rebase detached', repoStatus('/r', { branch: null }), 'rebase', null, 'Switch to a branch first: a rebase moves a branch'],
    ['merge detached', repoStatus('/r', { branch: null }), 'merge', null, null],
    ['ready', repoStatus('/r'), 'rebase', null, null],
  ] as const)('%s', (_, status, kind, busy, reason) => {
    expect(startBlockReason(status, kind, busy)).toBe(reason);
  });

  it.each([
    ['no status', null, null, 'The open folder is not in a git repository'],
    ['busy', repoStatus('/r', { upstream: 'origin/main' }), 'Merging…', 'Another git action is running'],
    ['operation', repoStatus('/r', { operation: 'rebase', upstream: 'origin/main' }), null, 'Finish or abort the rebase first'],
    ['detached', repoStatus('/r', { branch: null }), null, 'You are not on a branch'],
    ['no upstream', repoStatus('/r'), null, 'main has no remote branch to replace'],
    ['upstream gone', repoStatus('/r', { upstream: 'origin/main', upstreamGone: true }), null, 'main has no remote branch to replace'],
    ['ready', repoStatus('/r', { upstream: 'origin/main' }), null, null],
  ] as const)('force push: %s', (_, status, busy, reason) => {
    expect(forcePushBlockReason(status, busy)).toBe(reason);
  });

  it('counts tracked changes only', () => {
    const status = repoStatus('/r', {
      files: [statusFile('/r/a', 'M', '.'), statusFile('/r/b', '.', 'M'), statusFile('/r/c', '?', '?', { untracked: true })],
    });
    expect(trackedChangeCount(status)).toBe(2);
  });
});

describe('notes and lists', () => {
  it.each([
    [0, 5, 'and 5 more'],
    [3, 3, 'c0  commit 0\nc1  commit 1\nc2  commit 2'],
    [12, 12, commits(12).map((c) => `${c.short}  ${c.summary}`).join('\n')],
    [13, 13, `${commits(12).map((c) => `${c.short}  ${c.summary}`).join('\n')}\nand 1 more`],
    [50, 120, `${commits(12).map((c) => `${c.short}  ${c.summary}`).join('\n')}\nand 108 more`],
    [14, 2, `${commits(12).map((c) => `${c.short}  ${c.summary}`).join('\n')}\nand 2 more`],
  ])('commit list of %i listed, %i in all', (listed, total, text) => {
    expect(commitListText(commits(listed), total)).toBe(text);
  });

  it.each([
    ['branch', 'merge', ''],
    ['remote', 'merge', ' origin/x is used as it was last fetched: nothing is fetched and no local branch is created.'],
    ['tag', 'merge', ' The commit the tag points at (fffffff "Add the thing") is merged.'],
    ['tag', 'rebase', ' The commit the tag points at (fffffff "Add the thing") is the new base.'],
    ['commit', 'rebase', ' fffffff is "Add the thing".'],
  ] as const)('target note of a %s (%s)', (kind, op, text) => {
    expect(targetNote(preview({ kind }), 'origin/x', op)).toBe(text);
  });

  it.each([
    [0, ''],
    [
      1,
      '\n\nYour uncommitted change stays as it is: git refuses the merge if it would change that file. If the merge stops on a conflict, Abort may not be able to bring it back exactly; commit or stash it first to be safe.',
    ],
    [
      2,
      '\n\nYour 2 uncommitted changes stay as they are: git refuses the merge if it would change those files. If the merge stops on a conflict, Abort may not be able to bring them back exactly; commit or stash them first to be safe.',
    ],
  ])('uncommitted note for %i', (n, text) => {
    expect(uncommittedNote(n)).toBe(text);
  });
});

describe('merge question', () => {
  it.each([
    ['on a branch', 'main', { nothing: 'main already contains feature: nothing to merge.' }],
    ['detached', null, { nothing: 'The current commit already contains feature: nothing to merge.' }],
  ])('nothing to merge %s', (_, branch, q) => {
    expect(mergeQuestion(preview({ behind: 0, ahead: 3 }), 'feature', branch, 0)).toEqual(q);
  });

  it('offers a fast-forward or a merge commit, never "auto"', () => {
    const q = mergeQuestion(preview({ behind: 2 }), 'feature', 'main', 0);
    expect(q).toEqual({
      title: 'Merge feature into main?',
      text: 'main has no commits of its own, so main can simply move forward by 2 commits (a fast-forward). Or a merge commit can record that feature was a separate branch.\n\nNothing is rewritten either way.',
      choices: [
        { label: 'Fast-forward', kind: 'primary', value: 'ff-only' },
        { label: 'Create a Merge Commit', value: 'no-ff' },
        { label: 'Cancel', cancel: true, default: true, value: null },
      ],
    });
  });

  it('words a fast-forward without a branch, with the tag note and the uncommitted note', () => {
    const q = mergeQuestion(preview({ behind: 1, kind: 'tag' }), 'v1', null, 2);
    expect('title' in q && q.title).toBe('Merge v1 into the current commit?');
    expect('text' in q && q.text).toBe(
      'There are no commits here that v1 lacks, so you can simply move forward by 1 commit (a fast-forward). Or a merge commit can record that v1 was a separate branch.' +
        ' The commit the tag points at (fffffff "Add the thing") is merged.' +
        ' You are not on a branch, so the result belongs to no branch until you create one.' +
        uncommittedNote(2) +
        '\n\nNothing is rewritten either way.',
    );
  });

  it.each([
    [
      1,
      'main',
      'The commit of feature that main does not have is brought into main and joined with a merge commit. Nothing is rewritten: both histories stay as they are.\n\nIf the changes conflict, the merge stops and Source Control shows the files to resolve.',
    ],
    [
      4,
      null,
      'The 4 commits of feature that the current commit does not have are brought into the current commit and joined with a merge commit. Nothing is rewritten: both histories stay as they are. You are not on a branch, so the result belongs to no branch until you create one.\n\nIf the changes conflict, the merge stops and Source Control shows the files to resolve.',
    ],
  ])('a diverged merge of %i commits offers only Merge', (behind, branch, text) => {
    const q = mergeQuestion(preview({ behind, ahead: 2 }), 'feature', branch, 0);
    expect('text' in q && q.text).toBe(text);
    expect(labels(q as { choices: { label: string; value: unknown }[] })).toEqual([
      ['Merge', 'no-ff'],
      ['Cancel', null],
    ]);
  });

  it.each([
    ['ff-only', 'main', 'main moved forward to feature (3 commits)'],
    ['ff-only', null, 'The current commit moved forward to feature (3 commits)'],
    ['no-ff', 'main', 'Merged feature into main'],
    ['no-ff', null, 'Merged feature into the current commit'],
  ] as const)('done text %s on %s', (choice, branch, text) => {
    expect(mergeDoneText(choice, preview({ behind: 3 }), 'feature', branch)).toBe(text);
  });
});

describe('rebase question', () => {
  it('nothing to rebase', () => {
    expect(rebaseQuestion(preview({ behind: 0, ahead: 2 }), 'main', 'feature')).toEqual({
      nothing: 'feature is already based on main: nothing to rebase.',
    });
  });

  it('a fast-forward runs a ff-only merge choice', () => {
    expect(rebaseQuestion(preview({ behind: 1, kind: 'remote' }), 'origin/main', 'feature')).toEqual({
      title: 'Rebase feature onto origin/main?',
      text: 'feature has no commits of its own to replay, so it simply moves forward by 1 commit (a fast-forward). Nothing is rewritten. origin/main is used as it was last fetched: nothing is fetched and no local branch is created.',
      choices: [
        { label: 'Fast-forward', kind: 'primary', value: 'ff' },
        { label: 'Cancel', cancel: true, default: true, value: null },
      ],
    });
  });

  it.each([
    [
      1,
      0,
      'The commit of feature that main does not have is replayed on top of main and gets a new id.\n\nIf one of them conflicts, the rebase stops and Source Control shows the files to resolve.',
    ],
    [
      3,
      1,
      'The 3 commits of feature that main does not have are replayed on top of main one by one and get new ids.\n\n1 of them is a merge commit; a rebase does not keep it: the changes it brought in are replayed as ordinary commits.\n\nIf one of them conflicts, the rebase stops and Source Control shows the files to resolve.',
    ],
    [
      5,
      2,
      'The 5 commits of feature that main does not have are replayed on top of main one by one and get new ids.\n\n2 of them are merge commits; a rebase does not keep them: the changes they brought in are replayed as ordinary commits.\n\nIf one of them conflicts, the rebase stops and Source Control shows the files to resolve.',
    ],
  ])('%i unpushed commits, %i merges', (ahead, merges, text) => {
    const q = rebaseQuestion(preview({ behind: 2, ahead, merges }), 'main', 'feature');
    expect('title' in q && q.title).toBe('Rebase feature onto main?');
    expect('text' in q && q.text).toBe(text);
    expect(labels(q as { choices: { label: string; value: unknown }[] })).toEqual([
      ['Rebase', 'rebase'],
      ['Cancel', null],
    ]);
  });

  const list3 = commitListText(commits(3), 3);
  it.each([
    [
      'all three on origin/x',
      { ahead: 3, pushed: 3, pushedOn: 'origin/x', pushedCommits: commits(3) },
      `All 3 commits to replay are already on origin/x:\n\n${list3}\n\nRebasing gives them new ids, so feature and origin/x will no longer agree. A normal Push will be refused and Ombrix will then offer Force Push; anyone who pulled them will have to repair their copy.\n\nMerging main into feature instead rewrites nothing.`,
    ],
    [
      'the one commit, no remote branch named',
      { ahead: 1, pushed: 1, pushedOn: null, pushedCommits: commits(1) },
      `The commit to replay is already on a remote branch:\n\nc0  commit 0\n\nRebasing gives it a new id, so feature and a remote branch will no longer agree. A normal Push will be refused and Ombrix will then offer Force Push; anyone who pulled it will have to repair their copy.\n\nMerging main into feature instead rewrites nothing.`,
    ],
    [
      'one of four, a merge among them, a tag',
      { ahead: 4, pushed: 1, merges: 1, pushedOn: 'origin/x', pushedCommits: commits(1), kind: 'tag' as const },
      `1 of the 4 commits to replay is already on origin/x:\n\nc0  commit 0\n\nRebasing gives it a new id, so feature and origin/x will no longer agree. A normal Push will be refused and Ombrix will then offer Force Push; anyone who pulled it will have to repair their copy.\n\n1 of them is a merge commit; a rebase does not keep it: the changes it brought in are replayed as ordinary commits.\n\nMerging main into feature instead rewrites nothing. The commit the tag points at (fffffff "Add the thing") is the new base.`,
    ],
    [
      'two of 120 listed beyond twelve',
      { ahead: 120, pushed: 60, pushedOn: 'origin/x', pushedCommits: commits(50) },
      `60 of the 120 commits to replay are already on origin/x:\n\n${commitListText(commits(50), 60)}\n\nRebasing gives them new ids, so feature and origin/x will no longer agree. A normal Push will be refused and Ombrix will then offer Force Push; anyone who pulled them will have to repair their copy.\n\nMerging main into feature instead rewrites nothing.`,
    ],
  ])('pushed commits: %s', (_, more, text) => {
    const q = rebaseQuestion(preview({ behind: 2, ...more }), 'main', 'feature');
    expect('title' in q && q.title).toBe('Rebase commits that are already pushed?');
    expect('text' in q && q.text).toBe(text);
    expect((q as { choices: unknown[] }).choices).toEqual([
      { label: 'Rebase Anyway', kind: 'danger', value: 'rebase' },
      { label: 'Cancel', cancel: true, default: true, value: null },
    ]);
  });

  it.each([
    ['ff', 'feature moved forward to main (2 commits)'],
    ['rebase', 'Rebased feature onto main (1 commit replayed)'],
  ] as const)('done text %s', (choice, text) => {
    expect(rebaseDoneText(choice, preview({ behind: 2, ahead: 1 }), 'main', 'feature')).toBe(text);
  });
});

describe('clean state and force push', () => {
  it.each([
    [
      'merge',
      1,
      'There is 1 uncommitted change to tracked files. A merge is only started from a clean state, so that Abort can bring everything back exactly as it was.\n\nCommit or discard it in Source Control, then try again.',
    ],
    [
      'rebase',
      2,
      'There are 2 uncommitted changes to tracked files. A rebase is only started from a clean state, so that Abort can bring everything back exactly as it was.\n\nCommit or discard them in Source Control, then try again.',
    ],
    [
      'history',
      5,
      'There are 5 uncommitted changes to tracked files. A history edit is only started from a clean state, so that Abort can bring everything back exactly as it was.\n\nCommit or discard them in Source Control, then try again.',
    ],
  ] as const)('clean-state dialog before a %s with %i changes', (kind, n, text) => {
    expect(cleanStateDialog(kind, n)).toEqual({
      title: 'Commit or discard your changes first',
      text,
      choices: [
        { label: 'Show Source Control', value: true },
        { label: 'Close', cancel: true, default: true, value: false },
      ],
    });
  });

  const fp = (lost: number, listed = Math.min(lost, 50)): ForcePushPreview => ({
    branch: 'feature',
    upstream: 'origin/feature',
    lost,
    commits: commits(listed),
  });

  it('nothing to replace', () => {
    expect(forcePushQuestion(fp(0))).toEqual({ nothing: 'origin/feature has nothing to replace: use Push.' });
  });

  it.each([
    [
      1,
      'The commit that is only on origin/feature will be removed from it:\n\nc0  commit 0\n\nYour feature, as it is now, takes its place. Anyone who pulled it will have to repair their copy.\n\nIf origin/feature has changed since it was last fetched, nothing is replaced and Ombrix says so.',
    ],
    [
      13,
      `The 13 commits that are only on origin/feature will be removed from it:\n\n${commits(12)
        .map((c) => `${c.short}  ${c.summary}`)
        .join('\n')}\nand 1 more\n\nYour feature, as it is now, takes their place. Anyone who pulled them will have to repair their copy.\n\nIf origin/feature has changed since it was last fetched, nothing is replaced and Ombrix says so.`,
    ],
  ])('%i lost commits', (lost, text) => {
    expect(forcePushQuestion(fp(lost))).toEqual({
      title: 'Replace origin/feature with your feature?',
      text,
      choices: [
        { label: 'Force Push', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, default: true, value: null },
      ],
    });
    expect(forcePushDoneText(fp(lost))).toBe('Replaced origin/feature with your feature.');
  });
});

describe('switching and menus', () => {
  it.each([
    ['feature', ['origin'], 'feature'],
    ['origin/feature', ['origin'], 'feature'],
    ['origin/eu/x', ['origin', 'origin/eu'], 'x'],
    ['origin/eu/x', ['origin/eu', 'origin'], 'x'],
    ['upstream/a/b', ['origin'], 'upstream/a/b'],
    ['origin', ['origin'], 'origin'],
  ])('local name of %s', (name, remotes, local) => {
    expect(localBranchName(name, remotes)).toBe(local);
  });

  it('the switch guard speaks of the local branch', () => {
    const repo = repoStatus('/r', { remotes: [{ name: 'origin', url: '/x' }] });
    expect(switchOperation(repo, 'origin/feature')).toEqual({ kind: 'switch', name: 'feature' });
  });

  it.each([
    ['one other branch', ['HEAD', 'refs/heads/main', 'refs/heads/topic', 'refs/tags/v1'], { ref: 'refs/heads/topic', label: 'topic', named: true }],
    ['one remote branch, its HEAD pointer left out', ['refs/remotes/origin/HEAD', 'refs/remotes/origin/main'], { ref: 'refs/remotes/origin/main', label: 'origin/main', named: true }],
    ['only the current branch', ['HEAD', 'refs/heads/main'], { ref: 'a'.repeat(40), label: 'aaaaaaa', named: false }],
    ['two candidates', ['refs/heads/a', 'refs/remotes/origin/a'], { ref: 'a'.repeat(40), label: 'aaaaaaa', named: false }],
    ['only tags', ['refs/tags/v1'], { ref: 'a'.repeat(40), label: 'aaaaaaa', named: false }],
  ])('menu target with %s', (_, refs, target) => {
    expect(mergeTargetOfCommit({ sha: 'a'.repeat(40), short: 'aaaaaaa', refs }, 'main')).toEqual(target);
  });

  it('menu entries: labels, hints and reasons', () => {
    const named = asMergeTarget('topic');
    const plain = { ref: 'a'.repeat(40), label: 'aaaaaaa', named: false };
    const onMain = repoStatus('/r');
    expect(mergeMenuEntries(named, onMain, null, null)).toEqual([
      { kind: 'merge', label: 'Merge topic into main…', disabled: null, hint: 'Bring the commits of topic into main (asks first)' },
      {
        kind: 'rebase',
        label: 'Rebase main onto topic…',
        disabled: null,
        hint: 'Replay the commits of main on top of topic; they get new ids (asks first)',
      },
    ]);
    const detached = mergeMenuEntries(plain, repoStatus('/r', { branch: null }), null, 'commit');
    expect(detached.map((e) => [e.label, e.disabled, e.hint])).toEqual([
      ['Merge aaaaaaa into Here…', 'This is the commit you are on', 'Bring the commits of aaaaaaa into the current commit (asks first)'],
      [
        'Rebase onto This…',
        'Switch to a branch first: a rebase moves a branch',
        'Replay the commits of your branch on top of this commit; they get new ids (asks first)',
      ],
    ]);
    expect(mergeMenuEntries(named, onMain, 'Pushing…', 'branch').map((e) => e.disabled)).toEqual([
      'Another git action is running',
      'Another git action is running',
    ]);
    expect(mergeMenuEntries(named, onMain, null, 'branch').map((e) => e.disabled)).toEqual([
      'This is the branch you are on',
      'This is the branch you are on',
    ]);
  });
});
